// kiv_bench_proxy FOLDER [ROUNDS]: what kivtrace adds to a call, without a
// host in between. FOLDER holds the proxy as libKivControl.so and the
// simulated board as libKivControl-real.so beside it (as
// tests/trace/make_folder.sh lays out). Loads the proxy, which loads the
// board, and times each operation called through the proxy (logging to
// $KIVTRACE_LOG) against the same operation of the board called directly,
// in rounds that alternate which goes first; then a memcpy of one
// 6-channel block (48 KB) to memory out of the cache, the least that
// recording the block can cost. Prints a table of medians.
//
// kiv_bench_proxy FOLDER --hour: the log of an hour of a typical session,
// made as fast as it goes: each second 1000 get_Eye (kivgetposition at
// 1 kHz) at a gaze of 17 significant digits, one 6-channel get_Rawtrace
// (kivgettrace) and three outputs (DO_Word, DO_Bit, Anaout). Prints the
// sizes of the log and its blocks file.
#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kivcontrol.h"
#include "timing.h"

namespace {

// Nanoseconds per run of `work`, over `repeats` runs in a row.
double ns_each(const std::function<void()> &work, long repeats)
{
    return seconds_each(work, repeats) * 1e9;
}

void *symbol(void *library, const char *name)
{
    void *found = dlsym(library, name);
    if (!found) {
        std::fprintf(stderr, "kiv_bench_proxy: %s not found\n", name);
        std::exit(1);
    }
    return found;
}

// One operation as both libraries export it.
template <typename F>
struct Pair {
    F proxy, direct;
};

template <typename F>
Pair<F> both(void *proxy, void *real, const char *name)
{
    return Pair<F>{reinterpret_cast<F>(symbol(proxy, name)), reinterpret_cast<F>(symbol(real, name))};
}

double file_size(const std::string &path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? static_cast<double>(info.st_size) : 0;
}

// An hour of calls through the proxy; the sizes once it has closed the log.
int hour(void *proxy, void *real, const std::string &log)
{
    const auto init = reinterpret_cast<decltype(&Kiv_Init)>(symbol(proxy, "Kiv_Init"));
    const auto eye = reinterpret_cast<decltype(&get_Eye)>(symbol(proxy, "get_Eye"));
    const auto trace = reinterpret_cast<decltype(&get_Rawtrace)>(symbol(proxy, "get_Rawtrace"));
    const auto word = reinterpret_cast<decltype(&DO_Word)>(symbol(proxy, "DO_Word"));
    const auto bit = reinterpret_cast<decltype(&DO_Bit)>(symbol(proxy, "DO_Bit"));
    const auto out = reinterpret_cast<decltype(&Anaout)>(symbol(proxy, "Anaout"));
    init(0, 6);
    // Gaze at full precision, 17 digits each, as a tracker's calibrated
    // output is: the longest lines a position takes.
    const auto rest = reinterpret_cast<int (*)(double, double)>(symbol(real, "KivSim_SetGazeRest"));
    rest(0.12345678901234566, -0.98765432109876543);
    std::vector<double> area(1024 * 6);
    for (int second = 0; second < 3600; ++second) {
        for (int k = 0; k < 1000; ++k)
            eye(area.data());
        trace(area.data());
        word(static_cast<uint16_t>(second));
        bit(3, second % 2);
        out(static_cast<float>(second % 20) / 4 - 2.5f);
    }
    dlclose(proxy);  // the proxy closes the log, and cuts it to its length
    dlclose(real);
    const double text = file_size(log), blocks = file_size(log + ".blocks");
    std::printf("An hour of a typical session (3600 s of: 1000 get_Eye, one 6-channel get_Rawtrace, 3 outputs):\n"
                "log %.1f MB (%.1f bytes per call), blocks %.1f MB, together %.1f MB (1 MB = 10^6 bytes)\n",
                text / 1e6, text / (3600.0 * 1004), blocks / 1e6, (text + blocks) / 1e6);
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: kiv_bench_proxy FOLDER [ROUNDS | --hour]\n");
        return 2;
    }
    const std::string folder = argv[1];
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 21;
    const char *log = std::getenv("KIVTRACE_LOG");
    if (!log) {
        std::fprintf(stderr, "kiv_bench_proxy: set KIVTRACE_LOG\n");
        return 2;
    }
    void *proxy = dlopen((folder + "/libKivControl.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    void *real = dlopen("libKivControl-real.so", RTLD_NOW | RTLD_NOLOAD);
    if (!proxy || !real || !dlsym(proxy, "KivTrace_Proxy")) {
        std::fprintf(stderr, "kiv_bench_proxy: no proxy and real library in %s\n", folder.c_str());
        return 1;
    }
    if (argc > 2 && std::string(argv[2]) == "--hour")
        return hour(proxy, real, log);

    const auto init = both<decltype(&Kiv_Init)>(proxy, real, "Kiv_Init");
    const auto check = both<decltype(&Check)>(proxy, real, "Check");
    const auto word = both<decltype(&DO_Word)>(proxy, real, "DO_Word");
    const auto eye = both<decltype(&get_Eye)>(proxy, real, "get_Eye");
    const auto shift = both<decltype(&ShiftOffset)>(proxy, real, "ShiftOffset");
    const auto window = both<decltype(&Set_Window)>(proxy, real, "Set_Window");
    const auto level = both<decltype(&get_Level)>(proxy, real, "get_Level");
    const auto trace = both<decltype(&get_Rawtrace)>(proxy, real, "get_Rawtrace");
    init.direct(0, 6);
    double area[2];
    std::vector<double> block(1024 * 6);
    float windows[10] = {0, 0, 2, 2, 1, 8, 0, 2, 2, 2};

    struct Case {
        const char *label;
        std::function<void()> proxy, direct;
        long repeats = 20000;
    };
    const Case cases[] = {
        {"Check(1000)", [&] { check.proxy(1000); }, [&] { check.direct(1000); }},
        {"DO_Word(5)", [&] { word.proxy(5); }, [&] { word.direct(5); }},
        {"get_Eye(area)", [&] { eye.proxy(area); }, [&] { eye.direct(area); }},
        {"ShiftOffset(0, 0)", [&] { shift.proxy(0, 0); }, [&] { shift.direct(0, 0); }},
        {"Set_Window(2, [10 values], 1, 1, 1)", [&] { window.proxy(2, windows, 1, 1, 1); },
         [&] { window.direct(2, windows, 1, 1, 1); }},
        {"get_Level(area), 6 channels", [&] { level.proxy(block.data()); }, [&] { level.direct(block.data()); }},
        // Fewer: 20000 blocks a round would write 1 GB, and the kernel
        // slows a writer of that much down; a session writes 48 KB a second.
        {"get_Rawtrace(area), 6 channels", [&] { trace.proxy(block.data()); }, [&] { trace.direct(block.data()); },
         200},
    };

    std::printf("kivtrace against the board called directly, no host (%d rounds of 20000 calls, 200 of"
                " get_Rawtrace; medians)\n\n", rounds);
    std::printf("| call | direct (ns) | through the proxy, logging (ns) | added (ns) |\n|---|---:|---:|---:|\n");
    for (const Case &c : cases) {
        std::vector<double> direct, traced, added;
        for (int r = 0; r < rounds; ++r) {
            double d, t;
            if (r % 2) {
                d = ns_each(c.direct, c.repeats);
                t = ns_each(c.proxy, c.repeats);
            } else {
                t = ns_each(c.proxy, c.repeats);
                d = ns_each(c.direct, c.repeats);
            }
            direct.push_back(d);
            traced.push_back(t);
            added.push_back(t - d);
        }
        std::printf("| %s | %.0f | %.0f | %.0f |\n", c.label, median(direct), median(traced), median(added));
    }

    // A block of 48 KB copied to memory out of the cache: the next 48 KB of
    // a 256 MB buffer, written through once beforehand.
    std::vector<char> far(size_t{256} << 20, 1);
    const size_t bytes = block.size() * sizeof(double);
    size_t at = 0;
    std::vector<double> copies;
    for (int r = 0; r < rounds; ++r)
        copies.push_back(ns_each([&] {
            if (at + bytes > far.size())
                at = 0;
            std::memcpy(far.data() + at, block.data(), bytes);
            at += bytes;
        }, 2000));
    std::printf("\nA memcpy of one 6-channel block (%zu bytes) to memory out of the cache: %.0f ns (median)\n", bytes,
                median(copies));
    return 0;
}
