// The kivtrace log file (log.h). One write per line to a file opened for
// appending: write(2) on Linux, WriteFile on Windows. A default log is a
// new file, created exclusively (and on Linux with mode 0600), so that a
// file or link planted under its name in a shared temporary folder is
// never written through.
#include "log.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr double kDefaultLimitMb = 100;
constexpr int kNameAttempts = 100;  // kivtrace-<stamp>-<pid>.log, then -1, -2, ...
constexpr const char kStopped[] = "# log stopped: it reached its size limit (KIVTRACE_LIMIT_MB); later calls are not logged\n";

#ifdef _WIN32
using File = HANDLE;
const File kNoFile = INVALID_HANDLE_VALUE;
#else
using File = int;
constexpr File kNoFile = -1;
#endif

struct Log {
    File file = kNoFile;
    bool open = false;
    uint64_t opened = 0;  // now() when the log opened
    uint64_t size = 0;    // bytes in the file
    uint64_t limit = 0;   // bytes it may reach
};

Log state;  // the one log of this process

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
struct tm local_time()
{
    const time_t seconds = std::time(nullptr);
    struct tm parts;
#ifdef _WIN32
    localtime_s(&parts, &seconds);
#else
    localtime_r(&seconds, &parts);
#endif
    return parts;
}

#ifdef _WIN32

unsigned long process_id() { return GetCurrentProcessId(); }

// The value of a variable of the process environment, empty when unset.
bool environment(const wchar_t *name, wchar_t *value, DWORD capacity)
{
    const DWORD n = GetEnvironmentVariableW(name, value, capacity);
    return n > 0 && n < capacity;
}

File open_named(const wchar_t *path, DWORD disposition)
{
    return CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

File open_file()
{
    wchar_t path[MAX_PATH + 64];
    if (environment(L"KIVTRACE_LOG", path, MAX_PATH))
        return open_named(path, OPEN_ALWAYS);
    wchar_t folder[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, folder);
    if (n == 0 || n > MAX_PATH)
        return kNoFile;
    const struct tm t = local_time();
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        wchar_t suffix[16] = L"";
        if (attempt)
            _snwprintf(suffix, 16, L"-%d", attempt);
        _snwprintf(path, MAX_PATH + 64, L"%lskivtrace-%04d%02d%02d-%02d%02d%02d-%lu%ls.log", folder,
                   t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, process_id(), suffix);
        path[MAX_PATH + 63] = L'\0';
        const File file = open_named(path, CREATE_NEW);
        if (file != kNoFile || GetLastError() != ERROR_FILE_EXISTS)
            return file;
    }
    return kNoFile;
}

uint64_t file_size(File file)
{
    LARGE_INTEGER size;
    return GetFileSizeEx(file, &size) ? static_cast<uint64_t>(size.QuadPart) : 0;
}

bool write_whole(File file, const char *text, size_t length)
{
    DWORD written = 0;
    return WriteFile(file, text, static_cast<DWORD>(length), &written, nullptr) && written == length;
}

void close_file(File file) { CloseHandle(file); }

#else

unsigned long process_id() { return static_cast<unsigned long>(getpid()); }

File open_file()
{
    const int flags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC;
    const char *named = std::getenv("KIVTRACE_LOG");
    if (named && *named)
        return open(named, flags, 0600);
    const char *folder = std::getenv("TMPDIR");
    if (!folder || !*folder)
        folder = std::getenv("TEMP");
    if (!folder || !*folder)
        folder = "/tmp";
    const struct tm t = local_time();
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &t);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        char suffix[16] = "";
        if (attempt)
            std::snprintf(suffix, sizeof suffix, "-%d", attempt);
        char path[4096];
        const int n = std::snprintf(path, sizeof path, "%s/kivtrace-%s-%lu%s.log", folder, stamp, process_id(), suffix);
        if (n < 0 || static_cast<size_t>(n) >= sizeof path)
            return kNoFile;
        // O_EXCL: never an existing file, nor the target of a link in its place.
        const File file = open(path, flags | O_EXCL | O_NOFOLLOW, 0600);
        if (file != kNoFile || errno != EEXIST)
            return file;
    }
    return kNoFile;
}

uint64_t file_size(File file)
{
    struct stat info;
    return fstat(file, &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

bool write_whole(File file, const char *text, size_t length)
{
    ssize_t n;
    do
        n = write(file, text, length);
    while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(length);
}

void close_file(File file) { close(file); }

#endif

// Writes `value` in decimal, right-aligned in at least `width` places
// padded with `pad`; returns the characters written (at most 20).
size_t digits(char *out, uint64_t value, size_t width, char pad = ' ')
{
    char reversed[20];
    size_t count = 0;
    do {
        reversed[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value);
    size_t n = 0;
    for (; n + count < width; ++n)
        out[n] = pad;
    while (count)
        out[n++] = reversed[--count];
    return n;
}

// Copies at most `most` characters of `text`; returns how many.
size_t copy(char *out, const char *text, size_t most = 64)
{
    size_t n = 0;
    while (n < most && text[n]) {
        out[n] = text[n];
        ++n;
    }
    return n;
}

void stop()
{
    close_file(state.file);
    state.file = kNoFile;
    state.open = false;
}

// Appends one line; a failed write ends the log.
void append(const char *text, size_t length)
{
    if (!write_whole(state.file, text, length)) {
        stop();
        return;
    }
    state.size += length;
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

bool kivtrace::logging() { return state.open; }

void kivtrace::open_log(const char *real_library)
{
    state.file = open_file();
    if (state.file == kNoFile)
        return;
    state.open = true;
    state.opened = now();
    state.size = file_size(state.file);
    state.limit = size_limit();

    const struct tm t = local_time();
    char date[64];
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &t);
    char header[4600];
    const int n = std::snprintf(header, sizeof header,
                                "# kivtrace: each call that reached KivControl, in order\n"
                                "# opened %s (local time)\n"
                                "# real library %s\n"
                                "# process %lu\n"
                                "# columns: microseconds since the log opened, the call, -> its result,"
                                " [microseconds the call took]\n",
                                date, real_library, process_id());
    if (n > 0)
        append(header, static_cast<size_t>(n) < sizeof header ? static_cast<size_t>(n) : sizeof header - 1);
    if (state.open && state.size + (sizeof kStopped - 1) > state.limit) {
        append(kStopped, sizeof kStopped - 1);
        stop();
    }
}

void kivtrace::write_note(const char *text)
{
    if (!state.open)
        return;
    char line[1100];
    const int n = std::snprintf(line, sizeof line, "# %s\n", text);
    if (n > 0)
        append(line, static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1);
}

void kivtrace::write_call(uint64_t start, uint64_t end, const char *call, const char *result)
{
    if (!state.open)
        return;
    // Assembled by hand rather than by snprintf: this runs on every call.
    char line[kivtrace::kCallChars + kivtrace::kResultChars + 64];
    size_t n = 0;
    n += digits(line + n, (start - state.opened) / 1000, 10);
    n += copy(line + n, "  ");
    n += copy(line + n, call, kivtrace::kCallChars - 1);
    n += copy(line + n, " -> ");
    n += copy(line + n, result, kivtrace::kResultChars - 1);
    n += copy(line + n, "  [");
    const uint64_t took = end - start;
    n += digits(line + n, took / 1000, 1);
    line[n++] = '.';
    n += digits(line + n, took % 1000, 3, '0');
    n += copy(line + n, " us]\n");
    // The last line that fits is the one that says the log stopped.
    if (state.size + n + (sizeof kStopped - 1) > state.limit) {
        append(kStopped, sizeof kStopped - 1);
        if (state.open)
            stop();
        return;
    }
    append(line, n);
}
