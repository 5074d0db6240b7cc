// tools/kivtrace/logread.h
// Reading a kivtrace log (docs/kivtrace-log.md) into MATLAB arrays, for
// kivtrace('read') and any other MEX file that reads logs. Compiled into
// each MEX file that needs it, with that MEX file's flavour of the API.
#ifndef KIV_LOGREAD_H
#define KIV_LOGREAD_H

#include "mex_tool_api.h"

namespace kivlog {
struct Problem { char reason[32]; char message[1024]; };  // reason: the <reason> of kiv:<caller>:<reason>
// Reads the log at `path` into the struct kivtrace('read') returns
// (docs/kivtrace-log.md). Returns nullptr with `problem` set when it cannot.
// `lost` gets the bytes at the end that could not be read (the caller warns).
mxArray *read(const char *path, Problem &problem, double &lost);

// The zero bytes that end the file at `path` (the unwritten tail of a log
// whose process was killed), which read() skips; 0 when there are none or
// the file cannot be read. For the caller's warning.
double zero_tail(const char *path);
}

#endif
