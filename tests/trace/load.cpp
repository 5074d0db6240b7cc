// kiv_trace_load MEX_FILE EXPECTED: loads one MEX file in the stand-in host,
// in a process that has loaded no KivControl before, and checks which
// KivControl it bound. EXPECTED is
//   proxy   it loads, and its KivControl is kivtrace (exports KivTrace_Proxy)
//   board   it loads, and its KivControl is not kivtrace
//   refuses it loads, its KivControl is kivtrace, and a call of it fails as
//           a library error (kivinit(0, 4) raises kiv:kivinit:internal)
//   fails   it does not load; with a third argument, the loader's message
//           names that file (the library it did not find)
// Prints what it found (the loader's message when it failed); exits 0 when
// that is what was expected.
#include <cstdio>
#include <exception>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "mexhost.h"

namespace {

bool kivcontrol_is_proxy()
{
#ifdef _WIN32
    const HMODULE library = GetModuleHandleA("KivControl.dll");
    return library && GetProcAddress(library, "KivTrace_Proxy");
#else
    void *library = dlopen("libKivControl.so", RTLD_LAZY | RTLD_NOLOAD);
    return library && dlsym(library, "KivTrace_Proxy");
#endif
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: kiv_trace_load MEX_FILE proxy|board|refuses|fails [MISSING_LIBRARY]\n");
        return 2;
    }
    const std::string expected = argv[2];
    std::string found, message;
    try {
        host::Module module(argv[1]);
        found = kivcontrol_is_proxy() ? "proxy" : "board";
        if (expected == "refuses" && found == "proxy") {
            mxArray *board = host::make_scalar(0), *channels = host::make_scalar(4);
            const host::Result result = module.call(0, {board, channels});
            host::destroy(board);
            host::destroy(channels);
            std::printf("kivinit(0, 4): %s\n", result.failed ? (result.identifier + ": " + result.message).c_str() : "ran");
            if (result.failed && result.identifier == "kiv:kivinit:internal")
                found = "refuses";
        }
    } catch (const std::exception &error) {
        message = error.what();
        std::printf("%s\n", message.c_str());
        found = "fails";
    }
    std::printf("%s: %s (expected %s)\n", argv[1], found.c_str(), expected.c_str());
    if (argc == 4 && message.find(std::string(argv[3]) + ":") == std::string::npos) {
        std::printf("the loader's message does not name %s\n", argv[3]);
        return 1;
    }
    return found == expected ? 0 : 1;
}
