// position = kivgetposition: the 2 x 1 eye position from get_Eye, or the
// cursor position from get_Cursor_Pos while Usemouse is set. Any inputs
// are ignored.
#include "gateway.h"

void kiv::gateway(Call &call)
{
    double *position = make_output(call, 2, 1);
    library(Usemouse != 0 ? get_Cursor_Pos : get_Eye, position);
}
