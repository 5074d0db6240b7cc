// kiv_trace_lifecycle: the kivtrace proxy over a session's life, in the
// stand-in host, with the gateways of FOLDER (laid out by make_folder.sh).
//   reload FOLDER     kivinit(0, 4), unload, kivclose, unload: after each
//                     unload the real library is gone (it unloads with the
//                     proxy) and no descriptor or handle is left open; the
//                     second kivclose finds the board closed (a fresh real
//                     library); one log holds both calls, a part for each
//                     load, each closed: $KIVTRACE_LOG or, without it, this
//                     process's one default log
//   kill FOLDER N     N calls of kivword(k), then the process kills itself
//   killed FOLDER LOG N...  the log of `kill` run once for each N: each
//                     process's calls in order, nothing lost, the zero tail
//                     its mapping left (read by FOLDER's kivtrace_read)
//   closed FOLDER LOG [W...]  the log of a process that ended normally:
//                     read without a warning (closed, cut to its length);
//                     its calls kivword(W) for each W, when given
//   blocks FOLDER N   kivinit(0, 6) and N of kivgettrace, their values
//                     kept in $KIVTRACE_LOG.expected, then the process
//                     kills itself (N of 400 take several of the views the
//                     blocks file is written through)
//   blocksread FOLDER LOG N  the log of `blocks`: N blocks, each with the
//                     very bytes its call returned
//   hold FOLDER S     kivword(1), S seconds of sleep, kivword(2): a second
//                     process given the same log meanwhile logs nothing
//   busy FOLDER N     with a real library that calls Reset_Status(0) as it
//                     loads and runs a thread of its own (tests/fixtures/
//                     busy_kivcontrol.cpp): kivinit(N, 4) starts its N calls
//                     of DO_Word(7) while this thread makes N of kivword(3);
//                     then kivclose and kivgetcursorpos (whose library calls
//                     Use_Mouse):
//                     every call is in the log, the library's own marked inner
//   status FOLDER proxy|board   kivtrace('status') (private/kivtrace_proxy_status)
//                     before any call and after kivinit and three of kivword:
//                     the proxy in FOLDER recording them into $KIVTRACE_LOG,
//                     or the simulated board named, nothing recorded
//   refused FOLDER    with a KIVTRACE_LOG that cannot be the log: kivinit is
//                     recorded in a default log, and the status names the file
//   full FOLDER       with a default log and a small $KIVTRACE_LIMIT_MB: the
//                     log stops at its limit; after an unload a new default
//                     log names it as its previous part
// Prints what it found; exits 0 when all is as expected.
#include <algorithm>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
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

std::string environment(const char *name) { return host::environment(name); }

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

// A log as kivtrace('read') gives it: FOLDER's private kivtrace_read MEX
// file, run in this host. Null when the read failed; `warnings` gets the
// identifiers of the warnings it gave.
mxArray *read_log(const std::string &folder, const std::string &path, std::vector<std::string> *warnings = nullptr)
{
    host::Module reader(folder + "/private/kivtrace_read" + KIV_MEX_SUFFIX);
    mxArray *name = host::make_string(path);
    const host::Result result = reader.call(1, {name});
    host::destroy(name);
    if (warnings)
        for (const host::Warning &warning : result.warnings)
            warnings->push_back(warning.identifier);
    if (result.failed || result.outputs.empty()) {
        expect(false, "kivtrace('read') of " + path + ": " + result.message);
        return nullptr;
    }
    return result.outputs[0];
}

// The operations of the log's calls, in order, and whether each was inner.
std::vector<std::string> operations_of(const mxArray *log, std::vector<bool> *inner = nullptr)
{
    const mxArray *names = host::field(log, "names"), *calls = host::field(log, "calls");
    std::vector<std::string> called;
    for (double k : host::values(host::field(calls, "operation")))
        called.push_back(host::text(host::cell(names, static_cast<size_t>(k) - 1)));
    if (inner)
        for (double flag : host::values(host::field(calls, "inner")))
            inner->push_back(flag != 0);
    return called;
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

    // One log for the session, named or this process's default log.
    std::string path = environment("KIVTRACE_LOG");
    if (path.empty()) {
        std::vector<std::string> logs = default_logs();
        logs.erase(std::remove(logs.begin(), logs.end(), stale), logs.end());
        std::remove(stale.c_str());
        expect(logs.size() == 1, "one default log of this process (" + std::to_string(logs.size()) + ")");
        if (logs.size() != 1)
            return 1;
        path = logs[0];
    }
    std::vector<std::string> warnings;
    mxArray *log = read_log(folder, path, &warnings);
    if (!log)
        return 1;
    expect(warnings.empty(), "it reads without a warning: each part ended whole and was cut to its length");
    expect(operations_of(log) == std::vector<std::string>{"Kiv_Init", "Kiv_Clear"},
           "kivinit's call and kivclose's, after the reload, both in it");
    expect(host::values(host::field(host::field(log, "calls"), "result")).back() == -1, "kivclose found it closed");
    const mxArray *header = host::field(log, "header");
    expect(host::values(host::field(header, "parts")).at(0) == 2, "a part for each load");
    expect(host::text(host::field(header, "previous")).empty(), "no previous part: the session is this one file");
    host::destroy(log);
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

// The values of one column of a LOG's struct, or none when it has no
// such field.
std::vector<double> column(const mxArray *log, const char *operation, const char *name)
{
    const mxArray *calls = host::field(log, operation);
    return calls ? host::values(host::field(calls, name)) : std::vector<double>{};
}

// Each process's calls of kivword(0), kivword(1), ... in turn: `runs`.
std::vector<double> words_of(const std::vector<int> &runs)
{
    std::vector<double> words;
    for (int calls : runs)
        for (int k = 0; k < calls; ++k)
            words.push_back(k);
    return words;
}

bool has(const std::vector<std::string> &warnings, const std::string &identifier)
{
    return std::find(warnings.begin(), warnings.end(), identifier) != warnings.end();
}

// The log of `kill`, once or more: every call of each process, in order,
// nothing lost, and the zero tail the mapping left after the last.
int killed(const std::string &folder, const std::string &path, const std::vector<int> &runs)
{
    std::vector<std::string> warnings;
    mxArray *log = read_log(folder, path, &warnings);
    if (!log)
        return 1;
    const std::vector<double> words = column(log, "DO_Word", "arguments");
    const std::vector<double> expected = words_of(runs);
    expect(words.size() == expected.size(),
           "all " + std::to_string(expected.size()) + " calls logged (" + std::to_string(words.size()) + ")");
    expect(words == expected, "in order, each process's after the one before");
    expect(operations_of(log).size() == expected.size(), "no other call");
    expect(!has(warnings, "kiv:kivtrace:lostBytes"), "nothing lost: every call had returned");
    expect(has(warnings, "kiv:kivtrace:zeroTail"), "the zero tail the killed process's mapping left");
    host::destroy(log);
    return failures ? 1 : 0;
}

// The log of a process that ended normally: it reads without a warning
// (every part closed and cut to its length), its calls kivword(w) for each
// of `words`, when given.
int closed(const std::string &folder, const std::string &path, const std::vector<double> &words)
{
    std::vector<std::string> warnings;
    mxArray *log = read_log(folder, path, &warnings);
    if (!log)
        return 1;
    expect(warnings.empty(), path + " reads without a warning: closed and cut to its length");
    expect(!operations_of(log).empty(), "it holds calls");
    if (!words.empty()) {
        expect(column(log, "DO_Word", "arguments") == words, "the calls of kivword, in order");
        expect(operations_of(log).size() == words.size(), "and no other call");
    }
    host::destroy(log);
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

int blocks_read(const std::string &folder, const std::string &path, int calls)
{
    const std::string expected = read_all(path + ".expected");
    mxArray *log = read_log(folder, path);
    if (!log)
        return 1;
    const mxArray *raw = host::field(log, "get_Rawtrace");
    const mxArray *blocks = raw ? host::field(raw, "values") : nullptr;
    const size_t doubles = 1024 * 6, bytes = doubles * sizeof(double);
    int named = 0, same = 0;
    for (size_t k = 0; blocks && k < static_cast<size_t>(host::rows(blocks)) * host::columns(blocks); ++k) {
        const std::vector<double> block = host::values(host::cell(blocks, k));
        ++named;
        same += block.size() == doubles && (k + 1) * bytes <= expected.size() &&
                std::memcmp(block.data(), expected.data() + k * bytes, bytes) == 0;
    }
    expect(named == calls, "all " + std::to_string(calls) + " blocks read (" + std::to_string(named) + ")");
    expect(same == calls, "each holds the bytes its call returned (" + std::to_string(same) + ")");
    host::destroy(log);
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

int busy(const std::string &folder, int calls_made)
{
    const std::string path = environment("KIVTRACE_LOG");
    {
        host::Module init(gateway(folder, "kivinit")), word(gateway(folder, "kivword")),
            cursor(gateway(folder, "kivgetcursorpos")), close(gateway(folder, "kivclose"));
        call(init, 0, {static_cast<double>(calls_made), 4});
        for (int k = 0; k < calls_made; ++k)
            call(word, 1, {3});
        expect(call(close, 1, {}) == 0, "the library's thread ran and was joined");
        call(cursor, 1, {});  // after the thread's calls: nothing comes between its two
    }
    std::vector<std::string> warnings;
    mxArray *log = read_log(folder, path, &warnings);
    if (!log)
        return 1;
    expect(warnings.empty(), "the log reads whole, without a warning");
    std::vector<bool> inner;
    const std::vector<std::string> called = operations_of(log, &inner);
    const mxArray *words = host::field(host::field(log, "DO_Word"), "arguments");
    const std::vector<double> word = host::values(words);
    const mxArray *calls = host::field(log, "DO_Word") ? host::field(host::field(log, "DO_Word"), "call") : nullptr;
    const std::vector<double> rows = calls ? host::values(calls) : std::vector<double>{};
    size_t own = 0, host_calls = 0, wrong = 0;
    for (size_t k = 0; k < word.size() && k < rows.size(); ++k) {
        const bool flagged = inner.at(static_cast<size_t>(rows[k]) - 1);
        if (word[k] == 7)
            own += flagged;
        else if (word[k] == 3)
            host_calls += !flagged;
        else
            ++wrong;
    }
    const std::string n = std::to_string(calls_made);
    expect(!called.empty() && called[0] == "Reset_Status" && inner[0],
           "the first call logged is the one the library made as it loaded, Reset_Status, marked as its own");
    expect(own == static_cast<size_t>(calls_made), "the library's thread's " + n + " calls of DO_Word(7), marked as its own (" +
                                                  std::to_string(own) + ")");
    expect(host_calls == static_cast<size_t>(calls_made), "the host's " + n + " calls of DO_Word(3), not marked (" +
                                                         std::to_string(host_calls) + ")");
    expect(wrong == 0, "no other word");
    // kivgetcursorpos: get_Cursor_Pos, whose library calls its own
    // Use_Mouse, which returns first and so comes first.
    const size_t cursor = std::find(called.begin(), called.end(), "get_Cursor_Pos") - called.begin();
    expect(cursor > 0 && cursor < called.size() && !inner[cursor] && called[cursor - 1] == "Use_Mouse" &&
               inner[cursor - 1],
           "get_Cursor_Pos from the host, after the Use_Mouse the library made inside it, marked as its own");
    size_t outside = 0;
    for (size_t k = 0; k < called.size(); ++k)
        outside += !inner[k];
    expect(outside == static_cast<size_t>(calls_made) + 3, "the host's calls: kivinit, the words, kivclose, kivgetcursorpos (" +
                                                             std::to_string(outside) + ")");
    host::destroy(log);
    return failures ? 1 : 0;
}

// The struct of kivtrace('status'), as FOLDER's private MEX file reports it.
struct Status {
    bool recording = false, proxy = false, loaded = false, simulated = false;
    std::string library, log, stopped, refused;
    double calls = -1, bytes = -1, limit = -1;
};

Status status_in(const std::string &folder)
{
    host::Module ask(folder + "/private/kivtrace_proxy_status" + KIV_MEX_SUFFIX);
    const host::Result result = ask.call(1, {});
    Status s;
    if (result.failed || result.outputs.empty() || !host::is_struct(result.outputs[0])) {
        expect(false, "kivtrace_proxy_status answers: " + result.message);
        return s;
    }
    const mxArray *out = result.outputs[0];
    auto flag = [&](const char *name) { return host::values(host::field(out, name)).at(0) != 0; };
    auto number = [&](const char *name) { return host::values(host::field(out, name)).at(0); };
    auto words = [&](const char *name) { return host::text(host::field(out, name)); };
    s.recording = flag("recording");
    s.proxy = flag("proxy");
    s.loaded = flag("loaded");
    s.simulated = flag("simulated");
    s.library = words("library");
    s.log = words("log");
    s.stopped = words("stopped");
    s.refused = words("refused");
    s.calls = number("calls");
    s.bytes = number("bytes");
    s.limit = number("limit");
    host::destroy(result.outputs[0]);
    return s;
}

bool ends_with(const std::string &text, const std::string &end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

#ifdef _WIN32
const std::string kLibrary = "KivControl.dll", kReal = "KivControl-real.dll";
#else
const std::string kLibrary = "libKivControl.so", kReal = "libKivControl-real.so";
#endif

// kivtrace('status') before any call, then after kivinit and three calls
// of kivword: with the proxy in FOLDER (`proxy`), or the simulated board.
int status(const std::string &folder, bool proxy)
{
    Status before = status_in(folder);
    expect(!before.loaded && !before.recording && !before.proxy, "before any call nothing is loaded or recorded");
    expect(ends_with(before.library, kLibrary), "it names the library the functions will load: " + before.library);
    host::Module init(gateway(folder, "kivinit")), word(gateway(folder, "kivword"));
    call(init, 0, {0, 4});
    const Status first = status_in(folder);
    for (int k = 0; k < 3; ++k)
        call(word, 1, {static_cast<double>(k)});
    const Status s = status_in(folder);
    expect(s.loaded && s.simulated, "the loaded library is the simulated board");
    expect(s.proxy == proxy, proxy ? "the proxy answers" : "no proxy answers");
    expect(s.recording == proxy, proxy ? "calls are recorded" : "nothing is recorded");
    if (!proxy) {
        expect(ends_with(s.library, "/" + kLibrary) || ends_with(s.library, "\\" + kLibrary),
               "the library the functions use: " + s.library);
        expect(s.log.empty() && s.calls == 0, "no log, no calls");
        return failures ? 1 : 0;
    }
    expect(ends_with(s.library, kReal), "the real library behind the proxy: " + s.library);
    const std::string named = environment("KIVTRACE_LOG");
    expect(named.empty() || s.log == named, "the log is KIVTRACE_LOG's file: " + s.log);
    expect(s.calls == first.calls + 3, "three more calls counted (" + std::to_string(first.calls) + " then " +
                                           std::to_string(s.calls) + ")");
    expect(s.bytes > first.bytes && s.bytes > 0, "the log grew");
    expect(s.limit >= s.bytes, "below its limit");
    expect(s.stopped.empty() && s.refused.empty(), "not stopped, nothing refused: " + s.stopped + s.refused);
    return failures ? 1 : 0;
}

// A KIVTRACE_LOG that cannot be the log: the calls go to a default log in
// the temporary folder, and the status says which file was refused.
int refused(const std::string &folder)
{
    host::Module init(gateway(folder, "kivinit"));
    call(init, 0, {0, 4});
    const Status s = status_in(folder);
    const std::string named = environment("KIVTRACE_LOG"), temporary = temporary_folder();
    expect(s.recording, "calls are recorded all the same");
    expect(s.log.rfind(temporary, 0) == 0 && s.log.find("kivtrace-") != std::string::npos && ends_with(s.log, ".log"),
           "in a default log in the temporary folder: " + s.log);
    expect(s.refused.rfind("KIVTRACE_LOG " + named + " cannot be the log: ", 0) == 0,
           "the status names the refused file: " + s.refused);
    expect(s.calls == 1, "kivinit's call is in it");
    return failures ? 1 : 0;
}

// This process's default log filled to its limit ($KIVTRACE_LIMIT_MB,
// small): after an unload the calls go on in a new default log, whose
// header names the full one as the previous part.
int full(const std::string &folder)
{
    std::string first;
    {
        host::Module word(gateway(folder, "kivword"));
        for (int k = 0; k < 1000; ++k)
            call(word, 1, {static_cast<double>(k)});
        const Status s = status_in(folder);
        expect(!s.recording && !s.stopped.empty(), "the log stopped at its limit: " + s.stopped);
        first = s.log;
    }
    host::Module word(gateway(folder, "kivword"));
    call(word, 1, {7});
    const Status s = status_in(folder);
    expect(s.recording && !s.log.empty() && s.log != first, "after the unload a new default log: " + s.log);
    expect(default_logs().size() == 2, "two default logs of this process (" + std::to_string(default_logs().size()) + ")");
    mxArray *log = read_log(folder, s.log);
    if (!log)
        return 1;
    expect(host::text(host::field(host::field(log, "header"), "previous")) == first,
           "its header names the full one as the previous part");
    expect(column(log, "DO_Word", "arguments") == std::vector<double>{7}, "and it holds the call after the unload");
    host::destroy(log);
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
        if (mode == "killed" && argc >= 5) {
            std::vector<int> runs;
            for (int k = 4; k < argc; ++k)
                runs.push_back(std::atoi(argv[k]));
            return killed(argv[2], argv[3], runs);
        }
        if (mode == "closed" && argc >= 4) {
            std::vector<double> words;
            for (int k = 4; k < argc; ++k)
                words.push_back(std::atof(argv[k]));
            return closed(argv[2], argv[3], words);
        }
        if (mode == "blocks" && argc == 4)
            blocks_then_kill(argv[2], std::atoi(argv[3]));
        if (mode == "blocksread" && argc == 5)
            return blocks_read(argv[2], argv[3], std::atoi(argv[4]));
        if (mode == "hold" && argc == 4)
            return hold(argv[2], std::atoi(argv[3]));
        if (mode == "busy" && argc == 4)
            return busy(argv[2], std::atoi(argv[3]));
        if (mode == "refused" && argc == 3)
            return refused(argv[2]);
        if (mode == "full" && argc == 3)
            return full(argv[2]);
        if (mode == "status" && argc == 4)
            return status(argv[2], std::string(argv[3]) == "proxy");
    } catch (const std::exception &error) {
        std::printf("FAIL %s\n", error.what());
        return 1;
    }
    std::fprintf(stderr, "usage: kiv_trace_lifecycle reload FOLDER | kill FOLDER N | killed FOLDER LOG N... | closed FOLDER LOG [W...] | blocks FOLDER N | blocksread FOLDER LOG N | hold FOLDER S | busy FOLDER N | status FOLDER proxy|board | refused FOLDER | full FOLDER\n");
    return 2;
}
