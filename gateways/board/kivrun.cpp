// kivrun(value): runs the library's check through Check(value), with the
// whole 64-bit value.
#include "gateway.h"

void kiv::gateway(Call &call)
{
    require_inputs(call, 1, "One input argument required.");
    const int64_t value = to_wide(scalar(call, 0));
    library(Check, value);
}
