// position = kivgetcursorpos: the 2 x 1 cursor position from
// get_Cursor_Pos, whatever the mouse mode. Any inputs are ignored.
#include "gateway.h"

void kiv::gateway(Call &call)
{
    double *position = make_output(call, 2, 1);
    library(get_Cursor_Pos, position);
}
