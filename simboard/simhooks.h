// How the simulation (board.cpp) and the test interface (journal.cpp) reach
// each other: the board writes every call into the journal and asks it for
// pending overrides; the test interface resets the board. Internal to the
// library, not installed.
#ifndef KIVSIM_HOOKS_H
#define KIVSIM_HOOKS_H

#include <cstddef>
#include <cstdint>

#include "kivcontrol.h"

namespace kivsim {

// Journal: one entry per call of a KivControl operation, printf-style.
void note(const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// A real number as the journal spells it: %.9g, or NaN, Inf, -Inf.
struct RealText {
    char text[32];
};
RealText real(double value);

// Journals a Set_Window call, reading at most the first 40 of the caller's
// 5 * count floats (none when count <= 0 or the address is null).
void note_windows(int32_t count, const float *windows, uint16_t shape, float scalex, float scaley);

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
