// kivtrace: a KivControl that passes every call to the real library behind
// it (libKivControl-real.so, KivControl-real.dll, in the same folder) and
// logs it, with what the library handed back and its variables where they
// changed. Arguments go through untouched, areas and the window buffer by
// the same address, and each result comes back as the real library gave
// it. The three variables are not here: on Linux the loader finds them in
// the real library, which this one needs; on Windows this DLL forwards
// them to it (KivControl.def). So the gateways read the real library's own
// variables, live.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string_view>

#include "kivcontrol.h"
#include "loaded.h"
#include "log.h"
#include "logplace.h"
#include "render.h"
#include "status.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>

#include <climits>
#include <cstdlib>
#endif

namespace {

// The real library's operations, bound once, on first use.
struct Real {
    decltype(&::Kiv_Init) Kiv_Init;
    decltype(&::Kiv_Clear) Kiv_Clear;
    decltype(&::Reset_Status) Reset_Status;
    decltype(&::Check) Check;
    decltype(&::get_Rawtrace) get_Rawtrace;
    decltype(&::get_Level) get_Level;
    decltype(&::Set_Window) Set_Window;
    decltype(&::set_Noise) set_Noise;
    decltype(&::get_Noise) get_Noise;
    decltype(&::ShiftOffset) ShiftOffset;
    decltype(&::SetZero) SetZero;
    decltype(&::Use_Mouse) Use_Mouse;
    decltype(&::get_Cursor_Pos) get_Cursor_Pos;
    decltype(&::get_Eye) get_Eye;
    decltype(&::DO_Word) DO_Word;
    decltype(&::DO_Bit) DO_Bit;
    decltype(&::Pulse) Pulse;
    decltype(&::Anaout) Anaout;
};

Real real;
kivtrace::Variables variables;  // where the real library holds them
// nChans's, or a zero for a library without it; set as it binds.
const int32_t noChannels = 0;
const int32_t *channelsAt = &noChannels;
char realPath[4096] = "(not found)";
bool behindItself = false;  // the real library is a copy of this proxy
// This library is that copy: the proxy in front of it logs, this one not.
bool inRealPlace = false;
// The code of this library and of the real one: a call from there is the
// real library's own.
kivtrace::Loaded self, realCode;

namespace log3 = kivtrace::log3;
using kivtrace::Call;

// A call is the real library's own (log3::kInner) when it comes from the
// real library's code (from within another call, from a thread of its
// own, from its initialiser), from this library's (an operation of the
// real library that ends in a jump to another, so that the return leads
// back into the proxy), or before this library's initialiser has run
// (while the libraries load, nothing outside can call yet). The caller's
// return address tells them apart at the cost of two comparisons: a count
// of calls in progress per thread would cost a thread-local look-up on
// every call (in a loaded library, a call into the loader).
//
// (Inline, as what follows: the operations' own frames are their cost.)
// The two libraries' code as the check reads it. Until this library's
// initialiser has run, the real library's range is all memory, so that
// every call is its own; the initialiser then sets its start and, after
// it, its size (a caller read meanwhile still lies in that range, which
// only an address just before the real library's code would not).
struct CodeRange {
    std::atomic<uintptr_t> start{0}, size{0};
};
CodeRange selfRange, realRange{{0}, {~uintptr_t{0}}};

void set_range(CodeRange &range, const kivtrace::Loaded &code)
{
    range.start.store(code.codeStart, std::memory_order_relaxed);
    range.size.store(code.codeEnd - code.codeStart, std::memory_order_release);
}

__attribute__((always_inline)) inline bool holds(const CodeRange &code, const void *address)
{
    return reinterpret_cast<uintptr_t>(address) - code.start.load(std::memory_order_relaxed) <
           code.size.load(std::memory_order_relaxed);
}

__attribute__((always_inline)) inline bool inner(const void *caller)
{
    return holds(realRange, caller) || holds(selfRange, caller);
}

// A call's record before it runs: what the record holds of the arguments
// and values zero; start, end and result come with the call, and the
// operations that write into an area set `area`, `count` or `windows`.
__attribute__((always_inline)) inline Call call_of(int operation, const void *caller)
{
    Call call;
    call.operation = static_cast<uint8_t>(operation);
    call.flags = inner(caller) ? log3::kInner : 0;
    call.arguments = log3::Arguments{};
    call.values = log3::Values{};
    return call;
}

// What a call handed back, into its record.
template <typename R>
void take_result(Call &call, R result)
{
    call.result = static_cast<int64_t>(result);
}

void take_result(Call &call, double *pair)
{
    call.result = 0;
    if (pair) {
        call.values.pair[0] = pair[0];
        call.values.pair[1] = pair[1];
    } else {
        call.flags |= log3::kNoPair;
    }
}

void take_result(Call &call, OffsetRecord record)
{
    call.result = 0;
    for (int k = 0; k < 4; ++k)
        call.values.record[k] = record.v[k];
}

// What a call's record takes beyond its arguments and result: nothing
// (the record alone), the two doubles the call wrote into the caller's
// area, get_Level's list after the record, or what it wrote there or
// took from the window buffer, after the record or into the blocks file.
enum Written { kRecord, kPair, kList, kArea };

// Calls the real operation and logs it: its time, the result it returned
// and what it wrote, or that it threw (passed on).
template <Written written, typename R, typename... P, typename... A>
__attribute__((always_inline)) inline R logged(Call &call, R (*operation)(P...), A... args)
{
    call.start = kivtrace::ticks();
    R result{};
    try {
        result = operation(args...);
    } catch (...) {
        call.end = kivtrace::ticks();
        call.flags |= log3::kThrew;
        call.result = 0;
        kivtrace::write_record_call(call);  // what it wrote means nothing
        throw;
    }
    call.end = kivtrace::ticks();
    take_result(call, result);
    if (written == kPair) {
        if (call.area)
            std::memcpy(call.values.pair, call.area, sizeof call.values.pair);
        else
            call.flags |= log3::kNullArea;
    }
    if (written == kArea)
        kivtrace::write_call(call);
    else if (written == kList)
        kivtrace::write_list_call(call);
    else
        kivtrace::write_record_call(call);
    return result;
}

// Stands for an operation the real library does not export, or for all
// of them when the real library is a copy of this proxy: the call fails as
// a library exception, which the gateways turn into a MATLAB error, rather
// than jumping to nowhere. The log's header says which case it is.
template <typename R, typename... P>
R absent(P...)
{
    throw std::runtime_error("kivtrace: no real KivControl operation behind this call (see the log's header)");
}

#ifdef _WIN32

// Imported from KivControl-real.dll under these names (KivControl-real.def
// maps each to the real export of the operation's own name), so that they
// do not meet this library's exports.
extern "C" {
__declspec(dllimport) decltype(::Kiv_Init) real_Kiv_Init;
__declspec(dllimport) decltype(::Kiv_Clear) real_Kiv_Clear;
__declspec(dllimport) decltype(::Reset_Status) real_Reset_Status;
__declspec(dllimport) decltype(::Check) real_Check;
__declspec(dllimport) decltype(::get_Rawtrace) real_get_Rawtrace;
__declspec(dllimport) decltype(::get_Level) real_get_Level;
__declspec(dllimport) decltype(::Set_Window) real_Set_Window;
__declspec(dllimport) decltype(::set_Noise) real_set_Noise;
__declspec(dllimport) decltype(::get_Noise) real_get_Noise;
__declspec(dllimport) decltype(::ShiftOffset) real_ShiftOffset;
__declspec(dllimport) decltype(::SetZero) real_SetZero;
__declspec(dllimport) decltype(::Use_Mouse) real_Use_Mouse;
__declspec(dllimport) decltype(::get_Cursor_Pos) real_get_Cursor_Pos;
__declspec(dllimport) decltype(::get_Eye) real_get_Eye;
__declspec(dllimport) decltype(::DO_Word) real_DO_Word;
__declspec(dllimport) decltype(::DO_Bit) real_DO_Bit;
__declspec(dllimport) decltype(::Pulse) real_Pulse;
__declspec(dllimport) decltype(::Anaout) real_Anaout;
}

// Where a loaded module's image lies.
kivtrace::Loaded image_of(HMODULE module)
{
    const char *base = reinterpret_cast<const char *>(module);
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    kivtrace::Loaded image;
    image.base = image.codeStart = reinterpret_cast<uintptr_t>(base);
    image.codeEnd = image.codeStart + nt->OptionalHeader.SizeOfImage;
    return image;
}

// Windows has resolved every import before this runs, or not loaded us.
// The real DLL cannot reach this one's operations while it loads, nor
// does GetModuleHandle take a reference: it unloads with this one.
void bind_real()
{
    const HMODULE module = GetModuleHandleW(L"KivControl-real.dll");
    HMODULE own = nullptr;
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(&bind_real), &own))
        self = image_of(own);
    // A copy of this proxy in the real library's place (the steps repeated
    // once it was in place) would pass each call to itself for ever.
    behindItself = module && GetProcAddress(module, "KivTrace_Proxy");
    inRealPlace = module && module == own;
    if (behindItself) {
        real = Real{absent, absent, absent, absent, absent, absent, absent, absent, absent,
                    absent, absent, absent, absent, absent, absent, absent, absent, absent};
        return;
    }
    real = Real{real_Kiv_Init,       real_Kiv_Clear, real_Reset_Status, real_Check,       real_get_Rawtrace,
                real_get_Level,      real_Set_Window, real_set_Noise,  real_get_Noise,   real_ShiftOffset,
                real_SetZero,        real_Use_Mouse, real_get_Cursor_Pos, real_get_Eye,  real_DO_Word,
                real_DO_Bit,         real_Pulse,     real_Anaout};
    // The variables the gateways reach through the forwarded exports.
    if (module) {
        variables.nChans = reinterpret_cast<const int32_t *>(GetProcAddress(module, "nChans"));
        variables.Status = reinterpret_cast<const double *>(GetProcAddress(module, "Status"));
        variables.Usemouse = reinterpret_cast<const unsigned char *>(GetProcAddress(module, "Usemouse"));
    }
    wchar_t path[4096];
    const DWORD n = module ? GetModuleFileNameW(module, path, 4096) : 0;
    if (n > 0 && n < 4096)
        WideCharToMultiByte(CP_UTF8, 0, path, -1, realPath, sizeof realPath, nullptr, nullptr);
    if (module)
        realCode = image_of(module);
}

void note_missing()
{
    if (behindItself)
        kivtrace::write_note(log3::kNoteOther,
                             "the real library is itself kivtrace: calls fail; put the lab's KivControl in its place");
}

#else

// The operations the real library lacks, as bind() found them, for the log's header.
constexpr int kOperations = kivrender::kOperationCount;
const char *missing[kOperations];
int missingCount = 0;

// The real library's operation `name`, looked up in that library alone (a
// plain lookup would find this library's own operation of that name).
template <typename R, typename... P>
void bind(const kivtrace::Loaded *library, R (*&operation)(P...), const char *name)
{
    void *found = library ? kivtrace::symbol_or_needed(*library, name) : nullptr;
    operation = found ? reinterpret_cast<R (*)(P...)>(found) : absent<R, P...>;
    if (!found && missingCount < kOperations)
        missing[missingCount++] = name;
}

template <typename T>
void bind(const kivtrace::Loaded *library, const T *&variable, const char *name)
{
    variable = library ? static_cast<const T *>(kivtrace::symbol_or_needed(*library, name)) : nullptr;
}

// The real library is this one's dependency, loaded before it, and
// unloads with it. It is found among the loaded libraries and its exports
// in its own tables, never through dlopen or dlsym: both wait for the
// loader's lock, which a loading library's initialiser holds, and a thread
// that initialiser starts and waits for may be the one calling.
void bind_real()
{
    kivtrace::loaded_at(reinterpret_cast<const void *>(&bind_real), self);
    kivtrace::Loaded library;
    const bool found = kivtrace::loaded_named("libKivControl-real.so", self, library);
    // A copy of this proxy in the real library's place (the steps repeated
    // once it was in place) would pass each call to itself for ever.
    behindItself = found && kivtrace::symbol(library, "KivTrace_Proxy");
    inRealPlace = found && library.base == self.base;
    if (found && !behindItself)
        realCode = library;
    const kivtrace::Loaded *real_library = found && !behindItself ? &library : nullptr;
    bind(real_library, real.Kiv_Init, "Kiv_Init");
    bind(real_library, real.Kiv_Clear, "Kiv_Clear");
    bind(real_library, real.Reset_Status, "Reset_Status");
    bind(real_library, real.Check, "Check");
    bind(real_library, real.get_Rawtrace, "get_Rawtrace");
    bind(real_library, real.get_Level, "get_Level");
    bind(real_library, real.Set_Window, "Set_Window");
    bind(real_library, real.set_Noise, "set_Noise");
    bind(real_library, real.get_Noise, "get_Noise");
    bind(real_library, real.ShiftOffset, "ShiftOffset");
    bind(real_library, real.SetZero, "SetZero");
    bind(real_library, real.Use_Mouse, "Use_Mouse");
    bind(real_library, real.get_Cursor_Pos, "get_Cursor_Pos");
    bind(real_library, real.get_Eye, "get_Eye");
    bind(real_library, real.DO_Word, "DO_Word");
    bind(real_library, real.DO_Bit, "DO_Bit");
    bind(real_library, real.Pulse, "Pulse");
    bind(real_library, real.Anaout, "Anaout");
    bind(real_library, variables.nChans, "nChans");
    bind(real_library, variables.Status, "Status");
    bind(real_library, variables.Usemouse, "Usemouse");
    if (real_library && library.path && library.path[0]) {
        char resolved[PATH_MAX];
        const char *path = realpath(library.path, resolved) ? resolved : library.path;
        snprintf(realPath, sizeof realPath, "%s", path);
    }
}

// Names in the header the operations the real library lacks.
void note_missing()
{
    if (behindItself) {
        kivtrace::write_note(log3::kNoteOther,
                             "the real library is itself kivtrace: calls fail; put the lab's KivControl in its place");
        return;
    }
    for (int k = 0; k < missingCount; ++k) {
        char text[128];
        snprintf(text, sizeof text, "the real library does not export %s: calls of it fail", missing[k]);
        kivtrace::write_note(log3::kNoteMissing, text);
    }
}

#endif

// Binding and opening the log happen once, on the first call or when this
// library's initialiser runs, whichever comes first: the real library's
// own initialiser, or a thread it starts, may call its exports, which
// reach this library before its initialiser has run. Nothing here waits
// for the loader (bind_real), so a thread that binds while the loader
// runs an initialiser is never stuck behind it. Everything here is
// constant-initialised, so valid from the start.
std::atomic<bool> ready{false};
std::mutex binding;

void bind_once()
{
    std::lock_guard<std::mutex> hold(binding);
    if (ready.load(std::memory_order_relaxed))
        return;
    bind_real();
    if (variables.nChans)
        channelsAt = variables.nChans;
    set_range(selfRange, self);
    if (!inRealPlace) {
        kivtrace::open_log(realPath, variables);
        note_missing();
    }
    ready.store(true, std::memory_order_release);
}

const Real &bound()
{
    if (!ready.load(std::memory_order_acquire))
        bind_once();
    return real;
}

// One line on the process's standard error as the log opens: where the
// calls go, or why they go nowhere.
void announce()
{
    kivtrace::Status status;
    kivtrace::status(status);
    const char *refused = kivtrace::refusal();
    char line[3 * 4096];
    int n = 0;
    if (status.recording && refused[0])
        n = snprintf(line, sizeof line, "kivtrace: logging calls to %s (%s)\n", status.log, refused);
    else if (status.recording)
        n = snprintf(line, sizeof line, "kivtrace: logging calls to %s\n", status.log);
    else
        n = snprintf(line, sizeof line, "kivtrace: calls are not logged: %s\n",
                     refused[0] ? refused : status.stopped[0] ? status.stopped : "no log file could be opened");
    if (n <= 0)
        return;
    const size_t length = static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1;
#ifdef _WIN32
    DWORD written = 0;
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error && error != INVALID_HANDLE_VALUE)
        WriteFile(error, line, static_cast<DWORD>(length), &written, nullptr);
#else
    if (write(STDERR_FILENO, line, length) < 0)
        return;  // no standard error to tell
#endif
}

__attribute__((constructor)) void start()
{
    bind_once();
    if (!inRealPlace)
        announce();
    set_range(realRange, realCode);
}

// On unload (clear all, clear mex, FreeLibrary) and at exit: the log's
// part ends complete, and neither file stays open.
__attribute__((destructor)) void finish() { kivtrace::close_log(); }

// nChans as the gateway read it before the call, to size its area.
size_t channels()
{
    const int32_t n = *channelsAt;
    return n > 0 ? static_cast<size_t>(n) : 0;
}

// The number of the operation `name` in the log (from 1).
constexpr int number(std::string_view name)
{
    for (int k = 0; k < kivrender::kOperationCount; ++k)
        if (name == kivrender::kOperationNames[k])
            return k + 1;
    return 0;
}

template <int operation>
__attribute__((always_inline)) inline Call call_of(const void *caller)
{
    static_assert(operation > 0, "an operation of KivControl");
    return call_of(operation, caller);
}

}  // namespace

// The marker by which tools tell this proxy from a KivControl: the path of
// the real library behind it.
extern "C" KIVCONTROL_API const char *KivTrace_Proxy(void)
{
    bound();
    return realPath;
}

// What kivtrace('status') reports (status.h).
extern "C" KIVCONTROL_API int KivTrace_Status(KivTraceStatus *out)
{
    if (!out || out->size != sizeof(KivTraceStatus))
        return -1;
    bound();
    kivtrace::Status status;
    kivtrace::status(status);
    *out = KivTraceStatus{};
    out->size = sizeof(KivTraceStatus);
    out->recording = status.recording;
    out->calls = status.calls;
    out->bytes = status.bytes;
    out->limit = status.limit;
    out->fixedLimit = status.fixedLimit;
    snprintf(out->stopped, sizeof out->stopped, "%s", status.stopped);
    snprintf(out->log, sizeof out->log, "%s", status.log);
    snprintf(out->library, sizeof out->library, "%s", realPath);
    snprintf(out->refused, sizeof out->refused, "%s", kivtrace::refusal());
    return 0;
}

// --- The eighteen operations, each passed to the real library --------------
//
// Each one passes the call straight through while nothing is logged; else
// its record takes the arguments as the library receives them, and the
// caller's return address tells the real library's own calls.

int Kiv_Init(int32_t board, int32_t channels)
{
    const Real &r = bound();
    if (!kivtrace::logging())
        return r.Kiv_Init(board, channels);
    Call call = call_of<number("Kiv_Init")>(__builtin_return_address(0));
    call.arguments.Kiv_Init.board = board;
    call.arguments.Kiv_Init.channels = channels;
    return logged<kRecord>(call, r.Kiv_Init, board, channels);
}

int32_t Kiv_Clear(void)
{
    const Real &r = bound();
    if (!kivtrace::logging())
        return r.Kiv_Clear();
    Call call = call_of<number("Kiv_Clear")>(__builtin_return_address(0));
    return logged<kRecord>(call, r.Kiv_Clear);
}

int Reset_Status(int32_t value)
{
    const Real &r = bound();
    if (!kivtrace::logging())
        return r.Reset_Status(value);
    Call call = call_of<number("Reset_Status")>(__builtin_return_address(0));
    call.arguments.Reset_Status.value = value;
    return logged<kRecord>(call, r.Reset_Status, value);
}

int Check(int64_t value)
{
    const Real &r = bound();
    if (!kivtrace::logging())
        return r.Check(value);
    Call call = call_of<number("Check")>(__builtin_return_address(0));
    call.arguments.Check.value = value;
    return logged<kRecord>(call, r.Check, value);
}

int get_Rawtrace(double *area)
{
    const Real &r = bound();
    if (!kivtrace::logging())
        return r.get_Rawtrace(area);
    Call call = call_of<number("get_Rawtrace")>(__builtin_return_address(0));
    call.area = area;
    call.count = 1024 * channels();
    return logged<kArea>(call, r.get_Rawtrace, area);
}

int get_Level(double *area)
{
    const Real &r = bound();
    if (!kivtrace::logging())
        return r.get_Level(area);
    Call call = call_of<number("get_Level")>(__builtin_return_address(0));
    const int32_t n = *channelsAt;
    call.area = area;
    call.count = n > 2 ? static_cast<size_t>(n - 2) : 0;
    return logged<kList>(call, r.get_Level, area);
}

int Set_Window(int32_t count, float *windows, uint16_t shape, float scalex, float scaley)
{
    const Real &r = bound();
    if (!kivtrace::logging())
        return r.Set_Window(count, windows, shape, scalex, scaley);
    Call call = call_of<number("Set_Window")>(__builtin_return_address(0));
    call.arguments.Set_Window.count = count;
    call.arguments.Set_Window.shape = shape;
    call.arguments.Set_Window.scalex = scalex;
    call.arguments.Set_Window.scaley = scaley;
    call.windows = windows;
    return logged<kArea>(call, r.Set_Window, count, windows, shape, scalex, scaley);
}

int set_Noise(bool on)
{
    const Real &r = bound();
    if (!kivtrace::logging())
        return r.set_Noise(on);
    Call call = call_of<number("set_Noise")>(__builtin_return_address(0));
    call.arguments.set_Noise.on = on;
    return logged<kRecord>(call, r.set_Noise, on);
}

double *get_Noise(void)
{
    const Real &r = bound();
    if (!kivtrace::logging())
        return r.get_Noise();
    Call call = call_of<number("get_Noise")>(__builtin_return_address(0));
    return logged<kRecord>(call, r.get_Noise);
}

OffsetRecord ShiftOffset(float a, float b)
{
    const Real &r = bound();
    if (!kivtrace::logging())
        return r.ShiftOffset(a, b);
    Call call = call_of<number("ShiftOffset")>(__builtin_return_address(0));
    call.arguments.ShiftOffset.a = a;
    call.arguments.ShiftOffset.b = b;
    return logged<kRecord>(call, r.ShiftOffset, a, b);
}

OffsetRecord SetZero(void)
{
    const Real &r = bound();
    if (!kivtrace::logging())
        return r.SetZero();
    Call call = call_of<number("SetZero")>(__builtin_return_address(0));
    return logged<kRecord>(call, r.SetZero);
}

int Use_Mouse(int64_t mode, double *area)
{
    const Real &r = bound();
    if (!kivtrace::logging())
        return r.Use_Mouse(mode, area);
    Call call = call_of<number("Use_Mouse")>(__builtin_return_address(0));
    call.arguments.Use_Mouse.mode = mode;
    call.area = area;
    return logged<kPair>(call, r.Use_Mouse, mode, area);
}

int get_Cursor_Pos(double *area)
{
    const Real &r = bound();
    if (!kivtrace::logging())
        return r.get_Cursor_Pos(area);
    Call call = call_of<number("get_Cursor_Pos")>(__builtin_return_address(0));
    call.area = area;
    return logged<kPair>(call, r.get_Cursor_Pos, area);
}

int get_Eye(double *area)
{
    const Real &r = bound();
    if (!kivtrace::logging())
        return r.get_Eye(area);
    Call call = call_of<number("get_Eye")>(__builtin_return_address(0));
    call.area = area;
    return logged<kPair>(call, r.get_Eye, area);
}

int32_t DO_Word(uint16_t word)
{
    const Real &r = bound();
    if (!kivtrace::logging())
        return r.DO_Word(word);
    Call call = call_of<number("DO_Word")>(__builtin_return_address(0));
    call.arguments.DO_Word.word = word;
    return logged<kRecord>(call, r.DO_Word, word);
}

int32_t DO_Bit(int32_t bit, uint16_t value)
{
    const Real &r = bound();
    if (!kivtrace::logging())
        return r.DO_Bit(bit, value);
    Call call = call_of<number("DO_Bit")>(__builtin_return_address(0));
    call.arguments.DO_Bit.bit = bit;
    call.arguments.DO_Bit.value = value;
    return logged<kRecord>(call, r.DO_Bit, bit, value);
}

int Pulse(uint16_t a, int64_t b)
{
    const Real &r = bound();
    if (!kivtrace::logging())
        return r.Pulse(a, b);
    Call call = call_of<number("Pulse")>(__builtin_return_address(0));
    call.arguments.Pulse.a = a;
    call.arguments.Pulse.b = b;
    return logged<kRecord>(call, r.Pulse, a, b);
}

int32_t Anaout(float value)
{
    const Real &r = bound();
    if (!kivtrace::logging())
        return r.Anaout(value);
    Call call = call_of<number("Anaout")>(__builtin_return_address(0));
    call.arguments.Anaout.value = value;
    return logged<kRecord>(call, r.Anaout, value);
}
