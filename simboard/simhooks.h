// How the simulation (board.cpp) reaches the journal and the rest of the
// test interface (journal.cpp): it writes every call into the journal,
// asks it for pending overrides, and resets it with the board. The calls
// go one way: journal.cpp calls nothing of board.cpp's. Internal to the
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

// The journal and the test interface at power-on (KivSim_Reset): no
// entries, no calls counted, no overrides, no windows kept.
void journal_power_on();

}  // namespace kivsim

#endif
