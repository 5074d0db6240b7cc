// kivtrace_read(file): the reading of kivtrace('read'), a MEX file in
// kivtrace's private folder. kivtrace.m has checked the file name; the
// log itself is read by logread.cpp. A refusal is raised as the last thing
// mexFunction does, when no object with a destructor is alive.
#include <cstdio>

#include "logread.h"

#if defined(_WIN32)
#define KIV_EXPORT __declspec(dllexport)
#else
#define KIV_EXPORT __attribute__((visibility("default")))
#endif

extern "C" KIV_EXPORT void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    (void)nlhs;
    char path[4096];
    if (nrhs != 1 || !mxIsChar(prhs[0]) || mxGetString_700(prhs[0], path, sizeof path) != 0)
        mexErrMsgIdAndTxt("kiv:kivtrace:notFileName", "The log must be named by a file name, as text.");

    kivlog::Problem problem;
    double lost = 0;
    mxArray *log = kivlog::read(path, problem, lost);
    if (log == nullptr) {
        char identifier[64];
        std::snprintf(identifier, sizeof identifier, "kiv:kivtrace:%s", problem.reason);
        mexErrMsgIdAndTxt(identifier, "%s", problem.message);
    }
    if (lost > 0)
        mexWarnMsgIdAndTxt("kiv:kivtrace:lostBytes",
                           "%.0f bytes of %s could not be read (a damaged or cut last line) and are skipped.", lost, path);
    const double zeros = kivlog::zero_tail(path);
    if (zeros > 0)
        mexWarnMsgIdAndTxt("kiv:kivtrace:zeroTail",
                           "%s ends in %.0f zero bytes, the unwritten tail of a process that was killed; they are skipped.",
                           path, zeros);
    plhs[0] = log;
}
