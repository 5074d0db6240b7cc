// kiv_bench_clock(): the monotonic clock (CLOCK_MONOTONIC) in nanoseconds,
// as a double (exact up to 2^53 ns, some 104 days of uptime). For timing
// one call in Octave more finely than tic and toc, which count whole
// microseconds: t0 = kiv_bench_clock (); call; t1 = kiv_bench_clock ().
// The clock is read after the output is made, as late as the call allows,
// so what lies between two reads is the return of the first, the call, and
// the entry into the second: the same on either side of a comparison, and
// measured alone by two reads with nothing between. It binds no
// KivControl, so it never decides which one a process loads.
#include <time.h>

#include "mex_api.h"

extern "C" __attribute__((visibility("default"))) void mexFunction(int, mxArray *plhs[], int nrhs, const mxArray *[])
{
    if (nrhs != 0)
        mexErrMsgTxt("kiv_bench_clock(): no inputs.");
    plhs[0] = mxCreateDoubleMatrix_700(1, 1, mxREAL);
    double *out = mxGetPr(plhs[0]);
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    *out = static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}
