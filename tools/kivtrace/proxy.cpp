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
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <memory>
#include <new>

#include "kivcontrol.h"
#include "loaded.h"
#include "log.h"
#include "render.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <climits>
#include <cstdio>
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
char realPath[4096] = "(not found)";
bool behindItself = false;  // the real library is a copy of this proxy
// The code of this library and of the real one: a call from there is the
// real library's own.
kivtrace::Loaded self, realCode;

// The caller's area an operation writes into, as the log records it.
using Area = kivtrace::Written;
constexpr Area kNoArea{nullptr, 0, false};

// Calls the real operation and logs it, rendered as `call` before it ran:
// the result it returned and what it wrote into `area`, or that it threw
// (passed on).
template <typename R, typename... P, typename... A>
R logged(R (*operation)(P...), std::string_view call, Area area, A... args)
{
    const uint64_t start = kivtrace::now();
    R result{};
    try {
        result = operation(args...);
    } catch (...) {
        kivtrace::write_exception(start, kivtrace::now(), call);
        throw;
    }
    const uint64_t end = kivtrace::now();
    char answer[kivtrace::kResultChars];
    kivrender::Text answerText(answer, sizeof answer);
    kivrender::result(answerText, result);
    kivtrace::write_call(start, end, call, std::string_view(answer, answerText.used), area.data ? &area : nullptr);
    return result;
}

// Passes one call to the real operation, and logs it while the log is open.
template <typename R, typename... P, typename... Q, typename... A>
R traced(R (*operation)(P...), void (*render)(kivrender::Text &, Q...), Area area, A... args)
{
    if (!kivtrace::logging())
        return operation(args...);
    char call[kivtrace::kCallChars];
    kivrender::Text callText(call, sizeof call);
    render(callText, args...);
    return logged(operation, std::string_view(call, callText.used), area, args...);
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

// Windows has resolved every import before this runs, or not loaded us.
// The real DLL cannot reach this one's operations while it loads, nor
// does GetModuleHandle take a reference: it unloads with this one.
void bind_real()
{
    const HMODULE module = GetModuleHandleW(L"KivControl-real.dll");
    // A copy of this proxy in the real library's place (the steps repeated
    // once it was in place) would pass each call to itself for ever.
    behindItself = module && GetProcAddress(module, "KivTrace_Proxy");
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
    wchar_t path[MAX_PATH];
    const DWORD n = module ? GetModuleFileNameW(module, path, MAX_PATH) : 0;
    if (n > 0 && n < MAX_PATH)
        WideCharToMultiByte(CP_UTF8, 0, path, -1, realPath, sizeof realPath, nullptr, nullptr);
}

void note_missing()
{
    if (behindItself)
        kivtrace::write_note("the real library is itself kivtrace: calls fail; put the lab's KivControl in its place");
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
    void *found = library ? kivtrace::symbol(*library, name) : nullptr;
    operation = found ? reinterpret_cast<R (*)(P...)>(found) : absent<R, P...>;
    if (!found && missingCount < kOperations)
        missing[missingCount++] = name;
}

template <typename T>
void bind(const kivtrace::Loaded *library, const T *&variable, const char *name)
{
    variable = library ? static_cast<const T *>(kivtrace::symbol(*library, name)) : nullptr;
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
        kivtrace::write_note("the real library is itself kivtrace: calls fail; put the lab's KivControl in its place");
        return;
    }
    for (int k = 0; k < missingCount; ++k) {
        char text[128];
        snprintf(text, sizeof text, "the real library does not export %s: calls of it fail", missing[k]);
        kivtrace::write_note(text);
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
    kivtrace::open_log(realPath, variables);
    note_missing();
    ready.store(true, std::memory_order_release);
}

const Real &bound()
{
    if (!ready.load(std::memory_order_acquire))
        bind_once();
    return real;
}

__attribute__((constructor)) void start() { bind_once(); }

// On unload (clear all, clear mex, FreeLibrary) and at exit: the log's
// part ends complete, and neither file stays open.
__attribute__((destructor)) void finish() { kivtrace::close_log(); }

// nChans as the gateway read it before the call, to size its area.
size_t channels()
{
    const int32_t n = variables.nChans ? *variables.nChans : 0;
    return n > 0 ? static_cast<size_t>(n) : 0;
}

Area pair(double *area) { return Area{area, 2, false}; }

}  // namespace

// The marker by which tools tell this proxy from a KivControl: the path of
// the real library behind it.
extern "C" KIVCONTROL_API const char *KivTrace_Proxy(void)
{
    bound();
    return realPath;
}

// --- The eighteen operations, each passed to the real library --------------

int Kiv_Init(int32_t board, int32_t channels)
{
    return traced(bound().Kiv_Init, kivrender::Kiv_Init, kNoArea, board, channels);
}

int32_t Kiv_Clear(void) { return traced(bound().Kiv_Clear, kivrender::Kiv_Clear, kNoArea); }

int Reset_Status(int32_t value) { return traced(bound().Reset_Status, kivrender::Reset_Status, kNoArea, value); }

int Check(int64_t value) { return traced(bound().Check, kivrender::Check, kNoArea, value); }

int get_Rawtrace(double *area)
{
    const Real &r = bound();
    return traced(r.get_Rawtrace, kivrender::get_Rawtrace, Area{area, 1024 * channels(), true}, area);
}

int get_Level(double *area)
{
    const Real &r = bound();
    const size_t n = channels();
    return traced(r.get_Level, kivrender::get_Level, Area{area, n > 2 ? n - 2 : 0, false}, area);
}

// Every one of the 5 * count floats: on the stack for a few windows, else
// in a buffer of their size. Without the memory for that buffer the call
// still goes through, its text cut off where the stack's buffer ends.
int Set_Window(int32_t count, float *windows, uint16_t shape, float scalex, float scaley)
{
    const Real &r = bound();
    if (!kivtrace::logging())
        return r.Set_Window(count, windows, shape, scalex, scaley);
    const size_t size = kivtrace::kCallChars + kivrender::kWholeWindowChars * (count > 0 && windows ? count : 0);
    char small[kivtrace::kCallChars + 16 * kivrender::kWholeWindowChars];
    std::unique_ptr<char[]> large(size > sizeof small ? new (std::nothrow) char[size] : nullptr);
    kivrender::Text callText(large ? large.get() : small, large ? size : sizeof small);
    kivrender::Set_Window_whole(callText, count, windows, shape, scalex, scaley);
    return logged(r.Set_Window, std::string_view(callText.data, callText.used), kNoArea, count, windows, shape, scalex,
                  scaley);
}

int set_Noise(bool on) { return traced(bound().set_Noise, kivrender::set_Noise, kNoArea, on); }

double *get_Noise(void) { return traced(bound().get_Noise, kivrender::get_Noise, kNoArea); }

OffsetRecord ShiftOffset(float a, float b) { return traced(bound().ShiftOffset, kivrender::ShiftOffset, kNoArea, a, b); }

OffsetRecord SetZero(void) { return traced(bound().SetZero, kivrender::SetZero, kNoArea); }

int Use_Mouse(int64_t mode, double *area)
{
    return traced(bound().Use_Mouse, kivrender::Use_Mouse, pair(area), mode, area);
}

int get_Cursor_Pos(double *area) { return traced(bound().get_Cursor_Pos, kivrender::get_Cursor_Pos, pair(area), area); }

int get_Eye(double *area) { return traced(bound().get_Eye, kivrender::get_Eye, pair(area), area); }

int32_t DO_Word(uint16_t word) { return traced(bound().DO_Word, kivrender::DO_Word, kNoArea, word); }

int32_t DO_Bit(int32_t bit, uint16_t value) { return traced(bound().DO_Bit, kivrender::DO_Bit, kNoArea, bit, value); }

int Pulse(uint16_t a, int64_t b) { return traced(bound().Pulse, kivrender::Pulse, kNoArea, a, b); }

int32_t Anaout(float value) { return traced(bound().Anaout, kivrender::Anaout, kNoArea, value); }
