// The log reader of kivtrace('read'), the MEX file private/kivtrace_read,
// loaded by the stand-in host: logs written here by hand (every operation,
// every kind of value, two parts, a killed process's tail, damage, other
// formats) and read back bit for bit, with the struct's shapes and classes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "log3_builder.h"
#include "log_values.h"
#include "mexhost.h"
#include "scratch_files.h"
#include "widepath.h"

#if KIV_TEST_HEAP_WATCH
#include "heap_watch.h"
#endif
#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif


namespace {

// Every test that reads a log shares this one loaded module. The static is made on the first call
// and lives until the program ends, so state that the MEX file keeps carries over from one test to
// the next. C++ guards that first initialization, so a test may also call it from a second thread.
const host::Module &reader()
{
    static host::Module module(KIV_KIVTRACE_READ);
    return module;
}

using test::bits;
using test::doubles_bytes;
using test::raw_block;
using test::scratch_folder;

// Returns the path it wrote, so a call can stand inside the construction of a Read. Logs name
// their blocks file by its bare name, which resolves in the log's own folder, so log and blocks
// file both go through here and land in the same scratch folder.
std::string write_file(const std::string &name, const std::string &bytes) { return test::write_scratch_file(name, bytes); }

const std::string kHeader =
    "# kivtrace log, format 2\n"
    "# opened 2026-12-18 12:45:43 (local time)\n"
    "# real library /tmp/kivlab/libKivControl-real.so\n"
    "# process 13132\n"
    "# clock 5000000000 ns\n"
    "# blocks every.log.blocks\n"
    "# columns: microseconds since the part opened, the call, -> its result, [microseconds the call took], = the "
    "values it wrote, | the variables that changed\n"
    "# at open | nChans 0 | Status [0 0 0 0 0 0 0] | Usemouse 0\n";

// Every operation once at least, and every kind of value: NaN, -0, the
// smallest subnormal, 1e308, and doubles that 9 digits would round.
const std::string kEveryCall =
    "       158  Kiv_Init(0, 4) -> 0  [18.835 us]  | nChans 4\n"
    "       200  Kiv_Clear() -> -3  [1.5 us]\n"
    "       300  Reset_Status(-7) -> 0  [0.25 us]  | Status [0 0 0 0 0 0 0]\n"
    "       400  Check(9007199254740993) -> 1  [1.162 us]  | Status [1 -0 NaN 4.9406564584124654e-324 1e+308 "
    "0.30000000000000004 -Inf]\n"
    "       500  get_Rawtrace(area) -> 0  [30.5 us]  = block 0 1024x4\n"
    "       600  get_Level(area) -> 0  [2 us]  = [0.1 0.3333333333333333]\n"
    "       700  Set_Window(2, [1 2 3 4 5 -6 7.5 8 9 0.100000001], 1, 0.5, -0) -> 0  [2 us]\n"
    "       800  set_Noise(true) -> 0  [0.1 us]\n"
    "       900  get_Noise() -> [NaN 1e+308]  [0.1 us]\n"
    "      1000  get_Noise() -> NULL  [0.1 us]\n"
    "      1100  ShiftOffset(0.5, -1.5) -> [0.5 -1.5 -0 3.4028234663852886e+38]  [0.2 us]\n"
    "      1200  SetZero() -> [0 0 0 0]  [0.2 us]\n"
    "      1300  Use_Mouse(1, area) -> 0  [0.1 us]  = [3 -4]  | Usemouse 1\n"
    "      1400  get_Cursor_Pos(area) -> 0  [0.3 us]  = [2.2250738585072009e-308 -0]\n"
    "      1500  get_Eye(area) -> 0  [0.5 us]  = [0.1 1.0000000000000002]\n"
    "      1600  DO_Word(65535) -> 0  [0.1 us]\n"
    "      1700  DO_Bit(3, 1) -> 0  [0.1 us]\n"
    "      1800  Pulse(2, -4294967296) -> 0  [0.1 us]\n"
    "      1900  Anaout(0.100000001) -> 5  [0.1 us]\n"
    "      2000  get_Level(area) -> exception  [4 us]\n"
    "      2100  get_Eye(area) -> exception  [1 us]\n"
    "# closed after 21 calls\n";

// A NaN is unequal to itself, so an expected list that holds one is compared through bits(), not
// as plain vectors.
double nan() { return std::nan(""); }

// One read, its outputs destroyed when it goes.
struct Read {
    // The Read owns these output arrays, and log() and at() only lend pointers into them. Such a
    // pointer is good for as long as the Read stands; a copied Read would destroy the same arrays
    // a second time.
    host::Result result;
    // Makes the call but asserts nothing, so that refusals can be examined too. A test checks
    // result.failed before it looks into log(). The name array belongs to this constructor and is
    // released once the call has returned.
    explicit Read(const std::string &path, int nlhs = 1)
    {
        mxArray *name = host::make_string(path);
        result = reader().call(nlhs, {name});
        host::destroy(name);
    }
    // A refused call can leave an output slot null, so each one is tested before it is destroyed.
    ~Read()
    {
        for (mxArray *output : result.outputs)
            if (output != nullptr)
                host::destroy(output);
    }
    const mxArray *log() const { return result.outputs.at(0); }
    // Reaches one or two levels down: at("calls", "time") is LOG.calls.time and at("names") is
    // LOG.names. An empty second name means that the first field itself is wanted.
    const mxArray *at(const std::string &a, const std::string &b = "") const
    {
        const mxArray *first = host::field(log(), a);
        return b.empty() ? first : host::field(first, b);
    }
    // The numbers come out column by column, as MATLAB stores them. Two get_Eye calls, one with
    // values 0.1 and 1.0000000000000002 and one that threw, give 0.1, NaN, 1.0000000000000002,
    // NaN: all first values, then all second ones.
    std::vector<double> column(const std::string &a, const std::string &b) const { return host::values(at(a, b)); }
};

// A failed ASSERT leaves only this helper, and the test that called it goes on. The null check
// comes first so that a field that is not there is reported by name and its rows are not asked
// for.
void expect_shape(const mxArray *array, int rows, int columns, const std::string &what)
{
    ASSERT_NE(array, nullptr) << what;
    EXPECT_EQ(host::rows(array), rows) << what;
    EXPECT_EQ(host::columns(array), columns) << what;
}

// Each block of checks below follows one line or one kind of value in kEveryCall. Row numbers in
// the expectations are places in that text, counted from 1, so a line added or moved there shifts
// the operation, result, call and variables lists here.
TEST(KivtraceRead, EveryOperationAndEveryValueComeBackBitForBit)
{
    write_file("every.log.blocks", doubles_bytes(raw_block()));
    const Read read(write_file("every.log", kHeader + kEveryCall));
    ASSERT_FALSE(read.result.failed) << read.result.identifier << ": " << read.result.message;
    EXPECT_TRUE(read.result.warnings.empty());
    const mxArray *log = read.log();

    // The order matters as well as the names: the fixed fields, then the operations by their
    // number, not in order of first call, then variables and lost. An operation gets a field only
    // if the log holds a call of it; here all 18 do.
    EXPECT_EQ(host::field_names(log),
              (std::vector<std::string>{"format", "header", "names", "calls", "Kiv_Init", "Kiv_Clear", "Reset_Status",
                                        "Check", "get_Rawtrace", "get_Level", "Set_Window", "set_Noise", "get_Noise",
                                        "ShiftOffset", "SetZero", "Use_Mouse", "get_Cursor_Pos", "get_Eye", "DO_Word",
                                        "DO_Bit", "Pulse", "Anaout", "variables", "lost"}));
    EXPECT_EQ(host::values(read.at("format")), std::vector<double>{2});
    EXPECT_EQ(host::text(read.at("header", "date")), "2026-12-18 12:45:43");
    EXPECT_EQ(host::text(read.at("header", "library")), "/tmp/kivlab/libKivControl-real.so");
    EXPECT_EQ(host::values(read.at("header", "process")), std::vector<double>{13132});
    // The log holds only the bare name; the reader gives back the full path in the log's own
    // folder.
    EXPECT_EQ(host::text(read.at("header", "blocks")), scratch_folder() + "/every.log.blocks");
    EXPECT_EQ(host::text(read.at("header", "previous")), "");
    EXPECT_EQ(host::values(read.at("header", "parts")), std::vector<double>{1});
    EXPECT_EQ(host::values(read.at("header", "clock")), std::vector<double>{5e9});
    const mxArray *names = read.at("names");
    expect_shape(names, 1, 18, "names");
    // cell() counts from 0 while operation numbers count from 1, so cell 4 is operation 5,
    // get_Rawtrace, and cell 17 is operation 18, Anaout.
    EXPECT_EQ(host::text(host::cell(names, 4)), "get_Rawtrace");
    EXPECT_EQ(host::text(host::cell(names, 17)), "Anaout");

    // calls: N x 1 columns of doubles, threw too (0 or 1: kivtrace('read')
    // makes it logical).
    const int n = 21;
    for (const char *column : {"time", "operation", "result", "duration", "threw", "inner"}) {
        expect_shape(read.at("calls", column), n, 1, column);
        EXPECT_TRUE(mxIsDouble(read.at("calls", column))) << column;
    }
    EXPECT_EQ(read.column("calls", "inner"), std::vector<double>(n, 0));
    // Each number is the operation's place in names, counted from 1. The 9 stands twice for the
    // two get_Noise calls, and the closing 6 and 14 are the get_Level and get_Eye calls that
    // threw.
    EXPECT_EQ(read.column("calls", "operation"),
              (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 6, 14}));
    // NaN stands where a call returned no status number: rows 9 to 12 gave a pair, NULL or a
    // record of floats, and rows 20 and 21 threw. Their data is found in the operation's own
    // values field instead.
    EXPECT_EQ(bits(read.column("calls", "result")),
              bits({0, -3, 0, 1, 0, 0, 0, 0, nan(), nan(), nan(), nan(), 0, 0, 0, 0, 0, 0, 5, nan(), nan()}));
    const std::vector<double> time = read.column("calls", "time");
    // Start times are compared exactly: 158 whole microseconds must give the double 158e-6 itself.
    // The duration 18.835 below has a fraction in its text, so it is held only to within a few
    // units in the last place.
    EXPECT_EQ(time[0], 158e-6);
    EXPECT_EQ(time[20], 2100e-6);
    EXPECT_DOUBLE_EQ(read.column("calls", "duration")[0], 18.835e-6);
    std::vector<double> threw(n, 0);
    threw[19] = threw[20] = 1;
    EXPECT_EQ(read.column("calls", "threw"), threw);

    // Arguments: integers exact (beyond 2^53 the nearest double), floats as the float.
    EXPECT_EQ(read.column("Kiv_Init", "arguments"), (std::vector<double>{0, 4}));
    expect_shape(read.at("Kiv_Clear", "arguments"), 1, 0, "Kiv_Clear arguments");
    EXPECT_EQ(read.column("Reset_Status", "arguments"), std::vector<double>{-7});
    // 9007199254740993 is 2^53 + 1, halfway between two doubles; the tie goes to the even one,
    // 9007199254740992. The text holds the exact integer, and the rounding comes from MATLAB's
    // double.
    EXPECT_EQ(read.column("Check", "arguments"), std::vector<double>{9007199254740992.0});
    EXPECT_EQ(read.column("set_Noise", "arguments"), std::vector<double>{1});
    EXPECT_EQ(read.column("ShiftOffset", "arguments"), (std::vector<double>{0.5, -1.5}));
    EXPECT_EQ(read.column("Use_Mouse", "arguments"), std::vector<double>{1});
    EXPECT_EQ(read.column("DO_Word", "arguments"), std::vector<double>{65535});
    EXPECT_EQ(read.column("DO_Bit", "arguments"), (std::vector<double>{3, 1}));
    EXPECT_EQ(read.column("Pulse", "arguments"), (std::vector<double>{2, -4294967296.0}));
    // The text 0.100000001 is the float nearest 0.1 in nine digits. It must come back as that
    // float widened to double, about 0.10000000149, so a reader that parsed it straight to double
    // would fail here.
    EXPECT_EQ(read.column("Anaout", "arguments"), std::vector<double>{static_cast<double>(0.1f)});
    const mxArray *window = read.at("Set_Window", "arguments");
    // Set_Window is the one operation here whose arguments include a list, so they cannot form a
    // plain numeric row. They come as a cell with a column for each argument, and the ten window
    // values sit together in the second.
    ASSERT_TRUE(host::is_cell(window));
    expect_shape(window, 1, 5, "Set_Window arguments");
    EXPECT_EQ(host::values(host::cell(window, 0)), std::vector<double>{2});
    expect_shape(host::cell(window, 1), 1, 10, "windows");
    EXPECT_EQ(host::values(host::cell(window, 1)),
              (std::vector<double>{1, 2, 3, 4, 5, -6, 7.5, 8, 9, static_cast<double>(0.1f)}));
    // Compared by bits because -0.0 == 0.0 is true, and a lost sign would pass an ordinary
    // comparison.
    EXPECT_EQ(bits(host::values(host::cell(window, 4))), bits(std::vector<double>{-0.0}));

    // Values: pairs and records n x k, NaN rows for a call that threw.
    EXPECT_EQ(bits(read.column("get_Eye", "values")), bits({0.1, nan(), 1.0000000000000002, nan()}));
    EXPECT_EQ(read.column("get_Eye", "call"), (std::vector<double>{15, 21}));
    EXPECT_EQ(bits(read.column("get_Cursor_Pos", "values")), bits({2.2250738585072009e-308, -0.0}));
    EXPECT_EQ(read.column("Use_Mouse", "values"), (std::vector<double>{3, -4}));
    // The first call gave the pair NaN and 1e308, the second gave NULL and so a row of two NaNs.
    // The values alone could not tell NULL from a real pair of NaNs, which is why none is checked
    // beside them.
    EXPECT_EQ(bits(read.column("get_Noise", "values")), bits({nan(), nan(), 1e308, nan()}));
    EXPECT_TRUE(mxIsDouble(read.at("get_Noise", "none")));
    EXPECT_EQ(read.column("get_Noise", "none"), (std::vector<double>{0, 1}));
    EXPECT_EQ(bits(read.column("ShiftOffset", "values")),
              bits({0.5, -1.5, -0.0, static_cast<double>(3.4028234663852886e+38f)}));
    expect_shape(read.at("SetZero", "values"), 1, 4, "SetZero values");
    // One call and no values gives 1 x 0: the row count still follows the calls though there is
    // nothing to show in a column.
    expect_shape(read.at("DO_Word", "values"), 1, 0, "DO_Word values");

    // Cells shaped as the gateways return them.
    const mxArray *levels = read.at("get_Level", "values");
    // Level calls can differ in length, so each has its own cell, a column as long as its list.
    // The call that threw keeps its cell too, empty at 0 x 0, so cell k still belongs to entry k
    // of the operation's call column.
    ASSERT_TRUE(host::is_cell(levels));
    expect_shape(levels, 2, 1, "get_Level values");
    expect_shape(host::cell(levels, 0), 2, 1, "a level column");
    EXPECT_EQ(host::values(host::cell(levels, 0)), (std::vector<double>{0.1, 0.3333333333333333}));
    expect_shape(host::cell(levels, 1), 0, 0, "the levels of a call that threw");
    const mxArray *traces = read.at("get_Rawtrace", "values");
    expect_shape(traces, 1, 1, "get_Rawtrace values");
    expect_shape(host::cell(traces, 0), 1024, 4, "a raw block");
    EXPECT_EQ(bits(host::values(host::cell(traces, 0))), bits(raw_block()));

    // Variables: at open (call 0), then at the calls that changed them.
    EXPECT_EQ(read.column("variables", "call"), (std::vector<double>{0, 0, 0, 1, 3, 4, 13}));
    const mxArray *value = read.at("variables", "value");
    const mxArray *name = read.at("variables", "name");
    EXPECT_EQ(host::text(host::cell(name, 5)), "Status");
    expect_shape(host::cell(value, 5), 7, 1, "Status");
    EXPECT_EQ(bits(host::values(host::cell(value, 5))),
              bits({1, -0.0, nan(), 4.9406564584124654e-324, 1e308, 0.30000000000000004, -INFINITY}));
    EXPECT_EQ(host::text(host::cell(name, 6)), "Usemouse");
    EXPECT_EQ(host::values(host::cell(value, 6)), std::vector<double>{1});
    EXPECT_EQ(host::values(read.at("lost")), std::vector<double>{0});
}

TEST(KivtraceRead, TwoPartsLineUpOnTheClockOfTheFirst)
{
    // This part opens at 7.5 s on the clock on which the first opened at 5 s. It has no blocks
    // line, which is allowed as long as none of its calls names a block.
    const std::string second =
        "# kivtrace log, format 2\n"
        "# opened 2026-12-18 12:46:00 (local time)\n"
        "# real library /elsewhere/libKivControl-real.so\n"
        "# process 13133\n"
        "# clock 7500000000 ns\n"
        "# at open | nChans 4 | Status [0 0 0 0 0 0 0] | Usemouse 1\n"
        "        10  DO_Word(3) -> 0  [0.1 us]\n";
    write_file("every.log.blocks", doubles_bytes(raw_block()));
    const Read read(write_file("two.log", kHeader + kEveryCall + second));
    ASSERT_FALSE(read.result.failed) << read.result.message;
    EXPECT_EQ(host::values(read.at("header", "parts")), std::vector<double>{2});
    // With several parts the header fields describe the first; the second part's different library
    // path does not replace it.
    EXPECT_EQ(host::text(read.at("header", "library")), "/tmp/kivlab/libKivControl-real.so");
    const std::vector<double> time = read.column("calls", "time");
    ASSERT_EQ(time.size(), 22u);
    // The clocks differ by 7.5 - 5 = 2.5 s and the call came 10 microseconds into its part, so on
    // the first part's time line it stands at 2.5 + 10e-6 s.
    EXPECT_DOUBLE_EQ(time.back(), 2.5 + 10e-6);
    // Call numbers run on across parts: the first part has 21 calls, so the second part's only
    // call is number 22.
    EXPECT_EQ(read.column("DO_Word", "call"), (std::vector<double>{16, 22}));
    const std::vector<double> calls = read.column("variables", "call");
    // The variables at the second part's opening carry call 0 as well, not 21. Zero means "at an
    // opening", so it can occur after larger numbers, and this column is not sorted.
    EXPECT_EQ(std::vector<double>(calls.end() - 3, calls.end()), (std::vector<double>{0, 0, 0}));
}

TEST(KivtraceRead, ACallGivenNoAreaShowsNoValuesAndReadsAsNone)
{
    // A result with no "=" after it means that no values were written. The fourth line does name a
    // block, but with no channels, so the two get_Rawtrace calls must come back different: 0 x 0
    // for no block and 1024 x 0 for an empty one. There is no line of variables at open, so the
    // only entry is the change at call 3.
    const Read read(write_file("no-area.log", "# kivtrace log, format 2\n"
                                              "        10  get_Rawtrace(area) -> 0  [0.1 us]\n"
                                              "        20  get_Level(area) -> 0  [0.1 us]\n"
                                              "        30  get_Eye(area) -> 0  [0.1 us]  | Usemouse 1\n"
                                              "        40  get_Rawtrace(area) -> 0  [3 us]  = block 0 1024x0\n"));
    ASSERT_FALSE(read.result.failed) << read.result.message;
    expect_shape(host::cell(read.at("get_Rawtrace", "values"), 0), 0, 0, "no block");
    expect_shape(host::cell(read.at("get_Rawtrace", "values"), 1), 1024, 0, "a block of no channels");
    expect_shape(host::cell(read.at("get_Level", "values"), 0), 0, 0, "no levels");
    EXPECT_EQ(bits(read.column("get_Eye", "values")), bits({nan(), nan()}));
    EXPECT_EQ(read.column("variables", "call"), std::vector<double>{3});
}

// Two whole calls, the starting point for most endings below: a case that expects 2 calls lost
// only its tail, and one that expects 3 also read the call of the next part. It is built from
// kHeader while the program starts, so it has to stay below it in this file.
const std::string kShort = kHeader +
                           "       100  DO_Word(1) -> 0  [0.1 us]\n"
                           "       200  get_Eye(area) -> 0  [0.5 us]  = [1 2]\n";

struct Ending {
    const char *what;
    // Added after kShort in the text test. The test of binary endings puts a whole file here
    // instead and writes it as it is.
    std::string tail;
    double calls;  // read from the file
    double lost;
    // The identifiers in the order the reader raises them, compared as a whole list: an additional
    // warning fails the case just as a lacking one does.
    std::vector<std::string> warnings;
};

TEST(KivtraceRead, ACutOrDamagedLastLineAndAZeroTailAreSkippedWithAWarningOfWhatWasLost)
{
    const std::string cut = "       300  get_Eye(area) -> 0  [0.";
    const std::string damaged = "       300  get_Eye(area) -> 0  [0.5 us]  = [1 2\n";
    const std::string zeros(65536, '\0');
    // What shows when lines were stored past a stretch of zeros: the remainder of one line and
    // then a whole one. Nothing between the hole and the next part is trusted, so both lines count
    // as lost, the well-formed DO_Bit line included.
    const std::string hole_lines = "0  get_Eye(area) -> 0  [0.5 us]  = [1 2]\n       500  DO_Bit(1, 0) -> 0  [0.1 us]\n";
    const std::string next_part = "# kivtrace log, format 2\n# clock 6000000000 ns\n        50  DO_Bit(1, 0) -> 0  [0.1 us]\n";
    // The line of a raw block whose block was still being stored: past the blocks file's end.
    const std::string in_flight = "       300  get_Rawtrace(area) -> 0  [30 us]  = block 32768 1024x4\n";
    // Two rules show in the pairs. Zeros draw the zeroTail warning only where they end the file;
    // before another part they are passed over without one, and they are not part of the lost
    // count. A damaged line, or one whose block is missing, is forgiven only as the last line of
    // its part, where a killed process can have left it.
    const Ending endings[] = {
        {"a whole log", "", 2, 0, {}},
        {"a cut last line", cut, 2, static_cast<double>(cut.size()), {"kiv:kivtrace:lostBytes"}},
        {"a damaged last line", damaged, 2, static_cast<double>(damaged.size()), {"kiv:kivtrace:lostBytes"}},
        {"a zero tail", zeros, 2, 0, {"kiv:kivtrace:zeroTail"}},
        {"a cut line and a zero tail", cut + zeros, 2, static_cast<double>(cut.size()),
         {"kiv:kivtrace:lostBytes", "kiv:kivtrace:zeroTail"}},
        {"a killed part, then the next", cut + zeros + next_part, 3, static_cast<double>(cut.size()),
         {"kiv:kivtrace:lostBytes"}},
        {"a damaged last line of a part, then the next", damaged + next_part, 3, static_cast<double>(damaged.size()),
         {"kiv:kivtrace:lostBytes"}},
        {"lines past a hole, then the next part", zeros + hole_lines + next_part, 3,
         static_cast<double>(hole_lines.size()), {"kiv:kivtrace:lostBytes"}},
        {"a last call whose block is not whole", in_flight, 2, static_cast<double>(in_flight.size()),
         {"kiv:kivtrace:lostBytes"}},
        {"a part's last call whose block is not whole, then the next", in_flight + zeros + next_part, 3,
         static_cast<double>(in_flight.size()), {"kiv:kivtrace:lostBytes"}},
    };
    write_file("every.log.blocks", doubles_bytes(raw_block()));
    for (const Ending &ending : endings) {
        const Read read(write_file("ending.log", kShort + ending.tail));
        ASSERT_FALSE(read.result.failed) << ending.what << ": " << read.result.message;
        EXPECT_EQ(static_cast<double>(host::rows(read.at("calls", "time"))), ending.calls) << ending.what;
        EXPECT_EQ(host::values(read.at("lost")), std::vector<double>{ending.lost}) << ending.what;
        std::vector<std::string> identifiers;
        for (const host::Warning &warning : read.result.warnings)
            identifiers.push_back(warning.identifier);
        EXPECT_EQ(identifiers, ending.warnings) << ending.what;
        for (const host::Warning &warning : read.result.warnings) {
            // The number in the message depends on the warning: 65536 is the length of the zero
            // tail, and otherwise it is the count of lost bytes. The space after it keeps a number
            // from matching the start of a longer one.
            const std::string bytes = warning.identifier == "kiv:kivtrace:zeroTail" ? "65536" : std::to_string(
                static_cast<long long>(ending.lost));
            EXPECT_NE(warning.message.find(bytes + " "), std::string::npos) << ending.what << ": " << warning.message;
        }
    }
}

struct Refusal {
    const char *what;
    // Written to the file as it stands, even when empty: the first case below reads a file of no
    // bytes.
    std::string content;  // nullptr-like empty name: no file written
    // The last piece of the expected identifier; "format" stands for kiv:kivtrace:format.
    const char *reason;
    const char *says;  // a part of the message
};

TEST(KivtraceRead, WhatIsNoLogOfThisFormatIsRefusedWithItsReason)
{
    // Most of these have a readable call after the bad line, which is what turns a tolerated tail
    // into a refusal. In the window case 3e38 still fits a float but 3.5e38 is past the largest,
    // about 3.4028e38. A block at 32768 begins just where the blocks file ends, since 1024 x 4
    // doubles of 8 bytes fill 32768 bytes. The binary case gives its length, 10, because the bytes
    // include zeros that would end a plain string.
    const Refusal refusals[] = {
        {"an empty file", "", "empty", "is empty"},
        {"only zero bytes", std::string(4096, '\0'), "empty", "is empty"},
        {"text", "hello\nworld\n", "notALog", "is not a kivtrace log"},
        {"binary", std::string("\x7f" "ELF\x02\x01\x01\0\0\0", 10), "notALog", "is not a kivtrace log"},
        {"format 1", "# kivtrace: each call that reached KivControl, in order\n# opened x\n", "format", "format 1"},
        {"format 3", "# kivtrace log, format 3\n", "format", "format 3"},
        {"a second part of format 3", kShort + "# kivtrace log, format 3\n", "format", "format 3"},
        {"a damaged line inside", kHeader + "       100  DO_Word(1) -> 0  [0.1 us]\n       150  DO_Word(x) -> 0  [1 us]\n" +
                                      "       200  DO_Word(2) -> 0  [0.1 us]\n",
         "damaged", "line 10"},
        {"a window value past the float range inside",
         kHeader + "       100  Set_Window(1, [1 2 3e38 3.5e38 5], 0, 1, 1) -> 0  [1 us]\n       200  Kiv_Clear() -> 0  [1 us]\n",
         "damaged", "Set_Window(1, [1 2 3e38 3.5e38 5], 0, 1, 1)"},
        {"an unknown operation inside", kHeader + "       100  Reboot() -> 0  [0.1 us]\n       200  Kiv_Clear() -> 0  [1 us]\n",
         "damaged", "Reboot()"},
        {"a block past the blocks file's end", kHeader + "       100  get_Rawtrace(area) -> 0  [1 us]  = block 32768 1024x4\n" +
                                                   "       200  DO_Word(1) -> 0  [0.1 us]\n",
         "blocks", "past the end"},
        {"one block named by three calls",
         kHeader +
             "       100  get_Rawtrace(area) -> 0  [1 us]  = block 0 1024x4\n"
             "       200  get_Rawtrace(area) -> 0  [1 us]  = block 0 1024x4\n"
             "       300  get_Rawtrace(area) -> 0  [1 us]  = block 0 1024x4\n",
         "blocks", "two calls name one block"},
        {"a blocks file in another folder", "# kivtrace log, format 2\n# blocks ../every.log.blocks\n", "blocks",
         "no file name in the log's folder"},
        {"a blocks file by its full path", "# kivtrace log, format 2\n# blocks /etc/passwd\n", "blocks",
         "no file name in the log's folder"},
        {"a block in a part without a blocks file", "# kivtrace log, format 2\n       100  get_Rawtrace(area) -> 0  [1 us]  = block 0 1024x4\n",
         "blocks", "names no blocks file"},
    };
    // Present for every case, so that a refusal for "blocks" comes from what the log says about
    // its blocks and not from a file that is missing.
    write_file("every.log.blocks", doubles_bytes(raw_block()));
    for (const Refusal &refusal : refusals) {
        const Read read(write_file("refused.log", refusal.content));
        ASSERT_TRUE(read.result.failed) << refusal.what;
        EXPECT_EQ(read.result.identifier, std::string("kiv:kivtrace:") + refusal.reason) << refusal.what;
        EXPECT_NE(read.result.message.find(refusal.says), std::string::npos) << refusal.what << ": " << read.result.message;
        EXPECT_NE(read.result.message.find("refused.log"), std::string::npos) << refusal.what;
    }
}

TEST(KivtraceRead, AMissingFileOrBlocksFileAndAFolderCannotBeOpened)
{
    {
        const Read read(scratch_folder() + "/no-such.log");
        EXPECT_EQ(read.result.identifier, "kiv:kivtrace:cannotOpen");
        EXPECT_NE(read.result.message.find("no-such.log"), std::string::npos);
    }
    {
        // The scratch folder itself is given as the log: a path that exists but is a folder gets
        // the same identifier as one that does not exist.
        const Read read(scratch_folder());
        EXPECT_EQ(read.result.identifier, "kiv:kivtrace:cannotOpen") << read.result.message;
    }
    {
        // This log has no calls at all, yet it is refused: the blocks file is looked for as soon
        // as the header names it. The reason is blocks rather than cannotOpen, because the log
        // itself could be opened.
        const Read read(write_file("lacking.log", "# kivtrace log, format 2\n# blocks lacking.log.blocks\n"));
        EXPECT_EQ(read.result.identifier, "kiv:kivtrace:blocks");
        EXPECT_NE(read.result.message.find("lacking.log.blocks"), std::string::npos) << read.result.message;
    }
    mxArray *number = host::make_scalar(1);
    const host::Result result = reader().call(1, {number});
    host::destroy(number);
    EXPECT_EQ(result.identifier, "kiv:kivtrace:notFileName");
}

TEST(KivtraceRead, ALogWithNoCallsHasEmptyColumnsAndNoOperationFields)
{
    const Read read(write_file("quiet.log", "# kivtrace log, format 2\n# at open | nChans 0 | Status [0 0 0 0 0 0 0] | Usemouse 0\n"));
    ASSERT_FALSE(read.result.failed) << read.result.message;
    // Empty columns keep their one column, 0 x 1, so code that indexes or joins them works as it
    // does for a log with calls.
    expect_shape(read.at("calls", "time"), 0, 1, "time");
    expect_shape(read.at("calls", "threw"), 0, 1, "threw");
    // The six are format, header, names, calls, variables and lost; an operation that was not
    // called leaves no field.
    EXPECT_EQ(host::field_names(read.log()).size(), 6u);
    EXPECT_EQ(read.column("variables", "call"), (std::vector<double>{0, 0, 0}));
}

// A log read while its proxy still writes it: lines go into the room the
// file grew by, and the file is cut to its written length and grown again,
// as at each unload and load. Each read holds the log as it was up to a
// moment: its first calls, every one in its row and in order (a call's
// number is its time in microseconds and its values), as many values as
// calls, and a cut that takes away the room being read is no crash. What a
// read meets past the room's zeros, stored since, is counted as lost.
TEST(KivtraceRead, ALogWrittenAndCutWhileItIsReadIsReadUpToAMoment)
{
    const std::string header = "# kivtrace log, format 2\n# at open | nChans 0 | Status [0 0 0 0 0 0 0] | Usemouse 0\n";
    const std::string path = write_file("live.log", header);
    constexpr int kCalls = 20000;
    // Set by the writer as its last act, after the file is closed. Once the reading loop has seen
    // it true, nothing more will be stored.
    std::atomic<bool> done{false};
    // Counts finished reads. The writer watches it to let at least one read end at chosen points;
    // without that, a fast writer could be done before a slow reader had met the log growing.
    std::atomic<std::size_t> reads_done{0};
    std::thread writer([&] {
        // The mode r+ keeps the header already in the file, where w would empty it. If the open
        // fails, the loop is skipped but done is still set, so the reader ends and the final count
        // reports the failure.
        std::FILE *file = std::fopen(path.c_str(), "r+b");
        // The end of the real lines. The file itself is longer between growing and cutting, so
        // each line is placed by this number and not at the end of the file.
        std::uintmax_t written = header.size();
        for (int k = 1, chunk = 0; file != nullptr && k <= kCalls; ++chunk) {
            // Now and then the writer lets a read finish first, so that a
            // slow reader (under a sanitizer, on a loaded machine) still
            // meets the log growing; the reads between go on beside it.
            if (chunk % 40 == 20) {
                // The 20000 calls go out in 400 chunks of 50, so this wait comes ten times, at
                // chunks 20, 60 and so on to 380. The ten-second limit lets the writer go on if
                // the reading loop has already left on a failed assertion; otherwise the join
                // would wait for good.
                const std::size_t seen = reads_done;
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (reads_done == seen && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::yield();
            }
            std::filesystem::resize_file(path, written + (std::uintmax_t{4} << 20));  // room, as the proxy grows
            for (int n = 0; n < 50; ++n, ++k) {
                char line[96];
                const int length = std::snprintf(line, sizeof line, "%10d  get_Eye(area) -> 0  [0.5 us]  = [%d -%d]\n", k, k, k);
                // The line goes over the zeros at the start of the free room. The flush after it
                // is needed before the next cut: bytes still held in the buffer would reach the
                // file after it had been shortened, and a read could meet them out of step with
                // written.
                std::fseek(file, static_cast<long>(written), SEEK_SET);
                std::fwrite(line, 1, static_cast<std::size_t>(length), file);
                std::fflush(file);
                written += static_cast<std::uintmax_t>(length);
            }
            std::filesystem::resize_file(path, written);  // cut, as at an unload
            std::this_thread::yield();
        }
        if (file != nullptr)
            std::fclose(file);
        done = true;
    });
    // Joins on every way out, including the early return of a failed ASSERT, because destroying a
    // std::thread that is still joinable ends the program. It is declared after the atomics and
    // the path, so it is destroyed first and the writer is finished before the things it uses go.
    struct Join {
        std::thread &thread;
        ~Join() { thread.join(); }
    } join{writer};

    std::size_t reads = 0, grew = 0, last = 0;
    for (bool finished = false; !finished; ++reads) {
        // The flag is taken before the read, not after. If it is already true, the read that
        // follows sees the whole file; taken afterwards, it could turn true in mid-read and the
        // loop would end on a partial log.
        finished = done;  // one more read once the writer is done: the whole log
        const Read read(path);
        ++reads_done;
        ASSERT_FALSE(read.result.failed) << read.result.identifier << ": " << read.result.message;
        const std::vector<double> time = read.column("calls", "time");
        if (time.empty())
            continue;
        const std::vector<double> values = read.column("get_Eye", "values");
        ASSERT_EQ(values.size(), 2 * time.size());
        // Call k was written at k microseconds with the values k and -k, so a row that is missing,
        // doubled or out of place shows at once. The second values begin at index time.size(), as
        // they form the second column: with 50 calls, call 1 has its values at 0 and 50.
        for (std::size_t i = 0; i < time.size(); ++i) {
            const double k = static_cast<double>(i + 1);
            ASSERT_EQ(time[i], k / 1e6) << "row " << k << " of " << time.size() << ", read " << reads + 1;
            ASSERT_EQ(values[i], k) << "row " << k;
            ASSERT_EQ(values[time.size() + i], -k) << "row " << k;
        }
        // Counts the reads that found more calls than the one before. The check after the loop
        // asks for more than two, so the test cannot pass by reading only the finished file.
        grew += time.size() > last;
        last = time.size();
    }
    EXPECT_EQ(last, static_cast<std::size_t>(kCalls));
    EXPECT_GT(grew, 2u) << "in " << reads << " reads, the log was never met growing";
}



// ---- The binary format ----

using test::Log3;
namespace log3 = kivtrace::log3;

// `a` and `b` hold the same: fields, shapes, classes, and every double's
// bits (durations, whose text rounds them, within 1e-15 s).
void expect_same(const mxArray *a, const mxArray *b, const std::string &where)
{
    // Shapes and classes are settled before the contents, since the loops below take their bounds
    // from `a` alone. The function calls itself for fields and cells and builds `where` on the
    // way, so a difference deep inside is reported with a path such as LOG.get_Level.values{2}. A
    // failed ASSERT stops only the branch it is in.
    ASSERT_TRUE(a != nullptr && b != nullptr) << where;
    ASSERT_EQ(host::is_struct(a), host::is_struct(b)) << where;
    ASSERT_EQ(host::is_cell(a), host::is_cell(b)) << where;
    ASSERT_EQ(host::is_char(a), host::is_char(b)) << where;
    ASSERT_EQ(mxIsLogical(a), mxIsLogical(b)) << where;
    ASSERT_EQ(host::rows(a), host::rows(b)) << where;
    ASSERT_EQ(host::columns(a), host::columns(b)) << where;
    if (host::is_struct(a)) {
        ASSERT_EQ(host::field_names(a), host::field_names(b)) << where;
        for (const std::string &name : host::field_names(a))
            expect_same(host::field(a, name), host::field(b, name), where + "." + name);
    } else if (host::is_cell(a)) {
        for (std::size_t i = 0; i < static_cast<std::size_t>(host::rows(a) * host::columns(a)); ++i)
            expect_same(host::cell(a, i), host::cell(b, i), where + "{" + std::to_string(i + 1) + "}");
    } else if (host::is_char(a)) {
        EXPECT_EQ(host::text(a), host::text(b)) << where;
    } else if (where.size() >= 9 && where.compare(where.size() - 9, 9, ".duration") == 0) {
        // One side may come from decimal text in microseconds and the other from ticks, and the
        // two routes can round differently. The tolerance of 1e-15 s is a millionth of a
        // nanosecond, so a duration wrong by one tick of 1 ns still fails.
        const std::vector<double> x = host::values(a), y = host::values(b);
        for (std::size_t i = 0; i < x.size(); ++i)
            EXPECT_NEAR(x[i], y[i], 1e-15) << where << "(" << i + 1 << ")";
    } else {
        // Bits rather than values, so that a NaN matches the same NaN and -0 does not pass for 0.
        EXPECT_EQ(bits(host::values(a)), bits(host::values(b))) << where;
    }
}

// The bytes after the copied ones stay zero, so a call with short arguments has a fixed record.
// Nothing here checks size; it has to fit into bytes.
log3::Arguments arguments_of(const void *data, std::size_t size)
{
    log3::Arguments arguments{};
    std::memcpy(arguments.bytes, data, size);
    return arguments;
}

template <typename T>
log3::Arguments arguments_of(const T &value)
{
    // Takes the object's memory as it lies, so the small structs passed in must have the record's
    // layout. That is why some of them spell out unused members to put the next field at its
    // place.
    return arguments_of(&value, sizeof value);
}

log3::Values pair(double a, double b)
{
    log3::Values values{};
    values.pair[0] = a;
    values.pair[1] = b;
    return values;
}

// For a raw block, offset is a byte position in the blocks file and count a number of doubles:
// 1024 x 4 channels is 4096, and a block after it would begin at 4096 x 8 = 32768. For values
// carried in the payload, count is the number of elements there.
log3::Values span(std::uint64_t offset, std::uint64_t count)
{
    log3::Values values{};
    values.span.offset = offset;
    values.span.count = count;
    return values;
}

log3::Values record(float a, float b, float c, float d)
{
    log3::Values values{};
    values.record[0] = a;
    values.record[1] = b;
    values.record[2] = c;
    values.record[3] = d;
    return values;
}

// The calls of kEveryCall as the binary format holds them (ticks in ns).
Log3 every_call_binary(const std::string &blocks)
{
    Log3 log;
    Log3::Part part;
    part.blocks = blocks;
    log.part(part);
    log.at_open(Log3::variables(0, 0, {0, 0, 0, 0, 0, 0, 0}, 7));
    // Turns the microseconds of the text line into ticks of 1 ns: at(158, 18835) starts at tick
    // 158000 and ends at 176835, the 18.835 us of the first line. The fields not set here are
    // zero, so each assignment c = at(...) below also clears the flags, values, payload and
    // changes of the call before.
    auto at = [](std::uint64_t us, std::uint64_t ns) {
        Log3::Call c{};
        c.start = us * 1000;
        c.end = c.start + ns;
        return c;
    };
    Log3::Call c = at(158, 18835);
    c.operation = 1;
    struct { std::int32_t board, channels; } init{0, 4};
    c.arguments = arguments_of(init);
    c.changed = true;
    // The last argument says which variables the record holds as changed. The others are passed
    // along but must not appear when read: call 3 below passes nChans 4 too, yet only its Status
    // counts as changed.
    c.variables = Log3::variables(4, 0, {0, 0, 0, 0, 0, 0, 0}, log3::kHasNChans);
    log.call(c);
    c = at(200, 1500);
    c.operation = 2;
    c.result = -3;
    log.call(c);
    c = at(300, 250);
    c.operation = 3;
    c.arguments = arguments_of(std::int32_t{-7});
    c.changed = true;
    c.variables = Log3::variables(4, 0, {0, 0, 0, 0, 0, 0, 0}, log3::kHasStatus);
    log.call(c);
    c = at(400, 1162);
    c.operation = 4;
    c.result = 1;
    // The record keeps all the digits of this integer; rounding to the nearest double is left to
    // the reader, as it is for the text.
    c.arguments = arguments_of(std::int64_t{9007199254740993});
    c.changed = true;
    c.variables = Log3::variables(4, 0, {1, -0.0, nan(), test::kTiny, 1e308, 0.30000000000000004, -INFINITY},
                                  log3::kHasStatus);
    log.call(c);
    c = at(500, 30500);
    c.operation = 5;
    // The only values here that lie outside the log: the span points into the blocks file and no
    // payload is given. The level and window values below travel in the payload.
    c.values = span(0, 4096);
    log.call(c);
    c = at(600, 2000);
    c.operation = 6;
    c.values = span(0, 2);
    c.payload = doubles_bytes({0.1, 0.3333333333333333});
    log.call(c);
    c = at(700, 2000);
    c.operation = 7;
    // The list, the second of Set_Window's five arguments, is not in this struct but in the
    // payload; the other four are. The unused member keeps the two floats at a multiple of four
    // bytes. Here -0.0f checks that the sign survives the binary route too.
    struct { std::int32_t count; std::uint16_t shape, unused; float scalex, scaley; } window{2, 1, 0, 0.5f, -0.0f};
    c.arguments = arguments_of(window);
    c.values = span(0, 10);
    c.payload = Log3::floats({1, 2, 3, 4, 5, -6, 7.5f, 8, 9, 0.1f});
    log.call(c);
    c = at(800, 100);
    c.operation = 8;
    c.arguments = arguments_of(std::uint8_t{1});
    log.call(c);
    c = at(900, 100);
    c.operation = 9;
    c.values = pair(nan(), 1e308);
    log.call(c);
    c = at(1000, 100);
    c.operation = 9;
    // The flag marks a NULL result, so no pair is set. The reader must give two NaNs and none = 1,
    // as for the text line.
    c.flags = log3::kNoPair;
    log.call(c);
    c = at(1100, 200);
    c.operation = 10;
    // Only the first 8 bytes are taken, the two floats that were passed in; the four floats
    // returned go into values on the next line.
    c.arguments = arguments_of(record(0.5f, -1.5f, 0, 0).record, 8);
    c.values = record(0.5f, -1.5f, -0.0f, 3.4028234663852886e+38f);
    log.call(c);
    c = at(1200, 200);
    c.operation = 11;
    c.values = record(0, 0, 0, 0);
    log.call(c);
    c = at(1300, 100);
    c.operation = 12;
    c.arguments = arguments_of(std::int64_t{1});
    c.values = pair(3, -4);
    c.changed = true;
    c.variables = Log3::variables(4, 1, {1, -0.0, nan(), test::kTiny, 1e308, 0.30000000000000004, -INFINITY},
                                  log3::kHasUsemouse);
    log.call(c);
    c = at(1400, 300);
    c.operation = 13;
    c.values = pair(2.2250738585072009e-308, -0.0);
    log.call(c);
    c = at(1500, 500);
    c.operation = 14;
    c.values = pair(0.1, 1.0000000000000002);
    log.call(c);
    c = at(1600, 100);
    c.operation = 15;
    c.arguments = arguments_of(std::uint16_t{65535});
    log.call(c);
    c = at(1700, 100);
    c.operation = 16;
    struct { std::int32_t bit; std::uint16_t value; } bit{3, 1};
    c.arguments = arguments_of(bit);
    log.call(c);
    c = at(1800, 100);
    c.operation = 17;
    // The three unused half-words put b at byte 8. The negative value needs more than 32 bits, so
    // a reader that took only half of it would show.
    struct { std::uint16_t a, unused[3]; std::int64_t b; } pulse{2, {0, 0, 0}, -4294967296};
    c.arguments = arguments_of(pulse);
    log.call(c);
    c = at(1900, 100);
    c.operation = 18;
    c.result = 5;
    c.arguments = arguments_of(0.1f);
    log.call(c);
    c = at(2000, 4000);
    c.operation = 6;
    // A call that threw carries neither result nor values. The zeros in those fields must not be
    // shown as data: the reader gives NaN, or an empty cell for the levels.
    c.flags = log3::kThrew;
    log.call(c);
    c = at(2100, 1000);
    c.operation = 14;
    c.flags = log3::kThrew;
    log.call(c);
    log.closing(21);
    return log;
}

TEST(KivtraceRead, ABinaryLogReadsAsTheSameCallsInTextDo)
{
    write_file("every.log.blocks", doubles_bytes(raw_block()));
    const Read text(write_file("every.log", kHeader + kEveryCall));
    const Read binary(write_file("every3.log", every_call_binary("every.log.blocks").bytes));
    ASSERT_FALSE(text.result.failed) << text.result.message;
    ASSERT_FALSE(binary.result.failed) << binary.result.identifier << ": " << binary.result.message;
    // What is streamed after << is evaluated only when the check fails, so warnings[0] is read
    // only if there is a warning.
    EXPECT_TRUE(binary.result.warnings.empty()) << binary.result.warnings[0].message;
    EXPECT_EQ(host::values(binary.at("format")), std::vector<double>{3});
    EXPECT_EQ(host::text(binary.at("header", "file")), scratch_folder() + "/every3.log");
    ASSERT_EQ(host::field_names(text.log()), host::field_names(binary.log()));
    // format is left out because it differs by nature, 2 against 3. The header is compared further
    // down, field by field, because its file entry holds two different paths.
    for (const std::string &name : host::field_names(text.log()))
        if (name != "format" && name != "header")
            expect_same(text.at(name), binary.at(name), "LOG." + name);
    ASSERT_EQ(host::field_names(text.at("header")), host::field_names(binary.at("header")));
    for (const std::string &name : host::field_names(text.at("header")))
        if (name != "file")
            expect_same(text.at("header", name), binary.at("header", name), "LOG.header." + name);
}
// A counter's ticks read back as seconds since the first part opened: on
// the line through the calibrations around them, past the last along the
// last one; a second part lines up on the monotonic clock; inner calls are
// marked.
TEST(KivtraceRead, BinaryTimesFollowTheCalibrationsAndPartsLineUpOnTheMonotonicClock)
{
    // The nominal rate is 3e9 ticks a second, but the calibrations say that 3e9 ticks took
    // 1.000001 s and the next 3e9 took 1.000002 s. Each call stands halfway through a stretch, or
    // half a stretch past the last calibration, so a reader that used the nominal rate alone would
    // miss the expected times by far more than the tolerance.
    Log3 log;
    Log3::Part counter;
    counter.clock = log3::kClockTsc;
    counter.rate = 3e9;
    counter.ticks = 1000000000000;
    counter.monotonic = 7000000000;
    log.part(counter);
    // Each call lasts 3000 units of its part's clock: about 1 microsecond on the counter, but 3
    // microseconds in the second part, which counts nanoseconds.
    auto word = [](std::uint64_t start, std::uint16_t flags = 0) {
        Log3::Call c{};
        c.operation = 15;
        c.flags = flags;
        c.start = start;
        c.end = start + 3000;
        return c;
    };
    const std::uint64_t t0 = counter.ticks;
    log.call(word(t0 + 1500000000));
    log.calibration(t0 + 3000000000, counter.monotonic + 1000001000);  // the counter 1 ppm slow
    log.call(word(t0 + 4500000000, log3::kInner));
    log.calibration(t0 + 6000000000, counter.monotonic + 2000003000);
    log.call(word(t0 + 7500000000));
    Log3::Part later;  // ns, 10 s after the first
    later.monotonic = counter.monotonic + 10000000000;
    later.ticks = later.monotonic;
    log.part(later);
    log.call(word(later.ticks + 1000));

    const Read read(write_file("clock.log", log.bytes));
    ASSERT_FALSE(read.result.failed) << read.result.message;
    const std::vector<double> time = read.column("calls", "time");
    const std::vector<double> duration = read.column("calls", "duration");
    // Half of 1.000001 is 0.5000005. The second call lies 1.5e9 ticks after the first calibration,
    // so 0.500001 is added to 1.000001. The third goes on past 2.000003 at the same slope. The
    // last is 10 s plus 1000 ns, taken from the monotonic clock.
    const std::vector<double> expected = {0.5000005, 1.000001 + 0.500001, 2.000003 + 0.500001, 10.000001};
    ASSERT_EQ(time.size(), expected.size());
    for (std::size_t i = 0; i < time.size(); ++i)
        EXPECT_NEAR(time[i], expected[i], 1e-12) << "call " << i + 1;
    EXPECT_NEAR(duration[0], 1.000001e-6, 1e-15);
    EXPECT_NEAR(duration[2], 1.000002e-6, 1e-15);
    EXPECT_NEAR(duration[3], 3e-6, 1e-15);
    EXPECT_EQ(read.column("calls", "inner"), (std::vector<double>{0, 1, 0, 0}));
    EXPECT_EQ(host::values(read.at("header", "parts")), std::vector<double>{2});
}

// How a binary log ends or breaks: each case read as far as it holds,
// with what could not be read counted and warned of; a damaged part never
// hides the parts after it.
TEST(KivtraceRead, ABinaryLogThatWasKilledOrDamagedReadsUpToTheDamageAndGoesOnAtTheNextPart)
{
    Log3::Part part;
    part.blocks = "every.log.blocks";
    // A fresh part with two calls and no closing record, as a process that is still running or was
    // killed would leave it. Cases that add to it change only their own copy.
    auto base = [&] {
        Log3 log;
        log.part(part);
        log.at_open(Log3::variables(0, 0, {0, 0, 0, 0, 0, 0, 0}, 7));
        Log3::Call word{};
        word.operation = 15;
        word.start = 100000;
        word.end = 100100;
        word.arguments = arguments_of(std::uint16_t{1});
        log.call(word);
        Log3::Call eye{};
        eye.operation = 14;
        eye.start = 200000;
        eye.end = 200500;
        eye.values = pair(1, 2);
        log.call(eye);
        return log;
    };
    // Takes the log by value, so base() and the named logs stay as they were. The next part, if
    // asked for, opens one second later and holds a single DO_Bit call, whose presence in the
    // result shows that reading went on past the damage.
    auto then = [&](Log3 log, const std::string &tail, bool next_part) {
        log.bytes += tail;
        if (next_part) {
            Log3::Part next = part;
            next.monotonic += 1000000000;
            log.part(next);
            Log3::Call bit{};
            bit.operation = 16;
            bit.start = next.monotonic + 50000;
            bit.end = bit.start + 100;
            log.call(bit);
        }
        return log.bytes;
    };
    Log3 whole = base();
    whole.closing(2);
    const std::string zeros(65536, '\0');
    // A record stored but for its head: its bytes, after a head of zeros.
    Log3 body;
    Log3::Call eye{};
    eye.operation = 14;
    eye.start = 300000;
    eye.values = pair(5, 6);
    body.call(eye);
    std::string headless = body.bytes;
    // With its first 8 bytes zero the record looks like room not yet written, although data
    // follows. Its zero bytes cannot be told from such room, so the expected loss counts only the
    // others.
    std::memset(&headless[0], 0, 8);
    const double headless_lost = static_cast<double>(headless.size() - std::count(headless.begin(), headless.end(), '\0'));
    // A head that makes no sense: a size that is no multiple of 8.
    std::string bad_head(16, '\x01');
    const double bad_lost = 16;
    Log3 in_flight = base();
    Log3::Call block{};
    // The blocks file holds one block of 32768 bytes, so this call names one that begins at its
    // end. It is the last call of its part and is dropped with a warning, not refused.
    block.operation = 5;
    block.start = 400000;
    block.values = span(32768, 4096);  // past the one block in the blocks file
    in_flight.call(block);
    Log3 unknown = base();
    Log3::Call nineteen{};
    // Operations run from 1 to 18, so the head of this record can be read but its call means
    // nothing.
    nineteen.operation = 19;
    unknown.call(nineteen);
    Log3 killed_header;
    Log3::Part unstored = part;
    // Leaves out the mark that shows a header to be complete. The part must not be read, its
    // variables at open included, and the search has to find the next part by itself.
    unstored.magic = false;
    killed_header.part(unstored);
    killed_header.at_open(Log3::variables(0, 0, {0, 0, 0, 0, 0, 0, 0}, 7));
    const double killed_lost = static_cast<double>(
        killed_header.bytes.size() - std::count(killed_header.bytes.begin(), killed_header.bytes.end(), '\0'));

    // Two ways of counting meet here. A sound record whose block is missing is lost whole, 64
    // bytes, while damaged bytes are counted without their zeros. Cases that expect 1 call keep
    // only the added part. The text starts cut at "# kivtrace l" lose just those 12 bytes, whether
    // the part after them is text or binary.
    const Ending endings[] = {
        {"a whole, closed part", whole.bytes, 2, 0, {}},
        {"a part the log grew ahead of", then(base(), zeros, false), 2, 0, {"kiv:kivtrace:zeroTail"}},
        {"a record stored but for its head", then(base(), headless + zeros, false), 2, headless_lost,
         {"kiv:kivtrace:lostBytes", "kiv:kivtrace:zeroTail"}},
        {"a record stored but for its head, then the next part", then(base(), headless, true), 3, headless_lost,
         {"kiv:kivtrace:lostBytes"}},
        {"a damaged head, then the next part", then(base(), bad_head, true), 3, bad_lost, {"kiv:kivtrace:lostBytes"}},
        {"a call whose block is not whole", then(in_flight, "", true), 3, 64, {"kiv:kivtrace:lostBytes"}},
        // Damage counts its bytes but zeros (room never written looks the same): 3 of the head's.
        {"a call of no operation, then the next part", then(unknown, "", true), 3, 3, {"kiv:kivtrace:lostBytes"}},
        {"a first header killed before its magic, then a part", then(killed_header, "", true), 1, killed_lost,
         {"kiv:kivtrace:lostBytes"}},
        {"a text part's first line cut, then a binary part", then(Log3{"# kivtrace l"}, zeros, true), 1, 12,
         {"kiv:kivtrace:lostBytes"}},
        {"a text part's first line cut, then a text part",
         then(Log3{"# kivtrace l"}, zeros + "# kivtrace log, format 2\n        50  DO_Bit(1, 0) -> 0  [0.1 us]\n", false),
         1, 12, {"kiv:kivtrace:lostBytes"}},
        {"a text part, then a binary part", then(Log3{kShort}, "", true), 3, 0, {}},
    };
    write_file("every.log.blocks", doubles_bytes(raw_block()));
    for (const Ending &ending : endings) {
        // Here tail is the complete file, so nothing is put before it.
        const Read read(write_file("ending3.log", ending.tail));
        ASSERT_FALSE(read.result.failed) << ending.what << ": " << read.result.identifier << " " << read.result.message;
        EXPECT_EQ(static_cast<double>(host::rows(read.at("calls", "time"))), ending.calls) << ending.what;
        EXPECT_EQ(host::values(read.at("lost")), std::vector<double>{ending.lost}) << ending.what;
        std::vector<std::string> identifiers;
        for (const host::Warning &warning : read.result.warnings)
            identifiers.push_back(warning.identifier);
        EXPECT_EQ(identifiers, ending.warnings) << ending.what;
    }
}

TEST(KivtraceRead, ABinaryPartOfAnotherFormatOrThatNamesOneBlockTwiceIsRefused)
{
    Log3::Part part;
    part.blocks = "every.log.blocks";
    Log3 later;
    later.part(part);
    // The part is the first thing in the log, so the field's offset in the header is also its
    // index in the file. Only the format is changed; the rest remains a good header, and the
    // refusal can only be about that.
    later.bytes[offsetof(log3::PartHeader, format)] = 4;
    Log3 twice;
    twice.part(part);
    Log3::Call block{};
    block.operation = 5;
    block.values = span(0, 4096);
    twice.call(block);
    twice.call(block);
    Log3 elsewhere;
    // Changing the part now does not touch the two logs above, which already hold their bytes.
    part.blocks = "../every.log.blocks";
    elsewhere.part(part);
    const Refusal refusals[] = {
        {"a part of format 4", later.bytes, "format", "format 4"},
        {"one block named twice", twice.bytes, "blocks", "two calls name one block"},
        {"a blocks file in another folder", elsewhere.bytes, "blocks", "no file name in the log's folder"},
    };
    write_file("every.log.blocks", doubles_bytes(raw_block()));
    for (const Refusal &refusal : refusals) {
        const Read read(write_file("refused3.log", refusal.content));
        ASSERT_TRUE(read.result.failed) << refusal.what;
        EXPECT_EQ(read.result.identifier, std::string("kiv:kivtrace:") + refusal.reason) << refusal.what;
        EXPECT_NE(read.result.message.find(refusal.says), std::string::npos) << refusal.what << ": " << read.result.message;
        EXPECT_EQ(read.result.message.rfind("kivtrace: ", 0), 0u) << read.result.message;
    }
}

// Logs the proxy wrote in format 2, kept in tests/logs: a session of two
// parts (every operation, raw blocks of 4 and 6 channels) and a killed
// process's log (its zero tail shortened), read as they always were.
TEST(KivtraceRead, LogsThatTheProxyWroteInFormat2StillRead)
{
    const std::string folder = KIV_LOG_FIXTURES;
    {
        const Read read(folder + "/session.log");
        ASSERT_FALSE(read.result.failed) << read.result.identifier << ": " << read.result.message;
        EXPECT_TRUE(read.result.warnings.empty());
        EXPECT_EQ(host::values(read.at("format")), std::vector<double>{2});
        EXPECT_EQ(host::values(read.at("header", "parts")), std::vector<double>{2});
        EXPECT_EQ(host::values(read.at("header", "process")), std::vector<double>{25631});
        // 27 calls: 23 in the first part, then four that begin with the second Kiv_Init. The 5
        // occurs at calls 8, 22 and 25, so cell 2 of the blocks below is the first one from the
        // second part, and it has six channels.
        EXPECT_EQ(read.column("calls", "operation"),
                  (std::vector<double>{1, 14, 15, 14, 15, 14, 15, 5, 6, 7, 4, 12, 13, 12, 8, 9, 10, 11, 16, 17, 18, 5,
                                       2, 1, 5, 15, 2}));
        EXPECT_EQ(read.column("DO_Word", "arguments"), (std::vector<double>{1, 2, 3, 9}));
        const mxArray *blocks = read.at("get_Rawtrace", "values");
        expect_shape(host::cell(blocks, 0), 1024, 4, "the first block");
        expect_shape(host::cell(blocks, 2), 1024, 6, "the second part's block");
        EXPECT_EQ(bits(host::values(host::cell(read.at("get_Level", "values"), 0))),
                  bits({0.10000000000000005, 0.19999999999999998}));
        EXPECT_EQ(read.column("calls", "inner"), std::vector<double>(27, 0));
        const std::vector<double> time = read.column("calls", "time");
        // The difference of the two parts' clocks, 4693333879 ns, plus the call's own 256
        // microseconds gives about 4.69359 s. Index 23 is the first call of the second part.
        EXPECT_DOUBLE_EQ(time[23], (1784226232075.0 - 1779532898196.0) / 1e9 + 256e-6);
    }
    {
        const Read read(folder + "/killed.log");
        ASSERT_FALSE(read.result.failed) << read.result.identifier << ": " << read.result.message;
        EXPECT_EQ(read.column("DO_Word", "arguments").size(), 30u);
        ASSERT_EQ(read.result.warnings.size(), 1u);
        EXPECT_EQ(read.result.warnings[0].identifier, "kiv:kivtrace:zeroTail");
    }
}

// A null value removes the variable. On Windows an empty value given to _putenv_s does the same,
// so both branches leave the environment without it.
void set_environment(const char *name, const char *value)
{
#if defined(_WIN32)
    _putenv_s(name, value != nullptr ? value : "");
#else
    if (value != nullptr)
        setenv(name, value, 1);
    else
        unsetenv(name);
#endif
}

// A read that takes long prints how far it is, at the interval that
// KIVTRACE_PROGRESS_SECONDS sets here (2 s by default), and a last line;
// a quick one prints nothing.
TEST(KivtraceRead, ALongReadPrintsHowFarItIsAndAQuickOneNothing)
{
    std::string lines = "# kivtrace log, format 2\n";
    for (int k = 1; k <= 50000; ++k)
        lines += "    " + std::to_string(100 + k) + "  DO_Word(" + std::to_string(k % 65536) + ") -> 0  [0.100 us]\n";
    const std::string path = write_file("long.log", lines);
    {
        // Runs at the default interval, so it also relies on 50000 short lines being read before
        // the first progress line is due.
        const Read quick(path);
        ASSERT_FALSE(quick.result.failed) << quick.result.message;
        EXPECT_EQ(quick.result.printed, "");
    }
    // An interval of a nanosecond has always passed by the next time the reader looks at the
    // clock, so progress is printed without the test needing a huge file. The variable is taken
    // away right after the read and before any assertion, so a failure here cannot make later
    // tests print.
    set_environment("KIVTRACE_PROGRESS_SECONDS", "0.000000001");
    const Read slow(path);
    set_environment("KIVTRACE_PROGRESS_SECONDS", nullptr);
    ASSERT_FALSE(slow.result.failed) << slow.result.message;
    EXPECT_EQ(host::rows(slow.at("calls", "time")), 50000);
    const std::string &printed = slow.result.printed;
    const std::string reading = "kivtrace: reading " + path + ": ";
    std::vector<int> percents;
    // Finds each progress line by its fixed start and reads the whole number that follows. The
    // checks below want several of them, in rising order and at most 100.
    for (std::size_t at = printed.find(reading); at != std::string::npos; at = printed.find(reading, at + 1))
        percents.push_back(std::atoi(printed.c_str() + at + reading.size()));
    EXPECT_GE(percents.size(), 3u) << printed;
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end())) << printed;
    EXPECT_LE(percents.back(), 100);
    EXPECT_NE(printed.find("\nkivtrace: read " + path + " in "), std::string::npos) << printed;
}

// ---- kivtrace('text') ----

const host::Module &texter()
{
    // Kept loaded for the whole run, as reader() keeps its own module; the two MEX files are
    // separate modules.
    static host::Module module(KIV_KIVTRACE_TEXT);
    return module;
}

// kivtrace_text(LOG, FILE)
host::Result text(const mxArray *log, const std::string &file)
{
    // Only the name is made and released here. The LOG struct is borrowed from the Read that made
    // it, which has to outlive the call. The file name "-" asks for printing, and the text then
    // arrives in result.printed.
    mxArray *name = host::make_string(file);
    host::Result result = texter().call(0, {log, name});
    host::destroy(name);
    return result;
}

// A file that cannot be opened gives an empty string, so a test finds a difference in the text
// rather than an error. Binary mode keeps the line ends as they are on every platform.
std::string file_text(const std::string &path)
{
    std::FILE *file = std::fopen(path.c_str(), "rb");
    std::string bytes;
    char chunk[4096];
    for (std::size_t got; file != nullptr && (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
        bytes.append(chunk, got);
    if (file != nullptr)
        std::fclose(file);
    return bytes;
}

// Drops the lines that begin with #, which are headers and notes, so that two texts can be
// compared call by call even where their headers differ. A last line without a newline is kept.
std::vector<std::string> call_lines(const std::string &text)
{
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; at < text.size(); at = end + 1) {
        end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        if (text[at] != '#')
            lines.push_back(text.substr(at, end - at));
    }
    return lines;
}

// The text of a log is the lines of format 2: read back, it is the same
// LOG (times whole microseconds, durations whole nanoseconds, as these
// logs have them), from a text log and from a binary one.
TEST(KivtraceText, TheTextOfALogReadsBackAsTheSameLog)
{
    write_file("every.log.blocks", doubles_bytes(raw_block()));
    // The third: a part with no calls, then another: two lines of the variables at open.
    const std::string logs[] = {write_file("every.log", kHeader + kEveryCall),
                                write_file("every3.log", every_call_binary("every.log.blocks").bytes),
                                write_file("empty-part.log", "# kivtrace log, format 2\n# at open | nChans 5 | Usemouse 1\n" +
                                                                 kShort)};
    for (const std::string &path : logs) {
        const Read read(path);
        ASSERT_FALSE(read.result.failed) << read.result.message;
        // The same file is written again for each log, in the folder that also holds
        // every.log.blocks. The text names that file by its bare name, so it could not be read
        // back from elsewhere.
        const std::string written = scratch_folder() + "/every.txt";
        const host::Result result = text(read.log(), written);
        ASSERT_FALSE(result.failed) << result.identifier << ": " << result.message;
        EXPECT_TRUE(result.printed.empty());
        const Read again(written);
        ASSERT_FALSE(again.result.failed) << again.result.message;
        for (const std::string &name : host::field_names(read.log()))
            if (name != "format" && name != "header")
                expect_same(read.at(name), again.at(name), path + ": LOG." + name);
        for (const char *name : {"date", "library", "process", "blocks", "previous", "clock"})
            expect_same(read.at("header", name), again.at("header", name), path + ": LOG.header." + name);
    }
    // A call the real library made itself is marked, and a Set_Window whose
    // record held fewer floats than its count shows them so; both read back.
    Log3 log;
    log.part(Log3::Part{});
    // Two calls alike but for the flag, at ticks 1000 and 2000, which print as microseconds 1 and
    // 2. The flag must show as "(inner)" and come back as 1 in the inner column.
    for (const std::uint16_t flags : {std::uint16_t{0}, std::uint16_t{log3::kInner}}) {
        Log3::Call word{};
        word.operation = 15;
        word.flags = flags;
        word.start = flags ? 2000 : 1000;
        word.end = word.start + 100;
        log.call(word);
    }
    Log3::Call cut{};
    cut.operation = 7;
    cut.flags = log3::kCut;
    cut.start = 3000;
    cut.end = 3100;
    // Asks for three windows, which at five floats each would take 15 values, while the payload
    // has 7. The text ends the list with "..." so that the shortfall is visible, and reading it
    // back has to give the same cells as the binary record.
    cut.arguments.bytes[0] = 3;
    cut.values = span(0, 7);
    cut.payload = Log3::floats({1, 2, 3, 4, 5, 6, 0.1f});
    log.call(cut);
    const Read read(write_file("inner.log", log.bytes));
    const std::string written = scratch_folder() + "/inner.txt";
    ASSERT_FALSE(text(read.log(), written).failed);
    EXPECT_EQ(call_lines(file_text(written)),
              (std::vector<std::string>{"         1  DO_Word(0) -> 0  [0.100 us]",
                                        "         2  DO_Word(0) -> 0  [0.100 us]  (inner)",
                                        "         3  Set_Window(3, [1 2 3 4 5 6 0.100000001 ...], 0, 0, 0) -> 0  [0.100 us]"}));
    const Read again(written);
    ASSERT_FALSE(again.result.failed) << again.result.message;
    EXPECT_EQ(again.column("calls", "inner"), (std::vector<double>{0, 1, 0}));
    expect_same(read.at("Set_Window"), again.at("Set_Window"), "LOG.Set_Window");
}

// A log the proxy wrote, as a lab reads its text: the first part's lines
// as the proxy wrote them, every one; the second part's times count from
// the first part's opening; '-' prints the same text.
TEST(KivtraceText, TheLinesAreThoseTheProxyWroteAndDashPrintsThem)
{
    const std::string original = file_text(std::string(KIV_LOG_FIXTURES) + "/session.log");
    const Read read(std::string(KIV_LOG_FIXTURES) + "/session.log");
    ASSERT_FALSE(read.result.failed) << read.result.message;
    const std::string written = scratch_folder() + "/session.txt";
    ASSERT_FALSE(text(read.log(), written).failed);
    const std::string lines = file_text(written);
    const std::vector<std::string> expected = call_lines(original), got = call_lines(lines);
    ASSERT_EQ(got.size(), expected.size());
    // The first 23 calls are the first part's and must match the proxy's own lines character for
    // character. Later ones count their time from the first opening instead of the second, so
    // their text differs from the original.
    for (std::size_t i = 0; i < 23; ++i)
        EXPECT_EQ(got[i], expected[i]) << "call " << i + 1;
    // 4693333879 ns between the openings plus 256000 ns makes 4693589.879 microseconds, which
    // rounds to 4693590 in the text.
    EXPECT_EQ(got[23], "   4693590  Kiv_Init(0, 6) -> 0  [3.725 us]  | nChans 6");
    EXPECT_NE(lines.find("\n# at open | nChans 0 | Status [0 0 0 0 0 0 0] | Usemouse 0\n"), std::string::npos) << lines;
    // rfind with position 0 can match only at the very start, so this asks whether the text begins
    // with these two lines.
    EXPECT_EQ(lines.rfind("# kivtrace log, format 2\n# opened 2027-01-02 19:05:32 (local time)\n", 0), 0u) << lines;

    const host::Result printed = text(read.log(), "-");
    ASSERT_FALSE(printed.failed) << printed.message;
    EXPECT_EQ(printed.printed, lines);
}

TEST(KivtraceText, WhatIsNoLogOrCannotBeWrittenIsRefused)
{
    const Read read(write_file("quiet.log", "# kivtrace log, format 2\n       100  DO_Word(1) -> 0  [0.1 us]\n"));
    ASSERT_FALSE(read.result.failed);
    mxArray *number = host::make_scalar(1);
    struct Case {
        const char *what;
        const mxArray *log;
        std::string file;
        const char *identifier;
    } const cases[] = {
        {"a number for LOG", number, scratch_folder() + "/x.txt", "kiv:kivtrace:notLog"},
        {"a folder that is not there", read.log(), scratch_folder() + "/no-such-folder/x.txt", "kiv:kivtrace:cannotWrite"},
    };
    for (const Case &c : cases) {
        const host::Result result = text(c.log, c.file);
        EXPECT_EQ(result.identifier, c.identifier) << c.what << ": " << result.message;
        EXPECT_EQ(result.message.rfind("kivtrace: ", 0), 0u) << result.message;
    }
    // The same number serves as a LOG in the cases above and as a file name here, so it is
    // destroyed only after this call.
    const host::Result nameless = texter().call(0, {read.log(), number});
    EXPECT_EQ(nameless.identifier, "kiv:kivtrace:notFileName");
    host::destroy(number);
}

#if !defined(_WIN32)
// The files the process has open.
std::size_t open_files()
{
    std::size_t count = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count;
}

// A log, or a blocks file, that is a FIFO no one writes is refused at once
// (a plain open() would wait for a writer for good).
TEST(KivtraceRead, AFifoInPlaceOfTheLogOrItsBlocksFileIsRefusedWithoutWaiting)
{
    const std::string fifo = scratch_folder() + "/pipe.blocks";
    // A pipe left by an earlier run would make mkfifo fail, because it does not replace an
    // existing name.
    std::filesystem::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char *what;
        std::string log;
        const char *reason;
    } const cases[] = {
        {"the blocks file", write_file("piped.log", "# kivtrace log, format 2\n# blocks pipe.blocks\n"), "blocks"},
        {"the log", fifo, "cannotOpen"},
    };
    for (const Case &c : cases) {
        std::atomic<bool> done{false};
        host::Result result;
        // The read runs on its own thread because a reader that waited on the pipe would otherwise
        // stop the test program for good. The result is looked at only after the join, when the
        // thread no longer touches it.
        std::thread reading([&] {
            mxArray *name = host::make_string(c.log);
            result = reader().call(1, {name});
            host::destroy(name);
            done = true;
        });
        // Gives the read up to 500 x 10 ms, five seconds, and leaves as soon as it is done.
        for (int waited = 0; waited < 500 && !done; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const bool waited_for_a_writer = !done;
        if (waited_for_a_writer) {  // let the read go on, so that the test ends
            // Opening the pipe for writing is what a blocked open on the other side waits for.
            // Closing it after the join then leaves nothing waiting, and the test can end with a
            // failure instead of hanging.
            const int writer = open(fifo.c_str(), O_WRONLY);
            reading.join();
            close(writer);
        } else {
            reading.join();
        }
        EXPECT_FALSE(waited_for_a_writer) << c.what;
        EXPECT_EQ(result.identifier, std::string("kiv:kivtrace:") + c.reason) << c.what;
        EXPECT_NE(result.message.find("not a regular file"), std::string::npos) << c.what << ": " << result.message;
        for (mxArray *output : result.outputs)
            if (output != nullptr)
                host::destroy(output);
    }
}

// A MATLAB error that jumps out of the reader while it makes the struct
// (memory running out, as for a block larger than the host gives one
// array) leaves no file open and no copy of the log behind, in either of
// MATLAB's ways of leaving a MEX function.
TEST(KivtraceRead, ARaisedErrorWhileTheStructIsMadeLeavesNoFileOpenAndNoCopyOfTheLog)
{
    // The smallest whole number of columns at which 1024 rows pass the host's limit for one array,
    // so the error is raised when the block's matrix is made, after the log has been read and
    // checked.
    const int columns = static_cast<int>(host::max_elements / 1024 + 1);
    const std::uintmax_t block = 8ull * 1024 * static_cast<std::uintmax_t>(columns);
    const std::string blocks = write_file("huge.log.blocks", "");
    // The blocks file has to be as long as the block claims, or the call would be refused as past
    // the end before any array was made.
    std::filesystem::resize_file(blocks, block);  // sparse: no disk taken
    std::string log = "# kivtrace log, format 2\n# blocks huge.log.blocks\n"
                      "       100  get_Rawtrace(area) -> 0  [1 us]  = block 0 1024x" + std::to_string(columns) + "\n"
                      "       200  DO_Word(1) -> 0  [0.1 us]\n";
    // Pads the log to exactly 77777 bytes: the 3 taken off are "# " and the newline. The heap
    // watch follows allocations by size, so the log's copy can be told apart only while this size
    // stays unusual.
    log += "# " + std::string(77777 - log.size() - 3, 'n') + "\n";  // a size no other block has
    const std::string path = write_file("huge.log", log);
    for (const host::ErrorMode mode : {host::ErrorMode::jump, host::ErrorMode::exception}) {
        host::set_error_mode(mode);
        // Taken before the read, so the comparison afterwards shows only what the read left open.
        // The inner block ends the Read first, so that its outputs are gone before anything is
        // counted.
        const std::size_t files = open_files();
#if KIV_TEST_HEAP_WATCH
        kiv_heap_watch(log.size());
#endif
        {
            const Read read(path);
            EXPECT_EQ(read.result.identifier, "host:outOfMemory") << read.result.message;
        }
        EXPECT_EQ(open_files(), files);
        EXPECT_EQ(host::counts().memory_alive, 0u);
#if KIV_TEST_HEAP_WATCH
        // Without this, a copy held in a block of another size would go unseen, and the zero on
        // the next line would prove nothing.
        EXPECT_GE(kiv_heap_watched_allocations(), 1u) << "the log's copy was never watched";
        EXPECT_EQ(kiv_heap_watched_alive(), 0u) << "the log's copy is left behind";
        kiv_heap_watch(0);
#endif
    }
    // The mode belongs to the host and not to this test, so it is put back to jump for the tests
    // that follow.
    host::set_error_mode(host::ErrorMode::jump);
    std::filesystem::remove(blocks);
}
#else
// File names come as UTF-8 and Windows takes them as UTF-16; a name that
// is no UTF-8 is refused rather than opened as another file.
TEST(KivtraceRead, FileNamesAreTakenAsUtf8OnWindows)
{
    // The valid names cover one, two, three and four byte characters; the last kind becomes two
    // UTF-16 units. The refused ones are a lead byte followed by "(", which cannot continue it,
    // and a two-byte form of a character that fits in one.
    struct Case {
        const char *utf8;
        std::wstring wide;
        bool valid;
    } const cases[] = {
        {"C:\\Users\\x\\a.log", L"C:\\Users\\x\\a.log", true},
        {"C:\\Users\\Zo\xc3\xab\\kivtrace.log", L"C:\\Users\\Zo\u00eb\\kivtrace.log", true},
        {"\xe5\x8f\xb0\xe5\x8c\x97\\\xf0\x9f\x90\x80.log", L"\u53f0\u5317\\\U0001F400.log", true},
        {"", L"", true},
        {"bad\xc3(.log", L"", false},
        {"over\xc0\xaflong.log", L"", false},
    };
    for (const Case &c : cases) {
        // Starts out filled, so a conversion must replace what was there. For the empty name this
        // is the only sign that anything was done.
        std::wstring wide = L"left over";
        EXPECT_EQ(kivlog::wide_path(c.utf8, wide), c.valid) << c.utf8;
        if (c.valid) {
            EXPECT_TRUE(wide == c.wide) << c.utf8;
        }
    }
}
#endif

// A log the proxy wrote ($KIV_PROXY_LOG; skipped when unset): read without
// a refusal or a lost byte, every call's row where its operation says, and
// with $KIV_PROXY_WORDS = N (a killed process's log of kivword(0) ...
// kivword(N - 1)) those N calls in order, the zero tail skipped with its
// warning.
TEST(KivtraceRead, ALogTheProxyWroteReadsWhole)
{
    const std::string path = host::environment("KIV_PROXY_LOG");
    if (path.empty())
        GTEST_SKIP() << "KIV_PROXY_LOG names no log of the proxy";
    const Read read(path);
    ASSERT_FALSE(read.result.failed) << read.result.identifier << ": " << read.result.message;
    EXPECT_EQ(host::values(read.at("lost")), std::vector<double>{0});
    // A zero tail is the one warning allowed, since a log from a killed process may end in unused
    // room; a warning of lost bytes fails the test.
    for (const host::Warning &warning : read.result.warnings)
        EXPECT_EQ(warning.identifier, "kiv:kivtrace:zeroTail") << warning.message;

    const std::vector<double> operation = read.column("calls", "operation");
    ASSERT_FALSE(operation.empty());
    const mxArray *names = read.at("names");
    // Adds up the calls listed under all the operations. Each one must point at a row of its own
    // operation, and the total must equal the number of calls, so a call left out of its
    // operation's field is noticed.
    std::size_t rows = 0;
    for (int o = 0; o < 18; ++o) {
        const std::string name = host::text(host::cell(names, static_cast<std::size_t>(o)));
        const std::vector<std::string> fields = host::field_names(read.log());
        if (std::find(fields.begin(), fields.end(), name) == fields.end())
            continue;
        for (double row : read.column(name, "call")) {
            ASSERT_GE(row, 1);
            ASSERT_LE(row, static_cast<double>(operation.size()));
            // Call numbers count from 1 and index a vector from 0, hence the - 1; o counts from 0
            // and operation numbers from 1, hence the + 1.
            EXPECT_EQ(operation[static_cast<std::size_t>(row) - 1], o + 1) << name;
            ++rows;
        }
    }
    EXPECT_EQ(rows, operation.size());
    const std::vector<double> time = read.column("calls", "time");
    EXPECT_TRUE(std::is_sorted(time.begin(), time.end()));

    const char *words = std::getenv("KIV_PROXY_WORDS");
    if (words != nullptr && *words != '\0') {
        std::vector<double> expected;
        // Call k of the killed process wrote the word k, so with N = 3 the arguments must be 0, 1,
        // 2. A call that went missing at the kill would make the list shorter.
        for (int k = 0; k < std::atoi(words); ++k)
            expected.push_back(k);
        EXPECT_EQ(read.column("DO_Word", "arguments"), expected);
        ASSERT_EQ(read.result.warnings.size(), 1u);
        EXPECT_EQ(read.result.warnings[0].identifier, "kiv:kivtrace:zeroTail");
    }
}

}  // namespace
