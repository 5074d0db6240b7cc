// The kivtrace log files (log.h). Each is written through a window of a
// shared writable mapping of it (mmap MAP_SHARED on Linux, a file mapping
// view on Windows): a line costs the stores of its bytes, and what was
// stored stays the kernel's when the process dies. The files grow in
// large steps, with their room reserved on disk first (a full disk stops
// the log instead of faulting the process later), and are cut to their
// written length when the log closes. A default log is a new file,
// created exclusively (and on Linux with mode 0600), so that a file or
// link planted under its name in a shared temporary folder is never
// written through.
//
// Everything here is constant-initialised: on Linux a real library's own
// initialiser may call an operation, and so log, before this library's
// initialisers have run.
#include "log.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "render.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace {

constexpr double kDefaultLimitMb = 1000;
constexpr uint64_t kTextStep = uint64_t{16} << 20;    // the log grows 16 MiB at a time
constexpr int kNameAttempts = 100;                    // kivtrace-<stamp>-<pid>.log, then -1, -2, ...
constexpr size_t kBlockRows = 1024;
constexpr int kStatusShown = 7;
constexpr size_t kPathChars = 4096;
constexpr char kStopped[] = "# log stopped: it reached its size limit (KIVTRACE_LIMIT_MB); later calls are not logged\n";
constexpr char kColumns[] = "# columns: microseconds since the part opened, the call, -> its result,"
                            " [microseconds the call took], = the values it wrote, | the variables that changed\n";
// The most a call's line takes beyond its call, result and values: the
// time, the separators, the duration and every variable, or the line
// saying the log stopped.
constexpr size_t kLineExtra = 160 + (kStatusShown + 3) * (kivrender::kShortestChars + 1) + sizeof kStopped;

#ifdef _WIN32
using File = HANDLE;
using Char = wchar_t;
#else
using File = int;
using Char = char;
#endif

// One file, written through a window of a shared mapping of it that ends
// where the file ends.
struct Mapped {
    bool open = false;
    File file{};
#ifdef _WIN32
    HANDLE mapping = nullptr;
#endif
    char *view = nullptr;
    uint64_t viewStart = 0;  // the file offset of view[0]
    uint64_t size = 0;       // the file's size
    uint64_t length = 0;     // the bytes written
    uint64_t step = 0;       // what the file grows by
};

// The variables as the log last showed them.
struct Shown {
    int32_t nChans;
    double Status[kStatusShown];
    unsigned char Usemouse;
};

struct Log {
    Mapped text, blocks;
    uint64_t opened = 0;  // now() when the part opened
    uint64_t limit = 0;   // bytes the two files may reach together
    uint64_t calls = 0;   // calls logged in this part
    kivtrace::Variables variables{};
    Shown shown{};
};

std::mutex lock;  // one line at a time, whichever thread calls
std::atomic<bool> logOpen{false};
Log state;  // the one log of this process
uint64_t granularity = 0;  // the alignment of a view's start

// --- Text at a pointer, for lines assembled in place -------------------

char *put(char *out, const char *text, size_t length)
{
    std::memcpy(out, text, length);
    return out + length;
}

char *put(char *out, const char *text) { return put(out, text, std::strlen(text)); }

char *put(char *out, uint64_t value) { return kivrender::decimal(out, value); }

// `value` right-aligned in at least `width` places padded with `pad`.
char *put(char *out, uint64_t value, size_t width, char pad)
{
    char digits[24];
    const size_t n = static_cast<size_t>(kivrender::decimal(digits, value) - digits);
    for (size_t k = n; k < width; ++k)
        *out++ = pad;
    return put(out, digits, n);
}

char *put_values(char *out, const double *values, size_t count)
{
    *out++ = '[';
    for (size_t k = 0; k < count; ++k) {
        if (k)
            *out++ = ' ';
        out = kivrender::shortest(out, values[k]);
    }
    *out++ = ']';
    return out;
}

// --- The files ----------------------------------------------------------

// The limit in bytes from $KIVTRACE_LIMIT_MB (1 MB = 10^6 bytes): a
// positive number, else the default.
uint64_t size_limit()
{
    const char *text = std::getenv("KIVTRACE_LIMIT_MB");
    double mb = kDefaultLimitMb;
    if (text && *text) {
        char *end = nullptr;
        const double given = std::strtod(text, &end);
        if (end && *end == '\0' && given > 0 && given < 1e12)
            mb = given;
    }
    return static_cast<uint64_t>(mb * 1e6);
}

// The local date and time, for the header and the default file name.
struct tm local_time(time_t seconds = std::time(nullptr))
{
    struct tm parts;
#ifdef _WIN32
    localtime_s(&parts, &seconds);
#else
    localtime_r(&seconds, &parts);
#endif
    return parts;
}

// A default log's name, kivtrace-<stamp>-<pid>[-<n>].log: true, with its
// stamp and n, when `name` is one of process `pid`.
template <typename C>
bool default_name(const C *name, unsigned long pid, C stamp[16], unsigned long &n)
{
    const char prefix[] = "kivtrace-";
    for (size_t k = 0; prefix[k]; ++k)
        if (name[k] != static_cast<C>(prefix[k]))
            return false;
    name += sizeof prefix - 1;
    for (size_t k = 0; k < 15; ++k) {
        const bool dash = k == 8;
        if (dash ? name[k] != '-' : (name[k] < '0' || name[k] > '9'))
            return false;
        stamp[k] = name[k];
    }
    stamp[15] = 0;
    name += 15;
    unsigned long numbers[2] = {0, 0};
    int count = 0;
    while (count < 2 && *name == '-' && name[1] >= '0' && name[1] <= '9') {
        ++name;
        while (*name >= '0' && *name <= '9')
            numbers[count] = numbers[count] * 10 + static_cast<unsigned long>(*name++ - '0');
        ++count;
    }
    const char suffix[] = ".log";
    for (size_t k = 0; k < sizeof suffix; ++k)
        if (name[k] != static_cast<C>(suffix[k]))
            return false;
    n = count == 2 ? numbers[1] : 0;
    return count >= 1 && numbers[0] == pid;
}

// A default log's stamp for the time `seconds`: YYYYMMDD-HHMMSS, local time.
void stamp_of(time_t seconds, char stamp[16])
{
    const struct tm t = local_time(seconds);
    std::strftime(stamp, 16, "%Y%m%d-%H%M%S", &t);
}

// True when `name` is a default log of `pid` later than the one of
// `stamp` and `n` (none yet when `stamp` is empty), which it then becomes.
// A log whose stamp is before `since` (the process's start) is another
// process's that had the same id, and is passed over.
template <typename C>
bool newer(const C *name, unsigned long pid, const char since[16], C stamp[16], unsigned long &n)
{
    C found[16];
    unsigned long foundN = 0;
    if (!default_name(name, pid, found, foundN))
        return false;
    int after = 0;
    for (size_t k = 0; k < 15 && since[k] && !after; ++k)
        after = found[k] < static_cast<C>(since[k]) ? -1 : found[k] > static_cast<C>(since[k]) ? 1 : 0;
    if (after < 0)
        return false;
    int order = stamp[0] ? 0 : 1;
    for (size_t k = 0; k < 15 && !order; ++k)
        order = found[k] < stamp[k] ? -1 : found[k] > stamp[k] ? 1 : 0;
    if (order < 0 || (order == 0 && foundN <= n))
        return false;
    std::memcpy(stamp, found, sizeof found);
    n = foundN;
    return true;
}

#ifdef _WIN32

unsigned long process_id() { return GetCurrentProcessId(); }

// When this process started, in seconds since 1970; 0 when unknown.
time_t process_start()
{
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        return 0;
    const uint64_t ticks = (static_cast<uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
    return static_cast<time_t>(ticks / 10000000u - 11644473600u);  // 100 ns since 1601
}

uint64_t view_granularity()
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwAllocationGranularity;
}

// Readers may open it; another writer may not (see open_text).
bool open_file(const Char *path, bool fresh, File &file)
{
    file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, fresh ? CREATE_NEW : OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    return file != INVALID_HANDLE_VALUE;
}

bool exists_already() { return GetLastError() == ERROR_FILE_EXISTS; }

bool held_by_another() { return GetLastError() == ERROR_SHARING_VIOLATION; }

uint64_t file_size(File file)
{
    LARGE_INTEGER size;
    return GetFileSizeEx(file, &size) ? static_cast<uint64_t>(size.QuadPart) : 0;
}

bool read_at(File file, uint64_t offset, char *buffer, size_t length)
{
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD n = 0;
    return ReadFile(file, buffer, static_cast<DWORD>(length), &n, &at) && n == length;
}

bool write_at(File file, uint64_t offset, const void *data, size_t length)
{
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD n = 0;
    return WriteFile(file, data, static_cast<DWORD>(length), &n, &at) && n == length;
}

// A mapping of the file as far as `end` grows it there.
bool map_view(Mapped &m, uint64_t start, uint64_t end)
{
    m.mapping = CreateFileMappingW(m.file, nullptr, PAGE_READWRITE, static_cast<DWORD>(end >> 32),
                                   static_cast<DWORD>(end), nullptr);
    if (!m.mapping)
        return false;
    m.view = static_cast<char *>(MapViewOfFile(m.mapping, FILE_MAP_WRITE, static_cast<DWORD>(start >> 32),
                                               static_cast<DWORD>(start), static_cast<SIZE_T>(end - start)));
    if (!m.view) {
        CloseHandle(m.mapping);
        m.mapping = nullptr;
        return false;
    }
    return true;
}

void unmap_view(Mapped &m)
{
    UnmapViewOfFile(m.view);
    CloseHandle(m.mapping);
    m.view = nullptr;
    m.mapping = nullptr;
}

void cut(File file, uint64_t length)
{
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(length);
    if (SetFilePointerEx(file, at, nullptr, FILE_BEGIN))
        SetEndOfFile(file);
}

void close_file(File file) { CloseHandle(file); }

// The value of a variable of the process environment; false when unset.
bool environment(const wchar_t *name, wchar_t *value, DWORD capacity)
{
    const DWORD n = GetEnvironmentVariableW(name, value, capacity);
    return n > 0 && n < capacity;
}

bool named_log(Char *path) { return environment(L"KIVTRACE_LOG", path, kPathChars); }

bool temporary_folder(Char *folder)
{
    const DWORD n = GetTempPathW(kPathChars, folder);
    if (n == 0 || n >= kPathChars - 64)
        return false;
    if (folder[n - 1] == L'\\')
        folder[n - 1] = 0;
    return true;
}

void default_path(Char *path, const Char *folder, const struct tm &t, int attempt)
{
    wchar_t suffix[16] = L"";
    if (attempt)
        _snwprintf(suffix, 16, L"-%d", attempt);
    _snwprintf(path, kPathChars, L"%ls\\kivtrace-%04d%02d%02d-%02d%02d%02d-%lu%ls.log", folder, t.tm_year + 1900,
               t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, process_id(), suffix);
    path[kPathChars - 1] = 0;
}

// The newest default log of this process in `folder`: its path, or "".
void newest_part(const Char *folder, Char *path)
{
    path[0] = 0;
    wchar_t pattern[kPathChars];
    _snwprintf(pattern, kPathChars, L"%ls\\kivtrace-*.log", folder);
    pattern[kPathChars - 1] = 0;
    WIN32_FIND_DATAW entry;
    const HANDLE search = FindFirstFileW(pattern, &entry);
    if (search == INVALID_HANDLE_VALUE)
        return;
    char since[16] = "";
    if (const time_t start = process_start())
        stamp_of(start, since);
    wchar_t stamp[16] = L"";
    unsigned long n = 0;
    do {
        if (newer<wchar_t>(entry.cFileName, process_id(), since, stamp, n))
            _snwprintf(path, kPathChars, L"%ls\\%ls", folder, entry.cFileName);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    path[kPathChars - 1] = 0;
}

// A path as UTF-8, for the header.
void utf8(const Char *path, char *out, size_t capacity)
{
    if (!WideCharToMultiByte(CP_UTF8, 0, path, -1, out, static_cast<int>(capacity), nullptr, nullptr))
        out[0] = 0;
}

void append_path(Char *path, const char *suffix)
{
    size_t n = wcslen(path);
    while (*suffix && n + 1 < kPathChars)
        path[n++] = static_cast<wchar_t>(*suffix++);
    path[n] = 0;
}

const Char *base_name(const Char *path)
{
    const wchar_t *slash = wcsrchr(path, L'\\');
    const wchar_t *other = wcsrchr(path, L'/');
    if (other > slash)
        slash = other;
    return slash ? slash + 1 : path;
}

#else

unsigned long process_id() { return static_cast<unsigned long>(getpid()); }

// The start of a small file of /proc, as text; "" when it cannot be read.
void read_proc(const char *path, char *text, size_t capacity)
{
    text[0] = 0;
    const int file = ::open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return;
    const ssize_t n = ::read(file, text, capacity - 1);
    ::close(file);
    text[n > 0 ? n : 0] = 0;
}

// When this process started, in seconds since 1970: the boot time and the
// clock ticks from it to the start (the 22nd field of /proc/self/stat,
// counted after the command's closing parenthesis); 0 when unknown.
time_t process_start()
{
    char stat[1024], boot[8192];
    read_proc("/proc/self/stat", stat, sizeof stat);
    read_proc("/proc/stat", boot, sizeof boot);
    const char *field = std::strrchr(stat, ')');
    const char *btime = std::strstr(boot, "\nbtime ");
    const long ticks = sysconf(_SC_CLK_TCK);
    if (!field || !btime || ticks <= 0)
        return 0;
    for (int k = 2; k < 22 && field; ++k)
        field = std::strchr(field + 1, ' ');
    if (!field)
        return 0;
    const unsigned long long started = std::strtoull(field + 1, nullptr, 10);
    const unsigned long long booted = std::strtoull(btime + 7, nullptr, 10);
    return booted ? static_cast<time_t>(booted + started / static_cast<unsigned long long>(ticks)) : 0;
}

uint64_t view_granularity() { return static_cast<uint64_t>(sysconf(_SC_PAGESIZE)); }

// Another writer may not have it at the same time (see open_text).
bool open_file(const Char *path, bool fresh, File &file)
{
    // O_EXCL: never an existing file, nor the target of a link in its place.
    const int flags = O_RDWR | O_CREAT | O_CLOEXEC | (fresh ? O_EXCL | O_NOFOLLOW : 0);
    file = open(path, flags, 0600);
    if (file < 0)
        return false;
    if (flock(file, LOCK_EX | LOCK_NB) != 0) {
        close(file);
        errno = EBUSY;
        return false;
    }
    return true;
}

bool exists_already() { return errno == EEXIST; }

bool held_by_another() { return errno == EBUSY; }

uint64_t file_size(File file)
{
    struct stat info;
    return fstat(file, &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

bool read_at(File file, uint64_t offset, char *buffer, size_t length)
{
    return pread(file, buffer, length, static_cast<off_t>(offset)) == static_cast<ssize_t>(length);
}

bool write_at(File file, uint64_t offset, const void *data, size_t length)
{
    const char *bytes = static_cast<const char *>(data);
    while (length > 0) {
        const ssize_t n = pwrite(file, bytes, length, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        offset += static_cast<uint64_t>(n);
        length -= static_cast<size_t>(n);
    }
    return true;
}

// Reserves the file's room on disk as far as `end`, then maps it.
bool map_view(Mapped &m, uint64_t start, uint64_t end)
{
    if (end > m.size && posix_fallocate(m.file, static_cast<off_t>(m.size), static_cast<off_t>(end - m.size)) != 0)
        return false;
    void *view = mmap(nullptr, end - start, PROT_READ | PROT_WRITE, MAP_SHARED, m.file, static_cast<off_t>(start));
    if (view == MAP_FAILED)
        return false;
    m.view = static_cast<char *>(view);
    return true;
}

void unmap_view(Mapped &m)
{
    munmap(m.view, m.size - m.viewStart);
    m.view = nullptr;
}

void cut(File file, uint64_t length)
{
    if (ftruncate(file, static_cast<off_t>(length)) != 0)
        return;  // the reader skips a zero tail
}

void close_file(File file) { close(file); }

bool named_log(Char *path)
{
    const char *named = std::getenv("KIVTRACE_LOG");
    if (!named || !*named || std::strlen(named) >= kPathChars - 16)
        return false;
    std::strcpy(path, named);
    return true;
}

bool temporary_folder(Char *folder)
{
    const char *found = std::getenv("TMPDIR");
    if (!found || !*found)
        found = std::getenv("TEMP");
    if (!found || !*found)
        found = "/tmp";
    if (std::strlen(found) >= kPathChars - 64)
        return false;
    std::strcpy(folder, found);
    return true;
}

void default_path(Char *path, const Char *folder, const struct tm &t, int attempt)
{
    char stamp[32], suffix[16] = "";
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &t);
    if (attempt)
        std::snprintf(suffix, sizeof suffix, "-%d", attempt);
    const int n = std::snprintf(path, kPathChars, "%s/kivtrace-%s-%lu%s.log", folder, stamp, process_id(), suffix);
    if (n < 0 || static_cast<size_t>(n) >= kPathChars)
        path[0] = 0;  // the folder is too long for a name: no file opens there
}

// The newest default log of this process in `folder`: its path, or "".
void newest_part(const Char *folder, Char *path)
{
    path[0] = 0;
    DIR *dir = opendir(folder);
    if (!dir)
        return;
    char since[16] = "", stamp[16] = "";
    if (const time_t start = process_start())
        stamp_of(start, since);
    unsigned long n = 0;
    while (const dirent *entry = readdir(dir))
        if (newer<char>(entry->d_name, process_id(), since, stamp, n) &&
            std::snprintf(path, kPathChars, "%s/%s", folder, entry->d_name) >= static_cast<int>(kPathChars))
            path[0] = 0;
    closedir(dir);
}

void utf8(const Char *path, char *out, size_t capacity) { std::snprintf(out, capacity, "%s", path); }

void append_path(Char *path, const char *suffix) { std::strncat(path, suffix, kPathChars - std::strlen(path) - 1); }

const Char *base_name(const Char *path)
{
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

#endif

// --- Pages made ready ahead of the writer ---------------------------------
//
// A block stored into pages the page cache does not hold yet costs about
// a microsecond a page more than the copy, as the kernel makes each one
// inside the call. So on Linux a thread of the log's own prepares the
// next view of the blocks file while the writer fills the current one:
// it reserves the room on disk (fallocate), maps it shared and has the
// kernel fault every page in for writing (MADV_POPULATE_WRITE), and a
// block is then one memcpy. Views overlap by kViewOverlap, so that a block
// that crosses the end of one lies whole in the next. A block no prepared
// view holds is written with one write, as on Windows. The stores stay
// the kernel's when the process dies, as the log's do; a killed process's
// blocks file may end in zero bytes past its last block. The same thread
// faults the log's own view in ahead of its lines, a chunk at a time, so
// that no line stores into a page that is not there yet. The writer waits
// for the thread only to move the log's view (for the chunk in progress,
// if any) and when the log closes: the thread is stopped first, then the
// files are cut to what they hold.

#ifdef _WIN32

void start_readier(File, uint64_t) {}
void fault_in(char *, char *) {}
void stop_faulting() {}
bool store_block(File file, uint64_t at, const void *data, uint64_t bytes)
{
    return write_at(file, at, data, static_cast<size_t>(bytes));
}
void stop_readier() {}

#else

// A shared mapping of [start, end) of the blocks file.
struct View {
    char *data = nullptr;
    uint64_t start = 0, end = 0;
};

bool covers(const View &v, uint64_t at, uint64_t bytes) { return v.data && at >= v.start && at + bytes <= v.end; }

constexpr uint64_t kViewBytes = uint64_t{8} << 20;
constexpr uint64_t kViewOverlap = uint64_t{2} << 20;  // a 256-channel block

struct Readier {
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t wake = PTHREAD_COND_INITIALIZER;
    pthread_t thread{};
    pid_t owner = 0;  // the process that runs the thread, 0 when none runs
    int file = -1;
    View current;     // the writer's
    View next;        // prepared by the thread, for the writer to take
    View retired;     // the writer's last, for the thread to unmap
    uint64_t from = 0;  // where the view asked for starts
    bool asked = false, stop = false;
    // The pages of the log's view still to fault in, a chunk at a time,
    // and whether the thread is at one (the writer waits for it to finish
    // before it unmaps the view).
    char *fault = nullptr, *faultEnd = nullptr;
    bool faulting = false;
    pthread_cond_t idle = PTHREAD_COND_INITIALIZER;
};
Readier readier;

// True in the process that runs the thread: a child of fork has the
// views but neither the thread nor, safely, its lock.
bool ours() { return readier.owner && readier.owner == getpid(); }

void unmap(View &v)
{
    if (v.data)
        munmap(v.data, v.end - v.start);
    v = View{};
}

// Has the kernel fault the pages in for writing, which changes none of
// their bytes; where it cannot, the stores fault them in.
void populate(void *data, uint64_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    madvise(data, bytes, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)bytes;
#endif
}

// A view from `from` (rounded down to a page), its room reserved and its
// pages faulted in; none when the room or the mapping cannot be had.
View prepare(int file, uint64_t from)
{
    View v;
    v.start = from / granularity * granularity;
    v.end = v.start + kViewBytes;
    // Linux's own fallocate: glibc's posix_fallocate may fall back to
    // writing a zero byte into each block, over a block just stored there.
    if (fallocate(file, 0, static_cast<off_t>(v.start), static_cast<off_t>(kViewBytes)) != 0)
        return View{};
    void *data = mmap(nullptr, kViewBytes, PROT_READ | PROT_WRITE, MAP_SHARED, file, static_cast<off_t>(v.start));
    if (data == MAP_FAILED)
        return View{};
    v.data = static_cast<char *>(data);
    populate(data, kViewBytes);
    return v;
}

constexpr uint64_t kFaultChunk = uint64_t{1} << 20;

void *ready_views(void *)
{
    pthread_mutex_lock(&readier.lock);
    for (;;) {
        while (!readier.stop && !readier.asked && !readier.retired.data && readier.fault >= readier.faultEnd)
            pthread_cond_wait(&readier.wake, &readier.lock);
        if (readier.stop)
            break;
        View done = readier.retired;
        readier.retired = View{};
        const bool asked = readier.asked;
        readier.asked = false;
        const uint64_t from = readier.from;
        char *const chunk = readier.fault;
        const uint64_t left = static_cast<uint64_t>(readier.faultEnd - readier.fault);
        const uint64_t chunkBytes = left < kFaultChunk ? left : kFaultChunk;
        readier.fault += chunkBytes;
        readier.faulting = chunkBytes > 0;
        pthread_mutex_unlock(&readier.lock);
        unmap(done);
        if (chunkBytes)
            populate(chunk, chunkBytes);
        View v = asked ? prepare(readier.file, from) : View{};
        pthread_mutex_lock(&readier.lock);
        readier.faulting = false;
        pthread_cond_broadcast(&readier.idle);
        if (asked) {
            unmap(readier.next);  // one the writer asked for before it left it behind
            readier.next = v;
        }
    }
    pthread_mutex_unlock(&readier.lock);
    return nullptr;
}

// Has the thread fault in the log's view from `from` to `to`, its end.
void fault_in(char *from, char *to)
{
    if (!ours())
        return;
    const uintptr_t page = static_cast<uintptr_t>(granularity);
    pthread_mutex_lock(&readier.lock);
    readier.fault = reinterpret_cast<char *>(reinterpret_cast<uintptr_t>(from) / page * page);
    readier.faultEnd = to;
    pthread_cond_signal(&readier.wake);
    pthread_mutex_unlock(&readier.lock);
}

// Before the log's view is unmapped: no more of it, and none in progress.
void stop_faulting()
{
    if (!ours())
        return;
    pthread_mutex_lock(&readier.lock);
    readier.fault = readier.faultEnd = nullptr;
    while (readier.faulting)
        pthread_cond_wait(&readier.idle, &readier.lock);
    pthread_mutex_unlock(&readier.lock);
}

// Asks for a view from `from`; with the readier's lock held.
void ask(uint64_t from)
{
    readier.from = from;
    readier.asked = true;
    pthread_cond_signal(&readier.wake);
}

// Starts the thread for the blocks file, whose blocks end at `length`.
// Without it (no thread to be had) blocks are written all the same.
void start_readier(File file, uint64_t length)
{
    readier.file = file;
    readier.current = readier.next = readier.retired = View{};
    readier.stop = false;
    readier.asked = false;
    readier.fault = readier.faultEnd = nullptr;
    readier.faulting = false;
    // The thread takes no signal meant for the host's threads.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    if (pthread_create(&readier.thread, nullptr, ready_views, nullptr) == 0)
        readier.owner = getpid();
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (readier.owner) {
        pthread_mutex_lock(&readier.lock);
        ask(length);
        pthread_mutex_unlock(&readier.lock);
    }
}

// Moves the writer to the prepared view when it holds [at, at + bytes),
// and asks for the one after; drops a prepared view left behind.
void take_next(uint64_t at, uint64_t bytes)
{
    if (!ours())
        return;
    pthread_mutex_lock(&readier.lock);
    if (covers(readier.next, at, bytes)) {
        unmap(readier.retired);  // (the thread has not got to it yet)
        readier.retired = readier.current;  // unmapping dirty pages takes a while
        readier.current = readier.next;
        readier.next = View{};
        ask(readier.current.end - kViewOverlap);
    } else if (readier.next.data && at + bytes > readier.next.end) {
        unmap(readier.next);
        ask(at + bytes);
    }
    pthread_mutex_unlock(&readier.lock);
}

bool store_block(File file, uint64_t at, const void *data, uint64_t bytes)
{
    if (!covers(readier.current, at, bytes))
        take_next(at, bytes);
    if (!covers(readier.current, at, bytes))
        return write_at(file, at, data, static_cast<size_t>(bytes));
    std::memcpy(readier.current.data + (at - readier.current.start), data, bytes);
    return true;
}

void stop_readier()
{
    if (ours()) {
        pthread_mutex_lock(&readier.lock);
        readier.stop = true;
        pthread_cond_signal(&readier.wake);
        pthread_mutex_unlock(&readier.lock);
        pthread_join(readier.thread, nullptr);
    }
    readier.owner = 0;
    unmap(readier.current);
    unmap(readier.next);
    unmap(readier.retired);
}

#endif

// Opens the log's file: $KIVTRACE_LOG, else a new default log, whose
// predecessor of this process (a part before an unload) goes to
// `previous`. A file that another process is writing (two sessions given
// one KIVTRACE_LOG) is not opened: each writes through a mapping at its
// own end, and the two would overwrite each other's lines. This process
// then logs to a default log of its own, and `held` gets the named path.
bool open_text(Mapped &m, Char *path, Char *previous, Char *held, bool &fresh)
{
    previous[0] = 0;
    held[0] = 0;
    fresh = !named_log(path);
    if (!fresh) {
        if (open_file(path, false, m.file))
            return m.open = true;
        if (!held_by_another())
            return false;
        std::memcpy(held, path, sizeof(Char) * kPathChars);
        fresh = true;
    }
    Char folder[kPathChars];
    if (!temporary_folder(folder))
        return false;
    newest_part(folder, previous);
    const struct tm t = local_time();
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        default_path(path, folder, t, attempt);
        if (open_file(path, true, m.file))
            return m.open = true;
        if (!exists_already())
            return false;
    }
    return false;
}

// The length of what the file holds, a zero tail (of a process that was
// killed while it wrote the file) left out.
uint64_t written_length(File file, uint64_t size)
{
    char chunk[65536];
    while (size > 0) {
        const size_t n = size < sizeof chunk ? static_cast<size_t>(size) : sizeof chunk;
        if (!read_at(file, size - n, chunk, n))
            return size;
        for (size_t k = n; k > 0; --k)
            if (chunk[k - 1] != 0)
                return size - n + k;
        size -= n;
    }
    return 0;
}

// The last byte written, or '\n' for an empty file.
char last_byte(const Mapped &m)
{
    char last = '\n';
    if (m.length && !read_at(m.file, m.length - 1, &last, 1))
        last = '\n';
    return last;
}

char *at(const Mapped &m) { return m.view + (m.length - m.viewStart); }

// Makes room for `need` more bytes in the view, growing the file and
// moving the view when they do not fit.
bool room(Mapped &m, uint64_t need)
{
    if (m.view && m.length + need <= m.size)
        return true;
    if (m.view) {
        stop_faulting();
        unmap_view(m);
    }
    const uint64_t start = m.length / granularity * granularity;
    const uint64_t end = (m.length + need + m.step + granularity - 1) / granularity * granularity;
    if (!map_view(m, start, end))
        return false;
    m.viewStart = start;
    m.size = end;
    fault_in(at(m), m.view + (end - start));
    return true;
}

// Cuts the file to what was written and closes it.
void close_mapped(Mapped &m)
{
    if (!m.open)
        return;
    if (m.view)
        unmap_view(m);
    if (m.size != m.length)
        cut(m.file, m.length);
    close_file(m.file);
    m = Mapped{};
}

void finish()
{
    stop_readier();  // first: it may be faulting the log's view in
    close_mapped(state.text);
    if (state.blocks.open)
        state.blocks.size = file_size(state.blocks.file);
    close_mapped(state.blocks);
    logOpen.store(false, std::memory_order_release);
}

// Appends a whole line; a log that cannot grow ends.
void append(const char *text, size_t length)
{
    if (!room(state.text, length)) {
        finish();
        return;
    }
    std::memcpy(at(state.text), text, length);
    state.text.length += length;
}

// The variables as the real library holds them now.
Shown current()
{
    const kivtrace::Variables &v = state.variables;
    Shown now{};
    if (v.nChans)
        now.nChans = *v.nChans;
    if (v.Status)
        std::memcpy(now.Status, v.Status, sizeof now.Status);
    if (v.Usemouse)
        now.Usemouse = *v.Usemouse;
    return now;
}

// "| <variable> <value>" for each variable in `now` that differs from
// `before` (each one when `before` is null), the first after `first`.
char *put_variables(char *out, const Shown &now, const Shown *before, const char *first)
{
    const kivtrace::Variables &v = state.variables;
    const char *separator = first;
    if (v.nChans && (!before || now.nChans != before->nChans)) {
        out = put(put(out, separator), "nChans ");
        if (now.nChans < 0)
            *out++ = '-';
        out = put(out, now.nChans < 0 ? 0 - static_cast<uint64_t>(now.nChans) : static_cast<uint64_t>(now.nChans));
        separator = " | ";
    }
    if (v.Status && (!before || std::memcmp(now.Status, before->Status, sizeof now.Status) != 0)) {
        out = put_values(put(put(out, separator), "Status "), now.Status, kStatusShown);
        separator = " | ";
    }
    if (v.Usemouse && (!before || now.Usemouse != before->Usemouse))
        out = put(put(put(out, separator), "Usemouse "), uint64_t{now.Usemouse});
    return out;
}

// The part's header, into `out` (of kHeaderChars).
constexpr size_t kHeaderChars = 4 * kPathChars + 1024;

size_t header(char *out, const char *real_library, const Char *path, const Char *previous)
{
    const struct tm t = local_time();
    char date[64], blocks[kPathChars], before[kPathChars];
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &t);
    utf8(base_name(path), blocks, sizeof blocks);
    utf8(previous, before, sizeof before);
    char *end = out;
    end += std::snprintf(end, kHeaderChars - 64, // room for "blocks" and the variables
                         "# kivtrace log, format 2\n# opened %s (local time)\n# real library %.4000s\n"
                         "# process %lu\n# clock %llu ns\n# blocks %.4000s.blocks\n",
                         date, real_library, process_id(), static_cast<unsigned long long>(state.opened), blocks);
    if (before[0])
        end += std::snprintf(end, kHeaderChars - static_cast<size_t>(end - out), "# previous part %.4000s\n", before);
    end = put(end, kColumns, sizeof kColumns - 1);
    state.shown = current();
    end = put_variables(put(end, "# at open"), state.shown, nullptr, " | ");
    *end++ = '\n';
    return static_cast<size_t>(end - out);
}

}  // namespace

uint64_t kivtrace::now()
{
#ifdef _WIN32
    static LARGE_INTEGER frequency;
    if (!frequency.QuadPart)
        QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER ticks;
    QueryPerformanceCounter(&ticks);
    const uint64_t f = static_cast<uint64_t>(frequency.QuadPart);
    const uint64_t t = static_cast<uint64_t>(ticks.QuadPart);
    return t / f * 1000000000u + t % f * 1000000000u / f;
#else
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_nsec);
#endif
}

bool kivtrace::logging() { return logOpen.load(std::memory_order_acquire); }

void kivtrace::open_log(const char *real_library, const Variables &variables)
{
    std::lock_guard<std::mutex> hold(lock);
    if (logOpen.load(std::memory_order_relaxed))
        return;
    granularity = view_granularity();
    state = Log{};
    Char path[kPathChars], previous[kPathChars], held[kPathChars], blocksPath[kPathChars];
    bool fresh = false;
    if (!open_text(state.text, path, previous, held, fresh))
        return;
    std::memcpy(blocksPath, path, sizeof path);
    append_path(blocksPath, ".blocks");
    state.blocks.open = open_file(blocksPath, fresh, state.blocks.file);
    if (!state.blocks.open) {
        close_mapped(state.text);
        return;
    }
    state.text.step = kTextStep;
    state.text.size = file_size(state.text.file);
    state.text.length = written_length(state.text.file, state.text.size);
    state.blocks.size = state.blocks.length = file_size(state.blocks.file);
    state.opened = now();
    state.limit = size_limit();
    state.variables = variables;

    // A part after a cut line starts on a line of its own.
    static char text[kHeaderChars + 1];
    text[0] = '\n';
    const size_t skip = last_byte(state.text) == '\n' ? 1 : 0;
    const size_t n = header(text + 1, real_library, path, previous) + 1 - skip;
    if (state.text.length + state.blocks.length + n + (sizeof kStopped - 1) > state.limit) {
        finish();  // at its limit already: no header, nor another line saying it stopped
        return;
    }
    logOpen.store(true, std::memory_order_release);
    append(text + skip, n);
    if (held[0] && logOpen.load(std::memory_order_relaxed)) {
        char name[kPathChars], note[kPathChars + 128];
        utf8(held, name, sizeof name);
        const int k = std::snprintf(note, sizeof note,
                                    "# KIVTRACE_LOG %.4000s is being written by another process: this one logs here\n",
                                    name);
        if (k > 0 && static_cast<size_t>(k) < sizeof note)
            append(note, static_cast<size_t>(k));
    }
    if (logOpen.load(std::memory_order_relaxed)) {
        start_readier(state.blocks.file, state.blocks.length);
        fault_in(at(state.text), state.text.view + (state.text.size - state.text.viewStart));
    }
}

void kivtrace::close_log()
{
    std::lock_guard<std::mutex> hold(lock);
    if (!logOpen.load(std::memory_order_relaxed))
        return;
    char line[64];
    const int n = std::snprintf(line, sizeof line, "# closed after %llu calls\n",
                                static_cast<unsigned long long>(state.calls));
    append(line, static_cast<size_t>(n));
    finish();
}

void kivtrace::write_note(const char *text)
{
    std::lock_guard<std::mutex> hold(lock);
    if (!logOpen.load(std::memory_order_relaxed))
        return;
    const size_t n = std::strlen(text);
    if (!room(state.text, n + 3)) {
        finish();
        return;
    }
    put(put(put(at(state.text), "# "), text, n), "\n");
    state.text.length += n + 3;
}

namespace {

// Writes a call's line in place, with what it wrote when `written` is not
// null and the variables that changed unless it threw.
void write_line(uint64_t start, uint64_t end, std::string_view call, std::string_view result,
                const kivtrace::Written *written, bool threw)
{
    std::lock_guard<std::mutex> hold(lock);
    if (!logOpen.load(std::memory_order_relaxed))
        return;
    const size_t callLength = call.size(), resultLength = result.size();
    const bool block = written && written->block;
    const size_t listed = written && !block ? written->count : 0;
    const uint64_t most = callLength + resultLength + listed * (kivrender::kShortestChars + 1) + kLineExtra;
    if (!room(state.text, most)) {
        finish();
        return;
    }
    char *const line = at(state.text);
    char *out = put(line, (start - state.opened) / 1000, 10, ' ');
    out = put(put(put(out, "  "), call.data(), callLength), " -> ");
    out = put(put(out, result.data(), resultLength), "  [");
    const uint64_t took = end - start;
    out = put(put(out, took / 1000), ".");
    out = put(put(out, took % 1000, 3, '0'), " us]");
    const uint64_t blockBytes = block ? written->count * sizeof(double) : 0;
    if (block) {
        out = put(put(out, "  = block "), state.blocks.length);
        out = put(put(put(out, " "), uint64_t{kBlockRows}), "x");
        out = put(out, written->count / kBlockRows);
    } else if (written) {
        out = put_values(put(out, "  = "), written->data, written->count);
    }
    const Shown now = threw ? state.shown : current();
    out = put_variables(out, now, &state.shown, "  | ");
    *out++ = '\n';
    const uint64_t length = static_cast<uint64_t>(out - line);

    // The last line that fits is the one that says the log stopped.
    if (state.text.length + state.blocks.length + length + blockBytes + (sizeof kStopped - 1) > state.limit) {
        std::memset(line, 0, length);
        append(kStopped, sizeof kStopped - 1);
        finish();
        return;
    }
    // The block first, so that a line that is stored names a block that
    // is.
    if (blockBytes) {
        if (!store_block(state.blocks.file, state.blocks.length, written->data, blockBytes)) {
            std::memset(line, 0, length);
            finish();
            return;
        }
        state.blocks.length += blockBytes;
    }
    state.text.length += length;
    state.shown = now;
    ++state.calls;
}

}  // namespace

void kivtrace::write_call(uint64_t start, uint64_t end, std::string_view call, std::string_view result,
                          const Written *written)
{
    write_line(start, end, call, result, written, false);
}

void kivtrace::write_exception(uint64_t start, uint64_t end, std::string_view call)
{
    write_line(start, end, call, "exception", nullptr, true);
}
