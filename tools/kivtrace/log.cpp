// The kivtrace log's writer (log.h), format 3 (record.h).
//
// Each of the two files is written through views: shared writable
// mappings of kViewBytes of the file, view i at offset i x kViewBytes,
// each reaching kOverlap further into the next, so that a record that
// starts in view i lies whole in it. A thread of the log's own, the
// helper, maps views ahead of the writer, grows the files ahead of it
// (room reserved on disk), has the kernel make the pages the writer will
// store into next, and unmaps the views behind it. So a call costs the
// stores of its record: no call maps, unmaps, grows a file or writes one.
// When the writer overtakes the helper it makes the room itself, once.
// The helper also pairs the clock with the monotonic clock every second
// (the next call stores the pair) and, without KIVTRACE_LIMIT_MB, keeps
// the limit where the disk's free space stays at 10 % of its size or
// 2 GB, whichever is more. It runs at normal priority or lower, whatever
// the host's.
//
// A record is stored field by field and its head last, in one store: a
// kill leaves the records before it whole and the one in flight headless,
// which a reader passes over. A raw block is stored whole in the blocks
// file before the record that names it.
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

#include "logplace.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#endif

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define KIVTRACE_TSC 1
#ifndef _WIN32
#define KIVTRACE_TSC_CLOCK 1  // Windows's clock is QueryPerformanceCounter's
#endif
#endif

namespace {

namespace r = kivtrace::log3;
using kivtrace::File;

constexpr int kViewShift = 26;
constexpr uint64_t kViewBytes = uint64_t{1} << kViewShift;  // 64 MiB
constexpr uint64_t kOverlap = r::kMaxRecord;
constexpr uint64_t kViewSpan = kViewBytes + kOverlap;
constexpr uint64_t kRing = 4;   // views mapped at once: the writer's, the one behind, two ahead
constexpr uint64_t kAhead = 2;  // views mapped ahead of the writer's
constexpr uint64_t kGrowStep = uint64_t{8} << 20;  // the files grow 8 MiB at a time
constexpr uint64_t kPageChunk = uint64_t{1} << 20;  // pages made a MiB at a time
constexpr uint64_t kPageBytes = 4096;
constexpr uint64_t kTail = sizeof(r::CalibrationRecord) + sizeof(r::ClosingRecord);
constexpr double kKeepFree = 0.10;          // of the disk's size
constexpr uint64_t kKeepFreeLeast = 2000000000;  // 2 GB
constexpr int kPollMs = 10;
constexpr size_t kStatusShown = 7;
// The largest record of the writer's quick path (Stream::fastStop): a call,
// a list of levels and the variables.
constexpr uint64_t kFastRecord = 4096;

// A view of a file: bytes [index x kViewBytes, + kViewSpan) at data.
struct View {
    char *data = nullptr;
    uint64_t index = 0;
#ifdef _WIN32
    HANDLE mapping = nullptr;
#endif
};

// One of the two files, as the writer and the helper share it.
struct Stream {
    File file{};
    bool open = false;
    uint64_t length = 0;  // bytes written: the writer's, under `lock`
    std::atomic<uint64_t> written{0};  // `length`, for the helper
    // Bytes from 0 that the writer may store into: mapped by the views and
    // within the file; and where the bytes of the views mapped end, their
    // overlaps aside (a record that starts there has no view yet). Set
    // under `viewsLock`.
    std::atomic<uint64_t> room{0}, viewsEnd{0};
    View views[kRing];     // view i in views[i % kRing]
    uint64_t mappedFrom = 0, mappedTo = 0;  // the views mapped: [from, to)
    uint64_t size = 0;     // the file's size as grown
    uint64_t made = 0;     // pages made ready up to here
    uint64_t makeAhead = 0;  // how far ahead of the writer to make pages
    uint64_t roomAhead = 0;  // and to grow the file
    // The writer's own: where offset `at` of its view is (base + at), how
    // far it may store through that view without asking again, and where
    // the next view's own bytes start: a record that starts there goes
    // through that view, whose pages the helper made.
    char *base = nullptr;
    uint64_t baseEnd = 0, baseNext = 0;
    // The log's own (refresh_fast_stop): a record of at most kFastRecord
    // bytes that starts before this offset goes at base + length, within
    // the view and the limit.
    uint64_t fastStop = 0;
};

using kivtrace::detail::kClosed;
using kivtrace::detail::kForked;
using kivtrace::detail::kOpen;
using kivtrace::detail::phase;
#ifdef KIVTRACE_TSC_CLOCK
using kivtrace::detail::useTsc;
#endif

// What a call must see to before its record, besides the record.
enum Attend : uint32_t {
    kAttendClosed = 1,  // the part is not open
    kAttendPair = 2,    // the helper has a pair of clocks the log does not hold yet
    kAttendLimit = 4,   // the limit changed
    kAttendHelper = 8,  // Windows: the helper starts with the next call
};

struct Log {
    kivtrace::Place place{};
    Stream text, blocks;
    r::Clock clock = r::kClockMonotonic;
    double ticksPerSecond = 1e9;
    uint64_t calls = 0;
    bool fixedLimit = false;
    std::atomic<uint64_t> limit{0};
    kivtrace::Variables variables{};  // never null: see open_part
    uint8_t exported = 0;             // r::VariableBit: those the library has
    r::Variables shown{};  // the variables as the log last showed them
    uint8_t stopReason = 0;  // r::Stop once the part ended
    // The helper's pair of clocks, handed to the writer under `pairSequence`
    // (odd while it is being changed).
    std::atomic<uint32_t> pairSequence{0};
    std::atomic<uint64_t> pairTicks{0}, pairMonotonic{0};
    std::atomic<bool> helperStop{false};
    bool helperRunning = false;
    // What a call must see to before its record (Attend): zero on the
    // common path, so that one load tells.
    std::atomic<uint32_t> attention{kAttendClosed};
};


// One record at a time, whichever thread calls. A call holds it for the
// stores of one record, so a waiter spins, and after a while (a holder
// that lost its processor) sleeps a little, which lets any holder run
// whatever the waiter's priority.
class RecordLock {
public:
    void lock()
    {
        if (held_.exchange(true, std::memory_order_acquire))
            wait();
    }
    bool try_lock() { return !held_.exchange(true, std::memory_order_acquire); }
    void unlock() { held_.store(false, std::memory_order_release); }

private:
    __attribute__((noinline, cold)) void wait()
    {
        for (int spins = 0; held_.exchange(true, std::memory_order_acquire); ++spins) {
            while (held_.load(std::memory_order_relaxed)) {
                if (spins++ < 1000) {
#ifdef KIVTRACE_TSC
                    _mm_pause();
#endif
                } else {
                    pause();
                }
            }
        }
    }
    static void pause()
    {
#ifdef _WIN32
        Sleep(0);
#else
        const struct timespec t = {0, 2000};
        nanosleep(&t, nullptr);
#endif
    }
    std::atomic<bool> held_{false};
};
RecordLock lock;
std::mutex viewsLock;  // the views and the files' sizes, between the writer and the helper
std::mutex pagesLock;  // held while the helper makes pages in a view; taken before viewsLock
Log state;

// The phase, and the writer's attention to it.
void set_phase(int now)
{
    if (now == kOpen)
        state.attention.fetch_and(~uint32_t{kAttendClosed}, std::memory_order_relaxed);
    else
        state.attention.fetch_or(kAttendClosed, std::memory_order_relaxed);
    phase.store(now, std::memory_order_release);
}
char stoppedText[128] = "";
char lastPath[kivtrace::kPathChars] = "";
// What a forked child needs to open a log of its own.
char savedLibrary[kivtrace::kPathChars] = "";
kivtrace::Variables savedVariables{};

// --- The files and their views, on each system ------------------------------

#ifdef _WIN32

uint64_t monotonic_ns()
{
    static const uint64_t frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<uint64_t>(f.QuadPart);
    }();
    LARGE_INTEGER ticks;
    QueryPerformanceCounter(&ticks);
    const uint64_t t = static_cast<uint64_t>(ticks.QuadPart);
    return t / frequency * 1000000000u + t % frequency * 1000000000u / frequency;
}

uint64_t file_size(File file)
{
    LARGE_INTEGER size;
    return GetFileSizeEx(file, &size) ? static_cast<uint64_t>(size.QuadPart) : 0;
}

bool read_at(File file, uint64_t offset, void *buffer, size_t length)
{
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD n = 0;
    return ReadFile(file, buffer, static_cast<DWORD>(length), &n, &at) && n == length;
}

bool set_size(File file, uint64_t length)
{
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(length);
    return SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && SetEndOfFile(file);
}

// Windows maps no further than the file reaches: a view's mapping grows
// the file to the view's end, which reserves its room.
bool grow(Stream &s, uint64_t end)
{
    if (end <= s.size)
        return true;
    if (!set_size(s.file, end))
        return false;
    s.size = end;
    return true;
}

bool map_view(Stream &s, View &v, uint64_t index)
{
    const uint64_t start = index * kViewBytes, end = start + kViewSpan;
    if (!grow(s, end))
        return false;
    v.mapping = CreateFileMappingW(s.file, nullptr, PAGE_READWRITE, static_cast<DWORD>(end >> 32),
                                   static_cast<DWORD>(end), nullptr);
    if (!v.mapping)
        return false;
    v.data = static_cast<char *>(MapViewOfFile(v.mapping, FILE_MAP_WRITE, static_cast<DWORD>(start >> 32),
                                               static_cast<DWORD>(start), static_cast<SIZE_T>(kViewSpan)));
    if (!v.data) {
        CloseHandle(v.mapping);
        v.mapping = nullptr;
        return false;
    }
    v.index = index;
    return true;
}

void unmap_view(View &v)
{
    if (v.data) {
        UnmapViewOfFile(v.data);
        CloseHandle(v.mapping);
    }
    v = View{};
}

// Reading a page has Windows map it; the writer's first store then costs
// no more than making it writable. (Never a store: the writer may be at it.)
void make_pages(char *from, uint64_t bytes)
{
    volatile const char *p = from;
    for (uint64_t k = 0; k < bytes; k += 4096)
        (void)p[k];
}

// The free-disk rule's limit for the files: their room now plus what the
// disk may still give.
bool disk_space(const kivtrace::Place &place, uint64_t &total, uint64_t &available)
{
    wchar_t path[kivtrace::kPathChars];
    if (!MultiByteToWideChar(CP_UTF8, 0, place.path, -1, path, kivtrace::kPathChars))
        return false;
    wchar_t *slash = wcsrchr(path, L'\\'), *other = wcsrchr(path, L'/');
    if (other > slash)
        slash = other;
    if (!slash)
        return false;
    slash[1] = 0;
    ULARGE_INTEGER free, size;
    if (!GetDiskFreeSpaceExW(path, &free, &size, nullptr))
        return false;
    total = size.QuadPart;
    available = free.QuadPart;
    return true;
}

#else

uint64_t monotonic_ns()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_nsec);
}

uint64_t file_size(File file)
{
    struct stat info;
    return fstat(file, &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

bool read_at(File file, uint64_t offset, void *buffer, size_t length)
{
    return pread(file, buffer, length, static_cast<off_t>(offset)) == static_cast<ssize_t>(length);
}

bool set_size(File file, uint64_t length) { return ftruncate(file, static_cast<off_t>(length)) == 0; }

// Reserves the file's room on disk as far as `end` (a full disk stops the
// log instead of faulting a store later). Linux's own fallocate: glibc's
// posix_fallocate may fall back to writing zeros, over what the writer
// stores meanwhile. A file system without it is grown without a reserve.
bool grow(Stream &s, uint64_t end)
{
    if (end <= s.size)
        return true;
    if (fallocate(s.file, 0, static_cast<off_t>(s.size), static_cast<off_t>(end - s.size)) != 0 &&
        (errno != EOPNOTSUPP || !set_size(s.file, end)))
        return false;
    s.size = end;
    return true;
}

// A view may reach past the file's end: the writer stores only below its
// room, which the file holds.
bool map_view(Stream &s, View &v, uint64_t index)
{
    void *data = mmap(nullptr, kViewSpan, PROT_READ | PROT_WRITE, MAP_SHARED, s.file,
                      static_cast<off_t>(index * kViewBytes));
    if (data == MAP_FAILED)
        return false;
    v.data = static_cast<char *>(data);
    v.index = index;
    return true;
}

void unmap_view(View &v)
{
    if (v.data)
        munmap(v.data, kViewSpan);
    v = View{};
}

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

// Has the kernel make the pages, writable, without changing a byte; a
// kernel without that maps them for reading.
void make_pages(char *from, uint64_t bytes)
{
    if (madvise(from, bytes, MADV_POPULATE_WRITE) == 0 || errno != EINVAL)
        return;
    volatile const char *p = from;
    for (uint64_t k = 0; k < bytes; k += 4096)
        (void)p[k];
}

bool disk_space(const kivtrace::Place &place, uint64_t &total, uint64_t &available)
{
    struct statvfs disk;
    if (fstatvfs(place.text, &disk) != 0)
        return false;
    total = static_cast<uint64_t>(disk.f_blocks) * disk.f_frsize;
    available = static_cast<uint64_t>(disk.f_bavail) * disk.f_frsize;
    return true;
}

#endif

// --- The clock --------------------------------------------------------------

#ifndef _WIN32
bool invariant_tsc()
{
#ifdef KIVTRACE_TSC
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(0x80000000u, &a, &b, &c, &d) || a < 0x80000007u)
        return false;
    __get_cpuid(0x80000007u, &a, &b, &c, &d);
    return (d & (1u << 8)) != 0;
#else
    return false;
#endif
}
#endif

struct Pair {
    uint64_t ticks, monotonic;
};

// The clock and the monotonic clock read together: of a few tries, the
// one whose ticks around the monotonic clock lie closest, with their
// middle.
Pair read_pair()
{
    Pair best{kivtrace::ticks(), monotonic_ns()};
    if (state.clock != r::kClockTsc)
        return best;
    uint64_t narrowest = ~uint64_t{0};
    for (int k = 0; k < 8; ++k) {
        const uint64_t before = kivtrace::ticks(), m = monotonic_ns(), after = kivtrace::ticks();
        if (after - before < narrowest) {
            narrowest = after - before;
            best = Pair{before + (after - before) / 2, m};
        }
    }
    return best;
}

void choose_clock()
{
#ifdef _WIN32
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    state.clock = r::kClockQpc;
    state.ticksPerSecond = static_cast<double>(f.QuadPart);
#else
#ifdef KIVTRACE_TSC_CLOCK
    useTsc = invariant_tsc();
    state.clock = useTsc ? r::kClockTsc : r::kClockMonotonic;
#else
    state.clock = r::kClockMonotonic;
#endif
    state.ticksPerSecond = 1e9;
#endif
}

// The counter's rate, measured over 2 ms; `at` gets the pair at its end.
double measure_rate(Pair &at)
{
    const Pair first = read_pair();
    at = first;
    if (state.clock != r::kClockTsc)
        return state.ticksPerSecond;
    while (at.monotonic - first.monotonic < 2000000)
        at = read_pair();
    return static_cast<double>(at.ticks - first.ticks) * 1e9 / static_cast<double>(at.monotonic - first.monotonic);
}

// --- Room for the writer ------------------------------------------------------

// Takes the views before the one behind `from`'s out of the ring, for
// the helper to unmap once it has let go of viewsLock (unmapping a view
// of dirty pages takes a millisecond or more). With viewsLock held. Only
// the helper retires views, so only it unmaps: a view it makes pages in
// stays mapped meanwhile.
int retire_behind(Stream &s, uint64_t from, View retired[kRing])
{
    const uint64_t first = from >> kViewShift, keepFrom = first > 0 ? first - 1 : 0;
    int n = 0;
    for (uint64_t i = s.mappedFrom; i < s.mappedTo && i < keepFrom; ++i) {
        retired[n++] = s.views[i % kRing];
        s.views[i % kRing] = View{};
    }
    if (s.mappedFrom < keepFrom) {
        s.mappedFrom = keepFrom;
        if (s.mappedTo < keepFrom)
            s.mappedTo = keepFrom;
    }
    return n;
}

// Maps the views that [from, to) of the file needs and `ahead` views in
// all from `from`'s (as the ring has room after those retired), and grows
// the file to `to`; then the room reaches as far as both allow. With
// viewsLock held.
bool make_room(Stream &s, uint64_t from, uint64_t to, uint64_t ahead)
{
    const uint64_t first = from >> kViewShift;
    uint64_t last = (to > 0 ? to - 1 : 0) >> kViewShift;
    if (s.mappedTo < first && s.mappedFrom == s.mappedTo)
        s.mappedFrom = s.mappedTo = first;  // nothing mapped yet
    if (last + 1 < first + ahead)
        last = first + ahead - 1;
    if (last >= s.mappedFrom + kRing)
        last = s.mappedFrom + kRing - 1;
    bool whole = true;
    while (s.mappedTo <= last) {
        if (!map_view(s, s.views[s.mappedTo % kRing], s.mappedTo)) {
            whole = false;
            break;
        }
        ++s.mappedTo;
    }
    if (!grow(s, to))
        whole = false;
    const uint64_t mappedEnd = s.mappedTo > 0 ? (s.mappedTo - 1) * kViewBytes + kViewSpan : 0;
    s.viewsEnd.store(s.mappedTo * kViewBytes, std::memory_order_release);
    s.room.store(s.size < mappedEnd ? s.size : mappedEnd, std::memory_order_release);
    return whole && s.room.load(std::memory_order_relaxed) >= to;
}

// Where the writer stores `bytes` at the stream's end: in the view of
// that offset. Null when the file cannot take them.
// The view of the stream's end and how far the writer may store through
// it, once the room the helper readied, or else the writer itself, holds
// `bytes` more.
__attribute__((noinline, cold)) char *move_base(Stream &s, uint64_t bytes)
{
    const uint64_t at = s.length, index = at >> kViewShift;
    // The view of `at` is mapped when `at` lies before the mapped views'
    // end (the writer is never behind the first of them).
    uint64_t room = s.room.load(std::memory_order_acquire);
    if (at + bytes > room || at >= s.viewsEnd.load(std::memory_order_acquire)) {
        // The writer overtook the helper: it makes the room itself, and
        // when the ring of views is full, retires views as the helper would.
        std::lock_guard<std::mutex> pages(pagesLock);
        std::lock_guard<std::mutex> views(viewsLock);
        if (at + bytes > s.room.load(std::memory_order_relaxed) || index >= s.mappedTo) {
            View retired[kRing];
            const uint64_t need = (at + bytes - 1) >> kViewShift;
            const int n = need >= s.mappedFrom + kRing ? retire_behind(s, at, retired) : 0;
            for (int k = 0; k < n; ++k)
                unmap_view(retired[k]);
            if (!make_room(s, at, at + bytes + kGrowStep, 1) || index >= s.mappedTo)
                return nullptr;
        }
        room = s.room.load(std::memory_order_relaxed);
    }
    const View &v = s.views[index % kRing];
    const uint64_t viewEnd = v.index * kViewBytes + kViewSpan;
    s.base = v.data - v.index * kViewBytes;
    s.baseEnd = room < viewEnd ? room : viewEnd;
    s.baseNext = (v.index + 1) * kViewBytes;
    return s.base + at;
}

// Where the writer stores `bytes` (at most kOverlap) at the stream's end;
// null when the file cannot take them.
inline char *place_at(Stream &s, uint64_t bytes)
{
    if (s.length < s.baseNext && s.length + bytes <= s.baseEnd)
        return s.base + s.length;
    return move_base(s, bytes);
}

// Where the text's quick path ends (Stream::fastStop): before the end of
// the writer's view, less the largest quick record, and before the limit,
// less the room the blocks, the closing records and that record take.
// Under `lock`, whenever the view, the blocks' length or the limit moved.
void refresh_fast_stop()
{
    const Stream &t = state.text;
    uint64_t stop = t.baseEnd > kFastRecord ? t.baseEnd - kFastRecord : 0;
    if (t.baseNext < stop)
        stop = t.baseNext;
    const uint64_t limit = state.limit.load(std::memory_order_relaxed);
    const uint64_t kept = state.blocks.length + kTail + kFastRecord;
    const uint64_t budget = limit > kept ? limit - kept : 0;
    state.text.fastStop = budget < stop ? budget : stop;
}

// Stores `bytes` at the stream's end, through one view or, for a block
// longer than a view's overlap, several.
bool store(Stream &s, const void *data, uint64_t bytes)
{
    const char *from = static_cast<const char *>(data);
    while (bytes > 0) {
        const uint64_t inView = kViewSpan - (s.length & (kViewBytes - 1));
        const uint64_t n = bytes < inView ? bytes : inView;
        char *to = place_at(s, n);
        if (!to)
            return false;
        std::memcpy(to, from, n);
        from += n;
        bytes -= n;
        s.length += n;
    }
    return true;
}

// Stores a record's head, the last of its stores.
void commit(char *record, const r::Head &head)
{
    uint64_t word;
    std::memcpy(&word, &head, sizeof word);
    __atomic_store_n(reinterpret_cast<uint64_t *>(record), word, __ATOMIC_RELEASE);
}

r::Head head_of(uint64_t size, uint8_t kind, uint8_t operation = 0, uint16_t flags = 0)
{
    return r::Head{static_cast<uint32_t>(size), kind, operation, flags};
}

void drop_views(Stream &s)
{
    for (View &v : s.views)
        unmap_view(v);
    s.mappedFrom = s.mappedTo = 0;
    s.room.store(0, std::memory_order_relaxed);
    s.viewsEnd.store(0, std::memory_order_relaxed);
    s.base = nullptr;
    s.baseEnd = s.baseNext = s.fastStop = 0;
}

// Unmaps both files, cuts them to what they hold and closes them: by the
// helper as it ends, or by close_log when there is none.
void finish_files()
{
    if (!state.text.open)
        return;
    drop_views(state.text);
    drop_views(state.blocks);
    set_size(state.text.file, state.text.length);
    set_size(state.blocks.file, state.blocks.length);
    kivtrace::close_place(state.place);
    state.text.open = state.blocks.open = false;
}

// --- The helper thread -----------------------------------------------------------

uint64_t fixed_limit()
{
    const char *text = std::getenv("KIVTRACE_LIMIT_MB");
    if (!text || !*text)
        return 0;
    char *end = nullptr;
    const double mb = std::strtod(text, &end);
    return end && *end == '\0' && mb > 0 && mb < 1e12 ? static_cast<uint64_t>(mb * 1e6) : 0;
}

// The bytes the two files may reach while the disk keeps its share free:
// what they hold on disk now and what the disk can spare beyond it.
uint64_t disk_limit()
{
    uint64_t total = 0, available = 0;
    if (!disk_space(state.place, total, available))
        return ~uint64_t{0};  // unknown: no limit but the disk's own
    const double share = kKeepFree * static_cast<double>(total);
    const uint64_t keep = share > kKeepFreeLeast ? static_cast<uint64_t>(share) : kKeepFreeLeast;
    const uint64_t held = state.text.size + state.blocks.size;
    return available > keep ? held + (available - keep) : (held > keep - available ? held - (keep - available) : 0);
}

// Readies room ahead of one stream's writer and makes the pages it will
// store into next, a chunk of them: true when more are to make now.
bool ready_ahead(Stream &s, uint64_t limit)
{
    const uint64_t written = s.written.load(std::memory_order_relaxed);
    View retired[kRing];
    int n = 0;
    {
        std::lock_guard<std::mutex> hold(viewsLock);
        n = retire_behind(s, written, retired);
        uint64_t to = (written + s.roomAhead + kGrowStep) / kGrowStep * kGrowStep;
        const uint64_t other = (&s == &state.text ? state.blocks : state.text).written.load(std::memory_order_relaxed);
        const uint64_t most = limit > other ? limit - other : 0;
        if (to > most)
            to = most > written ? most : written;
        make_room(s, written, to, kAhead + 1);
    }
    for (int k = 0; k < n; ++k)
        unmap_view(retired[k]);
    // Pages, through the view the writer will store them by; never past
    // the room (a page past the file's end would fault).
    if (s.made < written)
        s.made = written;
    const uint64_t goal = written + s.makeAhead;
    if (s.made >= goal)
        return false;
    const uint64_t index = s.made >> kViewShift;
    uint64_t end = s.made + kPageChunk;
    if (end > (index + 1) * kViewBytes)
        end = (index + 1) * kViewBytes;
    if (end > s.room.load(std::memory_order_acquire))
        return false;
    // (A writer that overtook this thread may retire views: not while it
    // makes pages in one.)
    std::lock_guard<std::mutex> pages(pagesLock);
    char *data;
    {
        std::lock_guard<std::mutex> hold(viewsLock);
        const View &v = s.views[index % kRing];
        if (!v.data || v.index != index)
            return false;
        data = v.data + (s.made - index * kViewBytes);
    }
    // At a view's end, the first page of its overlap too: a record that
    // starts before the next view's bytes is stored through this view.
    const uint64_t overlapPage = end == (index + 1) * kViewBytes && end + kPageBytes <= s.room.load(std::memory_order_relaxed)
                                     ? kPageBytes
                                     : 0;
    make_pages(data, end - s.made + overlapPage);
    s.made = end;
    return s.made < goal;
}

void hand_pair(const Pair &p)
{
    state.pairSequence.fetch_add(1, std::memory_order_acq_rel);
    state.pairTicks.store(p.ticks, std::memory_order_relaxed);
    state.pairMonotonic.store(p.monotonic, std::memory_order_relaxed);
    state.pairSequence.fetch_add(1, std::memory_order_release);
    state.attention.fetch_or(kAttendPair, std::memory_order_release);
}

// The helper's round: every kPollMs room and pages, every second (sooner
// at first, for the first calls' times) a pair of clocks and the disk.
void help(const uint64_t opened)
{
    static const uint64_t firstPairs[] = {10, 50, 200, 500};  // ms after the part opened
    size_t nextFirst = 0;
    uint64_t nextPair = opened + firstPairs[0] * 1000000, nextDisk = opened + 1000000000;
    while (!state.helperStop.load(std::memory_order_acquire)) {
        const uint64_t limit = state.limit.load(std::memory_order_relaxed);
        // A chunk of pages of each at a time, without a pause while the
        // writer is ahead of them.
        const bool moreText = ready_ahead(state.text, limit);
        const bool more = ready_ahead(state.blocks, limit) || moreText;
        const uint64_t t = monotonic_ns();
        if (t >= nextPair) {
            hand_pair(read_pair());
            nextPair = ++nextFirst < sizeof firstPairs / sizeof *firstPairs ? opened + firstPairs[nextFirst] * 1000000
                                                                             : t + 1000000000;
        }
        if (t >= nextDisk && !state.fixedLimit) {
            uint64_t newLimit;
            {
                std::lock_guard<std::mutex> hold(viewsLock);  // the files' sizes
                newLimit = disk_limit();
            }
            if (newLimit != limit) {
                state.limit.store(newLimit, std::memory_order_relaxed);
                state.attention.fetch_or(kAttendLimit, std::memory_order_release);
            }
            nextDisk = t + 1000000000;
        }
        if (more)
            continue;
#ifdef _WIN32
        Sleep(kPollMs);
#else
        const struct timespec pause = {0, kPollMs * 1000000L};
        nanosleep(&pause, nullptr);
#endif
    }
    // The part has ended (a call found it at its limit, or the log
    // closes): the files are cut to what they hold here, off the calls'
    // path, so that a stopped log takes no more of the disk than it holds.
    finish_files();
}

#ifdef _WIN32

HANDLE helperThread = nullptr;
HANDLE helperDone = nullptr;

std::atomic<bool> helperStarted{false};

DWORD WINAPI helper_main(LPVOID opened)
{
    helperStarted.store(true, std::memory_order_release);
    // Normal priority or lower, whatever the host's class.
    const DWORD cls = GetPriorityClass(GetCurrentProcess());
    const bool above = cls == HIGH_PRIORITY_CLASS || cls == REALTIME_PRIORITY_CLASS || cls == ABOVE_NORMAL_PRIORITY_CLASS;
    SetThreadPriority(GetCurrentThread(), above ? THREAD_PRIORITY_IDLE : THREAD_PRIORITY_NORMAL);
    help(reinterpret_cast<uintptr_t>(opened));
    SetEvent(helperDone);
    // Not back through this library's code: an unload may be unmapping it
    // as soon as the event is set. ExitThread waits for the loader's lock
    // (held by that unload) in the system's code.
    ExitThread(0);
}

// A thread made while the loader's lock is held (the part opens inside
// DllMain) starts only once it is let go of, and an unload right after the
// load would wait for it for good. So on Windows the helper starts with
// the first call (start_helper_now); until then the part has the room and
// pages it opened with.
uint64_t helperOpened = 0;

bool start_helper(uint64_t opened)
{
    helperOpened = opened;
    return false;
}

__attribute__((noinline)) void start_helper_now()
{
    helperStarted.store(false, std::memory_order_relaxed);
    if (!helperDone)
        helperDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    helperThread = helperDone ? CreateThread(nullptr, 0, helper_main,
                                             reinterpret_cast<LPVOID>(static_cast<uintptr_t>(helperOpened)), 0, nullptr)
                              : nullptr;
    state.helperRunning = helperThread != nullptr;
}

// Waits for the helper to have left its work, or to be gone (at the
// process's exit Windows ends it before this library's destructors run).
// Its exit may then wait for the loader's lock, which an unload holds: it
// is past this library's code by then.
void join_helper()
{
    // A thread made just before an unload may not have started: it waits
    // for the loader's lock, which the unload holds, and would start with
    // this library gone. Such a thread has run none of its code and holds
    // nothing: it is ended where it waits.
    for (int k = 0; k < 50 && !helperStarted.load(std::memory_order_acquire); ++k)
        Sleep(1);
    if (!helperStarted.load(std::memory_order_acquire)) {
        TerminateThread(helperThread, 0);
    } else {
        const HANDLE either[2] = {helperDone, helperThread};
        WaitForMultipleObjects(2, either, FALSE, INFINITE);
    }
    WaitForSingleObject(helperThread, 100);
    CloseHandle(helperThread);
    ResetEvent(helperDone);
    helperThread = nullptr;
}

#else

pthread_t helperThread{};
std::atomic<bool> helperStarted{false};

void *helper_main(void *opened)
{
    // The thread's nice value is the host's when it was made: no lower than 0.
    const pid_t self = static_cast<pid_t>(syscall(SYS_gettid));
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(self));
    if (errno == 0 && nice < 0)
        setpriority(PRIO_PROCESS, static_cast<id_t>(self), 0);
    helperStarted.store(true, std::memory_order_release);
    help(reinterpret_cast<uintptr_t>(opened));
    return nullptr;
}

bool start_helper(uint64_t opened)
{
    // Made with the normal policy of its own (SCHED_OTHER), not the host's,
    // and taking no signal meant for the host's threads.
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setinheritsched(&attributes, PTHREAD_EXPLICIT_SCHED);
    pthread_attr_setschedpolicy(&attributes, SCHED_OTHER);
    struct sched_param priority {};
    priority.sched_priority = 0;
    pthread_attr_setschedparam(&attributes, &priority);
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    helperStarted.store(false, std::memory_order_relaxed);
    const bool made = pthread_create(&helperThread, &attributes, helper_main,
                                     reinterpret_cast<void *>(static_cast<uintptr_t>(opened))) == 0;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    pthread_attr_destroy(&attributes);
    if (!made)
        return false;
    pthread_setname_np(helperThread, "kivtrace");
    // Until it has set its nice value it runs at the host's: the part
    // opens once it has (a second at most).
    for (int k = 0; k < 10000 && !helperStarted.load(std::memory_order_acquire); ++k) {
        const struct timespec pause = {0, 100000};
        nanosleep(&pause, nullptr);
    }
    return true;
}

void join_helper() { pthread_join(helperThread, nullptr); }

#endif

void stop_helper()
{
    if (!state.helperRunning)
        return;
    state.helperStop.store(true, std::memory_order_release);
    join_helper();
    state.helperRunning = false;
}

// --- Records --------------------------------------------------------------------

// What each operation (numbered from 1) hands back through the caller's
// area: nothing, a raw block, a list of doubles, the two doubles of a
// pair; Set_Window's windows are the caller's floats.
enum Area : uint8_t { kNone, kBlock, kList, kPair, kWindows };
constexpr uint8_t kOperations = 32;  // a power of two above 18, for the mask
constexpr Area kAreas[kOperations] = {
    kNone,  kNone, kNone, kNone, kNone, kBlock, kList, kWindows, kNone, kNone,
    kNone,  kNone, kPair, kPair, kPair, kNone,  kNone, kNone,    kNone,
};

// Stores a record of `size` bytes built by `fill` at its place; false
// when the file cannot take it.
template <typename Fill>
bool put_record(uint64_t size, const r::Head &head, Fill fill)
{
    char *at = place_at(state.text, size);
    if (!at)
        return false;
    fill(at);
    commit(at, head);
    state.text.length += size;
    state.text.written.store(state.text.length, std::memory_order_relaxed);
    return true;
}

bool put_calibration(const Pair &p)
{
    return put_record(sizeof(r::CalibrationRecord), head_of(sizeof(r::CalibrationRecord), r::kCalibration),
                      [&](char *at) {
                          r::CalibrationRecord c{};
                          c.ticks = p.ticks;
                          c.monotonic = p.monotonic;
                          std::memcpy(at + sizeof(r::Head), reinterpret_cast<char *>(&c) + sizeof(r::Head),
                                      sizeof c - sizeof(r::Head));
                      });
}

// The helper's pair, when it has one the log does not hold yet.
// Called with kAttendPair taken out of `attention`.
__attribute__((noinline, cold)) void store_pair()
{
    // The helper may be at it: then the pair waits for the next call.
    const uint32_t before = state.pairSequence.load(std::memory_order_acquire);
    const Pair p{state.pairTicks.load(std::memory_order_relaxed), state.pairMonotonic.load(std::memory_order_relaxed)};
    std::atomic_thread_fence(std::memory_order_acquire);
    if (!(before & 1) && state.pairSequence.load(std::memory_order_relaxed) == before)
        put_calibration(p);
    else
        state.attention.fetch_or(kAttendPair, std::memory_order_relaxed);
}

const char *stop_text(uint8_t why)
{
    switch (why) {
    case r::kStopClosed: return "closed";
    case r::kStopLimit: return "KIVTRACE_LIMIT_MB reached";
    case r::kStopDisk: return "the disk's free space would have gone below what the log leaves free";
    default: return "the files could not grow";
    }
}

// Stores the last pair of clocks and the closing record. The room for
// both is kept free of every other record.
void put_closing(uint8_t why)
{
    put_calibration(read_pair());
    const uint64_t end = state.text.length + sizeof(r::ClosingRecord);
    put_record(sizeof(r::ClosingRecord), head_of(sizeof(r::ClosingRecord), r::kClosing, why), [&](char *at) {
        r::ClosingRecord c{};
        c.calls = state.calls;
        c.logBytes = end;
        c.blocksBytes = state.blocks.length;
        c.trailer = r::kClosingTrailer;
        std::memcpy(at + sizeof(r::Head), reinterpret_cast<char *>(&c) + sizeof(r::Head), sizeof c - sizeof(r::Head));
    });
}


// Ends the part: its closing record, then (off the caller's path when a
// call ends it: the helper is past its last round by then) the files.
__attribute__((noinline, cold)) void stop_part(uint8_t why)
{
    put_closing(why);
    state.stopReason = why;
    std::snprintf(stoppedText, sizeof stoppedText, "%s", stop_text(why));
    set_phase(kClosed);
    state.helperStop.store(true, std::memory_order_release);
}

// --- Opening a part ----------------------------------------------------------------

// Where an existing file's records end, and its blocks: the closing
// record's word ends a part that closed; else the last part's records
// are walked (the blocks they name, too); else (a damaged part or a
// format-2 log) its last byte that is not zero. The new part starts at
// the next multiple of kPartAlign.
void existing_end(File text, File blocks, uint64_t &textEnd, uint64_t &blocksEnd)
{
    const uint64_t size = file_size(text);
    blocksEnd = file_size(blocks);
    uint64_t last = size;  // one past the last byte that is not zero
    char chunk[65536];
    for (bool found = false; last > 0 && !found;) {
        const size_t n = last < sizeof chunk ? static_cast<size_t>(last) : sizeof chunk;
        if (!read_at(text, last - n, chunk, n))
            break;
        size_t k = n;
        while (k > 0 && chunk[k - 1] == 0)
            --k;
        found = k > 0;
        last -= n - k;
    }
    textEnd = last;
    uint64_t word = 0;
    if (last >= 8 && read_at(text, last - 8, &word, 8) && word == r::kClosingTrailer)
        return;
    // The last part's start: its magic at a multiple of kPartAlign.
    uint64_t part = last / r::kPartAlign * r::kPartAlign;
    for (;; part -= r::kPartAlign) {
        unsigned char magic[16];
        if (read_at(text, part, magic, sizeof magic) && std::memcmp(magic, r::kMagic, sizeof magic) == 0)
            break;
        if (part == 0)
            return;
    }
    r::PartHeader header;
    if (!read_at(text, part, &header, sizeof header) || header.head.kind != r::kPart ||
        header.head.size < sizeof header || part + header.head.size > size)
        return;
    uint64_t blocksTo = header.blocksStart, at = part + header.head.size;
    static char buffer[1 << 20];  // (open_log holds the lock)
    uint64_t bufferStart = 0, bufferEnd = 0;
    while (at + sizeof(r::Head) <= size) {
        r::CallRecord record{};
        const size_t n = at + sizeof record <= size ? sizeof record : sizeof(r::Head);
        if (at < bufferStart || at + n > bufferEnd) {
            const uint64_t left = size - at;
            const size_t fill = left < sizeof buffer ? static_cast<size_t>(left) : sizeof buffer;
            if (!read_at(text, at, buffer, fill))
                break;
            bufferStart = at;
            bufferEnd = at + fill;
        }
        std::memcpy(&record, buffer + (at - bufferStart), n);
        const r::Head &h = record.head;
        if (h.size < sizeof(r::Head) || h.size % r::kRecordAlign || h.size > r::kMaxRecord || at + h.size > size)
            break;
        if (h.kind == r::kCall && h.operation == 5 && !(h.flags & (r::kThrew | r::kNullArea)) && h.size >= sizeof record) {
            const uint64_t end = record.values.span.offset + record.values.span.count * sizeof(double);
            if (end > blocksTo)
                blocksTo = end;
        }
        at += h.size;
    }
    if (at > textEnd)
        textEnd = at;
    blocksEnd = (blocksTo + 7) / 8 * 8;
}

void local_date(char *out, size_t capacity, time_t seconds)
{
    struct tm t;
#ifdef _WIN32
    localtime_s(&t, &seconds);
#else
    localtime_r(&seconds, &t);
#endif
    std::strftime(out, capacity, "%Y-%m-%d %H:%M:%S", &t);
}

unsigned long process_id()
{
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<unsigned long>(getpid());
#endif
}

uint8_t exported(const kivtrace::Variables &v)
{
    return static_cast<uint8_t>((v.nChans ? r::kHasNChans : 0) | (v.Status ? r::kHasStatus : 0) |
                                (v.Usemouse ? r::kHasUsemouse : 0));
}

// The part header, the magic last of it.
bool put_header(const char *real_library, const Pair &opened, uint64_t blocksStart)
{
    char date[32];
    const time_t seconds = std::time(nullptr);
    local_date(date, sizeof date, seconds);
    const char *texts[4] = {date, real_library, state.place.blocks_name, state.place.previous};
    uint32_t lengths[4];
    uint64_t size = sizeof(r::PartHeader);
    for (int k = 0; k < 4; ++k) {
        const size_t n = std::strlen(texts[k]);
        lengths[k] = static_cast<uint32_t>(n < kivtrace::kPathChars ? n : kivtrace::kPathChars);
        size += lengths[k];
    }
    size = r::padded(size);
    char *at = place_at(state.text, size);
    if (!at)
        return false;
    r::PartHeader h{};
    h.format = r::kFormat;
    h.clock = state.clock;
    h.variables = state.exported;
    h.process = process_id();
    h.ticks = opened.ticks;
    h.monotonic = opened.monotonic;
    h.ticksPerSecond = state.ticksPerSecond;
    h.unixTime = static_cast<int64_t>(seconds);
    h.blocksStart = blocksStart;
    std::memcpy(h.text, lengths, sizeof lengths);
    const size_t fixedStart = sizeof h.magic + sizeof h.head;
    std::memcpy(at + fixedStart, reinterpret_cast<char *>(&h) + fixedStart, sizeof h - fixedStart);
    char *out = at + sizeof h;
    for (int k = 0; k < 4; ++k) {
        std::memcpy(out, texts[k], lengths[k]);
        out += lengths[k];
    }
    commit(at + sizeof h.magic, head_of(size, r::kPart));
    std::atomic_thread_fence(std::memory_order_release);
    std::memcpy(at, r::kMagic, sizeof r::kMagic);
    state.text.length += size;
    return true;
}

bool put_note(uint8_t kind, const char *text)
{
    const size_t n = std::strlen(text);
    const uint64_t size = r::padded(sizeof(r::NoteRecord) + n);
    if (size > r::kMaxRecord)
        return false;
    return put_record(size, head_of(size, r::kNote, kind), [&](char *at) {
        const uint32_t length = static_cast<uint32_t>(n);
        std::memcpy(at + sizeof(r::Head), &length, sizeof length);
        std::memcpy(at + sizeof(r::NoteRecord), text, n);
    });
}

bool put_opening_variables()
{
    r::Variables now{};
    const kivtrace::Variables &v = state.variables;
    if (v.nChans)
        now.nChans = *v.nChans;
    if (v.Status)
        std::memcpy(now.Status, v.Status, sizeof now.Status);
    if (v.Usemouse)
        now.Usemouse = *v.Usemouse;
    now.changed = state.exported;
    state.shown = now;
    return put_record(sizeof(r::VariablesRecord), head_of(sizeof(r::VariablesRecord), r::kVariables), [&](char *at) {
        std::memcpy(at + sizeof(r::Head), &now, sizeof now);
    });
}


void prepare_stream(Stream &s, File file, uint64_t at, uint64_t makeAhead, uint64_t roomAhead)
{
    s.file = file;
    s.open = true;
    s.length = at;
    s.written.store(at, std::memory_order_relaxed);
    s.mappedFrom = s.mappedTo = at >> kViewShift;
    s.size = file_size(file);
    s.made = at;
    s.makeAhead = makeAhead;
    s.roomAhead = roomAhead;
    s.room.store(0, std::memory_order_relaxed);
    s.viewsEnd.store(0, std::memory_order_relaxed);
    s.base = nullptr;
    s.baseEnd = s.baseNext = s.fastStop = 0;
}

void register_fork();

bool open_part(const char *real_library, const kivtrace::Variables &variables)
{
    kivtrace::Place &place = state.place;
    if (!kivtrace::open_place(place))
        return false;
    choose_clock();
    // A variable the library does not export reads as a constant 0, so
    // that a call compares all three without asking which it has.
    static const int32_t noChannels = 0;
    static const double noStatus[kStatusShown] = {};
    static const unsigned char noMouse = 0;
    state.exported = exported(variables);
    state.variables = variables;
    if (!state.variables.nChans)
        state.variables.nChans = &noChannels;
    if (!state.variables.Status)
        state.variables.Status = noStatus;
    if (!state.variables.Usemouse)
        state.variables.Usemouse = &noMouse;
    const uint64_t fixed = fixed_limit();
    state.fixedLimit = fixed != 0;
    uint64_t textEnd = 0, blocksEnd = 0;
    for (;;) {
        if (!place.fresh)
            existing_end(place.text, place.blocks, textEnd, blocksEnd);
        textEnd = (textEnd + r::kPartAlign - 1) / r::kPartAlign * r::kPartAlign;
        // A continued default log at its fixed limit: a new file goes on
        // from it. A named one gains nothing.
        if (!fixed || textEnd + blocksEnd + r::kPartAlign + kTail <= fixed)
            break;
        std::snprintf(stoppedText, sizeof stoppedText, "%s", stop_text(r::kStopLimit));
        if (!place.continued || !kivtrace::next_place(place)) {
            if (place.continued)
                return false;
            kivtrace::close_place(place);
            return false;
        }
        textEnd = blocksEnd = 0;
    }
    stoppedText[0] = 0;
    std::snprintf(lastPath, sizeof lastPath, "%s", place.path);
    // Pages a few ms ahead of a writer at full speed, room tens of ms.
    prepare_stream(state.text, place.text, textEnd, uint64_t{8} << 20, uint64_t{32} << 20);
    prepare_stream(state.blocks, place.blocks, blocksEnd, uint64_t{32} << 20, uint64_t{64} << 20);
    {
        std::lock_guard<std::mutex> hold(viewsLock);
        state.limit.store(fixed ? fixed : disk_limit(), std::memory_order_relaxed);
        // Room for the header and a closing record at least, even on a
        // disk that has none to spare: the part then says why it stopped.
        make_room(state.text, textEnd, textEnd + r::kPartAlign * 4, kAhead + 1);
    }
    // The first views, room and pages before the first call, so that it
    // is as quick as any other.
    // (a few MiB of each: the helper makes the rest from its first round)
    for (int k = 0; k < 4; ++k) {
        ready_ahead(state.text, state.limit.load(std::memory_order_relaxed));
        ready_ahead(state.blocks, state.limit.load(std::memory_order_relaxed));
    }
    Pair opened;
    state.ticksPerSecond = measure_rate(opened);
    if (!put_header(real_library, opened, blocksEnd)) {
        finish_files();
        return false;
    }
    if (place.refused[0])
        put_note(r::kNoteRefused, place.refused);
    put_opening_variables();
    state.calls = 0;
    state.stopReason = 0;
    state.attention.fetch_and(~uint32_t{kAttendPair | kAttendLimit}, std::memory_order_relaxed);
    refresh_fast_stop();
    state.helperStop.store(false, std::memory_order_relaxed);
    const uint64_t limit = state.limit.load(std::memory_order_relaxed);
    if (state.text.length + state.blocks.length + kTail > limit) {
        stop_part(fixed ? r::kStopLimit : r::kStopDisk);
        finish_files();
        return false;
    }
    register_fork();
    state.helperRunning = start_helper(opened.monotonic);
    if (!state.helperRunning)
        state.attention.fetch_or(kAttendHelper, std::memory_order_relaxed);
    set_phase(kOpen);
    return true;
}

// --- Forks ---------------------------------------------------------------------------

#ifdef _WIN32

void register_fork() {}

#else

// A stream of no file.
void forget_stream(Stream &s)
{
    for (View &v : s.views)
        v = View{};
    s.file = File{};
    s.open = false;
    s.length = s.size = s.made = s.makeAhead = s.mappedFrom = s.mappedTo = s.baseEnd = s.baseNext = s.fastStop = 0;
    s.base = nullptr;
    s.written.store(0, std::memory_order_relaxed);
    s.room.store(0, std::memory_order_relaxed);
    s.viewsEnd.store(0, std::memory_order_relaxed);
}

void before_fork()
{
    lock.lock();
    pagesLock.lock();
    viewsLock.lock();
}

void after_fork_parent()
{
    viewsLock.unlock();
    pagesLock.unlock();
    lock.unlock();
}

// A child has its parent's mappings and descriptors but not the helper:
// it leaves the log to the parent. Its mappings and descriptors go (which
// changes nothing of the files), and its own first call opens a log of
// its own.
void after_fork_child()
{
    viewsLock.unlock();
    pagesLock.unlock();
    lock.unlock();
    const bool wasOpen = phase.load(std::memory_order_relaxed) == kOpen;
    if (state.text.open) {
        for (Stream *s : {&state.text, &state.blocks}) {
            for (View &v : s->views)
                if (v.data)
                    munmap(v.data, kViewSpan);
            close(s->file);
            forget_stream(*s);
        }
        state.place = kivtrace::Place{};
    }
    state.helperRunning = false;
    state.helperStop.store(false, std::memory_order_relaxed);
    set_phase(wasOpen ? kForked : kClosed);
}

void register_fork()
{
    static bool registered = false;
    if (!registered)
        registered = pthread_atfork(before_fork, after_fork_parent, after_fork_child) == 0;
}

#endif

}  // namespace

// --- The interface -----------------------------------------------------------------

std::atomic<int> kivtrace::detail::phase{kClosed};
#ifdef KIVTRACE_TSC_CLOCK
bool kivtrace::detail::useTsc = false;
#endif

uint64_t kivtrace::detail::clock_ticks()
{
#ifdef _WIN32
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<uint64_t>(t.QuadPart);
#else
    return monotonic_ns();
#endif
}

void kivtrace::open_log(const char *real_library, const Variables &variables)
{
    std::lock_guard<RecordLock> hold(lock);
    if (phase.load(std::memory_order_relaxed) == kOpen)
        return;
    stop_helper();  // of a part that a call stopped
    finish_files();
    std::snprintf(savedLibrary, sizeof savedLibrary, "%s", real_library);
    savedVariables = variables;
    open_part(real_library, variables);
}

void kivtrace::close_log()
{
    std::lock_guard<RecordLock> hold(lock);
    const int was = phase.load(std::memory_order_relaxed);
    if (was == kForked)
        set_phase(kClosed);
    if (was == kOpen) {
        if (state.attention.exchange(0, std::memory_order_acquire) & kAttendPair)
            store_pair();
        stop_part(r::kStopClosed);
    }
    stop_helper();  // which finishes the files as it ends
    finish_files();  // (when there was no helper)
}

bool kivtrace::detail::open_in_child()
{
    std::lock_guard<RecordLock> hold(lock);
    if (phase.load(std::memory_order_relaxed) == kForked && !open_part(savedLibrary, savedVariables))
        set_phase(kClosed);
    return phase.load(std::memory_order_relaxed) == kOpen;
}

void kivtrace::write_note(uint8_t kind, const char *text)
{
    std::lock_guard<RecordLock> hold(lock);
    if (phase.load(std::memory_order_relaxed) == kOpen && !put_note(kind, text))
        stop_part(r::kStopFailed);
}

namespace {

using kivtrace::Call;
static_assert(offsetof(Call, operation) == offsetof(r::CallRecord, head) + offsetof(r::Head, operation) &&
              offsetof(Call, flags) == offsetof(r::CallRecord, head) + offsetof(r::Head, flags) &&
              offsetof(Call, start) == offsetof(r::CallRecord, start) &&
              offsetof(Call, end) == offsetof(r::CallRecord, end) &&
              offsetof(Call, result) == offsetof(r::CallRecord, result) &&
              offsetof(Call, arguments) == offsetof(r::CallRecord, arguments) &&
              offsetof(Call, values) == offsetof(r::CallRecord, values));

// The 64 bytes of a call's record, its head aside: the call's own.
inline void put_call(char *at, const Call &call)
{
    std::memcpy(at + sizeof(r::Head), &call.start, sizeof(r::CallRecord) - sizeof(r::Head));
}

// The same with other values.
inline void put_call(char *at, const Call &call, const r::Values &values)
{
    put_call(at, call);
    std::memcpy(at + offsetof(r::CallRecord, values), &values, sizeof values);
}

// The head of a call's record of `size` bytes, with `flags` besides the
// call's: the call's first 8 bytes, the size and kind added (the fields
// are little-endian).
inline r::Head call_head(const Call &call, uint64_t size, uint16_t flags)
{
    uint64_t word;
    std::memcpy(&word, &call, sizeof word);
    word |= size | uint64_t{r::kCall} << 32 | uint64_t{flags} << 48;
    r::Head head;
    std::memcpy(&head, &word, sizeof head);
    return head;
}

inline bool over_limit(uint64_t bytes)
{
    return state.text.length + state.blocks.length + bytes + kTail > state.limit.load(std::memory_order_relaxed);
}

__attribute__((noinline, cold)) void stop_at_limit() { stop_part(state.fixedLimit ? r::kStopLimit : r::kStopDisk); }

// Where a record of `size` bytes goes at the log's end, the limit and the
// file's room seen to; null when the part ended there.
__attribute__((noinline)) char *reserve_slowly(uint64_t size)
{
    if (over_limit(size)) {
        stop_at_limit();
        return nullptr;
    }
    char *at = place_at(state.text, size);
    if (!at) {
        stop_part(r::kStopFailed);
        return nullptr;
    }
    refresh_fast_stop();
    return at;
}

// The same for a record of at most kFastRecord bytes, in one comparison
// while it is far from the view's end and the limit.
__attribute__((always_inline)) inline char *reserve(uint64_t size)
{
    Stream &t = state.text;
    return t.length < t.fastStop ? t.base + t.length : reserve_slowly(size);
}

inline void committed(char *at, const r::Head &head)
{
    const uint64_t size = head.size;
    commit(at, head);
    state.text.length += size;
    state.text.written.store(state.text.length, std::memory_order_relaxed);
    ++state.calls;
}

// Sees to what `attention` holds before a call's record: the helper to
// start, the limit, the helper's pair of clocks. False when the part is
// not open.
__attribute__((noinline, cold)) bool attend()
{
    if (phase.load(std::memory_order_relaxed) != kOpen)
        return false;
    const uint32_t what = state.attention.exchange(0, std::memory_order_acquire);
#ifdef _WIN32
    if (what & kAttendHelper)
        start_helper_now();
#endif
    if (what & kAttendLimit)
        refresh_fast_stop();
    if (what & kAttendPair)
        store_pair();
    return true;
}

// Whether a call's record may be stored: the part is open and nothing
// else waits. Under `lock`.
__attribute__((always_inline)) inline bool may_store()
{
    return state.attention.load(std::memory_order_relaxed) == 0 || attend();
}

// The variables as the library held them at a call's return, read once
// and compared with those the log showed last, bit for bit; what a record
// shows is what was compared, even of a library that changes them
// meanwhile.
struct VariablesNow {
#if defined(__SSE2__)
    __m128i status[4];  // Status's 56 bytes from 0, 16, 32 and 40
#else
    double status[kStatusShown];
#endif
    int32_t nChans;
    uint8_t Usemouse;
    bool statusSame;

    bool same() const
    {
        const r::Variables &shown = state.shown;
        return statusSame && ((static_cast<uint32_t>(nChans) ^ static_cast<uint32_t>(shown.nChans)) |
                              static_cast<uint32_t>(Usemouse ^ shown.Usemouse)) == 0;
    }
};

__attribute__((always_inline)) inline VariablesNow variables_now()
{
    const kivtrace::Variables &v = state.variables;
    const r::Variables &shown = state.shown;
    VariablesNow now;
#if defined(__SSE2__)
    const auto load = [](const double *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); };
    for (int k = 0; k < 3; ++k)
        now.status[k] = load(v.Status + 2 * k);
    now.status[3] = load(v.Status + 5);
    const __m128i equal = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(now.status[0], load(shown.Status)),
                                                      _mm_cmpeq_epi8(now.status[1], load(shown.Status + 2))),
                                        _mm_and_si128(_mm_cmpeq_epi8(now.status[2], load(shown.Status + 4)),
                                                      _mm_cmpeq_epi8(now.status[3], load(shown.Status + 5))));
    now.statusSame = _mm_movemask_epi8(equal) == 0xffff;
#else
    std::memcpy(now.status, v.Status, sizeof now.status);
    now.statusSame = std::memcmp(now.status, shown.Status, sizeof now.status) == 0;
#endif
    now.nChans = *v.nChans;
    now.Usemouse = *v.Usemouse;
    return now;
}

// Stores `now` (not the same) as the Variables at `to` and as those
// shown from now on.
__attribute__((always_inline)) inline void show(const VariablesNow &now, char *to)
{
    r::Variables &shown = state.shown;
    const uint64_t changed = (now.statusSame ? 0 : r::kHasStatus) | (now.nChans != shown.nChans ? r::kHasNChans : 0) |
                             (now.Usemouse != shown.Usemouse ? r::kHasUsemouse : 0);
    const uint64_t scalars = static_cast<uint32_t>(now.nChans) | uint64_t{now.Usemouse} << 32 | changed << 40;
    for (char *into : {to, reinterpret_cast<char *>(&shown)}) {
        std::memcpy(into, &scalars, sizeof scalars);
#if defined(__SSE2__)
        auto *status = reinterpret_cast<__m128i *>(into + offsetof(r::Variables, Status));
        _mm_storeu_si128(status, now.status[0]);
        _mm_storeu_si128(status + 1, now.status[1]);
        _mm_storeu_si128(status + 2, now.status[2]);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(into + offsetof(r::Variables, Status) + 5 * sizeof(double)),
                         now.status[3]);
#else
        std::memcpy(into + offsetof(r::Variables, Status), now.status, sizeof now.status);
#endif
    }
}

// A call with a payload (levels past the quick path's, windows) or a
// block, the variables after it when `now` (read as the call returned)
// differs from those shown.
__attribute__((noinline)) void write_whole_call(const Call &call, Area area, const VariablesNow &now)
{
    uint16_t flags = call.flags;
    uint64_t payload = 0, blockBytes = 0, listed = 0;
    const void *listData = nullptr;
    r::Values values = call.values;
    // The most a payload holds, room left for the variables.
    const uint64_t most = r::kMaxRecord - sizeof(r::CallRecord) - sizeof(r::Variables);
    if (area == kWindows) {
        const int32_t count = call.arguments.Set_Window.count;
        if (!call.windows) {
            flags |= r::kNullArea;
        } else if (count > 0) {
            listed = 5 * static_cast<uint64_t>(count);
            if (listed > most / sizeof(float)) {
                listed = most / sizeof(float);
                flags |= r::kCut;
            }
            payload = listed * sizeof(float);
            listData = call.windows;
        }
        values.span.offset = 0;
        values.span.count = listed;
    } else if (area != kNone && !call.area) {
        flags |= r::kNullArea;
    } else if (area == kBlock) {
        blockBytes = call.count * sizeof(double);
        values.span.offset = state.blocks.length;
        values.span.count = call.count;
    } else if (area == kList) {
        listed = call.count;
        if (listed > most / sizeof(double)) {
            listed = most / sizeof(double);
            flags |= r::kCut;
        }
        payload = listed * sizeof(double);
        listData = call.area;
        values.span.offset = 0;
        values.span.count = listed;
    } else if (area == kPair) {
        std::memcpy(values.pair, call.area, sizeof values.pair);
    }
    const bool changed = !now.same();
    if (changed)
        flags |= r::kChanged;
    const uint64_t listBytes = r::padded(payload);
    const uint64_t size = sizeof(r::CallRecord) + listBytes + (changed ? sizeof(r::Variables) : 0);
    if (over_limit(size + blockBytes)) {
        stop_at_limit();
        return;
    }
    // The block first: a record that is stored names a block that is.
    if (blockBytes) {
        if (!store(state.blocks, call.area, blockBytes)) {
            stop_part(r::kStopFailed);
            return;
        }
        state.blocks.written.store(state.blocks.length, std::memory_order_relaxed);
        refresh_fast_stop();
    }
    char *at = place_at(state.text, size);
    if (!at) {
        stop_part(r::kStopFailed);
        return;
    }
    put_call(at, call, values);
    char *tail = at + sizeof(r::CallRecord);
    if (payload) {
        std::memcpy(tail, listData, payload);
        if (listBytes > payload)
            std::memset(tail + payload, 0, listBytes - payload);
        tail += listBytes;
    }
    if (changed)
        show(now, tail);
    committed(at, head_of(size, r::kCall, call.operation, flags));
}

// Stores a call's record of `size` bytes (at most kFastRecord): the call's
// 64 bytes, then what `fill` puts after them; the variables after all when
// they changed. At `at`, which holds room for them all.
template <typename Fill>
__attribute__((always_inline)) inline void write_quick_call(const Call &call, char *at, uint64_t size, Fill fill)
{
    const VariablesNow now = variables_now();
    put_call(at, call);
    fill(at);
    if (now.same()) {
        committed(at, call_head(call, size, 0));
    } else {
        show(now, at + size);
        committed(at, call_head(call, size + sizeof(r::Variables), r::kChanged));
    }
}

// Whether a record takes the quick path, the lock then held: the lock
// was free, nothing waits, and the end of the log is far from the view's
// end and the limit (the record goes at quick_place()). Nothing on the
// quick path calls, so that it keeps to the registers it is given.
__attribute__((always_inline)) inline bool quick()
{
    if (!lock.try_lock())
        return false;
    if (state.attention.load(std::memory_order_relaxed) == 0 && state.text.length < state.text.fastStop)
        return true;
    lock.unlock();
    return false;
}

__attribute__((always_inline)) inline char *quick_place() { return state.text.base + state.text.length; }

// A call that threw: the record alone.
void write_threw_call(const Call &call)
{
    char *at = reserve(sizeof(r::CallRecord));
    if (!at)
        return;
    put_call(at, call);
    committed(at, call_head(call, sizeof(r::CallRecord), 0));
}

__attribute__((noinline)) void write_record_call_slowly(const Call &call)
{
    std::lock_guard<RecordLock> hold(lock);
    if (!may_store())
        return;
    if (call.flags & r::kThrew) {
        write_threw_call(call);
    } else if (char *at = reserve(sizeof(r::CallRecord) + sizeof(r::Variables))) {
        write_quick_call(call, at, sizeof(r::CallRecord), [](char *) {});
    }
}

// The most doubles of get_Level's list on the quick path.
constexpr size_t kQuickList = (kFastRecord - sizeof(r::CallRecord) - sizeof(r::Variables)) / sizeof(double);

// get_Level's list after the record at `at`.
__attribute__((always_inline)) inline void write_list_call_at(const Call &call, char *at)
{
    const size_t count = call.count;
    write_quick_call(call, at, sizeof(r::CallRecord) + count * sizeof(double), [&](char *record_at) {
        // (span.offset is the call's zero)
        reinterpret_cast<r::CallRecord *>(record_at)->values.span.count = count;
        // Two doubles a move (the levels are few), the last two moved
        // last, over what the others moved when the count is odd.
        char *list = record_at + sizeof(r::CallRecord);
        const char *from = reinterpret_cast<const char *>(call.area);
        constexpr size_t two = 2 * sizeof(double);
        if (count >= 2 && count <= 4) {
            std::memcpy(list, from, two);
            std::memcpy(list + (count - 2) * sizeof(double), from + (count - 2) * sizeof(double), two);
        } else if (count >= 2) {
            const size_t last = (count - 2) * sizeof(double);
            for (size_t k = 0; k < last; k += two)
                std::memcpy(list + k, from + k, two);
            std::memcpy(list + last, from + last, two);
        } else if (count == 1) {
            std::memcpy(list, from, sizeof(double));
        }
    });
}

__attribute__((noinline)) void write_list_call_slowly(const Call &call)
{
    std::lock_guard<RecordLock> hold(lock);
    if (!may_store())
        return;
    if (!call.area || call.count > kQuickList)
        write_whole_call(call, kList, variables_now());
    else if (char *at = reserve(sizeof(r::CallRecord) + call.count * sizeof(double) + sizeof(r::Variables)))
        write_list_call_at(call, at);
}

}  // namespace

// The common calls take the quick path: no call is made on it, and any
// other case goes on in the *_slowly function.
void kivtrace::write_record_call(const Call &call)
{
    if ((call.flags & r::kThrew) || !quick())
        return write_record_call_slowly(call);
    write_quick_call(call, quick_place(), sizeof(r::CallRecord), [](char *) {});
    lock.unlock();
}

void kivtrace::write_list_call(const Call &call)
{
    if (!call.area || call.count > kQuickList || !quick())
        return write_list_call_slowly(call);
    write_list_call_at(call, quick_place());
    lock.unlock();
}

void kivtrace::write_call(const Call &call)
{
    std::lock_guard<RecordLock> hold(lock);
    if (!may_store())
        return;
    if (call.flags & r::kThrew)
        write_threw_call(call);
    else
        write_whole_call(call, kAreas[call.operation & (kOperations - 1)], variables_now());
}

void kivtrace::status(Status &out)
{
    std::lock_guard<RecordLock> hold(lock);
    out = Status{};
    out.recording = phase.load(std::memory_order_relaxed) == kOpen;
    out.calls = state.calls;
    out.bytes = state.text.length + state.blocks.length;
    out.limit = state.limit.load(std::memory_order_relaxed);
    out.fixedLimit = state.fixedLimit;
    std::snprintf(out.stopped, sizeof out.stopped, "%s", out.recording ? "" : stoppedText);
    std::snprintf(out.log, sizeof out.log, "%s", lastPath);
}
