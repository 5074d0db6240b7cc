// How the simulation (board.cpp) and the test interface (journal.cpp) reach
// each other: the board writes every call into the journal and asks it for
// pending overrides; the test interface resets the board. Internal to the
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

// The board at power-on: closed, nChans 0, Status zeros, Usemouse 0,
// windows, offsets, outputs and clock cleared, generator reseeded.
void board_power_on();

}  // namespace kivsim

#endif
