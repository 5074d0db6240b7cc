// kivtrace_read(file): the reading of kivtrace('read'), a MEX file in
// kivtrace's private folder. kivtrace.m has checked the file name; the
// log itself is read by logread.cpp. A refusal is raised as the last thing
// mexFunction does, when no object with a destructor is alive.
#include <cstdio>

#include "logread.h"
#include "raise.h"

#if defined(_WIN32)
#define KIV_EXPORT __declspec(dllexport)
#else
#define KIV_EXPORT __attribute__((visibility("default")))
#endif

namespace {

char message[4096 + 1400];

}  // namespace

extern "C" KIV_EXPORT void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    (void)nlhs;
    char path[4096];
    if (nrhs != 1 || !utf8_text(prhs[0], path, sizeof path))
        kivlog::raise_error("kiv:kivtrace:notFileName", "kivtrace: the log must be named by a file name, as text.");

    kivlog::Problem problem;
    kivlog::Outcome outcome;
    mxArray *log = kivlog::read(path, problem, outcome);
    if (log == nullptr) {
        char identifier[64];
        std::snprintf(identifier, sizeof identifier, "kiv:kivtrace:%s", problem.reason);
        std::snprintf(message, sizeof message, "kivtrace: %s", problem.message);
        kivlog::raise_error(identifier, message);
    }
    if (outcome.lost > 0) {
        std::snprintf(message, sizeof message,
                      "kivtrace: %.0f bytes of %s could not be read (a damaged or cut last line, the call in flight, "
                      "or lines past zero bytes, stored while the log was read or past a hole) and are skipped.",
                      outcome.lost, path);
        kivlog::warn("kiv:kivtrace:lostBytes", message);
    }
    if (outcome.zeros > 0) {
        std::snprintf(message, sizeof message,
                      "kivtrace: %s ends in %.0f zero bytes, room the proxy had not written yet (the log is still "
                      "open, or its process was killed); they are skipped.",
                      path, outcome.zeros);
        kivlog::warn("kiv:kivtrace:zeroTail", message);
    }
    plhs[0] = log;
}
