// tools/kivtrace/logread.h
// Reading a kivtrace log (docs/kivtrace-log.md), text parts of format 2
// and binary ones of format 3 alike, into MATLAB arrays, for
// kivtrace('read') and any other MEX file that reads logs. Compiled into
// each MEX file that needs it, with that MEX file's flavour of the API.
#ifndef KIV_LOGREAD_H
#define KIV_LOGREAD_H

#include "mex_tool_api.h"

namespace kivlog {
struct Problem { char reason[32]; char message[1024]; };  // reason: the <reason> of kiv:<caller>:<reason>
struct Outcome {
    double lost = 0;   // bytes that could not be read (a damaged or cut last line or record, the
                       // call in flight, a damaged part's rest, lines past zero bytes that start no
                       // part); the caller warns
    double zeros = 0;  // zero bytes that end the file: room the proxy had not written yet (the log is
                       // open, or its process was killed), skipped
};
// Reads the log at `path`, as it is when opened, into the struct
// kivtrace('read') returns (docs/kivtrace-log.md), but for its flags
// (calls.threw, get_Noise.none): doubles, 0 or 1, which kivtrace('read')
// makes logical (MEX files make no logical columns). Returns nullptr with
// `problem` set when it cannot.
mxArray *read(const char *path, Problem &problem, Outcome &outcome);
}

#endif
