// The kivtrace log (format 2, docs/kivtrace-log.md): a plain-text file, one
// line per call, and a blocks file beside it for the raw sample blocks.
// Both are written through a shared writable mapping, so that what a line
// stored is the kernel's as soon as it is stored: a crash loses at most
// the line in flight. Every function may be called from any thread.
#ifndef KIVTRACE_LOG_H
#define KIVTRACE_LOG_H

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kivtrace {

// The longest call and result texts of a line on the stack, terminating
// zero included: a call as long as a journal entry, a result of four
// values at full width. A longer call (Set_Window with many windows)
// brings its own buffer.
constexpr size_t kCallChars = 1024;
constexpr size_t kResultChars = 160;

// Where the real library holds the variables the gateways read; null for
// one it does not export.
struct Variables {
    const int32_t *nChans;
    const double *Status;  // the first seven are logged
    const unsigned char *Usemouse;
};

// Opens a part of the log and writes its header: date and time, the real
// library, the process, the clock, the blocks file, the previous part of
// this process's session, and `variables` as they are now. The file is
// $KIVTRACE_LOG when set (appended to), else a new
// kivtrace-<date>-<time>-<pid>.log in the user's temporary folder. A log
// already at its size limit ($KIVTRACE_LIMIT_MB) gains nothing. When it
// cannot be opened nothing is logged; calls go on regardless.
void open_log(const char *real_library, const Variables &variables);

// Ends the part with "# closed after <n> calls", cuts both files to their
// written length and closes them. Later calls are not logged.
void close_log();

// True while calls are being logged: the log is open and below its limit.
bool logging();

// Nanoseconds on a monotonic clock.
uint64_t now();

// What a call wrote into the caller's area: `count` doubles at `data`,
// written on its line as [v1 ... vn], or with `block` set a raw block of
// 1024 x `count` / 1024 doubles, stored in the blocks file.
struct Written {
    const double *data;
    size_t count;
    bool block;
};

// Appends the line of one call that started at `start` and returned at
// `end` (now() values): its time since the part opened, `call`, `result`,
// the call's duration, what it wrote (when `written` is not null) and the
// variables that changed since the log last showed them. Past the size
// limit the log gets one last line saying it stopped, and closes.
void write_call(uint64_t start, uint64_t end, std::string_view call, std::string_view result, const Written *written);

// The line of a call that threw: its result is "exception", and nothing
// follows but the duration.
void write_exception(uint64_t start, uint64_t end, std::string_view call);

// A line that starts with "# ", for notes in the header.
void write_note(const char *text);

}  // namespace kivtrace

#endif
