// The timing both host-side benchmark drivers use: the median of a set of
// times, and the seconds per run of a piece of work run many times in a row.
#ifndef KIV_BENCH_TIMING_H
#define KIV_BENCH_TIMING_H

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Seconds per run of `work`, over `repeats` runs in a row.
inline double seconds_each(const std::function<void()> &work, long repeats)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    for (long i = 0; i < repeats; ++i)
        work();
    return std::chrono::duration<double>(Clock::now() - start).count() / static_cast<double>(repeats);
}

#endif
