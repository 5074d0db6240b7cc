// e_<gateway>: a MEX function that does nothing, the floor of what any
// call costs the host.
#include "mex_api.h"

extern "C" __attribute__((visibility("default"))) void mexFunction(int, mxArray *[], int, const mxArray *[]) {}
