// pair = kivgetnoise: the library's two noise values from get_Noise, as
// 2 x 1, bit for bit. Any inputs are ignored.
#include <cstring>

#include "gateway.h"

void kiv::gateway(Call &call)
{
    double *pair = make_output(call, 2, 1);
    const double *noise = library(get_Noise);
    if (noise == nullptr)
        refuse("kiv:kivgetnoise:noPair", "The board gave no noise pair (get_Noise returned no address).");
    std::memcpy(pair, noise, 2 * sizeof(double));
}
