// kiv_bench_channels(n): sets the simulated board's nChans to n, for the
// Octave trace benchmark, which needs channel counts that kivinit refuses.
// It reaches the KivControl that the MEX files beside it use.
#include <cstdint>

#include "kivsim.h"
#include "mex_api.h"

extern "C" __attribute__((visibility("default"))) void mexFunction(int, mxArray *[], int nrhs,
                                                                    const mxArray *prhs[])
{
    if (nrhs != 1)
        mexErrMsgTxt("kiv_bench_channels(n): one input, the channel count.");
    KivSim_SetChannels(static_cast<int32_t>(mxGetScalar(prhs[0])));
}
