// kiv_bench_proxy FOLDER [ROUNDS]: what kivtrace adds to a call, without a
// host in between. FOLDER holds the proxy as libKivControl.so and the
// simulated board as libKivControl-real.so beside it (as
// tests/trace/make_folder.sh lays out). Loads the proxy, which loads the
// board, and times each operation called through the proxy (logging to
// $KIVTRACE_LOG) against the same operation of the board called directly,
// in rounds that alternate which goes first; then one write(2) of a line
// of the same length to a file beside the log, the part no proxy can
// avoid when each line is written whole. Prints a table of medians.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: kiv_bench_proxy FOLDER [ROUNDS]\n");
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

    const auto init = both<decltype(&Kiv_Init)>(proxy, real, "Kiv_Init");
    const auto check = both<decltype(&Check)>(proxy, real, "Check");
    const auto word = both<decltype(&DO_Word)>(proxy, real, "DO_Word");
    const auto eye = both<decltype(&get_Eye)>(proxy, real, "get_Eye");
    const auto shift = both<decltype(&ShiftOffset)>(proxy, real, "ShiftOffset");
    const auto window = both<decltype(&Set_Window)>(proxy, real, "Set_Window");
    init.direct(0, 4);
    double area[2];
    float windows[10] = {0, 0, 2, 2, 1, 8, 0, 2, 2, 2};

    struct Case {
        const char *label;
        std::function<void()> proxy, direct;
    };
    const Case cases[] = {
        {"Check(1000)", [&] { check.proxy(1000); }, [&] { check.direct(1000); }},
        {"DO_Word(5)", [&] { word.proxy(5); }, [&] { word.direct(5); }},
        {"get_Eye(area)", [&] { eye.proxy(area); }, [&] { eye.direct(area); }},
        {"ShiftOffset(0, 0)", [&] { shift.proxy(0, 0); }, [&] { shift.direct(0, 0); }},
        {"Set_Window(2, [10 values], 1, 1, 1)", [&] { window.proxy(2, windows, 1, 1, 1); },
         [&] { window.direct(2, windows, 1, 1, 1); }},
    };
    const long repeats = 20000;

    std::printf("kivtrace against the board called directly, no host (%d rounds of %ld calls, median)\n\n", rounds,
                repeats);
    std::printf("| call | direct (ns) | through the proxy, logging (ns) | added (ns) |\n|---|---:|---:|---:|\n");
    for (const Case &c : cases) {
        std::vector<double> direct, traced, added;
        for (int r = 0; r < rounds; ++r) {
            double d, t;
            if (r % 2) {
                d = ns_each(c.direct, repeats);
                t = ns_each(c.proxy, repeats);
            } else {
                t = ns_each(c.proxy, repeats);
                d = ns_each(c.direct, repeats);
            }
            direct.push_back(d);
            traced.push_back(t);
            added.push_back(t - d);
        }
        std::printf("| %s | %.0f | %.0f | %.0f |\n", c.label, median(direct), median(traced), median(added));
    }

    // One write(2) of a 45-byte line, appended, beside the log.
    const std::string beside = std::string(log) + ".write";
    const int fd = open(beside.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    const char line[] = "      1234  DO_Word(5) -> 0  [0.421 us]\n";
    std::vector<double> writes;
    for (int r = 0; r < rounds; ++r)
        writes.push_back(ns_each([&] {
            if (write(fd, line, sizeof line - 1) < 0)
                std::perror("write");
        }, repeats));
    close(fd);
    unlink(beside.c_str());
    std::printf("\nOne write(2) of a %zu-byte line appended to a file beside the log: %.0f ns (median)\n",
                sizeof line - 1, median(writes));
    return 0;
}
