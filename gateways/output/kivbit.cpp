// result = kivbit(bit, value): sets one digital output bit through
// DO_Bit(bit, value), and returns its result.
#include "gateway.h"

void kiv::gateway(Call &call)
{
    require_inputs(call, 2, "Two input arguments required.");
    const int32_t bit = to_int(scalar(call, 0));
    const uint16_t value = to_word(scalar(call, 1));
    double *result = make_output(call, 1, 1);
    *result = from_result(library(DO_Bit, bit, value));
}
