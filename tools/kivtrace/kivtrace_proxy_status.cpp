// kivtrace_proxy_status(): the struct of kivtrace('status'), a MEX file in
// kivtrace's private folder. It asks the KivControl the gateways have
// loaded into this process: the kivtrace proxy answers through its export
// KivTrace_Status (status.h); any other KivControl is named, and the
// simulated board is told by its own interface (KivSim_Reset). It loads
// nothing: with no KivControl loaded yet it names the file beside the
// gateways that the first of them will load.
#if !defined(_WIN32) && !defined(_GNU_SOURCE)
#define _GNU_SOURCE 1  // dladdr, dlinfo
#endif

#include <cstdio>
#include <cstring>

#include "mex_tool_api.h"
#include "status.h"

#if defined(_WIN32)
#include <windows.h>
#define KIV_EXPORT __declspec(dllexport)
#else
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#define KIV_EXPORT __attribute__((visibility("default")))
#endif

namespace {

// What is found, for the struct.
struct Found {
    bool loaded = false, proxy = false, simulated = false;
    KivTraceStatus status{};
    char library[4096] = "";
};

// The folder of the gateways: this file's folder's parent (it lives in
// private/), with a separator at its end; "" when unknown.
void gateways_folder(char *folder, size_t size)
{
    folder[0] = 0;
#if defined(_WIN32)
    HMODULE self = nullptr;
    wchar_t path[4096];
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&gateways_folder), &self))
        return;
    const DWORD n = GetModuleFileNameW(self, path, 4096);
    if (n == 0 || n >= 4096 ||
        !WideCharToMultiByte(CP_UTF8, 0, path, -1, folder, static_cast<int>(size), nullptr, nullptr))
        return;
#else
    Dl_info info;
    if (dladdr(reinterpret_cast<void *>(&gateways_folder), &info) == 0 || !info.dli_fname ||
        std::snprintf(folder, size, "%s", info.dli_fname) >= static_cast<int>(size))
        return;
#endif
    for (int up = 0; up < 2; ++up) {  // the file's name, then private/
        char *slash = std::strrchr(folder, '/');
#if defined(_WIN32)
        char *backslash = std::strrchr(folder, '\\');
        if (backslash && (!slash || backslash > slash))
            slash = backslash;
#endif
        if (!slash) {
            folder[0] = 0;
            return;
        }
        *slash = 0;
    }
#if defined(_WIN32)
    std::strncat(folder, "\\", size - std::strlen(folder) - 1);
#else
    std::strncat(folder, "/", size - std::strlen(folder) - 1);
#endif
}

#if defined(_WIN32)
constexpr const char *kLibraryName = "KivControl.dll";

void ask(Found &found)
{
    HMODULE library = nullptr;
    if (!GetModuleHandleExW(0, L"KivControl.dll", &library) || !library)
        return;
    found.loaded = true;
    using Status = int (*)(KivTraceStatus *);
    const auto status = reinterpret_cast<Status>(reinterpret_cast<void *>(GetProcAddress(library, "KivTrace_Status")));
    found.status.size = sizeof found.status;
    found.proxy = status && status(&found.status) == 0;
    // Behind the proxy the simulated board is the real DLL; GetProcAddress
    // does not look into a DLL's dependencies.
    HMODULE board = library;
    if (found.proxy && !GetModuleHandleExW(0, L"KivControl-real.dll", &board))
        board = nullptr;
    found.simulated = board && GetProcAddress(board, "KivSim_Reset");
    if (board && board != library)
        FreeLibrary(board);
    wchar_t path[4096];
    const DWORD n = GetModuleFileNameW(library, path, 4096);
    if (found.proxy)
        std::snprintf(found.library, sizeof found.library, "%s", found.status.library);
    else if (n > 0 && n < 4096)
        WideCharToMultiByte(CP_UTF8, 0, path, -1, found.library, sizeof found.library, nullptr, nullptr);
    FreeLibrary(library);
}

bool exists(const char *path)
{
    wchar_t wide[4096];
    return MultiByteToWideChar(CP_UTF8, 0, path, -1, wide, 4096) > 0 &&
           GetFileAttributesW(wide) != INVALID_FILE_ATTRIBUTES;
}
#else
constexpr const char *kLibraryName = "libKivControl.so";

void ask(Found &found)
{
    // By soname, as the gateways bound it: the proxy when it is in front
    // (the real library behind it carries the same soname but loaded after it).
    void *library = dlopen(kLibraryName, RTLD_NOW | RTLD_NOLOAD);
    if (!library)
        return;
    found.loaded = true;
    using Status = int (*)(KivTraceStatus *);
    const auto status = reinterpret_cast<Status>(dlsym(library, "KivTrace_Status"));
    found.status.size = sizeof found.status;
    found.proxy = status && status(&found.status) == 0;
    // dlsym looks into the library's dependencies too: the board behind a proxy.
    found.simulated = dlsym(library, "KivSim_Reset") != nullptr;
    struct link_map *map = nullptr;
    if (found.proxy)
        std::snprintf(found.library, sizeof found.library, "%s", found.status.library);
    else if (dlinfo(library, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name)
        std::snprintf(found.library, sizeof found.library, "%s", map->l_name);
    dlclose(library);
}

bool exists(const char *path)
{
    struct stat info;
    return stat(path, &info) == 0;
}
#endif

mxArray *text(const char *value) { return mxCreateString(value); }

mxArray *number(uint64_t value) { return mxCreateDoubleScalar(static_cast<double>(value)); }

}  // namespace

extern "C" KIV_EXPORT void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    (void)nlhs;
    (void)nrhs;
    (void)prhs;
    static Found found;
    found = Found{};
    ask(found);
    if (!found.loaded) {
        char folder[4096];
        gateways_folder(folder, sizeof folder);
        std::snprintf(found.library, sizeof found.library, "%.4000s%s", folder, kLibraryName);
        if (!exists(found.library))
            found.library[0] = 0;
    }
    const KivTraceStatus &s = found.status;
    const char *fields[] = {"recording", "library", "log",     "calls",  "bytes",  "limit",
                            "stopped",   "refused", "proxy",   "loaded", "simulated"};
    mxArray *out = mxCreateStructMatrix_700(1, 1, static_cast<int>(sizeof fields / sizeof fields[0]), fields);
    mxSetField_700(out, 0, "recording", mxCreateLogicalScalar(found.proxy && s.recording));
    mxSetField_700(out, 0, "library", text(found.library));
    mxSetField_700(out, 0, "log", text(found.proxy ? s.log : ""));
    mxSetField_700(out, 0, "calls", number(found.proxy ? s.calls : 0));
    mxSetField_700(out, 0, "bytes", number(found.proxy ? s.bytes : 0));
    mxSetField_700(out, 0, "limit", number(found.proxy ? s.limit : 0));
    mxSetField_700(out, 0, "stopped", text(found.proxy ? s.stopped : ""));
    mxSetField_700(out, 0, "refused", text(found.proxy ? s.refused : ""));
    mxSetField_700(out, 0, "proxy", mxCreateLogicalScalar(found.proxy));
    mxSetField_700(out, 0, "loaded", mxCreateLogicalScalar(found.loaded));
    mxSetField_700(out, 0, "simulated", mxCreateLogicalScalar(found.simulated));
    plhs[0] = out;
}
