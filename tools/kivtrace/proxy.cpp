// kivtrace: a KivControl that passes every call to the real library behind
// it (libKivControl-real.so, KivControl-real.dll, in the same folder) and
// logs it. Arguments go through untouched, areas and the window buffer by
// the same address, and each result comes back as the real library gave
// it. The three variables are not here: on Linux the loader finds them in
// the real library, which this one needs; on Windows this DLL forwards
// them to it (KivControl.def). So the gateways read the real library's own
// variables, live.
#include <cstdint>
#include <stdexcept>

#include "kivcontrol.h"
#include "log.h"
#include "render.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <link.h>

#include <climits>
#include <cstdlib>
#endif

namespace {

// The real library's operations, bound once when this library loads.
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
char realPath[4096] = "(not found)";
bool behindItself = false;  // the real library is a copy of this proxy

// Passes one call to the real operation and logs it: the call as rendered
// before it runs, the result it returned (or that it threw, passed on).
template <typename R, typename... P, typename... Q, typename... A>
R traced(R (*operation)(P...), void (*render)(kivrender::Text &, Q...), A... args)
{
    if (!kivtrace::logging())
        return operation(args...);
    char call[kivtrace::kCallChars];
    kivrender::Text callText(call, sizeof call);
    render(callText, args...);
    const uint64_t start = kivtrace::now();
    R result{};
    try {
        result = operation(args...);
    } catch (...) {
        kivtrace::write_call(start, kivtrace::now(), call, "exception");
        throw;
    }
    const uint64_t end = kivtrace::now();
    char answer[kivtrace::kResultChars];
    kivrender::Text answerText(answer, sizeof answer);
    kivrender::result(answerText, result);
    kivtrace::write_call(start, end, call, answer);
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

// Windows has resolved every import before this runs, or not loaded us.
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

void *realHandle = nullptr;

// The operations the real library lacks, as bind() found them, for the log's header.
constexpr int kOperations = 18;
const char *missing[kOperations];
int missingCount = 0;

// The real library's operation `name`, looked up in that library alone (a
// plain lookup would find this library's own operation of that name).
template <typename R, typename... P>
void bind(R (*&operation)(P...), const char *name)
{
    void *found = realHandle ? dlsym(realHandle, name) : nullptr;
    operation = found ? reinterpret_cast<R (*)(P...)>(found) : absent<R, P...>;
    if (!found && missingCount < kOperations)
        missing[missingCount++] = name;
}

// The loader has loaded libKivControl-real.so (this library needs it) before
// this runs: RTLD_NOLOAD hands out that instance, never another.
void bind_real()
{
    realHandle = dlopen("libKivControl-real.so", RTLD_LAZY | RTLD_NOLOAD);
    // A copy of this proxy in the real library's place (the steps repeated
    // once it was in place) would pass each call to itself for ever.
    behindItself = realHandle && dlsym(realHandle, "KivTrace_Proxy");
    if (behindItself)
        realHandle = nullptr;
    bind(real.Kiv_Init, "Kiv_Init");
    bind(real.Kiv_Clear, "Kiv_Clear");
    bind(real.Reset_Status, "Reset_Status");
    bind(real.Check, "Check");
    bind(real.get_Rawtrace, "get_Rawtrace");
    bind(real.get_Level, "get_Level");
    bind(real.Set_Window, "Set_Window");
    bind(real.set_Noise, "set_Noise");
    bind(real.get_Noise, "get_Noise");
    bind(real.ShiftOffset, "ShiftOffset");
    bind(real.SetZero, "SetZero");
    bind(real.Use_Mouse, "Use_Mouse");
    bind(real.get_Cursor_Pos, "get_Cursor_Pos");
    bind(real.get_Eye, "get_Eye");
    bind(real.DO_Word, "DO_Word");
    bind(real.DO_Bit, "DO_Bit");
    bind(real.Pulse, "Pulse");
    bind(real.Anaout, "Anaout");
    struct link_map *map = nullptr;
    if (realHandle && dlinfo(realHandle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name) {
        char resolved[PATH_MAX];
        const char *path = realpath(map->l_name, resolved) ? resolved : map->l_name;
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

__attribute__((constructor)) void start()
{
    bind_real();
    kivtrace::open_log(realPath);
    note_missing();
}

}  // namespace

// The marker by which tools tell this proxy from a KivControl: the path of
// the real library behind it.
extern "C" KIVCONTROL_API const char *KivTrace_Proxy(void) { return realPath; }

// --- The eighteen operations, each passed to the real library --------------

int Kiv_Init(int32_t board, int32_t channels) { return traced(real.Kiv_Init, kivrender::Kiv_Init, board, channels); }

int32_t Kiv_Clear(void) { return traced(real.Kiv_Clear, kivrender::Kiv_Clear); }

int Reset_Status(int32_t value) { return traced(real.Reset_Status, kivrender::Reset_Status, value); }

int Check(int64_t value) { return traced(real.Check, kivrender::Check, value); }

int get_Rawtrace(double *area) { return traced(real.get_Rawtrace, kivrender::get_Rawtrace, area); }

int get_Level(double *area) { return traced(real.get_Level, kivrender::get_Level, area); }

int Set_Window(int32_t count, float *windows, uint16_t shape, float scalex, float scaley)
{
    return traced(real.Set_Window, kivrender::Set_Window, count, windows, shape, scalex, scaley);
}

int set_Noise(bool on) { return traced(real.set_Noise, kivrender::set_Noise, on); }

double *get_Noise(void) { return traced(real.get_Noise, kivrender::get_Noise); }

OffsetRecord ShiftOffset(float a, float b) { return traced(real.ShiftOffset, kivrender::ShiftOffset, a, b); }

OffsetRecord SetZero(void) { return traced(real.SetZero, kivrender::SetZero); }

int Use_Mouse(int64_t mode, double *area) { return traced(real.Use_Mouse, kivrender::Use_Mouse, mode, area); }

int get_Cursor_Pos(double *area) { return traced(real.get_Cursor_Pos, kivrender::get_Cursor_Pos, area); }

int get_Eye(double *area) { return traced(real.get_Eye, kivrender::get_Eye, area); }

int32_t DO_Word(uint16_t word) { return traced(real.DO_Word, kivrender::DO_Word, word); }

int32_t DO_Bit(int32_t bit, uint16_t value) { return traced(real.DO_Bit, kivrender::DO_Bit, bit, value); }

int Pulse(uint16_t a, int64_t b) { return traced(real.Pulse, kivrender::Pulse, a, b); }

int32_t Anaout(float value) { return traced(real.Anaout, kivrender::Anaout, value); }
