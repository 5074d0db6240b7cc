// kiv_bench_proxy_count FOLDER proxy|direct OPERATION CALLS: makes CALLS
// calls of one operation, through the kivtrace proxy of FOLDER (laid out
// as tests/trace/make_folder.sh does, logging to $KIVTRACE_LOG) or to the
// simulated board behind it directly, inside counted_calls(), for
// callgrind to count (bench/proxy_instructions.sh). OPERATION `memcpy`
// copies one 6-channel block (48 KB) instead, the least that recording a
// block can cost. `--list` prints the operations.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kivcontrol.h"

namespace {

// The operations of the library called, looked up before the counting.
struct Operations {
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
Operations op;

void bind(void *library)
{
    const auto find = [&](const char *name) {
        void *found = dlsym(library, name);
        if (!found) {
            std::fprintf(stderr, "kiv_bench_proxy_count: %s not found\n", name);
            std::exit(1);
        }
        return found;
    };
    op.Kiv_Init = reinterpret_cast<decltype(&::Kiv_Init)>(find("Kiv_Init"));
    op.Kiv_Clear = reinterpret_cast<decltype(&::Kiv_Clear)>(find("Kiv_Clear"));
    op.Reset_Status = reinterpret_cast<decltype(&::Reset_Status)>(find("Reset_Status"));
    op.Check = reinterpret_cast<decltype(&::Check)>(find("Check"));
    op.get_Rawtrace = reinterpret_cast<decltype(&::get_Rawtrace)>(find("get_Rawtrace"));
    op.get_Level = reinterpret_cast<decltype(&::get_Level)>(find("get_Level"));
    op.Set_Window = reinterpret_cast<decltype(&::Set_Window)>(find("Set_Window"));
    op.set_Noise = reinterpret_cast<decltype(&::set_Noise)>(find("set_Noise"));
    op.get_Noise = reinterpret_cast<decltype(&::get_Noise)>(find("get_Noise"));
    op.ShiftOffset = reinterpret_cast<decltype(&::ShiftOffset)>(find("ShiftOffset"));
    op.SetZero = reinterpret_cast<decltype(&::SetZero)>(find("SetZero"));
    op.Use_Mouse = reinterpret_cast<decltype(&::Use_Mouse)>(find("Use_Mouse"));
    op.get_Cursor_Pos = reinterpret_cast<decltype(&::get_Cursor_Pos)>(find("get_Cursor_Pos"));
    op.get_Eye = reinterpret_cast<decltype(&::get_Eye)>(find("get_Eye"));
    op.DO_Word = reinterpret_cast<decltype(&::DO_Word)>(find("DO_Word"));
    op.DO_Bit = reinterpret_cast<decltype(&::DO_Bit)>(find("DO_Bit"));
    op.Pulse = reinterpret_cast<decltype(&::Pulse)>(find("Pulse"));
    op.Anaout = reinterpret_cast<decltype(&::Anaout)>(find("Anaout"));
}

double area[1024 * 6];
std::vector<char> far(size_t{64} << 20);
// Eight windows of fractional values, as a task's fixation and targets.
float windows[40] = {0.5f,  1.25f, 2.75f, 2.5f,  1.1f, -3.3f, 0.7f,  1.9f,  1.9f,  2.1f, 4.4f,  -1.6f, 0.3f, 0.3f,
                     3.3f,  -4.1f, 2.2f,  0.9f,  1.1f, 0.2f,  6.05f, 6.15f, 1.05f, 1.05f, 1.2f, -6.6f, 0.01f, 0.8f,
                     0.8f,  4.1f,  0.3f,  -0.3f, 2.5f, 2.5f,  0.15f, -2.2f, 2.2f,  1.75f, 1.75f, 5.5f};

using Call = void (*)();

struct Case {
    const char *name;
    Call call;
};

const Case cases[] = {
    {"Kiv_Init", [] { op.Kiv_Init(0, 6); }},
    {"Kiv_Clear", [] { op.Kiv_Clear(); }},
    {"Reset_Status", [] { op.Reset_Status(0); }},
    {"Check", [] { op.Check(1000); }},
    {"get_Rawtrace", [] { op.get_Rawtrace(area); }},
    {"get_Level", [] { op.get_Level(area); }},
    {"Set_Window", [] { op.Set_Window(8, windows, 1, 1.5f, 0.75f); }},
    {"set_Noise", [] { op.set_Noise(false); }},
    {"get_Noise", [] { op.get_Noise(); }},
    {"ShiftOffset", [] { op.ShiftOffset(0.25f, -0.5f); }},
    {"SetZero", [] { op.SetZero(); }},
    {"Use_Mouse", [] { op.Use_Mouse(0, area); }},
    {"get_Cursor_Pos", [] { op.get_Cursor_Pos(area); }},
    {"get_Eye", [] { op.get_Eye(area); }},
    {"DO_Word", [] { op.DO_Word(5); }},
    {"DO_Bit", [] { op.DO_Bit(3, 1); }},
    {"Pulse", [] { op.Pulse(2, 1000); }},
    {"Anaout", [] { op.Anaout(0.1f); }},
    {"memcpy", [] {
         static size_t at = 0;
         if (at + sizeof area > far.size())
             at = 0;
         std::memcpy(far.data() + at, area, sizeof area);
         at += sizeof area;
     }},
};

}  // namespace

// What callgrind counts (--toggle-collect=counted_calls). The lookups are
// made before, so that only the calls are counted.
extern "C" __attribute__((noinline)) void counted_calls(long n, void (**calls)())
{
    for (long k = 0; k < n; ++k)
        calls[k]();
}

int main(int argc, char **argv)
{
    if (argc == 2 && std::string(argv[1]) == "--list") {
        for (const Case &c : cases)
            std::printf("%s\n", c.name);
        return 0;
    }
    if (argc != 5) {
        std::fprintf(stderr, "usage: kiv_bench_proxy_count FOLDER proxy|direct OPERATION CALLS\n");
        return 2;
    }
    const std::string folder = argv[1], through = argv[2], name = argv[3];
    const long n = std::atol(argv[4]);
    void *proxy = dlopen((folder + "/libKivControl.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    void *real = dlopen("libKivControl-real.so", RTLD_NOW | RTLD_NOLOAD);
    if (!proxy || !real) {
        std::fprintf(stderr, "kiv_bench_proxy_count: no proxy and real library in %s\n", folder.c_str());
        return 1;
    }
    bind(through == "proxy" ? proxy : real);
    Call chosen = nullptr;
    for (const Case &c : cases)
        if (name == c.name)
            chosen = c.call;
    if (!chosen) {
        std::fprintf(stderr, "kiv_bench_proxy_count: no operation %s\n", name.c_str());
        return 2;
    }
    // The board opened with 6 channels, as a session has it.
    op.Kiv_Init(0, 6);
    chosen();  // first use: the lookups, pages, the log's first views
    std::vector<void (*)()> calls(static_cast<size_t>(n), chosen);
    counted_calls(n, calls.data());
    dlclose(proxy);
    return 0;
}
