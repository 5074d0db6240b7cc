// Handing a recorded session to the simulated board: the LOG struct that
// kivtrace('read') returns, read column by column into the board's replay
// (KivSim_Replay* in kivsim.h). Plain buffers only, as in the rest of kivsim.
#ifndef KIV_RECORDING_H
#define KIV_RECORDING_H

#include <cstdarg>

#include "mex_tool_api.h"
#include "printf_format.h"
#include "simlink.h"

namespace kivsim_tool {

// Why a call of kivsim is refused: kiv:kivsim:<reason>, and the message.
struct Refusal {
    char reason[32];
    char message[4352];  // room for a long library path
};

// Records the refusal; returns false, for `return refuse(...)`.
bool refuse(Refusal &refusal, const char *reason, const char *format, ...) KIV_PRINTF_FORMAT(3, 4);
bool refuse_with(Refusal &refusal, const char *reason, const char *format, va_list arguments);

// A real, full double array (none for a null array).
bool is_real_double(const mxArray *array);

// How a LOG's flags (calls.threw, get_Noise.none) may come: as logicals,
// the form kivtrace('read') returns; or also as doubles each 0 or 1, the
// form the log reader makes (MEX files make no logical columns).
enum class Flags { logical, logical_or_double };

// Checks `log`, hands it to the board and starts the replay, in place of
// any replay on. False, with the replay on (if any) as it was, when refused.
bool start_replay(const Board &board, const mxArray *log, Flags flags, Refusal &refusal);

}  // namespace kivsim_tool

#endif
