// kiv_trace_load MEX_FILE EXPECTED: loads one MEX file in the stand-in host,
// in a process that has loaded no KivControl before, and checks which
// KivControl it bound. EXPECTED is
//   proxy   it loads, and its KivControl is kivtrace (exports KivTrace_Proxy)
//   board   it loads, and its KivControl is not kivtrace
//   refuses it loads, its KivControl is kivtrace, and a call of it fails as
//           a library error (kivinit(0, 4) raises kiv:kivinit:internal)
//   planted (Linux, with TMPDIR set and KIVTRACE_LOG unset) before loading,
//           links are planted in TMPDIR under the names the default log
//           would take in the next seconds, each to a file of its own; it
//           loads, its KivControl is kivtrace, kivinit(0, 4) runs, and no
//           linked-to file was written: the log went to a new file
//   fails   it does not load; with a third argument, the loader's message
//           names that file (the library it did not find)
// Prints what it found (the loader's message when it failed); exits 0 when
// that is what was expected.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <vector>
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

// Calls kivinit(0, 4); true when it ran.
bool call_kivinit(const host::Module &module, std::string &outcome)
{
    mxArray *board = host::make_scalar(0), *channels = host::make_scalar(4);
    const host::Result result = module.call(0, {board, channels});
    host::destroy(board);
    host::destroy(channels);
    outcome = result.failed ? result.identifier + ": " + result.message : "ran";
    std::printf("kivinit(0, 4): %s\n", outcome.c_str());
    return !result.failed;
}

#ifndef _WIN32
// Links named as the default log of this process would be in the next
// seconds, each to a target file of its own; returns the targets.
std::vector<std::string> links;  // the names planted

std::vector<std::string> plant_links(const std::string &folder)
{
    std::vector<std::string> targets;
    const time_t now = std::time(nullptr);
    for (int second = 0; second < 5; ++second) {
        const time_t at = now + second;
        struct tm parts;
        localtime_r(&at, &parts);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &parts);
        const std::string link = folder + "/kivtrace-" + stamp + "-" + std::to_string(getpid()) + ".log";
        const std::string target = folder + "/target-" + std::to_string(second);
        std::FILE *file = std::fopen(target.c_str(), "w");
        if (file)
            std::fclose(file);
        if (symlink(target.c_str(), link.c_str()) == 0)
            targets.push_back(target);
        links.push_back(link);
    }
    return targets;
}

bool all_empty(const std::vector<std::string> &files)
{
    for (const std::string &file : files) {
        struct stat info;
        if (stat(file.c_str(), &info) != 0 || info.st_size != 0) {
            std::printf("%s was written through a planted link\n", file.c_str());
            return false;
        }
    }
    return true;
}

// True when kivtrace('read') of `log` (the reader in the private folder
// beside `mex`, run in this host) holds a call of Kiv_Init.
bool logs_kivinit(const std::string &mex, const std::string &log)
{
    const std::string folder = mex.substr(0, mex.rfind('/'));
    host::Module reader(folder + "/private/kivtrace_read" + mex.substr(mex.rfind('.')));
    mxArray *name = host::make_string(log);
    const host::Result result = reader.call(1, {name});
    host::destroy(name);
    if (result.failed || result.outputs.empty()) {
        std::printf("kivtrace('read') of %s: %s\n", log.c_str(), result.message.c_str());
        return false;
    }
    const std::vector<double> operations = host::values(host::field(host::field(result.outputs[0], "calls"), "operation"));
    host::destroy(result.outputs[0]);
    return operations.size() == 1 && operations[0] == 1;  // Kiv_Init, the first of the names
}

// The call went to a new file: one planted name with the suffix -1 (the
// second may have turned between planting and loading).
bool logged_beside(const std::string &mex, const std::vector<std::string> &links)
{
    for (const std::string &link : links) {
        const std::string fresh = link.substr(0, link.size() - 4) + "-1.log";
        struct stat info;
        if (stat(fresh.c_str(), &info) != 0)
            continue;
        if (logs_kivinit(mex, fresh))
            return true;
        std::printf("%s does not log kivinit's call\n", fresh.c_str());
        return false;
    }
    std::printf("no new log beside the planted links\n");
    return false;
}
#endif

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: kiv_trace_load MEX_FILE proxy|board|refuses|planted|fails [MISSING_LIBRARY]\n");
        return 2;
    }
    const std::string expected = argv[2];
    std::string found, message;
#ifndef _WIN32
    std::vector<std::string> targets;
    if (expected == "planted") {
        const char *folder = std::getenv("TMPDIR");
        if (!folder || std::getenv("KIVTRACE_LOG")) {
            std::fprintf(stderr, "kiv_trace_load: planted needs TMPDIR and no KIVTRACE_LOG\n");
            return 2;
        }
        targets = plant_links(folder);
        if (targets.empty()) {
            std::fprintf(stderr, "kiv_trace_load: could not plant links in %s\n", folder);
            return 2;
        }
    }
#endif
    try {
        host::Module module(argv[1]);
        found = kivcontrol_is_proxy() ? "proxy" : "board";
        std::string outcome;
        if (expected == "refuses" && found == "proxy" && !call_kivinit(module, outcome) &&
            outcome.rfind("kiv:kivinit:internal:", 0) == 0)
            found = "refuses";
#ifndef _WIN32
        if (expected == "planted" && found == "proxy" && call_kivinit(module, outcome) && all_empty(targets) &&
            logged_beside(argv[1], links))
            found = "planted";
#endif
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
