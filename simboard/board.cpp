// The simulated board: a small deterministic stand-in for the acquisition
// board behind KivControl. One simulated clock, in samples at 1000 Hz
// (one sample per millisecond), drives the eye, the cursor and the analog
// channels. Every call is written into the journal (journal.cpp) first.
#include <algorithm>
#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "kivcontrol.h"
#include "kivsim.h"
#include "simhooks.h"

int32_t nChans = 0;
double Status[7] = {0, 0, 0, 0, 0, 0, 0};
unsigned char Usemouse = 0;

namespace {

constexpr double kPi = 3.14159265358979323846;

constexpr int64_t kSampleRate = 1000;   // samples per second on every channel
constexpr int64_t kBlock = 1024;        // samples per channel in one get_Rawtrace
constexpr int64_t kPositionStep = 10;   // samples (ms) one get_Eye or get_Cursor_Pos moves on
constexpr int64_t kClockEnd = KIVSIM_CLOCK_END;
static_assert(kClockEnd == INT64_MAX - kBlock, "a block read at the clock's end has sample times that fit");
constexpr int32_t kMinChannels = 2;
constexpr int32_t kMaxChannels = 64;
constexpr double kNoiseSd = 0.05;       // volts, standard deviation of the added noise
constexpr double kAnalogLimit = 10.0;   // volts, either sign
constexpr int kWindowsKept = KIVSIM_WINDOWS_KEPT;
constexpr int kOutputLogKept = 16;
constexpr uint64_t kSeed = 0x9e3779b97f4a7c15ULL;

struct Window {
    float cx, cy, halfw, halfh, code;
};

// A scripted motion of the eye or the cursor (KivSim_SetGaze...,
// KivSim_SetCursor...): none (the built-in motion), a rest, or a path.
struct Script {
    enum Mode { builtin, rest, path } mode = builtin;
    double x = 0, y = 0;             // the rest
    std::vector<double> t, px, py;   // the path: ms of the board clock, degrees
};

struct Board {
    bool open = false;
    int32_t board = 0;
    int64_t clock = 0;                 // samples since Kiv_Init (or power-on)
    double offset[2] = {0, 0};         // degrees, added to the gaze
    bool noise = false;
    double noisePair[2] = {0, kNoiseSd};  // what get_Noise hands out
    double levels[kMaxChannels] = {};  // mean of each channel over the last block
    int32_t levelChannels = 0;         // channels the last block had (0: none read)

    Window windows[kWindowsKept] = {};
    int windowCount = 0;
    uint16_t shape = 0;
    float scalex = 1, scaley = 1;
    int inside = 0;                    // window (1-based) the last Check found, or 0
    double enteredAt = 0;              // Check time at which that window was entered
    double checks = 0;                 // Check calls since Reset_Status

    uint16_t word = 0;
    float analog = 0;
    char log[kOutputLogKept][64] = {};
    int logNext = 0, logSize = 0;

    uint64_t rng = kSeed;
    bool haveSpare = false;
    double spare = 0;

    Script eyeScript, cursorScript;
};

Board g;

// --- Deterministic noise: xorshift64* and Box-Muller ---------------------

double uniform()  // in (0, 1)
{
    g.rng ^= g.rng >> 12;
    g.rng ^= g.rng << 25;
    g.rng ^= g.rng >> 27;
    const uint64_t bits = (g.rng * 0x2545f4914f6cdd1dULL) >> 11;  // 53 bits
    return (static_cast<double>(bits) + 0.5) / 9007199254740992.0;
}

double gaussian()
{
    if (g.haveSpare) {
        g.haveSpare = false;
        return g.spare;
    }
    const double r = std::sqrt(-2.0 * std::log(uniform()));
    const double a = 2.0 * kPi * uniform();
    g.spare = r * std::sin(a);
    g.haveSpare = true;
    return r * std::cos(a);
}

void reseed()
{
    g.rng = kSeed;
    g.haveSpare = false;
}

// --- The eye: fixations on a cycle of targets, joined by saccades -------

struct Target {
    double x, y;    // degrees
    int64_t dwell;  // ms of fixation
};
constexpr Target kTargets[] = {
    {0, 0, 800}, {8, 0, 400}, {0, 0, 800}, {0, 6, 400},
    {0, 0, 800}, {-8, 0, 400}, {0, 0, 800}, {0, -6, 400},
};
constexpr int kTargetCount = sizeof kTargets / sizeof kTargets[0];
constexpr int64_t kSaccade = 40;  // ms from one target to the next

int64_t eye_cycle()
{
    int64_t total = 0;
    for (const Target &t : kTargets)
        total += t.dwell + kSaccade;
    return total;
}

// The scripted position at clock time `clock` (ms): false when the script
// leaves the built-in motion in charge. On a path, a time at or before the
// first point gives the first point, at or after the last the last, and
// between two points the straight line between them; a time equal to a
// point's gives that point exactly.
bool scripted(const Script &script, int64_t clock, double &x, double &y)
{
    switch (script.mode) {
    case Script::builtin:
        return false;
    case Script::rest:
        x = script.x;
        y = script.y;
        return true;
    case Script::path:
        break;
    }
    const double now = static_cast<double>(clock);
    const std::vector<double> &t = script.t;
    const size_t after = static_cast<size_t>(std::upper_bound(t.begin(), t.end(), now) - t.begin());  // first later
    if (after == 0 || after == t.size()) {
        const size_t at = after == 0 ? 0 : t.size() - 1;
        x = script.px[at];
        y = script.py[at];
        return true;
    }
    const size_t before = after - 1;
    const double f = (now - t[before]) / (t[after] - t[before]);
    x = script.px[before] + f * (script.px[after] - script.px[before]);
    y = script.py[before] + f * (script.py[after] - script.py[before]);
    return true;
}

// Raw gaze at sample time t (ms), degrees, no offset.
void gaze(int64_t t, double &x, double &y)
{
    if (scripted(g.eyeScript, t, x, y))
        return;
    int64_t rest = t % eye_cycle();
    for (int i = 0; i < kTargetCount; ++i) {
        const Target &from = kTargets[i];
        const Target &to = kTargets[(i + 1) % kTargetCount];
        if (rest < from.dwell) {
            x = from.x;
            y = from.y;
            return;
        }
        rest -= from.dwell;
        if (rest < kSaccade) {
            // Smooth start and stop: half a cosine from 0 to 1.
            const double s = 0.5 - 0.5 * std::cos(kPi * static_cast<double>(rest) / kSaccade);
            x = from.x + s * (to.x - from.x);
            y = from.y + s * (to.y - from.y);
            return;
        }
        rest -= kSaccade;
    }
    x = kTargets[0].x;
    y = kTargets[0].y;
}

// The eye position as read: gaze plus offset.
void eye(double &x, double &y)
{
    gaze(g.clock, x, y);
    x += g.offset[0];
    y += g.offset[1];
}

// --- The cursor: a figure of eight, 6 by 3 degrees, once every 5 s -------

void cursor(double &x, double &y)
{
    if (scripted(g.cursorScript, g.clock, x, y))
        return;
    const int64_t period = 5 * kSampleRate;
    const double turn = static_cast<double>(g.clock % period) / static_cast<double>(period);
    x = 6.0 * std::sin(2.0 * kPi * turn);
    y = 3.0 * std::sin(4.0 * kPi * turn);
}

// --- Analog channels 3 ... nChans ---------------------------------------

// Channel k (1-based, k >= 3) at sample time t: a level of 0.1 * (k - 2) V
// plus a sine of amplitude 0.5, 1, 1.5 or 2 V (cycling with k) that makes
// exactly 5 * (k - 2) cycles per block of 1024 samples (4.8828125 Hz per
// step). Every block holds whole cycles, so its mean is the level itself.
double signal(int64_t k, int64_t t)
{
    const int64_t cycles = 5 * (k - 2);
    const int64_t phase = ((cycles % kBlock) * (t % kBlock)) % kBlock;  // exact, in 1/1024 turns
    const double amplitude = 0.5 * static_cast<double>(1 + (k - 3) % 4);
    return 0.1 * static_cast<double>(k - 2) +
           amplitude * std::sin(2.0 * kPi * static_cast<double>(phase) / kBlock);
}

// --- Helpers -------------------------------------------------------------

// Moves the clock on by `ms` >= 0 samples; it stops at its end instead of
// passing it.
void move_clock(int64_t ms)
{
    g.clock = ms > kClockEnd - g.clock ? kClockEnd : g.clock + ms;
}

// Float from double without undefined behaviour past the float range.
float to_float(double v)
{
    if (v > FLT_MAX)
        return INFINITY;
    if (v < -FLT_MAX)
        return -INFINITY;
    return static_cast<float>(v);
}

// Writes base + i into area[i] when the fill pattern is on.
bool pattern(double *area, int64_t count)
{
    double base;
    if (!kivsim::fill_pattern(base))
        return false;
    if (area)
        for (int64_t i = 0; i < count; ++i)
            area[i] = base + static_cast<double>(i);
    return true;
}

void write_pair(double *area, double x, double y)
{
    if (pattern(area, 2) || !area)
        return;
    area[0] = x;
    area[1] = y;
}

void output_log(const char *text)
{
    std::snprintf(g.log[g.logNext], sizeof g.log[0], "%s", text);
    g.logNext = (g.logNext + 1) % kOutputLogKept;
    if (g.logSize < kOutputLogKept)
        ++g.logSize;
}

int32_t result_or_override(const char *operation, int32_t simulated)
{
    int32_t forced;
    return kivsim::take_next_result(operation, forced) ? forced : simulated;
}

OffsetRecord offset_record(const char *operation)
{
    double x, y;
    eye(x, y);
    OffsetRecord record = {{to_float(g.offset[0]), to_float(g.offset[1]), to_float(x), to_float(y)}};
    OffsetRecord forced;
    return kivsim::take_next_record(operation, forced) ? forced : record;
}

// Is (x, y) inside window w? Sizes are scaled; a window whose scaled
// half-width or half-height is not positive contains nothing.
bool inside(const Window &w, double x, double y)
{
    const double hw = static_cast<double>(w.halfw) * g.scalex;
    const double hh = static_cast<double>(w.halfh) * g.scaley;
    if (!(hw > 0 && hh > 0))
        return false;
    const double dx = (x - w.cx) / hw;
    const double dy = (y - w.cy) / hh;
    if (g.shape == 1)
        return dx * dx + dy * dy <= 1.0;
    return std::fabs(dx) <= 1.0 && std::fabs(dy) <= 1.0;
}

// --- During a replay, the recording's answers ---------------------------

// The call's arguments as doubles, as the recording holds them, and the
// recording's answer to it, if any.
template <typename... Args>
bool answered(kivsim::Op op, kivsim::Answer &answer, Args... args)
{
    const double arguments[] = {0.0, static_cast<double>(args)...};
    return kivsim::replayed(op, arguments + 1, sizeof...(args), answer);
}

// The recorded result in place of the simulated one.
template <typename... Args>
int32_t recorded(kivsim::Op op, int32_t simulated, Args... args)
{
    kivsim::Answer answer;
    return answered(op, answer, args...) ? static_cast<int32_t>(answer.result) : simulated;
}

// The recorded result, and the recorded values in the area (at most
// `capacity` doubles, what the caller's area holds).
template <typename... Args>
int32_t recorded_values(kivsim::Op op, int32_t simulated, double *area, int64_t capacity, Args... args)
{
    kivsim::Answer answer;
    if (!answered(op, answer, args...))
        return simulated;
    // A recording of another shape fills what fits, zeros beyond.
    const size_t room = capacity > 0 ? static_cast<size_t>(capacity) : 0;
    const size_t copied = std::min(answer.count, room);
    if (area && copied)
        std::memcpy(area, answer.values, copied * sizeof(double));
    if (area && copied < room)
        std::fill(area + copied, area + room, 0.0);
    return static_cast<int32_t>(answer.result);
}

// The recorded record, its four floats widened in the log.
OffsetRecord recorded_record(OffsetRecord simulated, const kivsim::Answer &answer)
{
    if (answer.count != 4)
        return simulated;
    OffsetRecord record;
    for (int i = 0; i < 4; ++i)
        record.v[i] = static_cast<float>(answer.values[i]);
    return record;
}

// --- The simulation of each operation -------------------------------------

int open_board(int32_t board, int32_t channels)
{
    g.board = board;
    g.clock = 0;
    g.offset[0] = g.offset[1] = 0;
    g.levelChannels = 0;
    reseed();
    if (channels < kMinChannels || channels > kMaxChannels) {
        g.open = false;
        nChans = 0;
        return -1;
    }
    g.open = true;
    nChans = channels;
    return 0;
}

int check(int64_t value)
{
    double x, y;
    if (Usemouse)
        cursor(x, y);
    else
        eye(x, y);
    const double t = static_cast<double>(value);
    int found = 0;
    for (int i = 0; i < g.windowCount && !found; ++i)
        if (inside(g.windows[i], x, y))
            found = i + 1;
    if (found != g.inside)
        g.enteredAt = t;
    g.inside = found;
    g.checks += 1;
    Status[0] = found;
    Status[1] = found ? g.windows[found - 1].code : 0;
    Status[2] = found ? t - g.enteredAt : 0;
    Status[3] = x;
    Status[4] = y;
    Status[5] = t;
    Status[6] = g.checks;
    return found;
}

void raw_block(double *area, int32_t channels)
{
    const int64_t count = channels > 0 ? kBlock * channels : 0;
    const int64_t start = g.clock;
    move_clock(kBlock);
    if (count == 0 || pattern(area, count) || !area)
        return;
    for (int64_t s = 0; s < kBlock; ++s) {  // channels 1 and 2: the raw gaze
        double x, y;
        gaze(start + s, x, y);
        area[s] = x;
        if (channels > 1)
            area[kBlock + s] = y;
    }
    for (int64_t k = 3; k <= channels; ++k) {
        double *column = area + (k - 1) * kBlock;
        double sum = 0;
        for (int64_t s = 0; s < kBlock; ++s) {
            column[s] = signal(k, start + s) + (g.noise ? kNoiseSd * gaussian() : 0.0);
            sum += column[s];
        }
        if (k <= kMaxChannels)
            g.levels[k - 1] = sum / kBlock;
    }
    g.levelChannels = channels < kMaxChannels ? channels : kMaxChannels;
}

void levels(double *area, int64_t count)
{
    if (count <= 0 || pattern(area, count) || !area)
        return;
    for (int64_t i = 0; i < count; ++i) {
        const int64_t channel = i + 2;  // 0-based
        area[i] = channel < g.levelChannels ? g.levels[channel] : 0.0;
    }
}

void set_windows(int32_t count, const float *windows, uint16_t shape, float scalex, float scaley)
{
    g.shape = shape;
    g.scalex = scalex;
    g.scaley = scaley;
    g.windowCount = 0;
    g.inside = 0;
    if (count <= 0 || !windows) {
        kivsim::keep_windows(nullptr, 0);
        return;
    }
    const int kept = count < kWindowsKept ? count : kWindowsKept;
    for (int i = 0; i < kept; ++i) {
        const float *w = windows + 5 * i;
        g.windows[i] = Window{w[0], w[1], w[2], w[3], w[4]};
    }
    g.windowCount = kept;
    kivsim::keep_windows(windows, static_cast<size_t>(5 * kept));
}

int32_t word_out(uint16_t word)
{
    g.word = word;
    char text[64];
    std::snprintf(text, sizeof text, "word 0x%04x", static_cast<unsigned>(word));
    output_log(text);
    return result_or_override("DO_Word", 0);
}

int32_t bit_out(int32_t bit, uint16_t value)
{
    char text[64];
    int32_t simulated = 0;
    if (bit < 0 || bit > 15) {
        std::snprintf(text, sizeof text, "refused bit %d", static_cast<int>(bit));
        simulated = -1;
    } else {
        const uint16_t mask = static_cast<uint16_t>(1u << bit);
        g.word = static_cast<uint16_t>(value ? (g.word | mask) : (g.word & ~mask));
        std::snprintf(text, sizeof text, "bit %d = %d, word 0x%04x", static_cast<int>(bit), value ? 1 : 0,
                      static_cast<unsigned>(g.word));
    }
    output_log(text);
    return result_or_override("DO_Bit", simulated);
}

int pulse_out(uint16_t a, int64_t b)
{
    char text[64];
    if (a > 15 || b < 0) {
        std::snprintf(text, sizeof text, "refused pulse %u, %" PRId64, static_cast<unsigned>(a), b);
        output_log(text);
        return -1;
    }
    std::snprintf(text, sizeof text, "pulse bit %u for %" PRId64 " ms", static_cast<unsigned>(a), b);
    output_log(text);
    return 0;
}

int32_t analog_out(float value)
{
    char text[64];
    int32_t simulated = 0;
    if (!(std::fabs(value) <= kAnalogLimit)) {  // NaN is refused too
        std::snprintf(text, sizeof text, "refused analog %s V", kivsim::real(value).text);
        simulated = -1;
    } else {
        g.analog = value;
        std::snprintf(text, sizeof text, "analog %s V", kivsim::real(value).text);
    }
    output_log(text);
    return result_or_override("Anaout", simulated);
}

}  // namespace

// --- Power-on and the library's variables, for kivsim and tests --------------

// The board at power-on: closed, nChans 0, Status zeros, Usemouse 0,
// windows, offsets, outputs and clock cleared, generator reseeded, no
// replay; and the journal with it (journal.cpp calls nothing of the
// board's).
void KivSim_Reset(void)
{
    g = Board();
    nChans = 0;
    for (double &s : Status)
        s = 0;
    Usemouse = 0;
    kivsim::replay_forget();
    kivsim::journal_power_on();
}

void KivSim_SetChannels(int32_t channels) { nChans = channels; }

void KivSim_SetStatus(int index, double value)
{
    if (index >= 0 && index < 7)
        Status[index] = value;
}

void KivSim_SetUsemouse(unsigned char value) { Usemouse = value; }

// --- The eighteen operations ---------------------------------------------
// Each is journalled, then simulated; during a replay the recording's
// answer (result, values written, variables) replaces the simulated one.
// get_Rawtrace, the one costly simulation, is skipped when replayed.

using kivsim::Op;

int Kiv_Init(int32_t board, int32_t channels)
{
    kivsim::note(kivrender::Kiv_Init, board, channels);
    return recorded(Op::Kiv_Init, open_board(board, channels), board, channels);
}

int32_t Kiv_Clear(void)
{
    kivsim::note(kivrender::Kiv_Clear);
    const int32_t simulated = g.open ? 0 : -1;
    g.open = false;
    nChans = 0;
    return recorded(Op::Kiv_Clear, result_or_override("Kiv_Clear", simulated));
}

int Reset_Status(int32_t value)
{
    kivsim::note(kivrender::Reset_Status, value);
    for (double &s : Status)
        s = 0;
    g.inside = 0;
    g.enteredAt = 0;
    g.checks = 0;
    return recorded(Op::Reset_Status, 0, value);
}

int Check(int64_t value)
{
    kivsim::note(kivrender::Check, value);
    return recorded(Op::Check, check(value), value);
}

int get_Rawtrace(double *area)
{
    kivsim::note(kivrender::get_Rawtrace, area);
    const int32_t channels = nChans;
    if (!kivsim::replaying(Op::get_Rawtrace))
        raw_block(area, channels);
    else
        move_clock(kBlock);
    return recorded_values(Op::get_Rawtrace, 0, area, channels > 0 ? kBlock * channels : 0);
}

int get_Level(double *area)
{
    kivsim::note(kivrender::get_Level, area);
    const int64_t count = static_cast<int64_t>(nChans) - 2;
    levels(area, count);
    return recorded_values(Op::get_Level, 0, area, count);
}

int Set_Window(int32_t count, float *windows, uint16_t shape, float scalex, float scaley)
{
    kivsim::note(kivrender::Set_Window, count, windows, shape, scalex, scaley);
    set_windows(count, windows, shape, scalex, scaley);
    // The arguments as far as the board reads them: the windows it keeps.
    double arguments[4 + 5 * kWindowsKept] = {static_cast<double>(count), static_cast<double>(shape), scalex,
                                              scaley};
    const size_t floats = count > 0 && windows ? 5 * static_cast<size_t>(std::min(count, kWindowsKept)) : 0;
    for (size_t i = 0; i < floats; ++i)
        arguments[4 + i] = windows[i];
    kivsim::Answer answer;
    return kivsim::replayed(Op::Set_Window, arguments, 4 + floats, answer) ? static_cast<int>(answer.result) : 0;
}

int set_Noise(bool on)
{
    kivsim::note(kivrender::set_Noise, on);
    g.noise = on;
    return recorded(Op::set_Noise, 0, on);
}

double *get_Noise(void)
{
    kivsim::note(kivrender::get_Noise);
    g.noisePair[0] = g.noise ? 1.0 : 0.0;
    g.noisePair[1] = kNoiseSd;
    const bool missing = kivsim::take_next_noise(g.noisePair) == kivsim::NoiseOverride::missing;
    kivsim::Answer answer;
    if (!answered(Op::get_Noise, answer))
        return missing ? nullptr : g.noisePair;
    if (answer.none || answer.count != 2)
        return nullptr;
    g.noisePair[0] = answer.values[0];
    g.noisePair[1] = answer.values[1];
    return g.noisePair;
}

OffsetRecord ShiftOffset(float a, float b)
{
    kivsim::note(kivrender::ShiftOffset, a, b);
    g.offset[0] += a;
    g.offset[1] += b;
    const OffsetRecord simulated = offset_record("ShiftOffset");
    kivsim::Answer answer;
    return answered(Op::ShiftOffset, answer, a, b) ? recorded_record(simulated, answer) : simulated;
}

OffsetRecord SetZero(void)
{
    kivsim::note(kivrender::SetZero);
    double x, y;
    gaze(g.clock, x, y);
    g.offset[0] = -x;
    g.offset[1] = -y;
    const OffsetRecord simulated = offset_record("SetZero");
    kivsim::Answer answer;
    return answered(Op::SetZero, answer) ? recorded_record(simulated, answer) : simulated;
}

int Use_Mouse(int64_t mode, double *area)
{
    kivsim::note(kivrender::Use_Mouse, mode, area);
    Usemouse = mode != 0 ? 1 : 0;
    double x, y;
    cursor(x, y);
    write_pair(area, x, y);
    return recorded_values(Op::Use_Mouse, 0, area, 2, mode);
}

int get_Cursor_Pos(double *area)
{
    kivsim::note(kivrender::get_Cursor_Pos, area);
    move_clock(kPositionStep);
    double x, y;
    cursor(x, y);
    write_pair(area, x, y);
    return recorded_values(Op::get_Cursor_Pos, 0, area, 2);
}

int get_Eye(double *area)
{
    kivsim::note(kivrender::get_Eye, area);
    move_clock(kPositionStep);
    double x, y;
    eye(x, y);
    write_pair(area, x, y);
    return recorded_values(Op::get_Eye, 0, area, 2);
}

int32_t DO_Word(uint16_t word)
{
    kivsim::note(kivrender::DO_Word, word);
    return recorded(Op::DO_Word, word_out(word), word);
}

int32_t DO_Bit(int32_t bit, uint16_t value)
{
    kivsim::note(kivrender::DO_Bit, bit, value);
    return recorded(Op::DO_Bit, bit_out(bit, value), bit, value);
}

int Pulse(uint16_t a, int64_t b)
{
    kivsim::note(kivrender::Pulse, a, b);
    return recorded(Op::Pulse, pulse_out(a, b), a, b);
}

int32_t Anaout(float value)
{
    kivsim::note(kivrender::Anaout, value);
    return recorded(Op::Anaout, analog_out(value), value);
}

// --- The board's output state, for tests ---------------------------------

uint16_t KivSim_OutputWord(void) { return g.word; }

float KivSim_AnalogOutput(void) { return g.analog; }

size_t KivSim_OutputLogSize(void) { return static_cast<size_t>(g.logSize); }

const char *KivSim_OutputLogEntry(size_t index)
{
    if (index >= static_cast<size_t>(g.logSize))
        return nullptr;
    const int oldest = (g.logNext - g.logSize + kOutputLogKept) % kOutputLogKept;
    return g.log[(oldest + static_cast<int>(index)) % kOutputLogKept];
}

// --- Scripted motion and the clock, for kivsim and tests -------------------

namespace {

int set_rest(Script &script, double x, double y)
{
    if (!std::isfinite(x) || !std::isfinite(y))
        return -1;
    script.mode = Script::rest;
    script.x = x;
    script.y = y;
    return 0;
}

int set_path(Script &script, size_t count, const double *t, const double *x, const double *y)
{
    if (count == 0 || !t || !x || !y)
        return -1;
    for (size_t i = 0; i < count; ++i) {
        if (!std::isfinite(t[i]) || !std::isfinite(x[i]) || !std::isfinite(y[i]))
            return -1;
        if (i > 0 && !(t[i] > t[i - 1]))
            return -1;
    }
    // Built aside and swapped in, so that running out of memory leaves the
    // script as it was; nothing throws past the C interface.
    Script next;
    try {
        next.t.assign(t, t + count);
        next.px.assign(x, x + count);
        next.py.assign(y, y + count);
    } catch (const std::bad_alloc &) {
        return -2;
    }
    next.mode = Script::path;
    std::swap(script, next);
    return 0;
}

}  // namespace

int KivSim_SetGazeRest(double x, double y) { return set_rest(g.eyeScript, x, y); }

int KivSim_SetGazePath(size_t count, const double *t, const double *x, const double *y)
{
    return set_path(g.eyeScript, count, t, x, y);
}

void KivSim_SetGazeDefault(void) { g.eyeScript = Script(); }

int KivSim_SetCursorRest(double x, double y) { return set_rest(g.cursorScript, x, y); }

int KivSim_SetCursorPath(size_t count, const double *t, const double *x, const double *y)
{
    return set_path(g.cursorScript, count, t, x, y);
}

void KivSim_SetCursorDefault(void) { g.cursorScript = Script(); }

int64_t KivSim_Clock(void) { return g.clock; }

int KivSim_Advance(int64_t ms)
{
    if (ms < 0 || ms > kClockEnd - g.clock)
        return -1;
    move_clock(ms);
    return 0;
}
