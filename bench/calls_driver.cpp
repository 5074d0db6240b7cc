// kiv_bench_calls MEXFILE LABEL CALLS: loads one built MEX file (a gateway
// or its ideal) in the stand-in host and makes the call LABEL of cases.h
// CALLS times, for callgrind to count. The board runs with a fill pattern
// so that its own work, which callgrind leaves out anyway, stays short.
// kiv_bench_calls --list: each call's label and gateway, one call a line.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "cases.h"
#include "kivsim.h"
#include "mexhost.h"

int main(int argc, char **argv)
{
    if (argc == 2 && std::string(argv[1]) == "--list") {
        for (const bench::Case &c : bench::cases())
            std::printf("%s %s\n", c.label, c.gateway);
        return 0;
    }
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s MEXFILE LABEL CALLS | --list\n", argv[0]);
        return 2;
    }
    const bench::Case *call = bench::find_case(argv[2]);
    const long calls = std::strtol(argv[3], nullptr, 10);
    if (call == nullptr || calls <= 0) {
        std::fprintf(stderr, "%s: unknown call '%s' or bad count '%s'\n", argv[0], argv[2], argv[3]);
        return 2;
    }
    try {
        KivSim_Reset();
        Kiv_Init(0, 4);
        KivSim_SetFillPattern(0);

        std::vector<std::unique_ptr<mxArray, void (*)(mxArray *)>> arrays;
        std::vector<const mxArray *> inputs;
        for (size_t i = 0; i < call->inputs.size(); ++i) {
            const bool winmatrix = std::string(call->gateway) == "kivsetwindow" && i == 1;
            mxArray *array = winmatrix ? host::make_double(5, 2, bench::two_windows())
                                       : host::make_scalar(call->inputs[i]);
            arrays.emplace_back(array, host::destroy);
            inputs.push_back(array);
        }

        host::Module module(argv[1]);
        for (long n = 0; n < calls; ++n) {
            host::Result result = module.call(call->nlhs, inputs);
            if (result.failed) {
                std::fprintf(stderr, "%s: %s failed: %s\n", argv[0], call->label, result.message.c_str());
                return 1;
            }
            for (mxArray *output : result.outputs)
                host::destroy(output);
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
        return 1;
    }
    return 0;
}
