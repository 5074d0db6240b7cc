// kiv_fuzz_seeds DIR: writes the seed corpus of kiv_fuzz into DIR. Each
// seed is a script of calls, written in the byte form kiv_fuzz reads: the
// fuzzer's data provider takes every value from the end of the input
// backwards, most significant byte first, so a seed is built value by
// value in the order kiv_fuzz asks for them and then reversed. The order
// here mirrors LLVMFuzzerTestOneInput, set_state, make_input and
// pick_double in kiv_fuzz.cpp; change them together.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// Holds one script as a flat byte list with no tags or separators, so one value too many or too
// few shifts the meaning of all that follows it.
class Seed {
public:
    // A value of ConsumeIntegralInRange<T>(min, max), T of `bits` bits.
    void in_range(int64_t min, int64_t max, int64_t value, int bits = 32)
    {
        // Both differences are taken unsigned because signed subtraction could overflow on wide
        // ranges. The value must lie within min ... max: nothing is clamped, and high bytes that
        // do not fit are dropped.
        const uint64_t range = static_cast<uint64_t>(max) - static_cast<uint64_t>(min);
        const uint64_t offset = static_cast<uint64_t>(value) - static_cast<uint64_t>(min);
        int bytes = 0;
        // Counts the bytes needed to hold the range, not the value. For -1000 ... 1000 the range
        // is 2000, so two bytes: -7 has offset 993 and is taken as 03, e1. Equal bounds take no
        // bytes. Testing the width first also keeps the shift below 64.
        while (bytes * 8 < bits && (range >> (bytes * 8)) > 0)
            ++bytes;
        for (int k = bytes - 1; k >= 0; --k)
            taken_.push_back(static_cast<uint8_t>(offset >> (8 * k)));
    }
    void byte(uint8_t value) { in_range(0, 255, value, 8); }
    void boolean(bool value) { byte(value ? 1 : 0); }
    // The offset is counted from INT32_MIN, so -1 is taken as 7f ff ff ff and 0 as 80 00 00 00.
    void int32(int32_t value) { in_range(INT32_MIN, INT32_MAX, value); }
    void uint32(uint32_t value)
    {
        for (int k = 3; k >= 0; --k)
            taken_.push_back(static_cast<uint8_t>(value >> (8 * k)));
    }
    // pick_double: a raw bit pattern (selector 255, then 64 bits).
    void number(double value)
    {
        byte(255);
        uint64_t bits;
        // Copying the bits keeps NaN payloads and the sign of zero, which some seeds depend on.
        std::memcpy(&bits, &value, sizeof bits);
        for (int k = 7; k >= 0; --k)
            taken_.push_back(static_cast<uint8_t>(bits >> (8 * k)));
    }
    std::vector<uint8_t> bytes() const { return std::vector<uint8_t>(taken_.rbegin(), taken_.rend()); }

private:
    std::vector<uint8_t> taken_;
};

// The position in this list is the number written to the seed, so a gateway added, removed or
// moved changes what existing scripts call. The last one, kivanalogout, is 18, the upper bound
// used in write_step.
enum Gateway {
    kivinit, kivclose, kivreset, kivrun, QMStat, kivgettrace, kivgetlevel, kivgetposition, kivgetcursorpos,
    kivusemouse, kivoffset, kivzero, kivsetwindow, kivsetnoise, kivgetnoise, kivword, kivbit, kivpulse,
    kivanalogout
};

// make_input's kinds.
enum Kind { scalar = 0, matrix = 1, complex = 2, single = 3, int32 = 4, character = 5, logical = 6, cell = 7,
            sparse = 8 };

// An aggregate, so the braces in the seed table fill it in member order; stored is given only
// where a sparse input needs entries.
struct Input {
    Kind kind;
    int rows, columns;
    double start;        // values start, start + 1, ... in storage order
    int stored = 0;      // sparse: how many of them, placed down the diagonal
};

Input number(double value) { return {scalar, 1, 1, value}; }
Input run(Kind kind, int rows, int columns, double start) { return {kind, rows, columns, start}; }

// Settings made before a step's call. Each flag, or a nonzero noise or fill, decides whether its
// group is written at all; the values beside an unset flag never reach the seed.
struct State {
    bool channels = false;
    int32_t channel_count = 0;
    bool usemouse = false;
    uint8_t mouse = 0;
    bool status = false;
    int status_index = 0;
    double status_value = 0;
    int noise = 0;  // 1: no pair, 2: this pair
    double pair[2] = {};
    bool result = false;
    int32_t result_value = 0;
    bool record = false;
    uint32_t record_bits[4] = {};
    int fill = 0;  // 1: off, 2: on from fill_base
    int fill_base = 0;
};

State channels(int32_t n)
{
    State s;
    s.channels = true;
    s.channel_count = n;
    return s;
}

void write_input(Seed &seed, const Input &input)
{
    seed.in_range(0, 9, input.kind, 8);
    // A scalar is 1 x 1 by its kind, so its dimensions are not written.
    if (input.kind != scalar) {
        seed.in_range(0, 12, input.rows);
        seed.in_range(0, 12, input.columns);
    }
    seed.boolean(true);  // a run from the start value
    seed.number(input.start);
    const int count = input.rows * input.columns;
    // A complex input carries one further number per element after the start value: 1 x 5 adds -1,
    // -2, ... -5.
    if (input.kind == complex)
        for (int i = 0; i < count; ++i)
            seed.number(-1.0 - i);
    // With no elements, neither the entry count nor positions are written. The test also keeps a
    // zero dimension away from the remainders below.
    if (input.kind == sparse && count > 0) {
        seed.in_range(0, count, input.stored, 64);
        for (int k = 0; k < input.stored; ++k) {
            // Row and column wrap separately. In 5 x 2 with 10 entries, k = 4 gives (4, 0) and k =
            // 5 gives (0, 1), and all ten cells are reached. Positions start to repeat once k
            // reaches the least common multiple of the two dimensions.
            seed.in_range(0, input.rows - 1, k % input.rows);
            seed.in_range(0, input.columns - 1, k % input.columns);
        }
    }
}

void write_step(Seed &seed, const State &s, Gateway gateway, int nlhs, const std::vector<Input> &inputs)
{
    // One bit per group, in the order the groups follow: a status with a noise pair gives 4 + 8 =
    // 12, and an empty State gives 0 and nothing more before the gateway number.
    const uint8_t what = static_cast<uint8_t>((s.channels ? 1 : 0) | (s.usemouse ? 2 : 0) | (s.status ? 4 : 0) |
                                              (s.noise ? 8 : 0) | (s.result ? 16 : 0) | (s.record ? 32 : 0) |
                                              (s.fill ? 64 : 0));
    seed.byte(what);
    if (s.channels) {
        seed.byte(255);  // any 32-bit count
        seed.int32(s.channel_count);
    }
    if (s.usemouse)
        seed.byte(s.mouse);
    if (s.status) {
        seed.in_range(0, 6, s.status_index);
        seed.number(s.status_value);
    }
    if (s.noise) {
        // True means there is no pair and ends the group; false is followed by both numbers.
        seed.boolean(s.noise == 1);
        if (s.noise == 2) {
            seed.number(s.pair[0]);
            seed.number(s.pair[1]);
        }
    }
    if (s.result)
        seed.int32(s.result_value);
    if (s.record)
        for (uint32_t bits : s.record_bits)
            seed.uint32(bits);
    if (s.fill) {
        seed.boolean(s.fill == 2);
        if (s.fill == 2)
            seed.in_range(-1000, 1000, s.fill_base);
    }
    seed.in_range(0, 18, gateway);
    seed.in_range(0, 3, nlhs);
    // At most seven inputs fit a step; the count comes before the inputs so that the reader knows
    // how many to build.
    seed.in_range(0, 7, static_cast<int64_t>(inputs.size()));
    for (const Input &input : inputs)
        write_input(seed, input);
}

struct Step {
    State state;
    Gateway gateway;
    int nlhs;
    std::vector<Input> inputs;
};

Seed script(const std::vector<Step> &steps)
{
    Seed seed;
    // A script must have one to eight steps. The count is stored from 1, so eight steps are taken
    // as 7, and after reversal that is the last byte of the file.
    seed.in_range(1, 8, static_cast<int64_t>(steps.size()));
    for (const Step &step : steps)
        write_step(seed, step.state, step.gateway, step.nlhs, step.inputs);
    return seed;
}

// The bits must have all exponent bits set and a nonzero fraction; otherwise the result is an
// ordinary number or an infinity.
double nan_with_payload(uint64_t bits)
{
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: kiv_fuzz_seeds DIR\n");
        return 2;
    }
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    State none;
    State result = none;
    result.result = true;
    result.result_value = -1;
    State nan_status = none;
    nan_status.status = true;
    nan_status.status_index = 3;
    // A quiet NaN with its sign set and payload beef. QMStat copies Status bytewise, so these
    // exact bits should appear in its output.
    nan_status.status_value = nan_with_payload(0xfff800000000beefu);
    State mouse = none;
    mouse.usemouse = true;
    mouse.mouse = 255;
    State mouse_off = none;
    // Unlike none, this writes the mouse group, with the value 0.
    mouse_off.usemouse = true;
    State fill = none;
    fill.fill = 2;
    fill.fill_base = -7;
    State record = none;
    record.record = true;
    record.record_bits[0] = 0x3fc00000u;  // 1.5
    record.record_bits[1] = 0x7fa00001u;  // a signalling NaN
    record.record_bits[2] = 0x80000000u;  // -0
    record.record_bits[3] = 0x00000001u;  // the smallest subnormal
    State no_pair = none;
    no_pair.noise = 1;
    State pair = none;
    pair.noise = 2;
    pair.pair[0] = -0.0;
    pair.pair[1] = nan_with_payload(0x7ff4000000000001u);
    // Values 1 ... 10 in storage order, shared by several window steps.
    const Input w = run(matrix, 5, 2, 1);

    // Many values sit on either side of a limit. QMStat accepts 6 and ignores 7; one channel is
    // too few for kivgetlevel, and -1 too few for kivgettrace. 4294967296.5 would lose its high
    // half in 32 bits, while kivrun keeps 64. 0x1p63 is the first double past int64_t, and
    // 0x1.fffffffffffffp62 the last below it. As floats, 0x1.fffffefffffffp127 still rounds to the
    // largest finite value, but -0x1.ffffffp127 rounds to minus infinity; 0x1p-150 rounds to zero,
    // and 0x1.8p-150 to the smallest subnormal.
    const struct {
        const char *name;
        std::vector<Step> steps;
    } seeds[] = {
        {"board-and-status",
         {{none, kivinit, 1, {number(2.9), number(8.7)}},
          {nan_status, QMStat, 1, {}},
          {none, kivrun, 0, {number(4294967296.5)}},
          {none, QMStat, 1, {number(6.99), number(100)}},
          {none, QMStat, 1, {number(7)}},
          {none, kivreset, 0, {number(-0.5)}},
          {result, kivclose, 0, {run(character, 1, 3, 97), run(cell, 1, 2, 1)}},
          {none, QMStat, 0, {number(nan)}}}},
        {"wrong-counts",
         {{none, kivinit, 0, {number(1)}},
          {none, kivreset, 1, {}},
          {none, kivrun, 0, {number(1), number(2)}},
          {none, kivusemouse, 1, {}},
          {none, kivoffset, 1, {number(1), number(2), number(3)}},
          {none, kivsetwindow, 0, {number(1), number(2), number(3), number(4)}},
          {none, kivsetnoise, 0, {}},
          {none, kivword, 1, {number(1), number(2)}}}},
        {"acquisition-and-position",
         {{channels(4), kivgettrace, 1, {}},
          {none, kivgetlevel, 0, {run(cell, 1, 1, 5)}},
          {channels(-1), kivgettrace, 1, {}},
          {channels(1), kivgetlevel, 1, {}},
          {channels(INT32_MAX), kivgettrace, 1, {}},
          {none, kivgetlevel, 1, {}},
          {mouse, kivgetposition, 1, {number(1)}},
          {mouse_off, kivgetposition, 2, {}}}},
        {"position-offsets-output",
         {{fill, kivgetcursorpos, 1, {}},
          {none, kivusemouse, 1, {number(1)}},
          {record, kivoffset, 1, {number(0.1), number(-2)}},
          {none, kivzero, 0, {run(sparse, 3, 3, 1)}},
          {result, kivword, 1, {number(65537)}},
          {none, kivbit, 1, {number(3.7), number(-1)}},
          {none, kivpulse, 1, {number(65537), number(4294967296.5)}},
          {none, kivanalogout, 1, {number(1e39)}}}},
        {"windows",
         {{none, kivsetwindow, 0, {number(2), w, number(1), number(0.1), number(2)}},
          {none, kivsetwindow, 0, {number(nan), w, number(0), number(1), number(1)}},
          {none, kivsetwindow, 0, {number(2), run(int32, 5, 2, 1), number(0), number(1), number(1)}},
          {none, kivsetwindow, 0, {number(2), {sparse, 5, 2, 1, 10}, number(0), number(1), number(1)}},
          {none, kivsetwindow, 0, {number(3), w, number(0), number(1), number(1)}},
          {none, kivsetwindow, 1, {number(0), run(matrix, 0, 0, 0), number(65536), number(inf), number(-inf)}},
          {none, kivsetwindow, 0, {number(1), run(complex, 1, 5, 1), number(-1), number(1), number(1)}},
          {none, kivsetwindow, 0, {number(2), run(single, 5, 2, 1), number(0), number(1), number(1)}}}},
        {"noise-and-counts",
         {{none, kivsetnoise, 1, {number(nan)}},
          {pair, kivgetnoise, 0, {number(1), run(logical, 2, 2, 0)}},
          {no_pair, kivgetnoise, 1, {}},
          {none, kivbit, 1, {number(1)}},
          {none, kivpulse, 0, {}},
          {none, kivanalogout, 1, {number(1), number(2)}},
          {none, kivsetnoise, 0, {number(-0.0)}},
          {none, kivgetnoise, 1, {number(1), number(2), number(3)}}}},
        {"conversion-bounds",
         {{none, kivbit, 1, {number(2147483648.0), number(nan)}},
          {none, kivpulse, 0, {number(-1.5), number(0x1p63)}},
          {none, kivword, 1, {number(-0x1.0000000000001p63)}},
          {none, kivusemouse, 1, {number(-inf)}},
          {none, kivrun, 0, {number(0x1.fffffffffffffp62)}},
          {none, kivanalogout, 1, {number(0x1.fffffefffffffp127)}},
          {none, kivoffset, 1, {number(-0x1.fffffefffffffp127), number(0x1p-150)}},
          {none, kivsetwindow, 0, {number(1.9), run(matrix, 1, 5, 0x1.fffffep127), number(-65537), number(0x1.8p-150),
                                   number(-0x1.ffffffp127)}}}},
    };

    for (const auto &seed : seeds) {
        const std::string path = std::string(argv[1]) + "/" + seed.name;
        // DIR must already exist, as fopen creates no directories. Files of the same names are
        // overwritten, and binary mode stops newline translation from altering bytes. A failure to
        // open ends the run, leaving the seeds already written in place.
        std::FILE *file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) {
            std::perror(path.c_str());
            return 1;
        }
        const std::vector<uint8_t> bytes = script(seed.steps).bytes();
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    return 0;
}
