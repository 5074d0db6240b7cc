// kivtrace in place, in the stand-in host: the gateways of $KIV_MEX_DIR find
// the proxy as KivControl there, and the simulated board behind it renamed
// as the real library. What reached the board (its journal) must be what
// the proxy logged ($KIVTRACE_LOG, or the one file in $TMPDIR), call by
// call, with the results the gateways handed back.
#include <algorithm>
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
#include "render.h"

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

// The log as kivtrace('read') gives it: the reader beside the gateways
// (private/kivtrace_read), run in this host. While the log is open it
// warns of the room the log has grown by; that is all it may warn of.
struct Read {
    test::Array log{nullptr, host::destroy};
    const mxArray *field(const char *name) const { return log ? host::field(log.get(), name) : nullptr; }
};

Read read_log()
{
    auto path = test::own(host::make_string(log_path()));
    host::Result result = test::gateway("private/kivtrace_read").call(1, {path.get()});
    EXPECT_FALSE(result.failed) << result.message;
    for (const host::Warning &warning : result.warnings)
        EXPECT_EQ(warning.identifier, "kiv:kivtrace:zeroTail") << warning.message;
    Read read;
    if (!result.failed && !result.outputs.empty())
        read.log.reset(result.outputs[0]);
    return read;
}

// One call as the journal and format 2's lines write it: its time since
// the log opened (us), the call with its arguments, its result, what it
// wrote ("[v1 ... vn]") and the variables that changed ("nChans 6 |
// Status [...]").
struct Logged {
    unsigned long long since;
    std::string call, result, values, variables;
};

std::string shortest_list(const std::vector<double> &values)
{
    std::string text = "[";
    for (size_t k = 0; k < values.size(); ++k) {
        char number[kivrender::kShortestChars + 1];
        *kivrender::shortest(number, values[k]) = '\0';
        text += (k ? " " : "") + std::string(number);
    }
    return text + "]";
}

// Row `k` (from 0) of a column or cell of an operation's struct.
std::vector<double> row_of(const mxArray *array, size_t k)
{
    if (host::is_cell(array))
        return host::values(host::cell(array, k));
    const std::vector<double> all = host::values(array);
    const size_t rows = static_cast<size_t>(host::rows(array)), columns = static_cast<size_t>(host::columns(array));
    std::vector<double> row;
    for (size_t c = 0; c < columns; ++c)
        row.push_back(all.at(c * rows + k));
    return row;
}

// The call `name` made with `arguments` (as LOG.<name>.arguments holds
// them), rendered as the journal renders it; Set_Window with all its floats.
std::string rendered(const std::string &name, const mxArray *arguments, size_t k)
{
    char text[8192];
    kivrender::Text out(text, sizeof text);
    if (name == "Set_Window") {
        const size_t n = static_cast<size_t>(host::rows(arguments));
        const double count = host::values(host::cell(arguments, k)).at(0);
        const std::vector<double> floats = host::values(host::cell(arguments, n + k));
        std::vector<float> windows(floats.begin(), floats.end());
        const double shape = host::values(host::cell(arguments, 2 * n + k)).at(0);
        const double sx = host::values(host::cell(arguments, 3 * n + k)).at(0);
        const double sy = host::values(host::cell(arguments, 4 * n + k)).at(0);
        kivrender::Set_Window_whole(out, static_cast<int32_t>(count), windows.empty() ? nullptr : windows.data(),
                                    static_cast<uint16_t>(shape), static_cast<float>(sx), static_cast<float>(sy));
        return text;
    }
    const std::vector<double> a = arguments && !host::is_cell(arguments) && host::columns(arguments) > 0
                                      ? row_of(arguments, k)
                                      : std::vector<double>{};
    auto at = [&](size_t i) { return a.at(i); };
    if (name == "Kiv_Init") kivrender::Kiv_Init(out, static_cast<int32_t>(at(0)), static_cast<int32_t>(at(1)));
    else if (name == "Kiv_Clear") kivrender::Kiv_Clear(out);
    else if (name == "Reset_Status") kivrender::Reset_Status(out, static_cast<int32_t>(at(0)));
    else if (name == "Check") kivrender::Check(out, static_cast<int64_t>(at(0)));
    else if (name == "get_Rawtrace") kivrender::get_Rawtrace(out, nullptr);
    else if (name == "get_Level") kivrender::get_Level(out, nullptr);
    else if (name == "set_Noise") kivrender::set_Noise(out, at(0) != 0);
    else if (name == "get_Noise") kivrender::get_Noise(out);
    else if (name == "ShiftOffset") kivrender::ShiftOffset(out, static_cast<float>(at(0)), static_cast<float>(at(1)));
    else if (name == "SetZero") kivrender::SetZero(out);
    else if (name == "Use_Mouse") kivrender::Use_Mouse(out, static_cast<int64_t>(at(0)), nullptr);
    else if (name == "get_Cursor_Pos") kivrender::get_Cursor_Pos(out, nullptr);
    else if (name == "get_Eye") kivrender::get_Eye(out, nullptr);
    else if (name == "DO_Word") kivrender::DO_Word(out, static_cast<uint16_t>(at(0)));
    else if (name == "DO_Bit") kivrender::DO_Bit(out, static_cast<int32_t>(at(0)), static_cast<uint16_t>(at(1)));
    else if (name == "Pulse") kivrender::Pulse(out, static_cast<uint16_t>(at(0)), static_cast<int64_t>(at(1)));
    else if (name == "Anaout") kivrender::Anaout(out, static_cast<float>(at(0)));
    return text;
}

// The variables that changed at call `row` (from 1), as a line shows them.
std::string variables_at(const mxArray *variables, double row)
{
    if (!variables)
        return "";
    const std::vector<double> calls = host::values(host::field(variables, "call"));
    const mxArray *names = host::field(variables, "name"), *values = host::field(variables, "value");
    std::string text;
    for (size_t k = 0; k < calls.size(); ++k) {
        if (calls[k] != row)
            continue;
        const std::string name = host::text(host::cell(names, k));
        const std::vector<double> value = host::values(host::cell(values, k));
        char number[32];
        std::snprintf(number, sizeof number, "%.17g", value.empty() ? 0.0 : value[0]);
        text += (text.empty() ? "" : " | ") + name + " " + (name == "Status" ? shortest_list(value) : number);
    }
    return text;
}

// The calls of the log from row `from` (from 0) on, as the journal writes them.
std::vector<Logged> calls_logged(size_t from)
{
    std::vector<Logged> calls;
    const Read read = read_log();
    if (!read.log)
        return calls;
    const mxArray *names = read.field("names"), *table = read.field("calls");
    const std::vector<double> operation = host::values(host::field(table, "operation"));
    const std::vector<double> time = host::values(host::field(table, "time"));
    const std::vector<double> result = host::values(host::field(table, "result"));
    const std::vector<double> threw = host::values(host::field(table, "threw"));
    for (size_t row = from; row < operation.size(); ++row) {
        const std::string name = host::text(host::cell(names, static_cast<size_t>(operation[row]) - 1));
        const mxArray *own = read.field(name.c_str());
        const std::vector<double> rows = host::values(host::field(own, "call"));
        const size_t k = static_cast<size_t>(std::find(rows.begin(), rows.end(), static_cast<double>(row + 1)) - rows.begin());
        Logged entry{static_cast<unsigned long long>(time[row] * 1e6), rendered(name, host::field(own, "arguments"), k),
                     "", "", variables_at(read.field("variables"), static_cast<double>(row + 1))};
        const mxArray *values = host::field(own, "values");
        const bool pair = name == "get_Noise", record = name == "ShiftOffset" || name == "SetZero";
        if (threw[row] != 0)
            entry.result = "exception";
        else if (pair && host::values(host::field(own, "none")).at(k) != 0)
            entry.result = "NULL";
        else if (pair || record)
            entry.result = shortest_list(row_of(values, k));
        else
            entry.result = std::to_string(static_cast<long long>(result[row]));
        if (!pair && !record && values && threw[row] == 0 && name != "get_Rawtrace")
            entry.values = shortest_list(row_of(values, k));
        calls.push_back(entry);
    }
    return calls;
}

size_t calls_in_log()
{
    const Read read = read_log();
    return read.log ? host::values(host::field(read.field("calls"), "operation")).size() : 0;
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
        mark = calls_in_log();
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
        if (entry.call == "DO_Word(1)")
            expect_same(numbers(variable(entry.variables, "Status")), status.at(s), "Status " + std::to_string(s)), ++s;
    }
    EXPECT_EQ(n, noise.size());
    EXPECT_EQ(e, eye.size());
    EXPECT_EQ(c, cursor.size());
    EXPECT_EQ(s, status.size());

    // The block, from the blocks file, as the reader hands it back.
    const Read read = read_log();
    const mxArray *raw = read.field("get_Rawtrace");
    ASSERT_NE(raw, nullptr) << "no get_Rawtrace in the log";
    const mxArray *blocks = host::field(raw, "values");
    const size_t last = static_cast<size_t>(host::rows(blocks)) * static_cast<size_t>(host::columns(blocks)) - 1;
    expect_same(host::values(host::cell(blocks, last)), trace, "block");
}

// The levels are copied after the record two doubles at a time, the last
// two over the others when the count is odd, and a long list takes the
// general writer: every count reads back as the gateway returned it, with
// nChans as it changed before each.
TEST_F(Trace, LevelsOfEveryCountReadBackAsTheGatewayReturnedThem)
{
    const int32_t channels[] = {3, 4, 5, 6, 7, 8, 9, 17, 64, 498, 499, 500, 600, 6};
    std::vector<std::vector<double>> levels;
    for (int32_t n : channels) {
        KivSim_SetChannels(n);
        for (int again = 0; again < 2; ++again) {  // the second with nChans as shown
            KivSim_SetFillPattern(1000.0 * static_cast<double>(levels.size() + 1) + 0.25);
            levels.push_back(call("kivgetlevel", 1, {})->values());
            ASSERT_EQ(levels.back().size(), static_cast<size_t>(n - 2));
        }
    }
    KivSim_SetFillPattern(nan);
    size_t k = 0;
    for (const Logged &entry : logged()) {
        if (entry.call != "get_Level(area)")
            continue;
        ASSERT_LT(k, levels.size()) << "more get_Level calls logged than made";
        expect_same(numbers(entry.values), levels[k], "levels " + std::to_string(k));
        const std::string shown = variable(entry.variables, "nChans");
        EXPECT_EQ(shown, k % 2 ? "" : std::to_string(channels[k / 2])) << "call " << k;
        ++k;
    }
    EXPECT_EQ(k, levels.size());
}

TEST_F(Trace, TheHeaderNamesTheTimeTheRealLibraryAndTheProcess)
{
    const Read read = read_log();
    const mxArray *header = read.field("header");
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(std::regex_match(host::text(host::field(header, "date")),
                                 std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")))
        << host::text(host::field(header, "date"));
    EXPECT_EQ(host::text(host::field(header, "library")), proxy_marker());
#ifdef _WIN32
    EXPECT_EQ(host::values(host::field(header, "process")).at(0), GetCurrentProcessId());
#else
    EXPECT_EQ(host::values(host::field(header, "process")).at(0), getpid());
#endif
    const std::string path = log_path();
    EXPECT_EQ(host::text(host::field(header, "blocks")), path + ".blocks");
    // The variables as the part opened, before any call.
    const std::string atOpen = variables_at(read.field("variables"), 0);
    EXPECT_TRUE(std::regex_match(atOpen, std::regex(R"(nChans -?\d+ \| Status \[\S+( \S+){6}\] \| Usemouse \d+)")))
        << atOpen;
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

// Run alone, with KIVTRACE_LIMIT_MB set small: the log stops at its limit,
// the proxy says why, and the calls go on.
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

    // The files are cut to what they hold by the log's own thread as it
    // ends, a moment after the call that stopped it.
    std::streamoff bytes = 0;
    for (int wait = 0; wait < 200; ++wait) {
        std::ifstream log(log_path(), std::ios::binary | std::ios::ate), blocks(log_path() + ".blocks", std::ios::ate);
        bytes = static_cast<std::streamoff>(log.tellg()) + std::max<std::streamoff>(blocks.tellg(), 0);
        if (bytes <= limit)
            break;
#ifdef _WIN32
        Sleep(10);
#else
        usleep(10000);
#endif
    }
    EXPECT_LE(bytes, limit);
    // Logging stopped, and says why.
    host::Result status = test::gateway("private/kivtrace_proxy_status").call(1, {});
    ASSERT_FALSE(status.failed) << status.message;
    EXPECT_EQ(host::values(host::field(status.outputs[0], "recording")), std::vector<double>{0});
    EXPECT_FALSE(host::text(host::field(status.outputs[0], "stopped")).empty());
    host::destroy(status.outputs[0]);
    // Before it stopped, the first calls, whole and in order.
    const std::vector<Logged> logged = calls_logged(0);
    ASSERT_GT(logged.size(), 5u);
    ASSERT_LT(logged.size(), 200u);
    for (size_t i = 0; i < logged.size(); ++i)
        EXPECT_EQ(logged[i].call, "DO_Word(" + std::to_string(i) + ")");
}

}  // namespace
