// kivtrace in place, in the stand-in host: the gateways of $KIV_MEX_DIR find
// the proxy as KivControl there, and the simulated board behind it renamed
// as the real library. What reached the board (its journal) must be what
// the proxy logged ($KIVTRACE_LOG, or the one file in $TMPDIR), call by
// call, with the results the gateways handed back.
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <regex>
#include <sstream>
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

// A float as the journal writes it.
std::string float_text(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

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

// The lines of the log. While it is open the file ends in the zero bytes
// of the room it has grown by, which a reader skips.
std::vector<std::string> log_lines()
{
    std::ifstream file(log_path(), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    text.erase(text.find_last_not_of('\0') + 1);
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// One call line: "<us since open>  <call> -> <result>  [<us> us]", then
// "  = <values>" and "  | <variables>" when there are any.
struct Logged {
    unsigned long long since;
    std::string call, result, values, variables;
};

const std::regex kCallLine(R"(^ *(\d+)  (.*?) -> (.*?)  \[(\d+)\.(\d{3}) us\](?:  = (.*?))?(?:  \| (.*))?$)");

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
            calls.push_back(Logged{std::stoull(m[1]), m[2], m[3], m[6], m[7]});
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
    // The journal shows 40 of Set_Window's floats; the log shows them all.
    std::string whole = "Set_Window(9, [";
    for (size_t i = 0; i < values.size(); ++i)
        whole += (i ? " " : "") + float_text(values[i]);
    whole += "], 1, 0.100000001, 2)";
    for (size_t i = 0; i < log.size(); ++i)
        EXPECT_EQ(log[i].call, journal[i].find(" ...]") == std::string::npos ? journal[i] : whole) << "call " << i;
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
    EXPECT_EQ(log[0].result, "[1.5 -0 NaN 3.0000000054977558e+38]");  // the floats as the doubles returned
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

// Doubles that a rendering of fewer than 17 digits, or a careless one,
// would not give back: signed zero, subnormals, the extremes, and values
// 9 significant digits round.
const double kTricky[] = {-0.0, 5e-324, 2.2250738585072009e-308, 0.1 + 0.2, 1.0 / 3, 123456789.12345679,
                          1.7976931348623157e308, -2.5e-300, 3.141592653589793};

// "[a b ...]" read back, as a reader would: strtod of each word.
std::vector<double> numbers(const std::string &text)
{
    std::vector<double> out;
    EXPECT_TRUE(text.size() >= 2 && text.front() == '[' && text.back() == ']') << text;
    std::istringstream in(text.size() >= 2 ? text.substr(1, text.size() - 2) : "");
    for (std::string word; in >> word;)
        out.push_back(std::strtod(word.c_str(), nullptr));
    return out;
}

// The same bits, or both NaN (a NaN's payload aside).
void expect_same(const std::vector<double> &logged, const std::vector<double> &returned, const std::string &what)
{
    ASSERT_EQ(logged.size(), returned.size()) << what;
    for (size_t k = 0; k < logged.size(); ++k) {
        if (std::isnan(returned[k]))
            EXPECT_TRUE(std::isnan(logged[k])) << what << " " << k;
        else
            EXPECT_EQ(std::memcmp(&logged[k], &returned[k], sizeof(double)), 0)
                << what << " " << k << ": logged " << logged[k] << ", returned " << returned[k];
    }
}

// The value of `name` in a line's variables ("nChans 6 | Status [...]"), "" when not there.
std::string variable(const std::string &variables, const std::string &name)
{
    size_t start = 0;
    while (start < variables.size()) {
        size_t end = variables.find(" | ", start);
        if (end == std::string::npos)
            end = variables.size();
        const std::string part = variables.substr(start, end - start);
        if (part.rfind(name + " ", 0) == 0)
            return part.substr(name.size() + 1);
        start = end + 3;
    }
    return "";
}

TEST_F(Trace, EveryValueTheBoardHandedBackReadsBackAsTheGatewayReturnedIt)
{
    std::vector<double> values(std::begin(kTricky), std::end(kTricky));
    values.push_back(nan);
    values.push_back(-inf);
    // The noise pair, and Status as the gateways read it (QMStat calls
    // nothing: the next call's line shows the change).
    std::vector<std::vector<double>> noise, status;
    for (double v : values) {
        KivSim_SetNextNoise(v, -v);
        noise.push_back(call("kivgetnoise", 1, {})->values());
        KivSim_SetStatus(3, v);
        std::vector<double> all;
        for (int k = 0; k < 7; ++k)
            all.push_back(call("QMStat", 1, {static_cast<double>(k)})->values().at(0));
        status.push_back(all);
        call("kivword", 1, {1});
    }
    // Positions at rest on finite values, then moving.
    std::vector<std::vector<double>> eye, cursor;
    for (double v : kTricky) {
        ASSERT_EQ(KivSim_SetGazeRest(v, -v), 0);
        ASSERT_EQ(KivSim_SetCursorRest(-v, v), 0);
        eye.push_back(call("kivgetposition", 1, {})->values());
        cursor.push_back(call("kivgetcursorpos", 1, {})->values());
    }
    KivSim_SetGazeDefault();
    KivSim_SetCursorDefault();
    eye.push_back(call("kivgetposition", 1, {})->values());
    cursor.push_back(call("kivgetcursorpos", 1, {})->values());
    const std::vector<double> mouse = call("kivusemouse", 1, {0})->values();
    // The levels and a 6-channel block, as the board computes them.
    KivSim_SetChannels(6);
    const std::vector<double> levels = call("kivgetlevel", 1, {})->values();
    const std::vector<double> trace = call("kivgettrace", 1, {})->values();

    const std::vector<Logged> log = logged();
    size_t n = 0, e = 0, c = 0, s = 0;
    std::string blockAt;
    for (const Logged &entry : log) {
        if (entry.call == "get_Noise()")
            expect_same(numbers(entry.result), noise.at(n), "noise " + std::to_string(n)), ++n;
        if (entry.call == "get_Eye(area)")
            expect_same(numbers(entry.values), eye.at(e), "eye " + std::to_string(e)), ++e;
        if (entry.call == "get_Cursor_Pos(area)")
            expect_same(numbers(entry.values), cursor.at(c), "cursor " + std::to_string(c)), ++c;
        if (entry.call == "Use_Mouse(0, area)")
            expect_same(numbers(entry.values), mouse, "Use_Mouse");
        if (entry.call == "get_Level(area)") {
            expect_same(numbers(entry.values), levels, "levels");
            EXPECT_EQ(variable(entry.variables, "nChans"), "6");
        }
        if (entry.call == "get_Rawtrace(area)")
            blockAt = entry.values;
        if (entry.call == "DO_Word(1)")
            expect_same(numbers(variable(entry.variables, "Status")), status.at(s), "Status " + std::to_string(s)), ++s;
    }
    EXPECT_EQ(n, noise.size());
    EXPECT_EQ(e, eye.size());
    EXPECT_EQ(c, cursor.size());
    EXPECT_EQ(s, status.size());

    // The block, from the blocks file at the offset its line gives.
    std::smatch m;
    ASSERT_TRUE(std::regex_match(blockAt, m, std::regex(R"(block (\d+) 1024x6)"))) << blockAt;
    std::ifstream blocks(log_path() + ".blocks", std::ios::binary);
    blocks.seekg(static_cast<std::streamoff>(std::stoull(m[1])));
    std::vector<double> stored(trace.size());
    blocks.read(reinterpret_cast<char *>(stored.data()), static_cast<std::streamsize>(stored.size() * sizeof(double)));
    ASSERT_TRUE(blocks.good()) << "the blocks file does not hold the block";
    expect_same(stored, trace, "block");
}

TEST_F(Trace, TheHeaderNamesTheTimeTheRealLibraryAndTheProcess)
{
    const std::vector<std::string> lines = log_lines();
    ASSERT_GE(lines.size(), 5u);
    size_t header = lines.size();  // this process's header: the last one in the file
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == "# kivtrace log, format 2")
            header = i;
    ASSERT_LT(header + 8, lines.size());
    EXPECT_TRUE(std::regex_match(lines[header + 1], std::regex(R"(# opened \d{4}-\d\d-\d\d \d\d:\d\d:\d\d \(local time\))")))
        << lines[header + 1];
    EXPECT_EQ(lines[header + 2], std::string("# real library ") + proxy_marker());
#ifdef _WIN32
    EXPECT_EQ(lines[header + 3], "# process " + std::to_string(GetCurrentProcessId()));
#else
    EXPECT_EQ(lines[header + 3], "# process " + std::to_string(getpid()));
#endif
    EXPECT_TRUE(std::regex_match(lines[header + 4], std::regex(R"(# clock \d+ ns)"))) << lines[header + 4];
    const std::string path = log_path();
    EXPECT_EQ(lines[header + 5], "# blocks " + path.substr(path.find_last_of("/\\") + 1) + ".blocks");
    EXPECT_EQ(lines[header + 6].rfind("# columns: ", 0), 0u) << lines[header + 6];
    EXPECT_TRUE(std::regex_match(lines[header + 7],
                                 std::regex(R"(# at open \| nChans -?\d+ \| Status \[\S+( \S+){6}\] \| Usemouse \d+)")))
        << lines[header + 7];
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
