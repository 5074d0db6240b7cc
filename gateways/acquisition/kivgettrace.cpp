// trace = kivgettrace: one block of raw samples, 1024 x nChans, written
// by get_Rawtrace straight into the matrix returned. Any inputs are ignored.
#include "gateway.h"

void kiv::gateway(Call &call)
{
    const int32_t channels = nChans;
    if (channels < 0)
        refuse("kiv:kivgettrace:negativeChannels", "The board reports nChans = %d; 0 or more channels are needed.",
               channels);
    double *trace = make_output(call, 1024, channels);
    library(get_Rawtrace, trace);
}
