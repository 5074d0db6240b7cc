/* The simulated board's own interface, beside KivControl's: a journal of
 * every KivControl call with its exact arguments, setters for the board's
 * state and next results, scripted gaze and cursor, and the clock. The
 * MATLAB function kivsim reaches it by name at run time; tests link it.
 * It is not part of KivControl, and a real KivControl does not have it. */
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
 * in "...". The journal keeps the newest KIVSIM_JOURNAL_KEPT entries, enough
 * for a trial of a few seconds that polls position and check every 10 ms. */
#define KIVSIM_JOURNAL_KEPT 1024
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

/* One operation's next result, used once by its next call: `operation` is
 * the KivControl name. SetNextResultOf takes Kiv_Clear, DO_Word, DO_Bit and
 * Anaout; SetNextRecordOf takes ShiftOffset and SetZero. Returns 0, or -1
 * for any other name (nothing is set). Each operation has its own pending
 * result, and it is taken before the shared one of SetNextResult or
 * SetNextRecord. */
KIVCONTROL_API int KivSim_SetNextResultOf(const char *operation, int32_t result);
KIVCONTROL_API int KivSim_SetNextRecordOf(const char *operation, float a, float b, float c, float d);

/* Scripted motion of the eye (Gaze) and of the cursor of mouse mode.
 * Rest: the position stays at (x, y) degrees. Path: `count` points, t[i]
 * in ms of the board clock, strictly increasing; the position moves
 * linearly from point to point, rests at the first point before t[0] and
 * at the last after t[count - 1]. Default: back to the built-in motion.
 * The raw trace's channels 1 and 2 carry the scripted gaze too. A script
 * lasts until the next Default or KivSim_Reset; Kiv_Init keeps it.
 * Returns 0; -1 when refused (count 0, a value not finite, t not
 * increasing); -2 when the path cannot be stored. A refused call leaves
 * the script as it was. The path is copied. */
KIVCONTROL_API int KivSim_SetGazeRest(double x, double y);
KIVCONTROL_API int KivSim_SetGazePath(size_t count, const double *t, const double *x, const double *y);
KIVCONTROL_API void KivSim_SetGazeDefault(void);
KIVCONTROL_API int KivSim_SetCursorRest(double x, double y);
KIVCONTROL_API int KivSim_SetCursorPath(size_t count, const double *t, const double *x, const double *y);
KIVCONTROL_API void KivSim_SetCursorDefault(void);

/* The board clock in ms (samples at 1000 Hz), and moving it on by `ms` as
 * if time passed between calls. The clock ends at KIVSIM_CLOCK_END, the
 * last time from which a block of 1024 samples still has times that fit
 * in 64 bits: a read there leaves it where it is. Advance returns 0, or -1
 * (clock unchanged) for a negative `ms` or one that would take the clock
 * past its end. */
#define KIVSIM_CLOCK_END (INT64_MAX - 1024)
KIVCONTROL_API int64_t KivSim_Clock(void);
KIVCONTROL_API int KivSim_Advance(int64_t ms);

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

/* Replay: the board answers from a recorded session (a kivtrace log as
 * kivtrace('read') lays it out) instead of simulating. The k-th call of
 * each operation returns the k-th recorded result of that operation and
 * writes the values recorded for it; nChans, Status and Usemouse take the
 * values the recording shows at that call's return; a call that threw
 * throws. The operations that only command the board do their own work
 * too, and return their recorded result. Each call is compared, in order,
 * with the next call of the recording (operation and arguments); the
 * first difference is kept. An operation called more often than the
 * recording holds is answered by the simulation again.
 *
 * Operations are numbered 1 ... 18 in the order of the log's names:
 * Kiv_Init, Kiv_Clear, Reset_Status, Check, get_Rawtrace, get_Level,
 * Set_Window, set_Noise, get_Noise, ShiftOffset, SetZero, Use_Mouse,
 * get_Cursor_Pos, get_Eye, DO_Word, DO_Bit, Pulse, Anaout. Rows of the
 * session count from 1. A recording is built aside, then started:
 *   ReplayNew: the session's calls, `calls` rows: each one's operation,
 *     integer result (NaN where the result is a record, a pair or a
 *     pointer) and whether it threw (threw may be NULL: none did).
 *   ReplayColumns, for each operation called: its `count` calls, their
 *     rows in the session (increasing), `arguments` (count x
 *     argumentWidth, column-major, the library's order) and `values`
 *     (count x valueWidth, column-major: the pair or record returned or
 *     written), and for get_Noise `none` (count flags: NULL returned;
 *     may be NULL). Set_Window's arguments (argumentWidth 0) and the
 *     values of get_Level and get_Rawtrace (valueWidth 0) are given row by
 *     row instead, in order, by ReplayArguments (Set_Window:
 *     [count shape scalex scaley windows...]) and ReplayValues.
 *   ReplayVariable: a change seen at the return of row `row` (0: before
 *     the first call): variable 0 nChans, 1 Status (7 values), 2 Usemouse;
 *     of two changes at one row, the one given last holds.
 *   ReplayStart: checks the recording and starts it, in place of any
 *     replay on. Returns 0; -1 for a recording that does not hold
 *     together, with the first reason in `problem`; -2 out of memory.
 *     Either way the recording being built is gone; a refusal leaves the
 *     replay on, if any, as it was.
 * The building functions return 0, or -1 once the recording is refused
 * (ReplayStart says why). The data are copied. */
KIVCONTROL_API int KivSim_ReplayNew(size_t calls, const double *operation, const double *result,
                                    const unsigned char *threw);
KIVCONTROL_API int KivSim_ReplayColumns(int operation, size_t count, const double *rows, const double *arguments,
                                        size_t argumentWidth, const double *values, size_t valueWidth,
                                        const unsigned char *none);
/* Room for the rows that ReplayArguments and ReplayValues will give an
 * operation, in doubles, so that they are held without growing; optional. */
KIVCONTROL_API int KivSim_ReplayReserve(int operation, size_t argumentTotal, size_t valueTotal);
KIVCONTROL_API int KivSim_ReplayArguments(int operation, size_t index, const double *arguments, size_t count);
KIVCONTROL_API int KivSim_ReplayValues(int operation, size_t index, const double *values, size_t count);
KIVCONTROL_API int KivSim_ReplayVariable(double row, int variable, const double *value, size_t count);
KIVCONTROL_API int KivSim_ReplayStart(char *problem, size_t size);

/* Ends the replay (KivSim_Reset does too; Kiv_Init does not); its report
 * stays until the next replay starts or KivSim_Reset. */
KIVCONTROL_API void KivSim_ReplayStop(void);

/* The time of each of the replay's `calls` rows in the recorded session,
 * in seconds since it began, for the report of its first difference; the
 * replay on keeps a copy. Returns 0, -1 when the count is not the
 * replay's (nothing kept), -2 out of memory. Without it the times are NaN. */
KIVCONTROL_API int KivSim_ReplayTimes(size_t calls, const double *time);

/* What the replay on does at its first difference: with `stop` set, the
 * call that differs throws a kiv::NamedFailure (named_failure.h) of the
 * identifier kiv:kivsim:diverged, which the gateway raises as that MATLAB
 * error, so the script stops there; else `warn`, when given, is called
 * once, as the host's mexWarnMsgIdAndTxt, with that identifier. The same
 * message either way: the call's place, its time in the recorded session,
 * the recorded call and the call made. Until set, nothing is said. */
typedef void (*KivSimWarn)(const char *identifier, const char *format, ...);
KIVCONTROL_API void KivSim_ReplayOnDiverged(int stop, KivSimWarn warn);

/* What the replay on (or the last one) did: calls replayed, calls of the
 * recording not reached, whether a call differed and where first (the
 * call's place in the session from 1, 0 for none, its time in the
 * recorded session in seconds, past the recording's end that of its last
 * call, NaN when not known, with the recorded call and the call made as
 * the journal writes them; the recorded one is "" past the recording's
 * end), and whether an operation was called more often than the
 * recording holds. */
#define KIVSIM_REPLAY_TEXT 1024
typedef struct KivSimReplayReport {
    uint64_t calls;
    uint64_t remaining;
    int diverged;
    int ended;
    uint64_t first;
    double time;
    char recorded[KIVSIM_REPLAY_TEXT];
    char made[KIVSIM_REPLAY_TEXT];
} KivSimReplayReport;
KIVCONTROL_API void KivSim_ReplayReport(KivSimReplayReport *report);

#ifdef __cplusplus
}
#endif

#endif
