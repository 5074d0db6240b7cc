// result = kivusemouse(mode): passes mode, whole in 64 bits, to Use_Mouse
// and returns the 2 x 1 values it writes.
#include "gateway.h"

void kiv::gateway(Call &call)
{
    require_inputs(call, 1, "One input argument required.");
    const int64_t mode = to_wide(scalar(call, 0));
    double *result = make_output(call, 2, 1);
    library(Use_Mouse, mode, result);
}
