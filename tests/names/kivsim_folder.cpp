// kiv_kivsim_folder FOLDER EXPECTED: kivsim and kivinit loaded from FOLDER
// (whose name may hold letters of any script, given in UTF-8) by the
// stand-in host, in a process that has loaded no KivControl yet, with
// kivsim('reset') as the first call, as a lab's first session in a new
// folder makes it. EXPECTED is
//   board    kivsim('reset') runs; then kivinit(0, 4) runs and kivsim's
//            journal holds its call: kivsim drives the board the gateways use
//   proxy    the same with kivtrace's proxy in front of the board: the
//            KivControl in the process is the proxy, the board is behind it
//   missing  no KivControl in FOLDER: kivsim('reset') fails as
//            kiv:kivsim:noKivControl, naming FOLDER's KivControl by its
//            full name
// Prints what it found; exits 0 when that is what was expected.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "mexhost.h"

namespace {

#if defined(_WIN32)
const char *const kLibrary = "KivControl.dll";
#else
const char *const kLibrary = "libKivControl.so";
#endif

std::string forward(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

bool kivcontrol_is_proxy()
{
#if defined(_WIN32)
    const HMODULE library = GetModuleHandleW(L"KivControl.dll");
    return library && GetProcAddress(library, "KivTrace_Proxy");
#else
    void *library = dlopen("libKivControl.so", RTLD_LAZY | RTLD_NOLOAD);
    return library && dlsym(library, "KivTrace_Proxy");
#endif
}

// The program's arguments in UTF-8: on Windows from the wide command line,
// since the ANSI one has lost every letter outside the code page.
std::vector<std::string> arguments(int argc, char **argv)
{
#if defined(_WIN32)
    (void)argc;
    (void)argv;
    int count = 0;
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> result;
    for (int i = 0; wide != nullptr && i < count; ++i) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string text(size > 0 ? static_cast<std::size_t>(size) : 1, '\0');
        WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, &text[0], size, nullptr, nullptr);
        text.resize(text.size() - 1);
        result.push_back(text);
    }
    LocalFree(wide);
    return result;
#else
    return std::vector<std::string>(argv, argv + argc);
#endif
}

host::Result call(const host::Module &module, const std::vector<mxArray *> &inputs, int nlhs = 0)
{
    const host::Result result = module.call(nlhs, std::vector<const mxArray *>(inputs.begin(), inputs.end()));
    for (mxArray *input : inputs)
        host::destroy(input);
    return result;
}

bool journal_holds(const host::Module &kivsim, const std::string &entry)
{
    host::Result journal = call(kivsim, {host::make_string("journal")}, 1);
    bool found = false;
    if (!journal.failed)
        for (std::size_t i = 0; i < mxGetNumberOfElements(journal.outputs[0]); ++i)
            found = found || host::text(host::cell(journal.outputs[0], i)) == entry;
    host::destroy(journal.outputs[0]);
    return found;
}

}  // namespace

int main(int argc, char **argv)
{
    const std::vector<std::string> args = arguments(argc, argv);
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: kiv_kivsim_folder FOLDER board|proxy|missing\n");
        return 2;
    }
    const std::string folder = args[1], expected = args[2];
    try {
        host::Module kivsim(folder + "/kivsim" KIV_MEX_SUFFIX);
        const host::Result reset = call(kivsim, {host::make_string("reset")});
        std::printf("kivsim('reset'): %s\n",
                    reset.failed ? (reset.identifier + ": " + reset.message).c_str() : "ran");
        if (expected == "missing") {
            const std::string named = forward(folder) + "/" + kLibrary;
            if (!reset.failed || reset.identifier != "kiv:kivsim:noKivControl" ||
                forward(reset.message).find(named) == std::string::npos) {
                std::printf("expected kiv:kivsim:noKivControl naming %s\n", named.c_str());
                return 1;
            }
            return 0;
        }
        if (reset.failed)
            return 1;
        host::Module kivinit(folder + "/kivinit" KIV_MEX_SUFFIX);
        const host::Result init = call(kivinit, {host::make_scalar(0), host::make_scalar(4)});
        std::printf("kivinit(0, 4): %s\n", init.failed ? (init.identifier + ": " + init.message).c_str() : "ran");
        const bool journaled = journal_holds(kivsim, "Kiv_Init(0, 4)");
        std::printf("kivsim's journal %s Kiv_Init(0, 4)\n", journaled ? "holds" : "lacks");
        const bool proxy = kivcontrol_is_proxy();
        std::printf("the KivControl in the process %s kivtrace's proxy\n", proxy ? "is" : "is not");
        return !init.failed && journaled && proxy == (expected == "proxy") ? 0 : 1;
    } catch (const std::exception &error) {
        std::printf("%s\n", error.what());
        return 1;
    }
}
