// How the simulation (board.cpp) reaches the journal and the rest of the
// test interface (journal.cpp), and the replay (replay.cpp): the board
// writes every call into the journal, asks it for pending overrides, asks
// the replay for recorded answers, and resets both with the board. The
// calls go one way: journal.cpp calls nothing of board.cpp's, and
// replay.cpp reads only the journal's newest entry. Internal to the
// library, not installed.
#ifndef KIVSIM_HOOKS_H
#define KIVSIM_HOOKS_H

#include <cstddef>
#include <cstdint>

#include "kivcontrol.h"
#include "render.h"

namespace kivsim {

// Journal: one entry per call of a KivControl operation, rendered by the
// operation's function in render.h, e.g. note(kivrender::Kiv_Init, board,
// channels). A fault set by KivSim_SetNextFault is thrown once the entry
// is written.
kivrender::Text journal_entry();
void noted();

template <typename... Params, typename... Args>
void note(void (*render)(kivrender::Text &, Params...), Args... args)
{
    kivrender::Text entry = journal_entry();
    render(entry, args...);
    noted();
}

// A real number as the journal spells it: %.9g, or NaN, Inf, -Inf.
using RealText = kivrender::RealText;
inline RealText real(double value) { return kivrender::real(value); }

// Keeps a copy of the floats Set_Window took, for KivSim_LastWindows.
void keep_windows(const float *windows, size_t floats);

// Pending overrides: each returns true, and hands over the value, once.
// `operation` is the KivControl name of the caller: its own pending value
// goes first, then the shared one.
bool take_next_result(const char *operation, int32_t &result);
bool take_next_record(const char *operation, OffsetRecord &record);
enum class NoiseOverride { none, pair, missing };
NoiseOverride take_next_noise(double pair[2]);

// The fill pattern: true and its base while it is on.
bool fill_pattern(double &base);

// The newest journal entry, "" when none.
const char *newest_entry();

// Replay (replay.cpp). Operations by their number in kivrender::kOperationNames.
enum class Op {
    Kiv_Init = 1, Kiv_Clear, Reset_Status, Check, get_Rawtrace, get_Level, Set_Window, set_Noise, get_Noise,
    ShiftOffset, SetZero, Use_Mouse, get_Cursor_Pos, get_Eye, DO_Word, DO_Bit, Pulse, Anaout,
};

// A recorded call's answer: its integer result (NaN for the others), the
// values it returned or wrote, and for get_Noise whether it returned NULL.
struct Answer {
    double result;
    const double *values;
    size_t count;
    bool none;
};

// True when a replay will answer the next call of `op`.
bool replaying(Op op);

// For the call just journalled, its arguments as doubles (Set_Window:
// count, shape, scalex, scaley, then the windows' floats the board reads):
// compares it with the recording's next call, and takes `op`'s next
// recorded answer, setting nChans, Status and Usemouse as the recording
// shows them at that call's return. False, with nothing set, when no
// replay answers it. Throws std::runtime_error when the recorded call threw.
bool replayed(Op op, const double *arguments, size_t count, Answer &answer);

// Ends any replay and forgets its report (power-on).
void replay_forget();

// The journal and the test interface at power-on (KivSim_Reset): no
// entries, no calls counted, no overrides, no windows kept.
void journal_power_on();

}  // namespace kivsim

#endif
