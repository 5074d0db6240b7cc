// record = kivoffset(a, b): shifts the offsets through ShiftOffset(a, b)
// and returns the four values of its record as 4 x 1.
#include "gateway.h"

void kiv::gateway(Call &call)
{
    require_inputs(call, 2, "Two input arguments required.");
    double *record = make_output(call, 4, 1);
    const float a = to_single(scalar(call, 0));
    const float b = to_single(scalar(call, 1));
    widen_record(library(ShiftOffset, a, b), record);
}
