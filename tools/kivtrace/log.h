// The kivtrace log (format 3, docs/kivtrace-log.md; layout in record.h):
// one fixed binary record per call, stored into a shared writable mapping
// of the log's file, and the raw blocks into a mapping of the blocks file
// beside it. What a record stored is the kernel's as soon as it is
// stored: a crash loses at most the call in flight. A thread of the log's
// own readies the mappings ahead of the writer, keeps the clock
// calibrated and watches the disk, so that no call waits for the file
// system. Every function may be called from any thread.
#ifndef KIVTRACE_LOG_H
#define KIVTRACE_LOG_H

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "record.h"

namespace kivtrace {

// Where the real library holds the variables the gateways read; null for
// one it does not export.
struct Variables {
    const int32_t *nChans;
    const double *Status;  // the first seven are logged
    const unsigned char *Usemouse;
};

// Opens a part of the log in the file logplace.h chooses, and stores its
// header: the clock, the real library, the process, the blocks file, the
// previous part, and `variables` as they are now. When no file can be
// had, nothing is logged; calls go on regardless.
void open_log(const char *real_library, const Variables &variables);

// Ends the part with its closing record, cuts both files to their written
// length and closes them. Later calls are not logged.
void close_log();

// What logging() and ticks() read on every call, inline in the proxy's
// operations; log.cpp owns and sets them.
namespace detail {
enum Phase : int { kClosed = 0, kOpen = 1, kForked = 2 };
extern std::atomic<int> phase;
bool open_in_child();  // a forked child's first call: opens its own log
#if !defined(_WIN32) && (defined(__x86_64__) || defined(__i386__))
extern bool useTsc;  // the clock is the time-stamp counter
#endif
uint64_t clock_ticks();  // the clock read by the system's call
}  // namespace detail

// True while calls are being logged. In a forked child of the process
// the first call asks, and opens a log of the child's own.
inline bool logging()
{
    const int now = detail::phase.load(std::memory_order_acquire);
    return now == detail::kOpen || (now == detail::kForked && detail::open_in_child());
}

// The log's clock, in the ticks its header names: what Call::start and
// Call::end hold.
inline uint64_t ticks()
{
#if !defined(_WIN32) && (defined(__x86_64__) || defined(__i386__))
    if (detail::useTsc)
        return __builtin_ia32_rdtsc();
#endif
    return detail::clock_ticks();
}

// One call as the proxy saw it. The writer adds log3::kChanged and
// log3::kCut to `flags`, and log3::kNullArea in write_call; the proxy
// sets the others.
// Its first 64 bytes are laid out as the record (log3::CallRecord) but
// the head's size and kind, which the writer adds.
struct Call {
    uint32_t size = 0;
    uint8_t kind = 0;
    uint8_t operation;  // 1..18, as kivrender::kOperationNames
    uint16_t flags;     // log3::Flag
    uint64_t start, end;
    int64_t result;
    log3::Arguments arguments;
    log3::Values values;  // the record of ShiftOffset and SetZero, get_Noise's pair
    const double *area;   // what the call wrote into the caller's area, null for none
    size_t count;         // doubles at `area`: 2, nChans - 2 (get_Level), 1024 x nChans (get_Rawtrace)
    const float *windows;  // Set_Window's, 5 x arguments.Set_Window.count of them
};

// Stores the record of one call, with what it wrote and the variables
// that changed since the log last showed them (unless it threw). Past the
// limit the part ends with a closing record that says why.
// write_record_call: a call whose record holds all it handed back
// (`area`, `count` and `windows` unread): one that threw, or whose values
// the proxy filled (a pair's two doubles, or log3::kNullArea in `flags`).
// write_list_call: get_Level that returned (one that threw takes
// write_record_call), the `count` doubles at `area` after the record.
// write_call: the others (a block, windows).
void write_record_call(const Call &call);
void write_list_call(const Call &call);
void write_call(const Call &call);

// A note: `kind` is a log3::NoteKind.
void write_note(uint8_t kind, const char *text);

// What the log is doing, for kivtrace('status').
struct Status {
    bool recording;
    uint64_t calls;      // calls logged in this part
    uint64_t bytes;      // the log's and the blocks file's bytes together
    uint64_t limit;      // the bytes the two may reach: KIVTRACE_LIMIT_MB, else as the disk's free space allows now
    bool fixedLimit;     // limit is KIVTRACE_LIMIT_MB's
    char stopped[128];   // "" while recording or before a log opened, else why it stopped
    char log[4096];      // the log's path, UTF-8; "" when none
};
void status(Status &out);

}  // namespace kivtrace

#endif
