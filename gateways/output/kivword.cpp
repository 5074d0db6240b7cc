// result = kivword(word): sets the digital output word through DO_Word
// with the low 16 bits of word, and returns its result.
#include "gateway.h"

void kiv::gateway(Call &call)
{
    require_inputs(call, 1, "One input argument required.");
    const uint16_t word = to_word(scalar(call, 0));
    double *result = make_output(call, 1, 1);
    *result = from_result(library(DO_Word, word));
}
