// kiv_bench_host trace|window [ROUNDS]: timings in the stand-in host, each
// a ratio of two things measured side by side in the same rounds, the
// order alternating from round to round, the median over the rounds.
//   trace   kivgettrace against the host making the same matrix and
//           get_Rawtrace filling it with no gateway in between, for
//           nChans 2 ... 256, with the heap allocations of each
//   window  kivsetwindow with a million windows: converting 5e6 doubles
//           to floats against memcpy of the same 40 MB and against a plain cast
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "alloc_count.h"
#include "kivsim.h"
#include "mexhost.h"
#include "timing.h"

namespace {

// How many runs in a row take about `seconds`, from one timed run.
long repeats_for(const std::function<void()> &work, double seconds)
{
    work();
    const double once = seconds_each(work, 1);
    return std::max(1L, static_cast<long>(std::ceil(seconds / std::max(once, 1e-9))));
}

// Times each candidate once per round, starting each round one candidate
// further on so that no candidate always runs first; seconds per run,
// round by round.
std::vector<std::vector<double>> rounds_of(const std::vector<std::function<void()>> &candidates, int rounds,
                                           double seconds)
{
    std::vector<long> repeats;
    for (const auto &work : candidates)
        repeats.push_back(repeats_for(work, seconds));
    std::vector<std::vector<double>> times(candidates.size());
    for (int round = 0; round < rounds; ++round)
        for (size_t k = 0; k < candidates.size(); ++k) {
            const size_t c = (k + static_cast<size_t>(round)) % candidates.size();
            times[c].push_back(seconds_each(candidates[c], repeats[c]));
        }
    return times;
}

std::vector<double> ratios(const std::vector<double> &a, const std::vector<double> &b)
{
    std::vector<double> r;
    for (size_t i = 0; i < a.size(); ++i)
        r.push_back(a[i] / b[i]);
    return r;
}

std::string matlab_file(const std::string &name)
{
    return std::string(KIV_MATLAB_DIR) + "/" + name + KIV_MEX_SUFFIX;
}

std::string ideal_file(const std::string &name)
{
    return std::string(KIV_BENCH_MATLAB_DIR) + "/ideal_" + name + KIV_MEX_SUFFIX;
}

[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "kiv_bench_host: %s\n", what.c_str());
    std::exit(1);
}

// kivgettrace against mxCreateDoubleMatrix_700 + get_Rawtrace, nChans 2 ... 256.
// Both call through no error landing: neither raises an error here.
int trace(int rounds)
{
    host::Module kivgettrace(matlab_file("kivgettrace"));
    const host::MexFunction gateway = kivgettrace.function();
    KivSim_Reset();
    Kiv_Init(0, 4);

    std::printf("Trace block: kivgettrace against the host's matrix filled by get_Rawtrace directly\n");
    std::printf("(stand-in host, %d rounds, median; allocations per call, counted in the driver's malloc)\n\n",
                rounds);
    std::printf("| nChans | kivgettrace (us) | direct (us) | ratio | allocations: gateway / direct | bytes: gateway / direct | arrays made |\n");
    std::printf("|---:|---:|---:|---:|---:|---:|---:|\n");
    double worst = 0;
    bool allocations_equal = true;
    for (int32_t channels = 2; channels <= 256; channels *= 2) {
        KivSim_SetChannels(channels);
        mxArray *slots[1] = {nullptr};
        const auto through_gateway = [&] {
            gateway(1, slots, 0, nullptr);
            host::destroy(slots[0]);
        };
        const auto direct = [&] {
            mxArray *matrix = mxCreateDoubleMatrix_700(1024, channels, mxREAL);
            get_Rawtrace(mxGetPr(matrix));
            host::destroy(matrix);
        };

        // The gateway's output is the matrix the library filled, of the right shape.
        gateway(1, slots, 0, nullptr);
        if (host::rows(slots[0]) != 1024 || host::columns(slots[0]) != channels)
            fail("kivgettrace made a matrix of the wrong shape");
        host::destroy(slots[0]);

        // What one call allocates, each way, once both have run before.
        uint64_t allocations[2], bytes[2], arrays[2];
        const std::function<void()> ways[2] = {through_gateway, direct};
        for (int w = 0; w < 2; ++w) {
            ways[w]();
            host::reset_counts();
            const uint64_t a = kiv_bench_allocations(), b = kiv_bench_allocated_bytes();
            ways[w]();
            allocations[w] = kiv_bench_allocations() - a;
            bytes[w] = kiv_bench_allocated_bytes() - b;
            arrays[w] = host::counts().arrays_made;
        }
        allocations_equal = allocations_equal && allocations[0] == allocations[1] && bytes[0] == bytes[1] &&
                            arrays[0] == 1 && arrays[1] == 1;

        const auto times = rounds_of({through_gateway, direct}, rounds, 0.02);
        const double ratio = median(ratios(times[0], times[1]));
        worst = std::max(worst, ratio);
        std::printf("| %d | %.1f | %.1f | %.3f | %llu / %llu | %llu / %llu | %llu |\n", channels,
                    median(times[0]) * 1e6, median(times[1]) * 1e6, ratio,
                    static_cast<unsigned long long>(allocations[0]), static_cast<unsigned long long>(allocations[1]),
                    static_cast<unsigned long long>(bytes[0]), static_cast<unsigned long long>(bytes[1]),
                    static_cast<unsigned long long>(arrays[0]));
    }
    std::printf("\nGoal: within 5 %% at every size: worst ratio %.3f, %s. "
                "Allocations beyond the output: %s.\n",
                worst, worst <= 1.05 ? "met" : "MISSED", allocations_equal ? "none (met)" : "SOME (missed)");
    return 0;
}

// kivsetwindow with a million windows against memcpy of its 40 MB of doubles.
int window(int rounds)
{
    const int32_t count = 1000000;
    const size_t elements = 5 * static_cast<size_t>(count);
    const size_t source_bytes = elements * sizeof(double);

    // Windows a script might define: centres across the screen, half-sizes
    // of a degree or so, codes 1 ... 9.
    std::vector<double> values(elements);
    for (size_t w = 0; w < static_cast<size_t>(count); ++w) {
        values[5 * w + 0] = -10.0 + 0.001 * static_cast<double>(w % 20000);
        values[5 * w + 1] = 7.5 - 0.0007 * static_cast<double>(w % 21000);
        values[5 * w + 2] = 0.5 + 0.01 * static_cast<double>(w % 150);
        values[5 * w + 3] = 0.5 + 0.01 * static_cast<double>(w % 130);
        values[5 * w + 4] = static_cast<double>(1 + w % 9);
    }
    mxArray *winmatrix = host::make_double(5, count, values);
    mxArray *scalars[4] = {host::make_scalar(count), host::make_scalar(1), host::make_scalar(1),
                           host::make_scalar(1)};
    const mxArray *inputs[5] = {scalars[0], winmatrix, scalars[1], scalars[2], scalars[3]};
    const double *source = mxGetPr(winmatrix);

    host::Module kivsetwindow(matlab_file("kivsetwindow"));
    host::Module ideal(ideal_file("kivsetwindow"));
    KivSim_Reset();

    std::vector<unsigned char> copy(source_bytes, 1);
    std::vector<float> converted(elements);
    for (size_t i = 0; i < elements; ++i)
        converted[i] = static_cast<float>(values[i]);
    mxArray *slots[1] = {nullptr};
    volatile unsigned char sink = 0;

    const auto gateway = [&] { kivsetwindow.function()(0, slots, 5, inputs); };
    const auto plain = [&] { ideal.function()(0, slots, 5, inputs); };
    const auto library = [&] { Set_Window(count, converted.data(), 1, 1.0f, 1.0f); };
    const auto copying = [&] {
        std::memcpy(copy.data(), source, source_bytes);
        sink = sink + copy[source_bytes / 2];
    };

    // The library received the floats the conversion rules give.
    gateway();
    std::vector<float> received(5 * KIVSIM_WINDOWS_KEPT);
    received.resize(KivSim_LastWindows(received.data(), received.size()));
    if (received.size() != 5 * KIVSIM_WINDOWS_KEPT ||
        !std::equal(received.begin(), received.end(), converted.begin()))
        fail("kivsetwindow handed the library other floats than expected");

    const auto times = rounds_of({copying, gateway, plain, library}, rounds, 0.05);
    const double t_copy = median(times[0]), t_gateway = median(times[1]), t_library = median(times[3]);
    // The conversion's share of each call: the call less the library's own
    // work, round by round.
    std::vector<double> conversion, ideal_conversion, share, ideal_share, against_cast;
    for (int r = 0; r < rounds; ++r) {
        conversion.push_back(times[1][r] - times[3][r]);
        ideal_conversion.push_back(times[2][r] - times[3][r]);
        share.push_back(times[0][r] / conversion.back());
        ideal_share.push_back(times[0][r] / ideal_conversion.back());
        against_cast.push_back(conversion.back() / ideal_conversion.back());
    }
    const auto bandwidth = [&](double seconds) { return static_cast<double>(source_bytes) / seconds / 1e9; };

    std::printf("Window conversion: kivsetwindow(1e6, 5 x 1e6 doubles, ...) against memcpy of the same %zu MB\n",
                source_bytes / 1000000);
    std::printf("(stand-in host, %d rounds, median; bandwidth in GB/s of source doubles)\n\n", rounds);
    std::printf("| measured | time (ms) | GB/s | of memcpy |\n|---|---:|---:|---:|\n");
    std::printf("| memcpy of the 40 MB of doubles | %.2f | %.2f | 1.000 |\n", t_copy * 1e3, bandwidth(t_copy));
    std::printf("| kivsetwindow, whole call | %.2f | %.2f | %.3f |\n", t_gateway * 1e3, bandwidth(t_gateway),
                median(ratios(times[0], times[1])));
    std::printf("| Set_Window alone (its own work) | %.3f | | |\n", t_library * 1e3);
    std::printf("| kivsetwindow's conversion (call less Set_Window) | %.2f | %.2f | %.3f |\n",
                median(conversion) * 1e3, bandwidth(median(conversion)), median(share));
    std::printf("| ideal's plain-cast conversion, for comparison | %.2f | %.2f | %.3f |\n",
                median(ideal_conversion) * 1e3, bandwidth(median(ideal_conversion)), median(ideal_share));
    std::printf("\nTime of kivsetwindow's conversion over the plain cast's, median of the rounds: %.3f.\n",
                median(against_cast));
    std::printf("Goal: the conversion within 5 %% of the plain cast (1.05 or less): %s.\n",
                median(against_cast) <= 1.05 ? "met" : "MISSED");

    for (mxArray *scalar : scalars)
        host::destroy(scalar);
    host::destroy(winmatrix);
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    const std::string which = argc > 1 ? argv[1] : "";
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 11;
    if ((which != "trace" && which != "window") || rounds < 1) {
        std::fprintf(stderr, "usage: %s trace|window [ROUNDS]\n", argv[0]);
        return 2;
    }
    try {
        return which == "trace" ? trace(rounds) : window(rounds);
    } catch (const std::exception &error) {
        fail(error.what());
    }
}
