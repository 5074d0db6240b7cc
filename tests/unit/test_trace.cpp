// kivtrace in place, in the stand-in host: the gateways of $KIV_MEX_DIR find
// the proxy as KivControl there, and the simulated board behind it renamed
// as the real library. What reached the board (its journal) must be what
// the proxy logged ($KIVTRACE_LOG, or the one file in $TMPDIR), call by
// call, with the results the gateways handed back.
#include <cmath>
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
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "gateway_fixture.h"

namespace {

using test::Gateways;
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

std::string environment(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

// The log this process writes: $KIVTRACE_LOG, else the one kivtrace-*.log
// in the temporary folder (which the test gives a folder of its own:
// $TMPDIR, on Windows $TMP).
std::string log_path()
{
    const std::string named = environment("KIVTRACE_LOG");
    if (!named.empty())
        return named;
    std::vector<std::string> found;
#ifdef _WIN32
    char folder[MAX_PATH + 1];
    const DWORD n = GetTempPathA(sizeof folder, folder);
    WIN32_FIND_DATAA entry;
    const HANDLE search = n ? FindFirstFileA((std::string(folder) + "kivtrace-*.log").c_str(), &entry)
                            : INVALID_HANDLE_VALUE;
    if (search != INVALID_HANDLE_VALUE) {
        do
            found.push_back(std::string(folder) + entry.cFileName);
        while (FindNextFileA(search, &entry));
        FindClose(search);
    }
#else
    const std::string folder = environment("TMPDIR");
    if (DIR *dir = opendir(folder.c_str())) {
        while (const dirent *entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.rfind("kivtrace-", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".log")
                found.push_back(folder + "/" + name);
        }
        closedir(dir);
    }
#endif
    return found.size() == 1 ? found[0] : "";
}

std::vector<std::string> log_lines()
{
    std::vector<std::string> lines;
    std::ifstream in(log_path(), std::ios::binary);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// One call line: "<us since open>  <call> -> <result>  [<us> us]".
struct Logged {
    unsigned long long since;
    std::string call, result;
};

const std::regex kCallLine(R"(^ *(\d+)  (.*) -> (.*)  \[(\d+)\.(\d{3}) us\]$)");

std::vector<Logged> calls_logged(size_t from_line)
{
    std::vector<Logged> calls;
    const std::vector<std::string> lines = log_lines();
    for (size_t i = from_line; i < lines.size(); ++i) {
        std::smatch m;
        if (lines[i].rfind("# ", 0) == 0)
            continue;
        EXPECT_TRUE(std::regex_match(lines[i], m, kCallLine)) << "not a call line: " << lines[i];
        if (!m.empty())
            calls.push_back(Logged{std::stoull(m[1]), m[2], m[3]});
    }
    return calls;
}

// The proxy's marker, looked up in the KivControl the gateways bound.
const char *proxy_marker()
{
#ifdef _WIN32
    const HMODULE library = GetModuleHandleA("KivControl.dll");
    const FARPROC marker = library ? GetProcAddress(library, "KivTrace_Proxy") : nullptr;
    return marker ? reinterpret_cast<const char *(*)()>(reinterpret_cast<void (*)()>(marker))() : nullptr;
#else
    void *library = dlopen("libKivControl.so", RTLD_LAZY | RTLD_NOLOAD);
    void *marker = library ? dlsym(library, "KivTrace_Proxy") : nullptr;
    return marker ? reinterpret_cast<const char *(*)()>(marker)() : nullptr;
#endif
}

class Trace : public Gateways {
protected:
    void SetUp() override
    {
        Gateways::SetUp();
        call("kivinit", 0, {0, 4});  // loads a gateway, and with it the proxy
        KivSim_Reset();
        mark = log_lines().size();
    }

    // The calls logged since SetUp.
    std::vector<Logged> logged() const { return calls_logged(mark); }

    size_t mark = 0;
};

TEST_F(Trace, TheGatewaysReachTheBoardThroughTheProxy)
{
    const char *real = proxy_marker();
    ASSERT_NE(real, nullptr) << "the gateways' KivControl is not the proxy";
    const std::string path = real;
#ifdef _WIN32
    const std::string name = "KivControl-real.dll";
#else
    const std::string name = "libKivControl-real.so";
#endif
    ASSERT_GE(path.size(), name.size());
    EXPECT_EQ(path.substr(path.size() - name.size()), name);
    call("kivword", 1, {5});
    ASSERT_EQ(logged().size(), 1u);
    EXPECT_EQ(logged()[0].call, "DO_Word(5)");
}

TEST_F(Trace, TheLogHoldsExactlyTheCallsOfTheBoardsJournalWithTheResultsReturned)
{
    struct Case {
        const char *gateway;
        std::vector<double> inputs;
        int nlhs;
    };
    const Case cases[] = {
        {"kivinit", {2.9, 8.7}, 0},
        {"kivreset", {-3}, 0},
        {"kivrun", {4294967296.0}, 0},
        {"kivrun", {-inf}, 0},
        {"QMStat", {}, 1},
        {"kivgettrace", {}, 1},
        {"kivgetlevel", {}, 1},
        {"kivgetposition", {}, 1},
        {"kivgetcursorpos", {}, 1},
        {"kivusemouse", {0}, 1},
        {"kivoffset", {inf, nan}, 1},
        {"kivoffset", {0.1, -2.5}, 1},
        {"kivzero", {}, 1},
        {"kivsetnoise", {7}, 0},
        {"kivgetnoise", {}, 1},
        {"kivword", {65537}, 1},
        {"kivbit", {16, 1}, 1},
        {"kivbit", {3, 1}, 1},
        {"kivpulse", {3, 1e12}, 0},
        {"kivanalogout", {0.1}, 1},
        {"kivanalogout", {11}, 1},
        {"kivclose", {}, 1},
        {"kivclose", {}, 1},
    };
    std::vector<std::vector<double>> returned;
    for (const Case &c : cases) {
        auto outcome = call_scalars(c.gateway, c.nlhs, c.inputs);
        ASSERT_FALSE(outcome->failed()) << c.gateway << ": " << outcome->message();
        returned.push_back(c.nlhs ? outcome->values() : std::vector<double>{});
    }
    // Set_Window with more than 40 values, and with none.
    std::vector<double> values;
    for (int i = 0; i < 45; ++i)
        values.push_back(i + 0.5);
    auto winmatrix = test::own(host::make_double(5, 9, values));
    auto nine = test::scalar(9), shape = test::scalar(1), sx = test::scalar(0.1), sy = test::scalar(2);
    ASSERT_FALSE(call("kivsetwindow", 0, {nine.get(), winmatrix.get(), shape.get(), sx.get(), sy.get()})->failed());
    auto zero = test::scalar(0), empty = test::own(host::make_double(0, 0, {}));
    ASSERT_FALSE(call("kivsetwindow", 0, {zero.get(), empty.get(), zero.get(), sy.get(), sy.get()})->failed());

    const std::vector<std::string> journal = Gateways::journal();
    const std::vector<Logged> log = logged();
    ASSERT_EQ(log.size(), journal.size());
    for (size_t i = 0; i < log.size(); ++i)
        EXPECT_EQ(log[i].call, journal[i]) << "call " << i;
    for (size_t i = 1; i < log.size(); ++i)
        EXPECT_GE(log[i].since, log[i - 1].since);

    // The results as the gateways handed them back.
    auto result_of = [&](const char *call) {
        for (const Logged &entry : log)
            if (entry.call == call)
                return entry.result;
        return std::string("(not logged)");
    };
    EXPECT_EQ(result_of("Kiv_Init(2, 8)"), "0");
    EXPECT_EQ(result_of("Check(4294967296)"), "0");
    EXPECT_EQ(result_of("DO_Word(1)"), "0");
    EXPECT_EQ(result_of("DO_Bit(16, 1)"), "-1");
    EXPECT_EQ(result_of("Anaout(0.100000001)"), "0");
    EXPECT_EQ(result_of("Anaout(11)"), "-1");
    EXPECT_EQ(result_of("get_Noise()"), "[1 0.05]");
    EXPECT_EQ(result_of("ShiftOffset(Inf, NaN)"), "[Inf NaN Inf NaN]");
    EXPECT_EQ(result_of("Pulse(3, 1000000000000)"), "0");
    EXPECT_EQ(log[log.size() - 4].result, "0");   // the first Kiv_Clear closed the open board
    EXPECT_EQ(log[log.size() - 3].result, "-1");  // the second found it closed
    EXPECT_EQ(returned[15], std::vector<double>{0});   // kivword(65537)
    EXPECT_EQ(returned[16], std::vector<double>{-1});  // kivbit(16, 1)
    EXPECT_EQ(returned[21], std::vector<double>{0});   // the first kivclose
    EXPECT_EQ(returned[22], std::vector<double>{-1});  // the second
}

TEST_F(Trace, ResultsComeBackAsTheRealLibraryGaveThem)
{
    KivSim_SetNextRecord(1.5f, -0.0f, NAN, 3e38f);
    auto record = call("kivzero", 1, {});
    EXPECT_EQ(record->values()[0], 1.5);
    EXPECT_TRUE(std::signbit(record->values()[1]));
    EXPECT_TRUE(std::isnan(record->values()[2]));
    EXPECT_EQ(record->values()[3], static_cast<double>(3e38f));
    KivSim_SetNextResult(-2147483647 - 1);
    EXPECT_EQ(call("kivword", 1, {1})->values(), std::vector<double>{-2147483648.0});
    KivSim_SetNextNoise(0.25, -4);
    EXPECT_EQ(call("kivgetnoise", 1, {})->values(), (std::vector<double>{0.25, -4}));
    KivSim_SetNextNoiseMissing();
    EXPECT_TRUE(call("kivgetnoise", 1, {})->failed());

    const std::vector<Logged> log = logged();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].result, "[1.5 -0 NaN 3.00000001e+38]");
    EXPECT_EQ(log[1].result, "-2147483648");
    EXPECT_EQ(log[2].result, "[0.25 -4]");
    EXPECT_EQ(log[3].result, "NULL");
}

TEST_F(Trace, AnAreaIsTheGatewaysOwnOutputAndAnExceptionPassesThrough)
{
    KivSim_SetChannels(3);
    KivSim_SetFillPattern(100);
    auto trace = call("kivgettrace", 1, {});
    const std::vector<double> samples = trace->values();
    ASSERT_EQ(samples.size(), 3u * 1024u);
    EXPECT_EQ(samples.front(), 100);
    EXPECT_EQ(samples.back(), 100 + 3 * 1024 - 1);
    KivSim_SetFillPattern(nan);

    KivSim_SetNextFault(2);
    auto failed = call("kivgetcursorpos", 1, {});
    EXPECT_TRUE(failed->failed());
    EXPECT_EQ(failed->identifier(), "kiv:kivgetcursorpos:internal");
    const std::vector<Logged> log = logged();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].call, "get_Cursor_Pos(area)");
    EXPECT_EQ(log[1].result, "exception");
}

TEST_F(Trace, VariablesSetOnTheBoardAreWhatTheGatewaysReadAtOnce)
{
    KivSim_SetChannels(5);
    EXPECT_EQ(call("kivgettrace", 1, {})->values().size(), 5u * 1024u);
    EXPECT_EQ(call("kivgetlevel", 1, {})->values().size(), 3u);
    KivSim_SetChannels(2);
    EXPECT_EQ(call("kivgettrace", 1, {})->values().size(), 2u * 1024u);
    KivSim_SetStatus(3, 42.5);
    EXPECT_EQ(call("QMStat", 1, {3})->values(), std::vector<double>{42.5});
    KivSim_SetUsemouse(1);
    call("kivgetposition", 1, {});
    KivSim_SetUsemouse(0);
    call("kivgetposition", 1, {});
    const std::vector<std::string> entries = journal();
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(entries.end() - 2, entries.end()),
              calls({"get_Cursor_Pos(area)", "get_Eye(area)"}));
}

TEST_F(Trace, TheHeaderNamesTheTimeTheRealLibraryAndTheProcess)
{
    const std::vector<std::string> lines = log_lines();
    ASSERT_GE(lines.size(), 5u);
    size_t header = lines.size();  // this process's header: the last one in the file
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind("# kivtrace:", 0) == 0)
            header = i;
    ASSERT_LT(header + 4, lines.size());
    EXPECT_TRUE(std::regex_match(lines[header + 1], std::regex(R"(# opened \d{4}-\d\d-\d\d \d\d:\d\d:\d\d \(local time\))")))
        << lines[header + 1];
    EXPECT_EQ(lines[header + 2], std::string("# real library ") + proxy_marker());
#ifdef _WIN32
    EXPECT_EQ(lines[header + 3], "# process " + std::to_string(GetCurrentProcessId()));
#else
    EXPECT_EQ(lines[header + 3], "# process " + std::to_string(getpid()));
#endif
}

TEST_F(Trace, ADefaultLogIsANewFileOnlyItsOwnerCanRead)
{
    if (!environment("KIVTRACE_LOG").empty())
        GTEST_SKIP() << "KIVTRACE_LOG names the log";
    const std::string path = log_path();
    ASSERT_FALSE(path.empty()) << "no single kivtrace-*.log in the temporary folder";
    const std::string name = path.substr(path.find_last_of("/\\") + 1);
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(kivtrace-\d{8}-\d{6}-\d+\.log)"))) << name;
    call("kivword", 1, {9});
    ASSERT_FALSE(logged().empty());
    EXPECT_EQ(logged().back().call, "DO_Word(9)");
#ifndef _WIN32
    struct stat info;
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_uid, getuid());
#endif
}

// Run alone, with KIVTRACE_LIMIT_MB set small: the log stops at its limit
// with one last line saying so, and the calls go on.
TEST(TraceLimit, TheLogStopsAtItsSizeLimitAndCallsGoOn)
{
    const double mb = std::atof(environment("KIVTRACE_LIMIT_MB").c_str());
    ASSERT_GT(mb, 0) << "run with KIVTRACE_LIMIT_MB";
    const auto limit = static_cast<std::streamoff>(mb * 1e6);
    KivSim_Reset();
    for (int i = 0; i < 200; ++i) {
        auto word = test::scalar(i);
        auto outcome = test::gateway("kivword").call(1, {word.get()});
        ASSERT_FALSE(outcome.failed);
        EXPECT_EQ(host::values(outcome.outputs[0]), std::vector<double>{0});
        host::destroy(outcome.outputs[0]);
    }
    EXPECT_EQ(KivSim_CallCount(), 200u);

    std::ifstream in(log_path(), std::ios::binary | std::ios::ate);
    EXPECT_LE(static_cast<std::streamoff>(in.tellg()), limit);
    const std::vector<std::string> lines = log_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "# log stopped: it reached its size limit (KIVTRACE_LIMIT_MB); later calls are not logged");
    // Before it, the first calls, whole and in order.
    const std::vector<Logged> logged = calls_logged(0);
    ASSERT_GT(logged.size(), 5u);
    ASSERT_LT(logged.size(), 200u);
    for (size_t i = 0; i < logged.size(); ++i)
        EXPECT_EQ(logged[i].call, "DO_Word(" + std::to_string(i) + ")");
}

}  // namespace
