// Choosing and opening the log's files (logplace.h).
//
// A default log is created exclusively (and on Linux with mode 0600), so
// that a file or link planted under its name in a shared temporary folder
// is never written through; one opened again after an unload must be a
// plain file of this user with no other name. Everything here is
// constant-initialised: the real library's initialiser may call an
// operation, and so open the log, before this library's initialisers run.
#include "logplace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace kivtrace {
namespace {

constexpr int kNameAttempts = 100;  // kivtrace-<stamp>-<pid>.log, then -1, -2, ...
constexpr size_t kReasonChars = 256;

// The local date and time, for the default file name.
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

// A default log's stamp for the time `seconds`: YYYYMMDD-HHMMSS, local time.
void stamp_of(time_t seconds, char stamp[16])
{
    const struct tm t = local_time(seconds);
    std::strftime(stamp, 16, "%Y%m%d-%H%M%S", &t);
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

// Readers may open it; another writer may not. `fresh`: a new file, never
// an existing one.
bool open_file(const Char *path, bool fresh, File &file)
{
    HANDLE handle = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                fresh ? CREATE_NEW : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        SetLastError(ERROR_BAD_FILE_TYPE);
        return false;
    }
    file = handle;
    return true;
}

// A default log of this process, opened again: it must be there.
bool open_again(const Char *path, File &file)
{
    HANDLE handle = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info) || info.nNumberOfLinks != 1 ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
        CloseHandle(handle);
        return false;
    }
    file = handle;
    return true;
}

bool exists_already() { return GetLastError() == ERROR_FILE_EXISTS; }

bool held_by_another() { return GetLastError() == ERROR_SHARING_VIOLATION; }

void close_file(File file) { CloseHandle(file); }

// Why the last call failed, in a few words.
void last_error(char *why, size_t capacity)
{
    const DWORD code = GetLastError();
    const char *text = code == ERROR_PATH_NOT_FOUND    ? "no such folder"
                       : code == ERROR_FILE_NOT_FOUND  ? "no such file"
                       : code == ERROR_ACCESS_DENIED   ? "access denied"
                       : code == ERROR_BAD_FILE_TYPE   ? "not a file on a disk"
                       : code == ERROR_INVALID_NAME    ? "not a valid file name"
                                                       : "cannot be opened";
    std::snprintf(why, capacity, "%s (Windows error %lu)", text, static_cast<unsigned long>(code));
}

bool named_log(Char *path)
{
    const DWORD n = GetEnvironmentVariableW(L"KIVTRACE_LOG", path, kPathChars - 16);
    return n > 0 && n < kPathChars - 16;
}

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

// Why the folder of `path` (or `path` itself, a folder) is no place for a
// mapped file, or null. A folder whose new files are compressed counts,
// as does a compressed volume: a mapped view of such a file fails at a
// store when the disk fills, as one of a network or removable drive does
// when it goes away.
const char *unsafe_folder(const Char *path, bool folder)
{
    wchar_t full[kPathChars], root[kPathChars];
    wchar_t *name = nullptr;
    const DWORD n = GetFullPathNameW(path, kPathChars, full, &name);
    if (n == 0 || n >= kPathChars)
        return nullptr;  // opening it will say what is wrong
    if (name && !folder)
        *name = 0;
    if (!GetVolumePathNameW(full, root, kPathChars))
        return nullptr;
    switch (GetDriveTypeW(root)) {
    case DRIVE_REMOTE: return "it is on a network drive";
    case DRIVE_REMOVABLE: return "it is on a removable drive";
    case DRIVE_CDROM: return "it is on an optical drive";
    default: break;
    }
    DWORD flags = 0;
    if (GetVolumeInformationW(root, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
        (flags & FILE_VOLUME_IS_COMPRESSED))
        return "it is on a compressed drive";
    const DWORD attributes = GetFileAttributesW(full);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_COMPRESSED))
        return "its folder is compressed";
    return nullptr;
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

void utf8(const Char *path, char *out, size_t capacity) { std::snprintf(out, capacity, "%s", path); }

void append_path(Char *path, const char *suffix) { std::strncat(path, suffix, kPathChars - std::strlen(path) - 1); }

const Char *base_name(const Char *path)
{
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Held with flock, so that another writer cannot have it at the same time.
bool lock(int file)
{
    if (flock(file, LOCK_EX | LOCK_NB) == 0)
        return true;
    close(file);
    errno = EBUSY;
    return false;
}

// A regular file, opened without blocking (a FIFO in its place would hold
// the process in open()) and held. `fresh`: a new file, never an existing
// one nor the target of a link in its place.
bool open_file(const Char *path, bool fresh, File &file)
{
    const int flags = O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | (fresh ? O_EXCL | O_NOFOLLOW : 0);
    const int opened = open(path, flags, 0600);
    if (opened < 0)
        return false;
    struct stat info;
    if (fstat(opened, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(opened);
        errno = EINVAL;
        return false;
    }
    if (!lock(opened))
        return false;
    file = opened;
    return true;
}

// A default log of this process opened again (or its blocks file, made
// when missing): a plain file of this user, no link, no second name.
bool open_again(const Char *path, File &file)
{
    const int opened = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0600);
    if (opened < 0)
        return false;
    struct stat info;
    if (fstat(opened, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid() || info.st_nlink != 1) {
        close(opened);
        errno = EPERM;
        return false;
    }
    if (!lock(opened))
        return false;
    file = opened;
    return true;
}

bool exists_already() { return errno == EEXIST; }

bool held_by_another() { return errno == EBUSY; }

void close_file(File file) { close(file); }

void last_error(char *why, size_t capacity)
{
    const int code = errno;
    std::snprintf(why, capacity, "%s", code == EINVAL ? "not a regular file" : std::strerror(code));
}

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

// Why the folder of `path` (or `path` itself, a folder) is no place for a
// mapped file, or null.
const char *unsafe_folder(const Char *path, bool folder)
{
    char where[kPathChars];
    std::snprintf(where, sizeof where, "%s", path);
    char *slash = std::strrchr(where, '/');
    if (folder)
        ;
    else if (!slash)
        std::strcpy(where, ".");
    else
        slash[slash == where ? 1 : 0] = 0;
    struct statfs info;
    if (statfs(where, &info) != 0)
        return nullptr;  // opening it will say what is wrong
    return unsafe_storage(static_cast<uint64_t>(info.f_type));
}

#endif

// The refusal of the named `path`: "KIVTRACE_LOG <path> cannot be the log: <why>".
void refuse(Place &place, const Char *path, const char *why)
{
    char name[kPathChars];
    utf8(path, name, sizeof name);
    std::snprintf(place.refused, sizeof place.refused, "KIVTRACE_LOG %.4000s cannot be the log: %s", name, why);
}

// Opens the blocks file beside the log at `path` the same way, and fills
// in the names; closes the log when it cannot.
bool open_blocks(Place &place, const Char *path, bool again)
{
    Char blocks[kPathChars];
    std::memcpy(blocks, path, sizeof blocks);
    append_path(blocks, ".blocks");
    const bool opened = again ? open_again(blocks, place.blocks) : open_file(blocks, place.fresh, place.blocks);
    if (!opened) {
        close_file(place.text);
        return false;
    }
    utf8(path, place.path, sizeof place.path);
    utf8(base_name(blocks), place.blocks_name, sizeof place.blocks_name);
    return true;
}

// The named log, when it can be had; else false, with the reason in
// `place.refused` when it was set.
bool open_named(Place &place)
{
    Char path[kPathChars];
    if (!named_log(path))
        return false;
    if (const char *why = unsafe_folder(path, false)) {
        refuse(place, path, why);
        return false;
    }
    char why[kReasonChars];
    place.fresh = false;
    if (!open_file(path, false, place.text)) {
        if (held_by_another())
            std::snprintf(why, sizeof why, "another process is writing it");
        else
            last_error(why, sizeof why);
        refuse(place, path, why);
        return false;
    }
    if (!open_blocks(place, path, false)) {
        char blocks[kReasonChars];
        last_error(blocks, sizeof blocks);
        std::snprintf(why, sizeof why, "its blocks file cannot be opened: %.200s", blocks);
        refuse(place, path, why);
        return false;
    }
    return true;
}

// A new default log in `folder`, its `previous` part (UTF-8) already set.
bool open_new(Place &place, const Char *folder)
{
    Char path[kPathChars];
    const struct tm t = local_time();
    place.fresh = true;
    place.continued = false;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        default_path(path, folder, t, attempt);
        if (open_file(path, true, place.text))
            return open_blocks(place, path, false);
        if (!exists_already())
            return false;
    }
    return false;
}

// The temporary folder when a mapped file is safe there; on Linux, /tmp
// in place of a TMPDIR on a network (a home folder's, say). Else false:
// nothing is logged rather than risk the process at a store. Either way
// `place.refused` says so, after the refusal of KIVTRACE_LOG if any.
bool safe_temporary_folder(Place &place, Char *folder)
{
    const char *why = unsafe_folder(folder, true);
    if (!why)
        return true;
    char name[kPathChars];
    utf8(folder, name, sizeof name);
    const size_t used = std::strlen(place.refused);
#ifndef _WIN32
    if (std::strcmp(folder, "/tmp") != 0 && !unsafe_folder("/tmp", true)) {
        std::snprintf(place.refused + used, sizeof place.refused - used, "%sthe temporary folder %.3000s is refused (%s): /tmp holds the log",
                      used ? "; " : "", name, why);
        std::strcpy(folder, "/tmp");
        return true;
    }
#endif
    std::snprintf(place.refused + used, sizeof place.refused - used, "%sthe temporary folder %.3000s is refused: %s",
                  used ? "; " : "", name, why);
    return false;
}

bool open_where(Place &place)
{
    if (open_named(place))
        return true;
    Char folder[kPathChars], newest[kPathChars];
    if (!temporary_folder(folder) || !safe_temporary_folder(place, folder))
        return false;
    // After an unload in this process, its session goes on in its log.
    newest_part(folder, newest);
    if (newest[0]) {
        if (open_again(newest, place.text)) {
            place.continued = true;
            if (open_blocks(place, newest, true))
                return true;
            place.continued = false;
        }
        // A new part names it when it is this process's log, held (a
        // forked child's, say), not a file planted under its name.
        if (held_by_another())
            utf8(newest, place.previous, sizeof place.previous);
    }
    return open_new(place, folder);
}

// The refusal of the last open_place, for the line it prints.
char lastRefused[sizeof Place::refused];

}  // namespace

const char *refusal() { return lastRefused; }

const char *unsafe_storage(uint64_t type)
{
    switch (type) {
    case 0x6969: return "it is on a network file system (NFS)";
    case 0xff534d42:  // CIFS
    case 0xfe534d42:  // SMB2
    case 0x517b: return "it is on a network file system (SMB)";
    case 0x65735546: return "it is on a FUSE file system";
    case 0x01021997: return "it is on a 9P file system";
    case 0x00c36400: return "it is on a network file system (Ceph)";
    case 0x5346414f:  // AFS
    case 0x6b414653: return "it is on a network file system (AFS)";
    case 0x73757245: return "it is on a network file system (Coda)";
    case 0x0bd00bd0: return "it is on a network file system (Lustre)";
    case 0x01161970: return "it is on a cluster file system (GFS2)";
    case 0x564c: return "it is on a network file system (NCP)";
    case 0x20030528: return "it is on a network file system (OrangeFS)";
    default: return nullptr;
    }
}

bool open_place(Place &place)
{
    place = Place{};
    const bool opened = open_where(place);
    std::memcpy(lastRefused, place.refused, sizeof lastRefused);
    return opened;
}

bool next_place(Place &place)
{
    close_place(place);
    Char folder[kPathChars];
    char previous[kPathChars];
    std::memcpy(previous, place.path, sizeof previous);
    if (!temporary_folder(folder) || !safe_temporary_folder(place, folder))
        return false;
    const bool opened = open_new(place, folder);
    std::memcpy(place.previous, previous, sizeof previous);
    return opened;
}

void close_place(Place &place)
{
    close_file(place.text);
    close_file(place.blocks);
}

}  // namespace kivtrace
