// kivreset(value): clears the run status through Reset_Status(value).
#include "gateway.h"

void kiv::gateway(Call &call)
{
    require_inputs(call, 1, "One input argument required.");
    const int32_t value = to_int(scalar(call, 0));
    library(Reset_Status, value);
}
