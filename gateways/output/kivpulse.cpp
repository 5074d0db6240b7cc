// kivpulse(a, b): sends a pulse through Pulse(a, b), a as 16 bits and b
// whole in 64 bits.
#include "gateway.h"

void kiv::gateway(Call &call)
{
    require_inputs(call, 2, "Two input arguments required.");
    const uint16_t a = to_word(scalar(call, 0));
    const int64_t b = to_wide(scalar(call, 1));
    library(Pulse, a, b);
}
