// Writes the kivtrace log of one hour of a typical session, as the proxy
// writes it (docs/kivtrace-log.md), for the reading benchmark: kivgetposition
// at 1 kHz (get_Eye, its two doubles in full), one kivgettrace of 6
// channels each second (its block in the blocks file), and a few outputs a
// second (DO_Word, Anaout, Pulse), with a Check and its Status each second.
// Format 2 (text lines) by default; with 3, the binary records the proxy
// writes now, stamped by a 3 GHz counter calibrated each second.
//   kiv_bench_hour_log <log file> [seconds] [format]
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "record.h"

namespace {

// The shortest text that reads back to the same double, as the proxy writes it.
std::string real(double value)
{
    // std::to_chars spells these values in lower case (nan, inf), so NaN and the infinities are
    // handled first to get the log's own spelling.
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Inf" : "-Inf";
    // The shortest form of a double needs at most 24 characters, as in -2.2250738585072014e-308,
    // so the conversion cannot run out of room and its error code is left unread. std::to_chars
    // writes no terminating zero, which is why the string is built from two pointers.
    char text[32];
    const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
    return std::string(text, end.ptr);
}

// A float argument as the proxy writes it: 9 significant digits.
std::string single(float value)
{
    // Nine significant digits are enough to tell any two floats apart. The general format drops
    // trailing zeros, so 0.5f gives 0.5.
    char text[32];
    const std::to_chars_result end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 9);
    return std::string(text, end.ptr);
}

// A small deterministic generator, so that every run writes the same log.
struct Random {
    // The state must never be zero: shifts and exclusive ors of zero give zero again, and every
    // later draw would be 0.
    std::uint64_t state = 0x9e3779b97f4a7c15u;
    double uniform()  // [0, 1)
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // Keeps the top 53 bits and divides by 2^53. A double holds such an integer exactly, so
        // the quotient is not rounded up to 1.
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    }
};

namespace log3 = kivtrace::log3;

// The same session in format 3.
class Binary {
public:
    // The stream is borrowed: write_binary closes it after the closing record.
    explicit Binary(std::FILE *log) : log_(log) {}

    // Writes the header, its three texts and the variables as they stand at opening. It has to
    // come before any other record, since it sets the start that ticks() and calibration() count
    // from.
    void part(const std::string &blocks)
    {
        const std::string date = "2026-12-18 12:45:43", library = "/opt/kivlab/libKivControl-real.so";
        // The texts run together with no separator. Only the three lengths in header.text, given
        // in this same order, tell where one ends and the next begins.
        const std::string texts = date + library + blocks;
        log3::PartHeader header{};
        std::memcpy(header.magic, log3::kMagic, sizeof header.magic);
        // The size in the head covers the header, the texts and their zero padding, so it must
        // agree with the padded length written below.
        header.head = log3::Head{static_cast<std::uint32_t>(sizeof header + log3::padded(texts.size())), log3::kPart, 0, 0};
        header.format = log3::kFormat;
        header.clock = log3::kClockTsc;
        header.variables = log3::kHasNChans | log3::kHasStatus | log3::kHasUsemouse;
        header.process = 13132;
        header.ticks = kTicks0;
        header.monotonic = kMonotonic0;
        header.ticksPerSecond = kRate;
        header.text[0] = static_cast<std::uint32_t>(date.size());
        header.text[1] = static_cast<std::uint32_t>(library.size());
        header.text[2] = static_cast<std::uint32_t>(blocks.size());
        std::fwrite(&header, sizeof header, 1, log_);
        std::string padded = texts;
        padded.resize(log3::padded(texts.size()), '\0');
        std::fwrite(padded.data(), 1, padded.size(), log_);
        // Every variable starts at zero, and the mask marks all three as present. This is the
        // counterpart of the text format's "at open" line.
        log3::VariablesRecord open{log3::Head{sizeof(log3::VariablesRecord), log3::kVariables, 0, 0}, {}};
        open.variables.changed = header.variables;
        std::fwrite(&open, sizeof open, 1, log_);
    }

    // At 3 GHz a microsecond is 3000 ticks, so a call 120 us after opening is stamped kTicks0 +
    // 360000. Fractions of a tick are cut off.
    static std::uint64_t ticks(double us) { return kTicks0 + static_cast<std::uint64_t>(us * kRate / 1e6); }

    void calibration(long second)
    {
        // The counter runs 2 ppm fast against the monotonic clock.
        const double us = static_cast<double>(second) * 1e6;
        // For second 10 the monotonic side advances by 10000000000 ns and the counter by
        // 30000060000 ticks, 60000 more than the nominal rate gives.
        log3::CalibrationRecord pair{log3::Head{sizeof pair, log3::kCalibration, 0, 0}, ticks(us * (1 + 2e-6)),
                                     kMonotonic0 + static_cast<std::uint64_t>(us * 1000)};
        std::fwrite(&pair, sizeof pair, 1, log_);
    }

    // A call of `us` microseconds after the part opened, taking `took` us.
    void call(std::uint8_t operation, double us, double took, std::int64_t result, const log3::Arguments &arguments,
              const log3::Values &values, const log3::Variables *changed = nullptr)
    {
        log3::CallRecord record{};
        // When variables changed, they follow the record directly. The size then includes them and
        // the kChanged flag announces them, so size, flag and the second write must stay in step.
        record.head = log3::Head{static_cast<std::uint32_t>(sizeof record + (changed ? sizeof *changed : 0)), log3::kCall,
                                 operation, static_cast<std::uint16_t>(changed ? log3::kChanged : 0)};
        record.start = ticks(us);
        record.end = ticks(us + took);
        record.result = result;
        record.arguments = arguments;
        record.values = values;
        std::fwrite(&record, sizeof record, 1, log_);
        if (changed != nullptr)
            std::fwrite(changed, sizeof *changed, 1, log_);
    }

    void closing(std::uint64_t calls, std::uint64_t blocks_bytes)
    {
        // The position before this write plus the record's own size is the final length of the
        // log, so nothing may be written after it.
        log3::ClosingRecord closing{log3::Head{sizeof closing, log3::kClosing, log3::kStopClosed, 0}, calls,
                                    static_cast<std::uint64_t>(std::ftell(log_)) + sizeof closing, blocks_bytes,
                                    log3::kClosingTrailer};
        std::fwrite(&closing, sizeof closing, 1, log_);
    }

private:
    // These two starting values stand for the same instant on the two clocks. The monotonic one
    // equals the "# clock" line of the text format.
    static constexpr std::uint64_t kTicks0 = 1000000000000;
    static constexpr std::uint64_t kMonotonic0 = 81234567890123;
    static constexpr double kRate = 3e9;
    std::FILE *log_;
};

// Copies the value's bytes to the front of a zeroed argument area. T must be trivially copyable
// and no larger than that area, and its layout is what ends up in the log.
template <typename T>
log3::Arguments arguments_of(const T &value)
{
    log3::Arguments arguments{};
    std::memcpy(arguments.bytes, &value, sizeof value);
    return arguments;
}

// Takes over both open files and closes them. Each second adds 1009 calls: 1000 eye reads, a
// trace, a check, three pairs of outputs and a pulse. With the opening call, 3600 seconds make
// 3632401.
int write_binary(std::FILE *log, std::FILE *blocks, const std::string &base, long seconds)
{
    Binary out(log);
    out.part(base + ".blocks");
    Random random;
    std::vector<double> block(1024 * 6);
    std::uint64_t offset = 0, calls = 1;
    log3::Variables variables{};
    variables.nChans = 6;
    variables.changed = log3::kHasNChans;
    struct { std::int32_t board, channels; } init{0, 6};
    // The operation numbers match the calls of the text branch: 1 is Kiv_Init, 14 get_Eye, 5
    // get_Rawtrace, 4 Check, 15 DO_Word, 18 Anaout and 17 Pulse.
    out.call(1, 120, 18.835, 0, arguments_of(init), {}, &variables);
    for (long second = 0; second < seconds; ++second) {
        // Second 0 needs no pair, because the header already ties the two clocks together at that
        // moment.
        if (second > 0)
            out.calibration(second);
        for (int ms = 0; ms < 1000; ++ms) {
            // The jitter is 0 to 39 whole microseconds: second 2, ms 500 falls between 2501000 and
            // 2501039. Extra calls come at most 400 us later, so they stay ahead of the next
            // millisecond's eye read.
            const double us = 1000 + static_cast<double>(second) * 1e6 + ms * 1000 + std::floor(random.uniform() * 40);
            const double t = us * 1e-6;
            log3::Values eye{};
            eye.pair[0] = 5 * std::sin(0.7 * t) + 0.01 * random.uniform();
            eye.pair[1] = 3 * std::cos(0.3 * t) - 0.01 * random.uniform();
            out.call(14, us, 0.2 + 0.3 * random.uniform(), 0, {}, eye);
            ++calls;
            if (ms == 500) {
                for (double &sample : block)
                    sample = 10 * random.uniform() - 5;
                std::fwrite(block.data(), sizeof(double), block.size(), blocks);
                log3::Values span{};
                // The offset is in bytes and the count in doubles. Each block is 6144 doubles or
                // 49152 bytes, so the second block starts at 49152; the offset moves on only after
                // the record has used it.
                span.span.offset = offset;
                span.span.count = block.size();
                out.call(5, us + 300, 20 + 5 * random.uniform(), 0, {}, span);
                offset += block.size() * sizeof(double);
                // The mask is replaced, not added to, so this record reports Status alone although
                // nChans still holds 6 in the same structure.
                variables.changed = log3::kHasStatus;
                variables.Status[0] = static_cast<double>(second);
                variables.Status[6] = random.uniform();
                out.call(4, us + 400, 1 + random.uniform(), 0, arguments_of(static_cast<std::int64_t>(second)), {},
                         &variables);
                calls += 2;
            }
            // True at ms 100, 433 and 766, so three times a second. The duration is derived from
            // ms too: 433 gives 0.433 us.
            if (ms % 333 == 100) {
                out.call(15, us + 200, ms / 1000.0, 0, arguments_of(static_cast<std::uint16_t>(ms)), {});
                out.call(18, us + 250, ms / 1000.0, 0, arguments_of(static_cast<float>(random.uniform())), {});
                calls += 2;
            }
            if (ms == 900) {
                // The unused members put b at byte 8 and keep the gap zero; padding left to the
                // compiler could carry stray bytes into the log.
                struct { std::uint16_t a, unused[3]; std::int64_t b; } pulse{2, {0, 0, 0}, 50};
                out.call(17, us + 200, 0.412, 0, arguments_of(pulse), {});
                ++calls;
            }
        }
    }
    // By now the offset has grown to the full length of the blocks file.
    out.closing(calls, offset);
    std::fclose(blocks);
    std::fclose(log);
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <log file> [seconds]\n", argv[0]);
        return 2;
    }
    const std::string path = argv[1];
    // Text that is not a number reads as 0, which gives a log with only its opening, the Kiv_Init
    // call and its closing.
    const long seconds = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 3600;
    std::FILE *log = std::fopen(path.c_str(), "wb");
    std::FILE *blocks = std::fopen((path + ".blocks").c_str(), "wb");
    if (log == nullptr || blocks == nullptr) {
        std::perror(path.c_str());
        return 1;
    }
    // The log names its blocks file without a directory. With no slash in the path, npos + 1 wraps
    // to 0 and the whole path is kept.
    const std::string base = path.substr(path.find_last_of('/') + 1);
    // Any third argument other than 3 falls through to the text format.
    if (argc > 3 && std::strcmp(argv[3], "3") == 0)
        return write_binary(log, blocks, base, seconds);
    std::fprintf(log,
                 "# kivtrace log, format 2\n"
                 "# opened 2026-12-18 12:45:43 (local time)\n"
                 "# real library /opt/kivlab/libKivControl-real.so\n"
                 "# process 13132\n"
                 "# clock 81234567890123 ns\n"
                 "# blocks %s.blocks\n"
                 "# columns: microseconds since the part opened, the call, -> its result, [microseconds the call "
                 "took], = the values it wrote, | the variables that changed\n"
                 "# at open | nChans 0 | Status [0 0 0 0 0 0 0] | Usemouse 0\n"
                 "%10d  Kiv_Init(0, 6) -> 0  [18.835 us]  | nChans 6\n",
                 base.c_str(), 120);

    Random random;
    std::vector<double> block(1024 * 6);
    std::int64_t offset = 0;
    std::int64_t calls = 1;
    for (long second = 0; second < seconds; ++second) {
        for (int ms = 0; ms < 1000; ++ms) {
            const std::int64_t us = 1000 + second * 1000000 + ms * 1000 + static_cast<std::int64_t>(random.uniform() * 40);
            const double t = static_cast<double>(us) * 1e-6;
            const double x = 5 * std::sin(0.7 * t) + 0.01 * random.uniform();
            const double y = 3 * std::cos(0.3 * t) - 0.01 * random.uniform();
            std::fprintf(log, "%10" PRId64 "  get_Eye(area) -> 0  [%.3f us]  = [%s %s]\n", us,
                         0.2 + 0.3 * random.uniform(), real(x).c_str(), real(y).c_str());
            ++calls;
            if (ms == 500) {
                for (double &sample : block)
                    sample = 10 * random.uniform() - 5;
                std::fwrite(block.data(), sizeof(double), block.size(), blocks);
                // The block is named by its starting byte in the blocks file, so the offset is
                // printed before it is advanced.
                std::fprintf(log, "%10" PRId64 "  get_Rawtrace(area) -> 0  [%.3f us]  = block %" PRId64 " 1024x6\n",
                             us + 300, 20 + 5 * random.uniform(), offset);
                offset += static_cast<std::int64_t>(block.size() * sizeof(double));
                std::fprintf(log, "%10" PRId64 "  Check(%ld) -> 0  [%.3f us]  | Status [%ld 0 0 0 0 0 %s]\n", us + 400,
                             second, 1 + random.uniform(), second, real(random.uniform()).c_str());
                calls += 2;
            }
            if (ms % 333 == 100) {
                std::fprintf(log, "%10" PRId64 "  DO_Word(%d) -> 0  [0.%03d us]\n", us + 200, ms, ms);
                std::fprintf(log, "%10" PRId64 "  Anaout(%s) -> 0  [0.%03d us]\n", us + 250,
                             single(static_cast<float>(random.uniform())).c_str(), ms);
                calls += 2;
            }
            if (ms == 900) {
                std::fprintf(log, "%10" PRId64 "  Pulse(2, 50) -> 0  [0.412 us]\n", us + 200);
                ++calls;
            }
        }
    }
    // The count started at 1 to include the Kiv_Init line written with the heading.
    std::fprintf(log, "# closed after %" PRId64 " calls\n", calls);
    std::fclose(blocks);
    std::fclose(log);
    return 0;
}
