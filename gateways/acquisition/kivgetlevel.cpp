// levels = kivgetlevel: the (nChans - 2) x 1 levels, written by get_Level
// straight into the matrix returned. Any inputs are ignored.
#include "gateway.h"

void kiv::gateway(Call &call)
{
    const int32_t channels = nChans;
    if (channels < 2)
        refuse("kiv:kivgetlevel:tooFewChannels", "The board reports nChans = %d; 2 or more channels are needed.",
               channels);
    double *levels = make_output(call, channels - 2, 1);
    library(get_Level, levels);
}
