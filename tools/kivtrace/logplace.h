// Where the kivtrace log goes: choosing its two files (the log and its
// blocks file) and opening them, held against other writers.
//
// The file is $KIVTRACE_LOG when it is set and can be had, appended to.
// Otherwise it is this process's default log, kivtrace-<date>-<time>-<pid>.log
// in the user's temporary folder: the one an earlier load of the proxy in
// this process opened (after clear all the session goes on in it), else a
// new one. A named file that cannot be opened, that another process is
// writing, or whose folder is on storage where a mapped file is not safe
// (a network, removable or compressed drive; NFS, CIFS, FUSE and the like)
// is refused for the default log, and the reason goes to `refused`.
#ifndef KIVTRACE_LOGPLACE_H
#define KIVTRACE_LOGPLACE_H

#include <cstddef>
#include <cstdint>

namespace kivtrace {

#ifdef _WIN32
using File = void *;  // a HANDLE
using Char = wchar_t;
#else
using File = int;
using Char = char;
#endif

constexpr size_t kPathChars = 4096;

// The log's two files, open for reading and writing.
struct Place {
    File text, blocks;
    bool fresh;                   // both created now, empty; else appended to
    bool continued;               // this process's default log, opened again after an unload
    char path[kPathChars];        // the log file, UTF-8
    char blocks_name[kPathChars]; // the blocks file's name (no folder), UTF-8
    char previous[kPathChars];    // the session's previous part, UTF-8; "" when none
    char refused[kPathChars + 320];  // why KIVTRACE_LOG was refused, a sentence in UTF-8; "" when it was not
};

// Opens the log's files; false when none can be had (nothing is logged).
bool open_place(Place &place);

// The continued default log is at its limit: closes it and opens a new
// part, whose `previous` names it. False when none can be had.
bool next_place(Place &place);

// Closes both files (the writer has cut them to their length).
void close_place(Place &place);

// The refusal of the last open_place ("" when none), for the line the
// proxy prints when the log opens, or does not.
const char *refusal();

// Why storage for the log's folder is refused, or null when it is safe to
// map a file there. On Linux, by the file system's type (statfs f_type).
const char *unsafe_storage(uint64_t filesystem_type);

}  // namespace kivtrace

#endif
