// Writes the kivtrace log of one hour of a typical session, as the proxy
// writes it (docs/kivtrace-log.md), for the reading benchmark: kivgetposition
// at 1 kHz (get_Eye, its two doubles in full), one kivgettrace of 6
// channels each second (its block in the blocks file), and a few outputs a
// second (DO_Word, Anaout, Pulse), with a Check and its Status each second.
//   kiv_bench_hour_log <log file> [seconds]
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The shortest text that reads back to the same double, as the proxy writes it.
std::string real(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Inf" : "-Inf";
    char text[32];
    const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
    return std::string(text, end.ptr);
}

// A float argument as the proxy writes it: 9 significant digits.
std::string single(float value)
{
    char text[32];
    const std::to_chars_result end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 9);
    return std::string(text, end.ptr);
}

// A small deterministic generator, so that every run writes the same log.
struct Random {
    std::uint64_t state = 0x9e3779b97f4a7c15u;
    double uniform()  // [0, 1)
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    }
};

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <log file> [seconds]\n", argv[0]);
        return 2;
    }
    const std::string path = argv[1];
    const long seconds = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 3600;
    std::FILE *log = std::fopen(path.c_str(), "wb");
    std::FILE *blocks = std::fopen((path + ".blocks").c_str(), "wb");
    if (log == nullptr || blocks == nullptr) {
        std::perror(path.c_str());
        return 1;
    }
    const std::string base = path.substr(path.find_last_of('/') + 1);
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
    std::fprintf(log, "# closed after %" PRId64 " calls\n", calls);
    std::fclose(blocks);
    std::fclose(log);
    return 0;
}
