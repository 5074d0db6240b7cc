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

namespace {

// Octave starts the messages of a MEX file's errors and warnings with the
// MEX file's name (kivtrace_read:); kivtrace's own start with "kivtrace:",
// so there they are raised by Octave's error and warning functions.
void say(const char *function, const char *identifier, const char *message)
{
#ifdef KIV_FLAVOUR_OCTAVE
    mxArray *arguments[] = {mxCreateString(identifier), mxCreateString("%s"), mxCreateString(message)};
    mexCallMATLAB(0, nullptr, 3, arguments, function);
    for (mxArray *argument : arguments)
        mxDestroyArray(argument);
#else
    if (function[0] == 'e')
        mexErrMsgIdAndTxt(identifier, "%s", message);
    mexWarnMsgIdAndTxt(identifier, "%s", message);
#endif
}

char message[4096 + 1400];

}  // namespace

extern "C" KIV_EXPORT void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    (void)nlhs;
    char path[4096];
    if (nrhs != 1 || !mxIsChar(prhs[0]) || mxGetString_700(prhs[0], path, sizeof path) != 0)
        say("error", "kiv:kivtrace:notFileName", "kivtrace: the log must be named by a file name, as text.");

    kivlog::Problem problem;
    kivlog::Outcome outcome;
    mxArray *log = kivlog::read(path, problem, outcome);
    if (log == nullptr) {
        char identifier[64];
        std::snprintf(identifier, sizeof identifier, "kiv:kivtrace:%s", problem.reason);
        std::snprintf(message, sizeof message, "kivtrace: %s", problem.message);
        say("error", identifier, message);
    }
    if (outcome.lost > 0) {
        std::snprintf(message, sizeof message,
                      "kivtrace: %.0f bytes of %s could not be read (a damaged or cut last line, the call in flight, "
                      "or lines past zero bytes, stored while the log was read or past a hole) and are skipped.",
                      outcome.lost, path);
        say("warning", "kiv:kivtrace:lostBytes", message);
    }
    if (outcome.zeros > 0) {
        std::snprintf(message, sizeof message,
                      "kivtrace: %s ends in %.0f zero bytes, room the proxy had not written yet (the log is still "
                      "open, or its process was killed); they are skipped.",
                      path, outcome.zeros);
        say("warning", "kiv:kivtrace:zeroTail", message);
    }
    plhs[0] = log;
}
