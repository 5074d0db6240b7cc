// kivsetnoise(on): switches noise through set_Noise; zero is false, any
// other value (NaN included) true.
#include "gateway.h"

void kiv::gateway(Call &call)
{
    require_inputs(call, 1, "One input required: (0 or 1)");
    const bool on = to_flag(scalar(call, 0));
    library(set_Noise, on);
}
