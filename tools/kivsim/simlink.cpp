// Finding KivControl and its KivSim_* functions at run time; see simlink.h.
#if !defined(_WIN32) && !defined(_GNU_SOURCE)
#define _GNU_SOURCE 1  // dladdr, dlinfo
#endif

#include "simlink.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

#if defined(_WIN32)
#include <windows.h>

#include "wide_path.h"
#else
#include <dlfcn.h>
#include <link.h>
#endif

namespace kivsim_tool {
namespace {

#if defined(_WIN32)
using Library = HMODULE;
constexpr const char *kLibraryName = "KivControl.dll";
constexpr const wchar_t *kLibraryWideName = L"KivControl.dll";

void *symbol(Library library, const char *name)
{
    // FARPROC is the loader's generic function type; Board casts it back
    // to each function's own type.
    return reinterpret_cast<void *>(GetProcAddress(library, name));
}

// GetProcAddress looks into one library only. A KivControl that passes its
// variables on to another (kivtrace's proxy forwards nChans to
// KivControl-real.dll) has the board behind it: the loader resolves the
// forwarder to the variable's address in the library behind, and that
// address names its module. Any other KivControl holds nChans itself.
Library board_library(Library library)
{
    const void *variable = symbol(library, "nChans");
    HMODULE holder = nullptr;
    if (variable != nullptr &&
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCWSTR>(variable), &holder) &&
        holder != nullptr)
        return holder;
    return library;
}
#else
using Library = void *;
constexpr const char *kLibraryName = "libKivControl.so";

// dlsym on a library's handle searches what it depends on too, so a proxy
// standing in front of the simulated board leads to the board behind it.
void *symbol(Library library, const char *name) { return dlsym(library, name); }
Library board_library(Library library) { return library; }
#endif

// What the first look-up that found a KivControl bound. That library is
// never closed (closing it would unload the board and lose its state
// between calls), so neither it nor its functions change afterwards, and
// later calls take them from here.
Found found_before = Found::noLibrary;
Board bound;
char bound_where[4096];

#if defined(_WIN32)
// The folder of this file, with its separator, into `folder`; false when
// unknown. Wide characters throughout: the ANSI code page would turn the
// letters it lacks into near matches, naming another folder.
bool own_folder(wchar_t *folder, std::size_t size)
{
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&own_folder), &self))
        return false;
    const DWORD length = GetModuleFileNameW(self, folder, static_cast<DWORD>(size));
    if (length == 0 || length >= size)
        return false;
    wchar_t *slash = std::wcsrchr(folder, L'\\');
    wchar_t *forward = std::wcsrchr(folder, L'/');
    if (forward != nullptr && (slash == nullptr || forward > slash))
        slash = forward;
    if (slash == nullptr)
        folder[0] = L'\0';  // a bare file name: the current folder
    else
        slash[1] = L'\0';
    return true;
}

// A Windows path as UTF-8 for a message; `fallback` when it cannot be told.
void utf8_path(const wchar_t *path, const char *fallback, char *where, std::size_t where_size)
{
    if (!kiv_text::wide_to_utf8(path, where, where_size))
        std::snprintf(where, where_size, "%s", fallback);
}

// The KivControl in the process, else the one beside this file, loaded
// now; nullptr with the reason in `where` when there is none.
Library open_library(char *where, std::size_t where_size)
{
    HMODULE library = nullptr;
    if (GetModuleHandleExW(0, kLibraryWideName, &library) && library != nullptr)
        return library;
    static wchar_t folder[32768];  // the longest path Windows takes
    static wchar_t beside[sizeof folder / sizeof folder[0] + 32];
    if (!own_folder(folder, sizeof folder / sizeof folder[0]))
        folder[0] = L'\0';
    // A path cut short could name another file: then nothing is loaded.
    if (std::swprintf(beside, sizeof beside / sizeof beside[0], L"%ls%ls", folder, kLibraryWideName) < 0) {
        std::snprintf(where, where_size, "%s (the path of the folder of kivsim is too long)", kLibraryName);
        return nullptr;
    }
    library = LoadLibraryExW(beside, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (library == nullptr) {
        const unsigned long error = GetLastError();
        char path[4096];
        utf8_path(beside, kLibraryName, path, sizeof path);
        std::snprintf(where, where_size, "%s (Windows error %lu)", path, error);
    }
    return library;
}

void library_path(Library library, char *where, std::size_t where_size)
{
    static wchar_t path[32768];
    const DWORD length = GetModuleFileNameW(library, path, sizeof path / sizeof path[0]);
    if (length == 0 || length >= sizeof path / sizeof path[0])
        path[0] = L'\0';
    utf8_path(path, kLibraryName, where, where_size);
    if (where[0] == '\0')
        std::snprintf(where, where_size, "%s", kLibraryName);
}
#else
// The folder of this file, with its separator, into `folder`; false when unknown.
bool own_folder(char *folder, std::size_t size)
{
    Dl_info info;
    if (dladdr(reinterpret_cast<void *>(&own_folder), &info) == 0 || info.dli_fname == nullptr)
        return false;
    if (std::snprintf(folder, size, "%s", info.dli_fname) >= static_cast<int>(size))
        return false;
    char *slash = std::strrchr(folder, '/');
    if (slash == nullptr)
        folder[0] = '\0';  // a bare file name: the current folder
    else
        slash[1] = '\0';
    return true;
}

// The KivControl in the process, else the one beside this file, loaded
// now; nullptr with the reason in `where` when there is none.
Library open_library(char *where, std::size_t where_size)
{
    char folder[4096];
    char beside[sizeof folder + 32];  // the folder and the library's name, never cut
    if (!own_folder(folder, sizeof folder))
        folder[0] = '\0';
    // A path cut short could name another file: then only a KivControl
    // already in the process is taken.
    const bool fits = std::snprintf(beside, sizeof beside, "%s%s", folder, kLibraryName) < static_cast<int>(sizeof beside);
    // By soname first: the gateways' copy, wherever the loader found it.
    void *library = dlopen(kLibraryName, RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr && !fits) {
        std::snprintf(where, where_size, "%s (the path of the folder of kivsim is too long)", kLibraryName);
        return nullptr;
    }
    if (library == nullptr)
        library = dlopen(beside, RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr)
        library = dlopen(beside, RTLD_NOW);
    if (library == nullptr) {
        const char *why = dlerror();
        std::snprintf(where, where_size, "%s", why != nullptr ? why : beside);
    }
    return library;
}

void library_path(Library library, char *where, std::size_t where_size)
{
    struct link_map *map = nullptr;
    if (dlinfo(library, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr &&
        map->l_name[0] != '\0')
        std::snprintf(where, where_size, "%s", map->l_name);
    else
        std::snprintf(where, where_size, "%s", kLibraryName);
}
#endif

template <typename Function>
bool bind(Library library, const char *name, Function &slot)
{
    void *found = symbol(library, name);
    slot = reinterpret_cast<Function>(found);
    return found != nullptr;
}

// Binds every KivSim_* function of Board from `library`; true when all
// are there. Every name is looked up, none skipped: all or nothing.
bool bind_board(Library library, Board &board)
{
    bool all = true;
    all &= bind(library, "KivSim_Reset", board.Reset);
    all &= bind(library, "KivSim_JournalSize", board.JournalSize);
    all &= bind(library, "KivSim_JournalEntry", board.JournalEntry);
    all &= bind(library, "KivSim_ClearJournal", board.ClearJournal);
    all &= bind(library, "KivSim_SetChannels", board.SetChannels);
    all &= bind(library, "KivSim_SetStatus", board.SetStatus);
    all &= bind(library, "KivSim_SetUsemouse", board.SetUsemouse);
    all &= bind(library, "KivSim_SetNextResultOf", board.SetNextResultOf);
    all &= bind(library, "KivSim_SetNextRecordOf", board.SetNextRecordOf);
    all &= bind(library, "KivSim_SetNextNoise", board.SetNextNoise);
    all &= bind(library, "KivSim_SetNextNoiseMissing", board.SetNextNoiseMissing);
    all &= bind(library, "KivSim_SetGazeRest", board.SetGazeRest);
    all &= bind(library, "KivSim_SetGazePath", board.SetGazePath);
    all &= bind(library, "KivSim_SetGazeDefault", board.SetGazeDefault);
    all &= bind(library, "KivSim_SetCursorRest", board.SetCursorRest);
    all &= bind(library, "KivSim_SetCursorPath", board.SetCursorPath);
    all &= bind(library, "KivSim_SetCursorDefault", board.SetCursorDefault);
    all &= bind(library, "KivSim_Clock", board.Clock);
    all &= bind(library, "KivSim_Advance", board.Advance);
    all &= bind(library, "KivSim_OutputWord", board.OutputWord);
    all &= bind(library, "KivSim_AnalogOutput", board.AnalogOutput);
    all &= bind(library, "KivSim_OutputLogSize", board.OutputLogSize);
    all &= bind(library, "KivSim_OutputLogEntry", board.OutputLogEntry);
    all &= bind(library, "KivSim_ReplayNew", board.ReplayNew);
    all &= bind(library, "KivSim_ReplayColumns", board.ReplayColumns);
    all &= bind(library, "KivSim_ReplayReserve", board.ReplayReserve);
    all &= bind(library, "KivSim_ReplayArguments", board.ReplayArguments);
    all &= bind(library, "KivSim_ReplayValues", board.ReplayValues);
    all &= bind(library, "KivSim_ReplayVariable", board.ReplayVariable);
    all &= bind(library, "KivSim_ReplayStart", board.ReplayStart);
    all &= bind(library, "KivSim_ReplayStop", board.ReplayStop);
    all &= bind(library, "KivSim_ReplayReport", board.ReplayReport);
    all &= bind(library, "KivSim_ReplayTimes", board.ReplayTimes);
    all &= bind(library, "KivSim_ReplayOnDiverged", board.ReplayOnDiverged);
    return all;
}

}  // namespace

Found find_board(Board &board, char *where, std::size_t where_size)
{
    if (found_before == Found::noLibrary) {
        const Library library = open_library(where, where_size);
        if (library == nullptr)
            return Found::noLibrary;
        library_path(library, bound_where, sizeof bound_where);
        found_before = bind_board(board_library(library), bound) ? Found::simulated : Found::notSimulated;
    }
    board = bound;
    std::snprintf(where, where_size, "%s", bound_where);
    return found_before;
}

}  // namespace kivsim_tool
