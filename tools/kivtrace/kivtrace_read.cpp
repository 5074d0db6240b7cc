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
    kivlog::Outcome outcome;
    mxArray *log = kivlog::read(path, problem, outcome);
    if (log == nullptr) {
        char identifier[64];
        std::snprintf(identifier, sizeof identifier, "kiv:kivtrace:%s", problem.reason);
        mexErrMsgIdAndTxt(identifier, "%s", problem.message);
    }
    if (outcome.lost > 0)
        mexWarnMsgIdAndTxt("kiv:kivtrace:lostBytes",
                           "%.0f bytes of %s could not be read (a damaged or cut last line, or lines past zero bytes, "
                           "stored while the log was read or past a hole) and are skipped.",
                           outcome.lost, path);
    if (outcome.zeros > 0)
        mexWarnMsgIdAndTxt("kiv:kivtrace:zeroTail",
                           "%s ends in %.0f zero bytes, room the proxy had not written yet (the log is still open, or "
                           "its process was killed); they are skipped.",
                           path, outcome.zeros);
    plhs[0] = log;
}
