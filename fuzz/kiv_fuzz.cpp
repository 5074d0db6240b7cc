// libFuzzer target: drives the nineteen built MATLAB-ABI gateways
// (build/matlab/*.mexa64) through the stand-in host against the simulated
// board. Each input is a short script of calls: library state to set
// (nChans, Usemouse, Status, the next get_Noise, results and records),
// then one gateway, an output count and up to seven inputs of any class
// and shape the host makes, with doubles drawn from the conversion bounds
// or raw bit patterns.
//
// Every call is checked against a model of what it must do, and any
// difference aborts: it returns or raises a MATLAB error, and nothing
// else; a wrong input count raises the gateway's own message before
// anything is read, made or called; a refusal comes before the library
// is reached; a gateway without an output assigns none; after an error
// nothing the call made is alive; on success the output has its shape
// and the library got exactly the arguments the conversions give; no
// input is written. AddressSanitizer watches every exact-size array.
#include <fuzzer/FuzzedDataProvider.h>

#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kivsim.h"
#include "mexhost.h"

namespace {

// ---- What the model knows of each gateway ----

enum class Shape { None, One, Pair, Record, Status, Trace, Level };

struct Gateway {
    const char *name;
    int inputs;           // demanded count, -1 when the count is not looked at
    const char *message;  // the message of a wrong count
    Shape output;
};

const char *const one_input = "One input argument required.";
const char *const two_inputs = "Two input arguments required.";

const Gateway gateways[] = {
    {"kivinit", 2, "Two input arguments (Board, Numchannels), one output.", Shape::None},
    {"kivclose", -1, nullptr, Shape::One},
    {"kivreset", 1, one_input, Shape::None},
    {"kivrun", 1, one_input, Shape::None},
    {"QMStat", -1, nullptr, Shape::Status},
    {"kivgettrace", -1, nullptr, Shape::Trace},
    {"kivgetlevel", -1, nullptr, Shape::Level},
    {"kivgetposition", -1, nullptr, Shape::Pair},
    {"kivgetcursorpos", -1, nullptr, Shape::Pair},
    {"kivusemouse", 1, one_input, Shape::Pair},
    {"kivoffset", 2, two_inputs, Shape::Record},
    {"kivzero", -1, nullptr, Shape::Record},
    {"kivsetwindow", 5, "Five input arguments required; Numwindows, winmatrix, shape, scalex, scaley", Shape::None},
    {"kivsetnoise", 1, "One input required: (0 or 1)", Shape::None},
    {"kivgetnoise", -1, nullptr, Shape::Pair},
    {"kivword", 1, one_input, Shape::One},
    {"kivbit", 2, two_inputs, Shape::One},
    {"kivpulse", 2, two_inputs, Shape::None},
    {"kivanalogout", 1, one_input, Shape::One},
};
constexpr int gateway_count = sizeof gateways / sizeof gateways[0];

std::unique_ptr<host::Module> modules[gateway_count];
int only = -1;       // KIV_FUZZ_ONLY: the one gateway loaded and called, or -1 for all
bool trace = false;  // KIV_FUZZ_TRACE: print each call and how it ended

[[noreturn]] void violated(const char *gateway, const std::string &what)
{
    std::fprintf(stderr, "\nkiv_fuzz: %s: %s\n", gateway, what.c_str());
    std::fflush(stderr);
    std::abort();
}

#define EXPECT(condition, what)        \
    do {                               \
        if (!(condition))              \
            violated(gw.name, (what)); \
    } while (0)

// ---- The conversions, worked out independently of the frame ----

int32_t int_of(double v)
{
    if (std::isnan(v))
        return INT32_MIN;
    const double t = std::trunc(v);
    if (t < -2147483648.0 || t > 2147483647.0)
        return INT32_MIN;
    return static_cast<int32_t>(t);
}

int64_t wide_of(double v)
{
    if (std::isnan(v))
        return INT64_MIN;
    const double t = std::trunc(v);
    if (t < -0x1p63 || t >= 0x1p63)
        return INT64_MIN;
    return static_cast<int64_t>(t);
}

unsigned word_of(double v)
{
    return static_cast<unsigned>(static_cast<uint64_t>(wide_of(v)) & 0xFFFFu);
}

// The processor's own double-to-float conversion, which rounds to nearest
// even and overflows to infinity exactly as the single conversion says.
float single_of(double v)
{
#if defined(__SSE2__)
    return _mm_cvtss_f32(_mm_cvtsd_ss(_mm_setzero_ps(), _mm_set_sd(v)));
#else
    return static_cast<float>(v);
#endif
}

bool same_bits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A number as the board's journal writes it.
std::string text(double v)
{
    if (std::isnan(v))
        return "NaN";
    if (std::isinf(v))
        return v > 0 ? "Inf" : "-Inf";
    char out[40];
    std::snprintf(out, sizeof out, "%.9g", v);
    return out;
}

template <typename... Args>
std::string format(const char *pattern, Args... args)
{
    char out[256];
    std::snprintf(out, sizeof out, pattern, args...);
    return out;
}

// ---- Drawing values from the input ----

// Doubles at and around every bound the conversions and the gateways
// meet, and the special values.
const double interesting[] = {
    0.0, -0.0, 0.5, -0.5, 0.9999999999999999, 1.0, -1.0, 1.5, -1.5, 2.0, 2.9, -2.9, 3.0, 4.0, 5.0, 6.0, 6.99,
    7.0, 8.0, 64.0, 65.0, 0.1, 2.5,
    2147483647.0, 2147483647.5, 0x1.fffffffffffffp+30 /* just under 2^31 */, 2147483648.0, 2147483648.5,
    -2147483648.0, -2147483648.5, -2147483648.9999998, -2147483649.0, -2147483649.5,
    4294967295.0, 4294967296.0, 4294967296.5, 4294967297.0,
    429496729.0, 429496730.0, 1073741824.0,
    65535.0, 65535.9, 65536.0, 65537.0, -65536.0, -65537.0,
    0x1p63, -0x1p63, 0x1.fffffffffffffp62 /* largest below 2^63 */, -0x1.0000000000001p63, 0x1p64,
    9007199254740992.0, 9007199254740993.0,
    FLT_MAX, -FLT_MAX, 0x1.ffffffp127 /* halfway past FLT_MAX */, 0x1.fffffefffffffp127, 0x1.ffffff0000001p127,
    -0x1.ffffffp127, 0x1p128, 1e39, -1e39, FLT_MIN, 0x1p-149 /* smallest float */, 0x1p-150, 0x1.8p-150,
    -0x1p-150, 16777217.0, 16777219.0,
    DBL_MIN, 0x1p-1074, -0x1p-1074, DBL_MAX, -DBL_MAX, 1e300,
    std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
};

// NaNs of both signs, quiet and signalling, with payloads.
const uint64_t nan_patterns[] = {
    0x7ff8000000000000u, 0xfff8000000000000u, 0x7ff0000000000001u, 0xfff800000000beefu,
    0x7ff8dead00000000u, 0x7fffffffffffffffu, 0xffffffffffffffffu, 0x7ff4000000000000u,
};

double bits_to_double(uint64_t bits)
{
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

double pick_double(FuzzedDataProvider &in)
{
    const uint8_t how = in.ConsumeIntegral<uint8_t>();
    if (how < 128)
        return interesting[how % (sizeof interesting / sizeof interesting[0])];
    if (how < 160)
        return bits_to_double(nan_patterns[how % (sizeof nan_patterns / sizeof nan_patterns[0])]);
    if (how < 224)  // small whole numbers, with or without a fraction
        return in.ConsumeIntegralInRange<int>(-8, 16) + (how & 1 ? 0.5 : 0.0) * ((how & 2) ? -1 : 1);
    return bits_to_double(in.ConsumeIntegral<uint64_t>());
}

// nChans anywhere in the 32-bit range. Counts for which the host would
// give an output of more than a few MiB per call are folded down (the
// exact host limit is called once at start-up instead).
constexpr int32_t channel_budget = 80;
constexpr int64_t trace_limit = static_cast<int64_t>(host::max_elements) / 1024;  // largest nChans for kivgettrace
constexpr int64_t level_limit = static_cast<int64_t>(host::max_elements) + 2;     // largest nChans for kivgetlevel

int32_t pick_channels(FuzzedDataProvider &in)
{
    static const int32_t table[] = {INT32_MIN, INT32_MIN + 1, -2, -1, 0, 1, 2, 3, 4, 63, 64, 65,
                                    static_cast<int32_t>(trace_limit + 1), static_cast<int32_t>(level_limit + 1),
                                    1 << 30, INT32_MAX};
    const uint8_t how = in.ConsumeIntegral<uint8_t>();
    int32_t n;
    if (how < 96)
        n = table[how % (sizeof table / sizeof table[0])];
    else if (how < 192)
        n = in.ConsumeIntegralInRange<int32_t>(0, channel_budget);
    else
        n = in.ConsumeIntegral<int32_t>();
    const bool costly_trace = n > channel_budget && n <= trace_limit;
    const bool costly_level = n > (1 << 20) && n <= level_limit;
    if (costly_trace || costly_level)
        n %= channel_budget + 1;
    return n;
}

// ---- Inputs ----

struct Input {
    mxArray *array = nullptr;
    host::Class type = host::Class::Double;
    bool sparse = false;
    std::vector<double> before;  // real values, to see that nothing wrote them
    std::vector<double> imaginary;
};

// An array of any class the host makes, up to 12 x 12.
Input make_input(FuzzedDataProvider &in)
{
    Input input;
    const uint8_t kind = in.ConsumeIntegralInRange<uint8_t>(0, 9);
    int rows = 1, columns = 1;
    if (kind != 0) {
        rows = in.ConsumeIntegralInRange<int>(0, 12);
        columns = in.ConsumeIntegralInRange<int>(0, 12);
    }
    const size_t count = static_cast<size_t>(rows) * static_cast<size_t>(columns);
    // Values one by one, or a run from a start value (cheap in input bytes).
    std::vector<double> values(count);
    const bool run = in.ConsumeBool();
    const double start = pick_double(in);
    for (size_t i = 0; i < count; ++i)
        values[i] = run ? start + static_cast<double>(i) : (i == 0 ? start : pick_double(in));

    switch (kind) {
    case 0:
    case 1:
        input.array = host::make_double(rows, columns, values);
        break;
    case 2: {
        input.imaginary.resize(count);
        for (double &v : input.imaginary)
            v = pick_double(in);
        input.array = host::make_complex(rows, columns, values, input.imaginary);
        break;
    }
    case 3:
        input.type = host::Class::Single;
        break;
    case 4:
        input.type = host::Class::Int32;
        break;
    case 5:
        input.type = host::Class::Char;
        break;
    case 6:
        input.type = host::Class::Logical;
        break;
    case 7:
        input.type = host::Class::Cell;
        break;
    default: {
        // Sparse: some of the values at chosen places.
        std::vector<int> row_of, column_of;
        std::vector<double> stored;
        if (count > 0) {
            const size_t entries = in.ConsumeIntegralInRange<size_t>(0, count);
            for (size_t k = 0; k < entries; ++k) {
                row_of.push_back(in.ConsumeIntegralInRange<int>(0, rows - 1));
                column_of.push_back(in.ConsumeIntegralInRange<int>(0, columns - 1));
                stored.push_back(values[k]);
            }
        }
        input.array = host::make_sparse(rows, columns, row_of, column_of, stored);
        input.sparse = true;
        break;
    }
    }
    if (input.array == nullptr) {
        if (input.type == host::Class::Single) {
            // Rounded here as single() rounds: the host's own cast of a
            // double past the float range would be undefined.
            for (double &v : values)
                v = single_of(v);
        }
        input.array = host::make_class(input.type, rows, columns, values);
    }
    if (input.type != host::Class::Cell)
        input.before = host::values(input.array);
    return input;
}

// ---- The model of the library's pending answers ----

struct Pending {
    bool result = false;
    int32_t result_value = 0;
    bool record = false;
    float record_value[4] = {};
    enum { none, pair, missing } noise = none;
    double noise_pair[2] = {};
    bool fill = false;
    double fill_base = 0;
};

float float_from_bits(uint32_t bits)
{
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Sets library state as one step of the script says.
void set_state(FuzzedDataProvider &in, Pending &pending)
{
    const uint8_t what = in.ConsumeIntegral<uint8_t>();
    if (what & 1)
        KivSim_SetChannels(pick_channels(in));
    if (what & 2)
        KivSim_SetUsemouse(in.ConsumeIntegral<uint8_t>());
    if (what & 4) {
        const int index = in.ConsumeIntegralInRange<int>(0, 6);
        KivSim_SetStatus(index, pick_double(in));
    }
    if (what & 8) {
        if (in.ConsumeBool()) {
            KivSim_SetNextNoiseMissing();
            pending.noise = Pending::missing;
        } else {
            pending.noise_pair[0] = pick_double(in);
            pending.noise_pair[1] = pick_double(in);
            KivSim_SetNextNoise(pending.noise_pair[0], pending.noise_pair[1]);
            pending.noise = Pending::pair;
        }
    }
    if (what & 16) {
        pending.result = true;
        pending.result_value = in.ConsumeIntegral<int32_t>();
        KivSim_SetNextResult(pending.result_value);
    }
    if (what & 32) {
        pending.record = true;
        for (float &v : pending.record_value)
            v = float_from_bits(in.ConsumeIntegral<uint32_t>());
        KivSim_SetNextRecord(pending.record_value[0], pending.record_value[1], pending.record_value[2],
                             pending.record_value[3]);
    }
    if (what & 64) {
        pending.fill = in.ConsumeBool();
        pending.fill_base = pending.fill ? static_cast<double>(in.ConsumeIntegralInRange<int>(-1000, 1000)) : NAN;
        KivSim_SetFillPattern(pending.fill_base);
    }
}

// ---- One call and its checks ----

struct Expectation {
    bool fails = false;
    std::vector<std::string> identifiers;  // any of these, on an error
    std::string message;                   // exact, when set
    std::string journal;                   // the one library call, when any
    int rows = -1, columns = -1;           // the output; -1: none
};

std::string last_entry()
{
    const size_t size = KivSim_JournalSize();
    return size == 0 ? std::string() : std::string(KivSim_JournalEntry(size - 1));
}

// What the call must do, from the inputs and the library state now.
Expectation expect(const Gateway &gw, int index, const std::vector<Input> &inputs, const Pending &pending)
{
    Expectation e;
    const int given = static_cast<int>(inputs.size());
    if (gw.inputs >= 0 && given != gw.inputs) {
        e.fails = true;
        e.identifiers = {""};
        e.message = gw.message;
        return e;
    }
    std::vector<double> s;
    for (const Input &input : inputs)
        s.push_back(mxGetScalar(input.array));  // the host's own reading, before the counts are reset
    const int32_t channels = nChans;
    auto one_by_one = [&] {
        e.rows = 1;
        e.columns = 1;
    };
    switch (index) {
    case 0:
        e.journal = format("Kiv_Init(%d, %d)", int_of(s[0]), int_of(s[1]));
        break;
    case 1:
        e.journal = "Kiv_Clear()";
        one_by_one();
        break;
    case 2:
        e.journal = format("Reset_Status(%d)", int_of(s[0]));
        break;
    case 3:
        e.journal = format("Check(%" PRId64 ")", wide_of(s[0]));
        break;
    case 4:
        if (given == 0) {
            e.rows = 7;
            e.columns = 1;
        } else if (static_cast<uint32_t>(int_of(s[0])) <= 6) {
            one_by_one();
        }
        break;
    case 5:
        if (channels < 0) {
            e.fails = true;
            e.identifiers = {"kiv:kivgettrace:negativeChannels"};
        } else if (channels > trace_limit) {
            e.fails = true;
            e.identifiers = {"host:outOfMemory"};
        } else {
            e.journal = "get_Rawtrace(area)";
            e.rows = 1024;
            e.columns = channels;
        }
        break;
    case 6:
        if (channels < 2) {
            e.fails = true;
            e.identifiers = {"kiv:kivgetlevel:tooFewChannels"};
        } else if (channels > level_limit) {
            e.fails = true;
            e.identifiers = {"host:outOfMemory"};
        } else {
            e.journal = "get_Level(area)";
            e.rows = channels - 2;
            e.columns = 1;
        }
        break;
    case 7:
        e.journal = Usemouse != 0 ? "get_Cursor_Pos(area)" : "get_Eye(area)";
        e.rows = 2;
        e.columns = 1;
        break;
    case 8:
        e.journal = "get_Cursor_Pos(area)";
        e.rows = 2;
        e.columns = 1;
        break;
    case 9:
        e.journal = format("Use_Mouse(%" PRId64 ", area)", wide_of(s[0]));
        e.rows = 2;
        e.columns = 1;
        break;
    case 10:
        e.journal = "ShiftOffset(" + text(single_of(s[0])) + ", " + text(single_of(s[1])) + ")";
        e.rows = 4;
        e.columns = 1;
        break;
    case 11:
        e.journal = "SetZero()";
        e.rows = 4;
        e.columns = 1;
        break;
    case 12: {
        const int32_t count = int_of(s[0]);
        const Input &matrix = inputs[1];
        const bool full_double = matrix.type == host::Class::Double && !matrix.sparse;
        const int64_t needed = 5 * static_cast<int64_t>(count);
        if (count < 0)
            e.identifiers.push_back("kiv:kivsetwindow:badCount");
        if (!full_double)
            e.identifiers.push_back("kiv:kivsetwindow:notDouble");
        if (count >= 0 && static_cast<int64_t>(matrix.before.size()) < needed)
            e.identifiers.push_back("kiv:kivsetwindow:tooFewElements");
        if (!e.identifiers.empty()) {
            e.fails = true;
            break;
        }
        std::string list = "[";
        for (int64_t i = 0; i < needed && i < 40; ++i)
            list += (i ? " " : "") + text(single_of(matrix.before[static_cast<size_t>(i)]));
        list += needed > 40 ? " ...]" : "]";
        e.journal = format("Set_Window(%d, ", count) + list + format(", %u, ", word_of(s[2])) +
                    text(single_of(s[3])) + ", " + text(single_of(s[4])) + ")";
        break;
    }
    case 13:
        e.journal = std::string("set_Noise(") + (s[0] != 0.0 ? "true" : "false") + ")";
        break;
    case 14:
        e.journal = "get_Noise()";
        if (pending.noise == Pending::missing) {
            e.fails = true;
            e.identifiers = {"kiv:kivgetnoise:noPair"};
        } else {
            e.rows = 2;
            e.columns = 1;
        }
        break;
    case 15:
        e.journal = format("DO_Word(%u)", word_of(s[0]));
        one_by_one();
        break;
    case 16:
        e.journal = format("DO_Bit(%d, %u)", int_of(s[0]), word_of(s[1]));
        one_by_one();
        break;
    case 17:
        e.journal = format("Pulse(%u, %" PRId64 ")", word_of(s[0]), wide_of(s[1]));
        break;
    case 18:
        e.journal = "Anaout(" + text(single_of(s[0])) + ")";
        one_by_one();
        break;
    }
    return e;
}

// Checks the output values the model can predict.
void check_values(const Gateway &gw, int index, const mxArray *output, const std::vector<Input> &inputs,
                  const double status[7], Pending &pending, bool fill)
{
    // The data area itself: an output may be as large as the host allows.
    const double *got = mxGetPr(output);
    const size_t count = static_cast<size_t>(host::rows(output)) * static_cast<size_t>(host::columns(output));
    switch (index) {
    case 1:
    case 15:
    case 16:
    case 18:
        // A 32-bit library result, exactly.
        EXPECT(got[0] == std::trunc(got[0]) && got[0] >= INT32_MIN && got[0] <= INT32_MAX,
               "result is no 32-bit integer: " + text(got[0]));
        if (pending.result) {
            EXPECT(got[0] == pending.result_value, "result " + text(got[0]) + ", library gave " +
                                                       std::to_string(pending.result_value));
            pending.result = false;
        }
        break;
    case 4:
        if (inputs.empty()) {
            for (int k = 0; k < 7; ++k)
                EXPECT(same_bits(got[k], status[k]), "Status element " + std::to_string(k) + " changed on its way");
        } else {
            const uint32_t at = static_cast<uint32_t>(int_of(mxGetScalar(inputs[0].array)));
            EXPECT(same_bits(got[0], status[at]), "Status element " + std::to_string(at) + " changed on its way");
        }
        break;
    case 10:
    case 11:
        if (pending.record) {
            for (int k = 0; k < 4; ++k) {
                const double widened = pending.record_value[k];
                EXPECT(same_bits(got[k], widened) || (std::isnan(widened) && std::isnan(got[k])),
                       "record value " + std::to_string(k) + " is " + text(got[k]));
            }
            pending.record = false;
        }
        break;
    case 14:
        if (pending.noise == Pending::pair) {
            EXPECT(same_bits(got[0], pending.noise_pair[0]) && same_bits(got[1], pending.noise_pair[1]),
                   "noise pair not copied bit for bit");
        }
        break;
    default:
        break;
    }
    // Areas the library fills hold its pattern, base + i, when it is on.
    if (fill && (index == 5 || index == 6 || index == 7 || index == 8 || index == 9)) {
        for (size_t i = 0; i < count; i += 1 + count / 8)
            EXPECT(got[i] == pending.fill_base + static_cast<double>(i), "area not filled by the library");
        if (count > 0)
            EXPECT(got[count - 1] == pending.fill_base + static_cast<double>(count - 1), "area not filled to its end");
    }
}

void call_and_check(int index, int nlhs, const std::vector<Input> &inputs, Pending &pending)
{
    const Gateway &gw = gateways[index];
    double status[7];
    std::memcpy(status, Status, sizeof status);
    const bool fill = pending.fill;
    const int32_t channels = nChans;

    Expectation e = expect(gw, index, inputs, pending);
    std::vector<const mxArray *> arguments;
    for (const Input &input : inputs)
        arguments.push_back(input.array);

    const uint64_t calls_before = KivSim_CallCount();
    const uint64_t alive_before = host::counts().arrays_alive;
    host::reset_counts();
    host::Result result = modules[index]->call(nlhs, arguments);
    const host::Counts counts = host::counts();
    const uint64_t library_calls = KivSim_CallCount() - calls_before;

    if (trace) {
        std::string outcome;
        if (result.failed)
            outcome = "error " + (result.identifier.empty() ? std::string("(no identifier)") : result.identifier) +
                      " " + result.message;
        else if (result.outputs[0] == nullptr)
            outcome = "returned no output";
        else
            outcome = format("returned %d x %d", host::rows(result.outputs[0]), host::columns(result.outputs[0]));
        if (KivSim_CallCount() != calls_before)
            outcome += ", library: " + last_entry();
        std::fprintf(stderr, "%s: %zu inputs, nlhs %d, nChans %d: %s\n", gw.name, inputs.size(), nlhs,
                     static_cast<int>(channels), outcome.c_str());
    }

    const size_t slots = static_cast<size_t>(nlhs < 1 ? 1 : nlhs);
    EXPECT(result.outputs.size() == slots, "the host gave back another number of slots");
    for (size_t k = 1; k < slots; ++k)
        EXPECT(result.outputs[k] == nullptr, "assigned output slot " + std::to_string(k + 1));

    // No input was written, whatever happened.
    for (const Input &input : inputs) {
        if (input.type == host::Class::Cell)
            continue;
        const std::vector<double> after = host::values(input.array);
        EXPECT(after.size() == input.before.size(), "an input changed size");
        for (size_t i = 0; i < after.size(); ++i)
            EXPECT(same_bits(after[i], input.before[i]), "an input was written");
    }

    if (result.failed) {
        EXPECT(e.fails, "raised " + result.identifier + ": " + result.message);
        bool known = false;
        for (const std::string &id : e.identifiers)
            known = known || id == result.identifier;
        EXPECT(known, "raised " + result.identifier + ", not an error the model allows");
        EXPECT(!result.message.empty(), "an error without a message");
        if (!e.message.empty())
            EXPECT(result.message == e.message, "message '" + result.message + "'");
        if (result.identifier.rfind("kiv:", 0) == 0)  // the host names the function itself
            EXPECT(result.message.find(gw.name) == std::string::npos, "message repeats the function's name");
        EXPECT(result.outputs[0] == nullptr, "an output kept after an error");
        EXPECT(counts.arrays_alive == alive_before, "arrays made by a failed call are alive");
        if (gw.inputs >= 0 && static_cast<int>(inputs.size()) != gw.inputs) {
            EXPECT(counts.scalar_reads + counts.data_reads + counts.size_reads == 0, "read an input on a wrong count");
            EXPECT(counts.arrays_made == 0, "made an array on a wrong count");
        }
        if (index == 14) {
            EXPECT(library_calls == 1 && last_entry() == e.journal, "get_Noise not called once");
            pending.noise = Pending::none;
        } else {
            EXPECT(library_calls == 0, "reached the library, then raised an error");
        }
        if (index == 12 || index == 5 || index == 6)
            EXPECT(counts.arrays_made == 0, "made an array before refusing");
    } else {
        EXPECT(!e.fails, "returned where it must raise " + (e.identifiers.empty() ? "" : e.identifiers[0]));
        const mxArray *output = result.outputs[0];
        if (e.rows < 0) {
            EXPECT(output == nullptr, "assigned an output it does not have");
            EXPECT(counts.arrays_made == 0, "made an array it does not hand back");
        } else {
            EXPECT(output != nullptr, "no output");
            EXPECT(host::is_real_double(output), "output is not a real double matrix");
            EXPECT(host::rows(output) == e.rows && host::columns(output) == e.columns,
                   format("output is %d x %d, not %d x %d", host::rows(output), host::columns(output), e.rows,
                          e.columns));
            EXPECT(counts.arrays_made == 1, "made more than its one output");
            EXPECT(counts.arrays_alive == alive_before + 1, "arrays other than the output are alive");
            check_values(gw, index, output, inputs, status, pending, fill);
        }
        if (e.journal.empty()) {
            EXPECT(library_calls == 0, "called the library: " + last_entry());
        } else {
            EXPECT(library_calls == 1, "made " + std::to_string(library_calls) + " library calls");
            EXPECT(last_entry() == e.journal, "library got '" + last_entry() + "', expected '" + e.journal + "'");
        }
        if (index == 14)
            pending.noise = Pending::none;
        if (index == 10 || index == 11)
            pending.record = false;
    }
    for (mxArray *output : result.outputs)
        host::destroy(output);
}

const char *matlab_dir()
{
    const char *dir = std::getenv("KIV_FUZZ_MATLAB_DIR");
    return dir != nullptr ? dir : KIV_MATLAB_DIR;
}

// The one output size at the host's exact limit, for each gateway that
// sizes from nChans: 1 GiB each, too costly to meet while fuzzing, so
// called once at start-up when KIV_FUZZ_AT_LIMIT is set.
void call_at_the_host_limit()
{
    Pending pending;
    for (int32_t channels : {static_cast<int32_t>(trace_limit), static_cast<int32_t>(level_limit)}) {
        KivSim_Reset();
        KivSim_SetFillPattern(0);  // cheaper than the simulated signals
        pending.fill = true;
        pending.fill_base = 0;
        KivSim_SetChannels(channels);
        call_and_check(channels == trace_limit ? 5 : 6, 1, {}, pending);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    trace = std::getenv("KIV_FUZZ_TRACE") != nullptr;
    if (const char *name = std::getenv("KIV_FUZZ_ONLY")) {
        for (int k = 0; k < gateway_count; ++k)
            if (std::strcmp(name, gateways[k].name) == 0)
                only = k;
        if (only < 0) {
            std::fprintf(stderr, "kiv_fuzz: KIV_FUZZ_ONLY=%s names no gateway\n", name);
            std::exit(2);
        }
    }
    for (int k = 0; k < gateway_count; ++k)
        if (only < 0 || k == only)
            modules[k] = std::make_unique<host::Module>(std::string(matlab_dir()) + "/" + gateways[k].name +
                                                        KIV_MEX_SUFFIX);
    if (std::getenv("KIV_FUZZ_AT_LIMIT") != nullptr && only < 0)
        call_at_the_host_limit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    KivSim_Reset();
    Pending pending;
    const int steps = in.ConsumeIntegralInRange<int>(1, 8);
    for (int step = 0; step < steps && in.remaining_bytes() > 0; ++step) {
        set_state(in, pending);
        const int index = in.ConsumeIntegralInRange<int>(0, gateway_count - 1);
        const int nlhs = in.ConsumeIntegralInRange<int>(0, 3);
        const int given = in.ConsumeIntegralInRange<int>(0, 7);
        std::vector<Input> inputs;
        for (int k = 0; k < given; ++k)
            inputs.push_back(make_input(in));
        if (only < 0 || index == only)
            call_and_check(index, nlhs, inputs, pending);
        for (Input &input : inputs)
            host::destroy(input.array);
    }
    return 0;
}
