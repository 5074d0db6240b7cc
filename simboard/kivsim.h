/* The simulated board's test interface: a journal of every KivControl call
 * with its exact arguments, and setters for the board's state and next
 * results. Only tests use it; it is not part of KivControl, and a real
 * KivControl does not have it. */
#ifndef KIVSIM_H
#define KIVSIM_H

#include <stddef.h>
#include <stdint.h>

#include "kivcontrol.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Back to power-on: board closed, state and overrides cleared, journal emptied. */
KIVCONTROL_API void KivSim_Reset(void);

/* Journal. Each entry renders one call with its exact arguments, e.g.
 * "Kiv_Init(2, 8)", "Check(4294967296)", "Anaout(0.100000001)",
 * "Set_Window(2, [1 2 3 4 5 6 7 8 9 10], 3, 1, 1)", "get_Eye(area)".
 * Floats print with 9 significant digits (enough to tell any two apart),
 * as NaN, Inf and -Inf where special; a window list past 40 values ends
 * in "...". The journal keeps the newest KIVSIM_JOURNAL_KEPT entries. */
#define KIVSIM_JOURNAL_KEPT 256
KIVCONTROL_API size_t KivSim_JournalSize(void);               /* entries kept, oldest first */
KIVCONTROL_API const char *KivSim_JournalEntry(size_t index); /* NULL past the end */
KIVCONTROL_API uint64_t KivSim_CallCount(void);               /* all calls since reset */
KIVCONTROL_API void KivSim_ClearJournal(void);

/* Exported variables, set directly. */
KIVCONTROL_API void KivSim_SetChannels(int32_t channels);     /* nChans */
KIVCONTROL_API void KivSim_SetStatus(int index, double value); /* Status[index], 0 ... 6 */
KIVCONTROL_API void KivSim_SetUsemouse(unsigned char value);  /* Usemouse */

/* Results of the next call of each kind, used once, then the simulation
 * answers again. */
KIVCONTROL_API void KivSim_SetNextResult(int32_t result);     /* Kiv_Clear, DO_Word, DO_Bit, Anaout */
KIVCONTROL_API void KivSim_SetNextRecord(float a, float b, float c, float d); /* ShiftOffset, SetZero */
KIVCONTROL_API void KivSim_SetNextNoise(double first, double second); /* the pair get_Noise returns */
KIVCONTROL_API void KivSim_SetNextNoiseMissing(void);         /* get_Noise returns NULL */

/* The next call of any operation, after its journal entry, throws a C++
 * exception instead of doing its work, as a library written in C++ might:
 * 1 std::bad_alloc, 2 std::runtime_error("simulated board fault"), 3 an
 * int. 0 clears it. Used once. */
KIVCONTROL_API void KivSim_SetNextFault(int kind);

/* While set, every area-filling operation (get_Rawtrace, get_Level,
 * get_Eye, get_Cursor_Pos, Use_Mouse) writes base + i into element i
 * instead of simulated values. NaN turns the pattern off. */
KIVCONTROL_API void KivSim_SetFillPattern(double base);

/* The windows of the last Set_Window call, as the library received them:
 * copies up to `capacity` floats, returns how many floats it holds. */
KIVCONTROL_API size_t KivSim_LastWindows(float *out, size_t capacity);

/* The board keeps at most this many windows (5 floats each) of a
 * Set_Window call; it reads no further into the caller's buffer. */
#define KIVSIM_WINDOWS_KEPT 64

/* The output lines as the board holds them: the digital word (DO_Word,
 * DO_Bit), the analog output in volts (Anaout), and a log of the newest
 * 16 output events, oldest first, NULL past the end. */
KIVCONTROL_API uint16_t KivSim_OutputWord(void);
KIVCONTROL_API float KivSim_AnalogOutput(void);
KIVCONTROL_API size_t KivSim_OutputLogSize(void);
KIVCONTROL_API const char *KivSim_OutputLogEntry(size_t index);

#ifdef __cplusplus
}
#endif

#endif
