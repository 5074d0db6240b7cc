// kivsim_probe(command, ...): the parts of the simulated board's interface
// that only tests need, from Octave. Everything a user script needs goes
// through kivsim; this reaches the same KivControl instance the gateways use.
//   n = kivsim_probe('count')           calls since reset
//   kivsim_probe('fault', kind)         next operation throws (1 bad_alloc, 2 runtime_error, 3 int)
//   kivsim_probe('fill', base)          areas filled with base + i (NaN: off)
//   w = kivsim_probe('windows')         floats the last Set_Window received
#include <mex.h>

#include <cstring>
#include <string>
#include <vector>

#include "kivsim.h"

namespace {

double argument(int nrhs, const mxArray *prhs[], int index)
{
    if (index >= nrhs)
        mexErrMsgIdAndTxt("kivsim_probe:arguments", "kivsim_probe: argument %d missing", index + 1);
    return mxGetScalar(prhs[index]);
}

}  // namespace

extern "C" void mexFunction(int, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    if (nrhs < 1 || !mxIsChar(prhs[0]))
        mexErrMsgIdAndTxt("kivsim_probe:command", "kivsim_probe: the first argument is a command");
    char buffer[32];
    mxGetString(prhs[0], buffer, sizeof buffer);
    const std::string command = buffer;

    if (command == "count") {
        plhs[0] = mxCreateDoubleScalar(static_cast<double>(KivSim_CallCount()));
    } else if (command == "fault") {
        KivSim_SetNextFault(static_cast<int>(argument(nrhs, prhs, 1)));
    } else if (command == "fill") {
        KivSim_SetFillPattern(argument(nrhs, prhs, 1));
    } else if (command == "windows") {
        std::vector<float> windows(4096);
        windows.resize(KivSim_LastWindows(windows.data(), windows.size()));
        plhs[0] = mxCreateDoubleMatrix(1, windows.size(), mxREAL);
        double *out = mxGetPr(plhs[0]);
        for (size_t i = 0; i < windows.size(); ++i)
            out[i] = windows[i];
    } else {
        mexErrMsgIdAndTxt("kivsim_probe:command", "kivsim_probe: unknown command '%s'", buffer);
    }
}
