// status = QMStat: the seven values of the library's Status, as 7 x 1.
// value = QMStat(index): Status element index, counted from 0; an index
// outside 0 ... 6 gives no output and no error.
#include <cstring>

#include "gateway.h"

void kiv::gateway(Call &call)
{
    if (call.input_count == 0) {
        double *status = make_output(call, 7, 1);
        std::memcpy(status, Status, 7 * sizeof(double));
        return;
    }
    // Unsigned, one test turns away negatives, indices past 6 and the
    // -2147483648 that NaN and out-of-range values convert to.
    const uint32_t index = static_cast<uint32_t>(to_int(scalar(call, 0)));
    if (index > 6)
        return;
    double *value = make_output(call, 1, 1);
    std::memcpy(value, &Status[index], sizeof(double));
}
