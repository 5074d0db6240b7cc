// tools/kivtrace/raise.h
// Errors and warnings of kivtrace's MEX files, whose messages start with
// "kivtrace: " in MATLAB and Octave alike. Octave starts a MEX file's
// messages with its own name (kivtrace_read:), so there they are raised by
// Octave's error and warning functions; MATLAB's are raised as they are.
#ifndef KIV_KIVTRACE_RAISE_H
#define KIV_KIVTRACE_RAISE_H

#include "mex_tool_api.h"

namespace kivlog {

// Raises a MATLAB error; never returns.
inline void raise_error(const char *identifier, const char *message)
{
#ifdef KIV_FLAVOUR_OCTAVE
    mxArray *arguments[] = {mxCreateString(identifier), mxCreateString("%s"), mxCreateString(message)};
    mexCallMATLAB(0, nullptr, 3, arguments, "error");
#endif
    mexErrMsgIdAndTxt(identifier, "%s", message);
}

inline void warn(const char *identifier, const char *message)
{
#ifdef KIV_FLAVOUR_OCTAVE
    mxArray *arguments[] = {mxCreateString(identifier), mxCreateString("%s"), mxCreateString(message)};
    mexCallMATLAB(0, nullptr, 3, arguments, "warning");
    for (mxArray *argument : arguments)
        mxDestroyArray(argument);
#else
    mexWarnMsgIdAndTxt(identifier, "%s", message);
#endif
}

}  // namespace kivlog

#endif
