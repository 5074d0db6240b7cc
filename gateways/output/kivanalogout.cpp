// result = kivanalogout(value): sets the analog output through Anaout
// with value as the nearest float, and returns its result.
#include "gateway.h"

void kiv::gateway(Call &call)
{
    require_inputs(call, 1, "One input argument required.");
    const float value = to_single(scalar(call, 0));
    double *result = make_output(call, 1, 1);
    *result = from_result(library(Anaout, value));
}
