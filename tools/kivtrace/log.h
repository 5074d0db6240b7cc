// The kivtrace log: a plain-text file, one line per call, each line
// written whole by one write to the end of the file, so that a crash
// loses at most the line in flight.
#ifndef KIVTRACE_LOG_H
#define KIVTRACE_LOG_H

#include <cstddef>
#include <cstdint>

namespace kivtrace {

// The longest call and result texts a line holds, terminating zero
// included: a call as long as a journal entry (40 window values at full
// width), a result of four floats at full width.
constexpr size_t kCallChars = 1024;
constexpr size_t kResultChars = 160;

// Opens the log and writes its header (date and time, `real_library`,
// process id). The file is $KIVTRACE_LOG when set (appended to), else a
// new kivtrace-<date>-<time>-<pid>.log in the user's temporary folder.
// When it cannot be opened nothing is logged; calls go on regardless.
void open_log(const char *real_library);

// True while calls are being logged: the log is open and below its limit.
bool logging();

// Nanoseconds on a monotonic clock.
uint64_t now();

// Appends the line of one call that started at `start` and returned at
// `end` (now() values): its time since the log opened, `call`, `result`
// and the call's duration. Past the size limit ($KIVTRACE_LIMIT_MB, 100 MB
// by default) the log gets one last line saying it stopped, and closes.
void write_call(uint64_t start, uint64_t end, const char *call, const char *result);

// A line that starts with "# ", for notes in the header.
void write_note(const char *text);

}  // namespace kivtrace

#endif
