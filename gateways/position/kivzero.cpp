// record = kivzero: zeroes the offsets through SetZero() and returns the
// four values of its record as 4 x 1. Any inputs are ignored.
#include "gateway.h"

void kiv::gateway(Call &call)
{
    double *record = make_output(call, 4, 1);
    widen_record(library(SetZero), record);
}
