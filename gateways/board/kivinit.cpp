// kivinit(board, channels): opens the board through Kiv_Init(board, channels).
#include "gateway.h"

void kiv::gateway(Call &call)
{
    require_inputs(call, 2, "Two input arguments (Board, Numchannels), one output.");
    const int32_t board = to_int(scalar(call, 0));
    const int32_t channels = to_int(scalar(call, 1));
    library(Kiv_Init, board, channels);
}
