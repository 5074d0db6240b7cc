// result = kivclose: closes the board through Kiv_Clear() and returns its
// result. Any inputs are ignored.
#include "gateway.h"

void kiv::gateway(Call &call)
{
    double *result = make_output(call, 1, 1);
    *result = from_result(library(Kiv_Clear));
}
