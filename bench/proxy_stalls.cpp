// kiv_bench_proxy_stalls FOLDER: the longest calls of a recording, through
// the kivtrace proxy of FOLDER (tests/trace/make_folder.sh, logging to
// $KIVTRACE_LOG), against the simulated board behind it called directly:
// 1000 raw blocks of 6 channels back to back (48 MB: the blocks file's
// first views, and its pages made as it goes), then two million get_Eye
// (128 MB of log: its views move), back to back and one a microsecond. Prints, for each, the median,
// the 99th percentile and the longest call, and how many calls took over
// 100 us, and the page faults the calling thread took. Run under strace
// (bench/stalls.sh) to see what the writer asked of the system.
#include <dlfcn.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "kivcontrol.h"

namespace {

uint64_t now()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_nsec);
}

// `n` calls, each `spacing` ns after the last one started (0: back to back).
template <typename F>
void report(const char *label, long n, F call, uint64_t spacing = 0)
{
    std::vector<uint64_t> took(static_cast<size_t>(n));
    struct rusage before, after;
    getrusage(RUSAGE_THREAD, &before);
    uint64_t next = now();
    for (long k = 0; k < n; ++k) {
        while (spacing && now() < next) {
        }
        next += spacing;
        const uint64_t start = now();
        call();
        took[static_cast<size_t>(k)] = now() - start;
    }
    getrusage(RUSAGE_THREAD, &after);
    const long over = std::count_if(took.begin(), took.end(), [](uint64_t t) { return t > 100000; });
    std::sort(took.begin(), took.end());
    std::printf("| %s | %ld | %.2f | %.2f | %.1f | %ld | %ld |\n", label, n, took[took.size() / 2] / 1e3,
                took[took.size() * 99 / 100] / 1e3, took.back() / 1e3, over,
                (after.ru_minflt - before.ru_minflt) + (after.ru_majflt - before.ru_majflt));
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: kiv_bench_proxy_stalls FOLDER\n");
        return 2;
    }
    void *proxy = dlopen((std::string(argv[1]) + "/libKivControl.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    void *real = dlopen("libKivControl-real.so", RTLD_NOW | RTLD_NOLOAD);
    if (!proxy || !real) {
        std::fprintf(stderr, "kiv_bench_proxy_stalls: no proxy and real library in %s\n", argv[1]);
        return 1;
    }
    const auto init = reinterpret_cast<decltype(&Kiv_Init)>(dlsym(proxy, "Kiv_Init"));
    const auto trace = reinterpret_cast<decltype(&get_Rawtrace)>(dlsym(proxy, "get_Rawtrace"));
    const auto eye = reinterpret_cast<decltype(&get_Eye)>(dlsym(proxy, "get_Eye"));
    const auto traceDirect = reinterpret_cast<decltype(&get_Rawtrace)>(dlsym(real, "get_Rawtrace"));
    const auto eyeDirect = reinterpret_cast<decltype(&get_Eye)>(dlsym(real, "get_Eye"));
    static double area[1024 * 6];
    init(0, 6);
    std::printf("| calls | n | median (us) | 99th percentile (us) | longest (us) | over 100 us | page faults |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|\n");
    report("get_Rawtrace, 6 channels, directly", 1000, [&] { traceDirect(area); });
    report("get_Rawtrace, 6 channels, through the proxy", 1000, [&] { trace(area); });
    report("get_Eye, directly", 2000000, [&] { eyeDirect(area); });
    report("get_Eye, through the proxy", 2000000, [&] { eye(area); });
    // A million calls a second, a thousand times a lab's loop: 64 MB of log a second.
    report("get_Eye, directly, one a microsecond", 2000000, [&] { eyeDirect(area); }, 1000);
    report("get_Eye, through the proxy, one a microsecond", 2000000, [&] { eye(area); }, 1000);
    dlclose(proxy);
    return 0;
}
