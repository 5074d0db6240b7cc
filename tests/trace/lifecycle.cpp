// kiv_trace_lifecycle: the kivtrace proxy over a session's life, in the
// stand-in host, with the gateways of FOLDER (laid out by make_folder.sh).
//   reload FOLDER     kivinit(0, 4), unload, kivclose, unload: after each
//                     unload the real library is gone (it unloads with the
//                     proxy) and no descriptor or handle is left open; the
//                     second kivclose finds the board closed (a fresh real
//                     library); the log holds both calls, each part closed,
//                     in $KIVTRACE_LOG or, without it, in two default logs
//                     of which the second names the first as its previous part
//   kill FOLDER N     N calls of kivword(k), then the process kills itself
//   killed LOG N      the log of `kill`: all N calls of its last part, in
//                     order, then a zero tail, and no zero bytes before it
//   blocks FOLDER N   kivinit(0, 6) and N of kivgettrace, their values
//                     kept in $KIVTRACE_LOG.expected, then the process
//                     kills itself (N of 400 take several of the views the
//                     blocks file is written through)
//   blocksread LOG N  the log of `blocks`: N blocks named, each with the
//                     very bytes its call returned
//   hold FOLDER S     kivword(1), S seconds of sleep, kivword(2): a second
//                     process given the same log meanwhile logs nothing
//   busy FOLDER N     with a real library that calls Reset_Status(0) as it
//                     loads and runs a thread of its own (tests/fixtures/
//                     busy_kivcontrol.cpp): kivinit(N, 4) starts its N calls
//                     of DO_Word(7) while this thread makes N of kivword(3);
//                     every line of the log is whole, every call is there
// Prints what it found; exits 0 when all is as expected.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>
#endif

#include "mexhost.h"

namespace {

int failures = 0;

void expect(bool ok, const std::string &what)
{
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    if (!ok)
        ++failures;
}

std::string environment(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

std::string gateway(const std::string &folder, const char *name) { return folder + "/" + name + KIV_MEX_SUFFIX; }

// Calls a gateway with scalar inputs; its first output, NaN when none.
double call(const host::Module &module, int nlhs, const std::vector<double> &inputs)
{
    std::vector<const mxArray *> arrays;
    for (double value : inputs)
        arrays.push_back(host::make_scalar(value));
    const host::Result result = module.call(nlhs, arrays);
    for (const mxArray *array : arrays)
        host::destroy(const_cast<mxArray *>(array));
    if (result.failed) {
        std::printf("call failed: %s %s\n", result.identifier.c_str(), result.message.c_str());
        ++failures;
        return 0;
    }
    double value = std::numeric_limits<double>::quiet_NaN();
    if (nlhs && !result.outputs.empty()) {
        value = host::values(result.outputs[0]).at(0);
        host::destroy(result.outputs[0]);
    }
    return value;
}

#ifdef _WIN32
bool real_loaded() { return GetModuleHandleA("KivControl-real.dll") != nullptr; }

long open_handles()
{
    DWORD count = 0;
    return GetProcessHandleCount(GetCurrentProcess(), &count) ? static_cast<long>(count) : -1;
}

std::string temporary_folder()
{
    char folder[MAX_PATH + 1];
    const DWORD n = GetTempPathA(sizeof folder, folder);
    return n ? std::string(folder, n - 1) : "";
}

unsigned long process_id() { return GetCurrentProcessId(); }

std::vector<std::string> files_like(const std::string &folder, const std::string &pattern)
{
    std::vector<std::string> found;
    WIN32_FIND_DATAA entry;
    const HANDLE search = FindFirstFileA((folder + "\\" + pattern).c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do
            found.push_back(folder + "\\" + entry.cFileName);
        while (FindNextFileA(search, &entry));
        FindClose(search);
    }
    return found;
}

[[noreturn]] void die() { TerminateProcess(GetCurrentProcess(), 9); std::abort(); }
#else
bool real_loaded()
{
    void *real = dlopen("libKivControl-real.so", RTLD_LAZY | RTLD_NOLOAD);
    if (real)
        dlclose(real);
    return real != nullptr;
}

long open_handles()
{
    long count = 0;
    if (DIR *dir = opendir("/proc/self/fd")) {
        while (readdir(dir))
            ++count;
        closedir(dir);
    }
    return count;
}

std::string temporary_folder() { return environment("TMPDIR"); }

unsigned long process_id() { return static_cast<unsigned long>(getpid()); }

// The names in `folder` that start with `prefix` and end with `suffix`.
std::vector<std::string> files_like(const std::string &folder, const std::string &prefix, const std::string &suffix)
{
    std::vector<std::string> found;
    if (DIR *dir = opendir(folder.c_str())) {
        while (const dirent *entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.rfind(prefix, 0) == 0 && name.size() > suffix.size() &&
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                found.push_back(folder + "/" + name);
        }
        closedir(dir);
    }
    return found;
}

[[noreturn]] void die()
{
    raise(SIGKILL);
    std::abort();
}
#endif

std::vector<std::string> default_logs()
{
    const std::string folder = temporary_folder(), pid = std::to_string(process_id());
#ifdef _WIN32
    std::vector<std::string> found = files_like(folder, "kivtrace-*-" + pid + ".log");
    for (const std::string &more : files_like(folder, "kivtrace-*-" + pid + "-*.log"))
        found.push_back(more);
#else
    std::vector<std::string> found;
    for (const std::string &name : files_like(folder, "kivtrace-", ".log"))
        if (name.find("-" + pid + ".log") != std::string::npos || name.find("-" + pid + "-") != std::string::npos)
            found.push_back(name);
#endif
    return found;
}

std::string read_all(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

size_t count_of(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// A log closed as it should be: every byte a line's, the last line ended.
void expect_complete(const std::string &path, const std::string &text)
{
    expect(!text.empty() && text.back() == '\n', path + " ends with a whole line");
    expect(text.find('\0') == std::string::npos, path + " holds no zero bytes (it was cut to its length)");
}

int reload(const std::string &folder)
{
    // A default log of an earlier process that had this one's id (ids are
    // reused): no part of this session, so no part names it as its previous.
    std::string stale;
    if (environment("KIVTRACE_LOG").empty()) {
#ifdef _WIN32
        stale = temporary_folder() + "\\";
#else
        stale = temporary_folder() + "/";
#endif
        stale += "kivtrace-20000101-000000-" + std::to_string(process_id()) + ".log";
        std::ofstream(stale, std::ios::binary) << "# kivtrace log, format 2\n";
    }
    const long before = open_handles();
    expect(!real_loaded(), "no real library before the first load");
    {
        host::Module init(gateway(folder, "kivinit"));
        expect(real_loaded(), "the real library loads with the proxy");
        call(init, 0, {0, 4});
    }
    expect(!real_loaded(), "the real library unloads with the proxy");
    expect(open_handles() == before, "no descriptor or handle left open after the unload (" +
                                         std::to_string(open_handles()) + ", " + std::to_string(before) + " before)");
    {
        host::Module close(gateway(folder, "kivclose"));
        expect(call(close, 1, {}) == -1, "after the reload the board is closed: the real library's state went");
    }
    expect(!real_loaded(), "the real library unloads again");
    expect(open_handles() == before, "no descriptor or handle left open after the second unload");

    const std::string named = environment("KIVTRACE_LOG");
    std::string text;
    if (!named.empty()) {
        text = read_all(named);
        expect_complete(named, text);
        expect(count_of(text, "# kivtrace log, format 2\n") == 2, "the named log holds two parts");
    } else {
        std::vector<std::string> logs = default_logs();
        logs.erase(std::remove(logs.begin(), logs.end(), stale), logs.end());
        std::remove(stale.c_str());
        expect(logs.size() == 2, "two default logs of this process (" + std::to_string(logs.size()) + ")");
        if (logs.size() != 2)
            return 1;
        std::string first = read_all(logs[0]), second = read_all(logs[1]);
        std::string firstPath = logs[0], secondPath = logs[1];
        if (first.find("Kiv_Init(") == std::string::npos) {
            std::swap(first, second);
            std::swap(firstPath, secondPath);
        }
        expect_complete(firstPath, first);
        expect_complete(secondPath, second);
        expect(first.find("# previous part") == std::string::npos, "the first part has no previous part");
        expect(second.find("# previous part " + firstPath + "\n") != std::string::npos,
               "the second part names the first as its previous part");
        text = first + second;
    }
    expect(count_of(text, "  Kiv_Init(0, 4) -> 0  [") == 1, "kivinit's call is logged");
    expect(count_of(text, "  Kiv_Clear() -> -1  [") == 1, "kivclose's call is logged, after the reload");
    expect(count_of(text, "# closed after 1 calls\n") == 2, "each part is closed");
    return failures ? 1 : 0;
}

[[noreturn]] void kill_after(const std::string &folder, int calls)
{
    host::Module word(gateway(folder, "kivword"));
    for (int k = 0; k < calls; ++k)
        call(word, 1, {static_cast<double>(k)});
    std::fflush(stdout);
    die();
}

int killed(const std::string &path, int calls)
{
    const std::string text = read_all(path);
    const size_t end = text.find_last_not_of('\0') + 1;
    expect(end < text.size(), "the killed process's log ends in a zero tail (" + std::to_string(text.size() - end) +
                                  " bytes), as the mapping left it");
    const std::string whole = text.substr(0, end);
    expect(whole.find('\0') == std::string::npos,
           "no zero bytes before the tail: a part after a killed one starts where its lines end");
    // The calls of the last part: a killed process's log may be appended to.
    const size_t part = whole.rfind("# kivtrace log, format 2\n");
    const std::vector<std::string> lines = lines_of(whole.substr(part == std::string::npos ? 0 : part));
    std::vector<std::string> logged;
    const std::regex word(R"(^ *\d+  (DO_Word\(\d+\)) -> 0  \[\d+\.\d{3} us\].*$)");
    for (const std::string &line : lines) {
        std::smatch m;
        if (std::regex_match(line, m, word))
            logged.push_back(m[1]);
    }
    expect(static_cast<int>(logged.size()) == calls,
           "all " + std::to_string(calls) + " calls logged (" + std::to_string(logged.size()) + ")");
    bool inOrder = true;
    for (size_t k = 0; k < logged.size(); ++k)
        inOrder = inOrder && logged[k] == "DO_Word(" + std::to_string(k) + ")";
    expect(inOrder, "in order");
    expect(end > 0 && text[end - 1] == '\n', "the last call's line is whole");
    return failures ? 1 : 0;
}

// The values of kivgettrace's matrix, one call's after another.
[[noreturn]] void blocks_then_kill(const std::string &folder, int calls)
{
    host::Module init(gateway(folder, "kivinit"));
    host::Module trace(gateway(folder, "kivgettrace"));
    call(init, 0, {0, 6});
    std::ofstream expected(environment("KIVTRACE_LOG") + ".expected", std::ios::binary);
    for (int k = 0; k < calls; ++k) {
        const host::Result result = trace.call(1, {});
        if (result.failed || result.outputs.empty()) {
            std::printf("FAIL kivgettrace: %s\n", result.message.c_str());
            std::exit(1);
        }
        const std::vector<double> values = host::values(result.outputs[0]);
        expected.write(reinterpret_cast<const char *>(values.data()),
                       static_cast<std::streamsize>(values.size() * sizeof(double)));
        host::destroy(result.outputs[0]);
    }
    expected.close();
    std::fflush(stdout);
    die();
}

int blocks_read(const std::string &path, int calls)
{
    const std::string text = read_all(path), blocks = read_all(path + ".blocks");
    const std::string expected = read_all(path + ".expected");
    const std::regex block(R"(^ *\d+  get_Rawtrace\(area\) -> \S+  \[\d+\.\d{3} us\]  = block (\d+) 1024x6\b.*$)");
    const size_t bytes = 1024 * 6 * sizeof(double);
    int named = 0, same = 0;
    for (const std::string &line : lines_of(text)) {
        std::smatch m;
        if (!std::regex_match(line, m, block))
            continue;
        const size_t offset = std::stoull(m[1]), k = static_cast<size_t>(named++);
        same += offset + bytes <= blocks.size() && (k + 1) * bytes <= expected.size() &&
                blocks.compare(offset, bytes, expected, k * bytes, bytes) == 0;
    }
    expect(named == calls, "all " + std::to_string(calls) + " blocks named (" + std::to_string(named) + ")");
    expect(same == calls, "each holds the bytes its call returned (" + std::to_string(same) + ")");
    return failures ? 1 : 0;
}

int hold(const std::string &folder, int seconds)
{
    host::Module word(gateway(folder, "kivword"));
    call(word, 1, {1});
#ifdef _WIN32
    Sleep(static_cast<DWORD>(seconds) * 1000);
#else
    sleep(static_cast<unsigned>(seconds));
#endif
    call(word, 1, {2});
    return failures ? 1 : 0;
}

int busy(const std::string &folder, int calls)
{
    const std::string path = environment("KIVTRACE_LOG");
    {
        host::Module init(gateway(folder, "kivinit")), word(gateway(folder, "kivword")),
            close(gateway(folder, "kivclose"));
        call(init, 0, {static_cast<double>(calls), 4});
        for (int k = 0; k < calls; ++k)
            call(word, 1, {3});
        expect(call(close, 1, {}) == 0, "the library's thread ran and was joined");
    }
    const std::string text = read_all(path);
    expect_complete(path, text);
    const std::regex line(R"(^ *\d+  [A-Za-z_]+\([^)]*\) -> -?\d+  \[\d+\.\d{3} us\](  \| .*)?$)");
    std::vector<std::string> calls_logged;
    size_t torn = 0;
    for (const std::string &entry : lines_of(text)) {
        if (entry.rfind("# ", 0) == 0)
            continue;
        if (!std::regex_match(entry, line)) {
            if (torn++ < 3)
                std::printf("not a whole call line: %s\n", entry.c_str());
            continue;
        }
        calls_logged.push_back(entry.substr(entry.find_first_not_of(' ')));
    }
    expect(torn == 0, "no torn or interleaved line (" + std::to_string(torn) + ")");
    expect(!calls_logged.empty() && calls_logged[0].find("  Reset_Status(0) -> 0  [") != std::string::npos,
           "the first call logged is the one the library made as it loaded: Reset_Status(0)");
    const std::string n = std::to_string(calls);
    expect(count_of(text, "  DO_Word(7) -> 0  [") == static_cast<size_t>(calls), "the library's thread's " + n + " calls");
    expect(count_of(text, "  DO_Word(3) -> 0  [") == static_cast<size_t>(calls), "the host's " + n + " calls");
    expect(count_of(text, "# closed after " + std::to_string(2 * calls + 3) + " calls\n") == 1,
           "the part closed after all of them");
    return failures ? 1 : 0;
}

}  // namespace

int main(int argc, char **argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    try {
        if (mode == "reload" && argc == 3)
            return reload(argv[2]);
        if (mode == "kill" && argc == 4)
            kill_after(argv[2], std::atoi(argv[3]));
        if (mode == "killed" && argc == 4)
            return killed(argv[2], std::atoi(argv[3]));
        if (mode == "blocks" && argc == 4)
            blocks_then_kill(argv[2], std::atoi(argv[3]));
        if (mode == "blocksread" && argc == 4)
            return blocks_read(argv[2], std::atoi(argv[3]));
        if (mode == "hold" && argc == 4)
            return hold(argv[2], std::atoi(argv[3]));
        if (mode == "busy" && argc == 4)
            return busy(argv[2], std::atoi(argv[3]));
    } catch (const std::exception &error) {
        std::printf("FAIL %s\n", error.what());
        return 1;
    }
    std::fprintf(stderr, "usage: kiv_trace_lifecycle reload FOLDER | kill FOLDER N | killed LOG N | blocks FOLDER N | blocksread LOG N | hold FOLDER S | busy FOLDER N\n");
    return 2;
}
