// The call each benchmark makes of each gateway: the inputs a script
// would pass in a polling loop, all in range, and whether it takes the
// output. The Octave benchmark (octave/kiv_bench_calls.m) makes the same calls.
#ifndef KIV_BENCH_CASES_H
#define KIV_BENCH_CASES_H

#include <string>
#include <vector>

namespace bench {

struct Case {
    const char *label;    // how the tables name the call
    const char *gateway;  // the MEX file it calls
    int nlhs;
    std::vector<double> inputs;  // scalars; kivsetwindow's second is its window matrix
};

// Two windows, five values each, for kivsetwindow.
inline std::vector<double> two_windows() { return {0, 0, 2, 2, 1, 8, 0, 2, 2, 2}; }

inline const std::vector<Case> &cases()
{
    static const std::vector<Case> all = {
        {"kivinit", "kivinit", 0, {0, 4}},
        {"kivclose", "kivclose", 1, {}},
        {"kivreset", "kivreset", 0, {0}},
        {"kivrun", "kivrun", 0, {1000}},
        {"QMStat", "QMStat", 1, {}},
        {"QMStat(3)", "QMStat", 1, {3}},
        {"kivgettrace", "kivgettrace", 1, {}},
        {"kivgetlevel", "kivgetlevel", 1, {}},
        {"kivgetposition", "kivgetposition", 1, {}},
        {"kivgetcursorpos", "kivgetcursorpos", 1, {}},
        {"kivusemouse", "kivusemouse", 1, {0}},
        {"kivoffset", "kivoffset", 1, {0, 0}},
        {"kivzero", "kivzero", 1, {}},
        {"kivsetwindow", "kivsetwindow", 0, {2, 0, 1, 1, 1}},
        {"kivsetnoise", "kivsetnoise", 0, {0}},
        {"kivgetnoise", "kivgetnoise", 1, {}},
        {"kivword", "kivword", 1, {5}},
        {"kivbit", "kivbit", 1, {3, 1}},
        {"kivpulse", "kivpulse", 0, {3, 10}},
        {"kivanalogout", "kivanalogout", 1, {0.5}},
    };
    return all;
}

inline const Case *find_case(const std::string &label)
{
    for (const Case &c : cases())
        if (label == c.label)
            return &c;
    return nullptr;
}

}  // namespace bench

#endif
