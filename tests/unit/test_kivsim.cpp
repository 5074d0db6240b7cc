// kivsim, the MATLAB function that drives the simulated board, loaded by
// the stand-in host beside the gateways: what each command does is seen
// through the gateways, and every wrong call is refused before it acts.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "gateway_fixture.h"

namespace {

using test::Array;
using test::own;

Array S(const std::string &text) { return own(host::make_string(text)); }
Array D(double value) { return test::scalar(value); }
// Values run down the columns: M(2, 3, {0, 1000, 0, 6, 0, 3}) holds the rows [0 0 0] and [1000 6
// 3], a path from (0, 0) to (6, 3) in 1000 ms.
Array M(int rows, int columns, const std::vector<double> &column_major)
{
    return own(host::make_double(rows, columns, column_major));
}

// The texts of an N x 1 cell, top to bottom. The checks are EXPECT, not ASSERT, because an ASSERT
// can't be used in a function that returns a value; an empty 0 x 1 cell gives an empty vector.
std::vector<std::string> texts(const mxArray *cell)
{
    std::vector<std::string> result;
    EXPECT_TRUE(host::is_cell(cell));
    EXPECT_EQ(host::columns(cell), 1);
    for (int i = 0; i < host::rows(cell); ++i)
        result.push_back(host::text(host::cell(cell, static_cast<std::size_t>(i))));
    return result;
}

class Kivsim : public test::Gateways {
protected:
    // Takes the arguments by value, so the arrays behind the borrowed pointers live until the call
    // has returned.
    std::unique_ptr<test::Outcome> kivsim(int nlhs, std::vector<Array> arguments)
    {
        return call("kivsim", nlhs, test::pointers(arguments));
    }

    // A command that must succeed.
    void run(std::vector<Array> arguments)
    {
        auto outcome = kivsim(0, std::move(arguments));
        // A failed ASSERT returns from run alone; the calling test goes on with its next line.
        ASSERT_FALSE(outcome->failed()) << outcome->identifier() << ": " << outcome->message();
    }

    // One eye reading. It moves the board clock on by 10 ms and gives the script's point at the
    // new time, so a test that wants the point at t must stand at t - 10 before the call.
    std::vector<double> position()
    {
        auto outcome = call("kivgetposition", 1, {});
        return outcome->values();
    }

    // The board time in ms, asked through kivsim itself. Unlike position, asking leaves the clock
    // where it is, so tests can call it between readings.
    double clock()
    {
        // The args helpers are declared after this class and can't be used here, so the
        // one-element list is built in place.
        auto outcome = kivsim(1, [] {
            std::vector<Array> a;
            a.push_back(S("time"));
            return a;
        }());
        EXPECT_FALSE(outcome->failed()) << outcome->message();
        return outcome->values().at(0);
    }
};

// Builds an argument list by moving the arrays in one at a time; a braced initializer list would
// have to copy its elements. The longer overloads build on the shorter ones.
std::vector<Array> args(Array a)
{
    std::vector<Array> v;
    v.push_back(std::move(a));
    return v;
}
std::vector<Array> args(Array a, Array b)
{
    std::vector<Array> v = args(std::move(a));
    v.push_back(std::move(b));
    return v;
}
std::vector<Array> args(Array a, Array b, Array c)
{
    std::vector<Array> v = args(std::move(a), std::move(b));
    v.push_back(std::move(c));
    return v;
}

TEST_F(Kivsim, AGazeAtRestIsWhatKivgetpositionAndTheTraceGiveExactly)
{
    auto init = call("kivinit", 0, {0, 4});
    run(args(S("gaze"), D(3), D(-2)));
    // Exact equality is meant: a gaze at rest comes back with no noise or rounding added.
    EXPECT_EQ(position(), (std::vector<double>{3, -2}));
    auto trace = call("kivgettrace", 1, {});
    const std::vector<double> samples = trace->values();
    // 1024 samples for each of the 4 channels kivinit asked for, column after column: x fills
    // indices 0 to 1023 and y 1024 to 2047. The ASSERT keeps the indexing below within bounds.
    ASSERT_EQ(samples.size(), 4096u);
    // A stride of 97 looks at 11 samples spread over the block, from 0 to 970.
    for (int s = 0; s < 1024; s += 97) {
        EXPECT_EQ(samples[static_cast<std::size_t>(s)], 3);
        EXPECT_EQ(samples[static_cast<std::size_t>(1024 + s)], -2);
    }
    run(args(S("gaze"), S("default")));
    // The built-in cycle rests on the centre for its first 800 ms.
    init = call("kivinit", 0, {0, 4});
    // The second kivinit put the clock back to 0, so this reading falls at 10 ms, well inside the
    // rest on the centre.
    EXPECT_EQ(position(), (std::vector<double>{0, 0}));
}

TEST_F(Kivsim, APathIsFollowedAtItsInterpolatedPointsOnTheBoardClock)
{
    // Rows [t x y]: rests at the first point before t = 50 and at the last after t = 240.
    run(args(S("gaze"), M(4, 3, {50, 100, 200, 240, 0, 10, 10, -4, 0, -10, -10, 2})));
    auto init = call("kivinit", 0, {0, 2});
    // The moving points come from linear interpolation. At t = 60, 10 of the 50 ms from (0, 0) to
    // (10, -10) have passed, a fifth, giving (2, -2); at t = 220, half of the way from (10, -10)
    // to (-4, 2) gives (3, -4). Times must rise by at least 10, the step of one reading.
    const struct {
        double t, x, y;
    } expected[] = {{10, 0, 0}, {50, 0, 0}, {60, 2, -2}, {100, 10, -10}, {150, 10, -10}, {220, 3, -4}, {240, -4, 2},
                    {250, -4, 2}};
    for (const auto &point : expected) {
        const double now = clock();
        // The reading adds the last 10 ms itself. For t = 50 with the clock at 10, the advance is
        // 30, to 40, and the reading lands on 50; from 50 to 60 no advance is needed.
        if (point.t - now > 10) {
            auto outcome = kivsim(0, args(S("advance"), D(point.t - now - 10)));
            ASSERT_FALSE(outcome->failed()) << outcome->message();
        }
        EXPECT_EQ(position(), (std::vector<double>{point.x, point.y})) << "at t = " << point.t;
        EXPECT_EQ(clock(), point.t);
    }
    // kivinit sets the clock to 0 and keeps the script.
    init = call("kivinit", 0, {0, 2});
    EXPECT_EQ(clock(), 0);
    EXPECT_EQ(position(), (std::vector<double>{0, 0}));
}

TEST_F(Kivsim, TheCursorScriptServesMouseModeAndKivgetcursorpos)
{
    run(args(S("cursor"), D(1.5), D(-4)));
    // With mouse mode on, kivgetposition takes its point from the cursor script instead of the
    // gaze script.
    run(args(S("usemouse"), D(1)));
    EXPECT_EQ(position(), (std::vector<double>{1.5, -4}));
    auto cursor = call("kivgetcursorpos", 1, {});
    EXPECT_EQ(cursor->values(), (std::vector<double>{1.5, -4}));
    // A new path replaces the resting cursor without touching the clock, which the two readings
    // above have brought to 20.
    run(args(S("cursor"), M(2, 3, {0, 1000, 0, 6, 0, 3})));
    EXPECT_EQ(clock(), 20);
    // The reading falls at 30 ms, 0.03 of the way to (6, 3). The products are left unrounded
    // because the comparison is exact.
    EXPECT_EQ(position(), (std::vector<double>{6 * 0.03, 3 * 0.03}));
    // The mouse-mode reading is journalled as a cursor call like the direct one, and the kivsim
    // commands leave no entry.
    EXPECT_EQ(journal(), calls({"get_Cursor_Pos(area)", "get_Cursor_Pos(area)", "get_Cursor_Pos(area)"}));
}

TEST_F(Kivsim, TheExportedVariablesAreSetDirectly)
{
    // No kivinit has run here: the channel count alone decides how many columns the trace has.
    run(args(S("channels"), D(5)));
    auto trace = call("kivgettrace", 1, {});
    EXPECT_EQ(host::columns(trace->output()), 5);
    // The index counts from 0, so 6 is the last of the seven Status values; QMStat is asked with
    // the same index.
    run(args(S("status"), D(6), D(-7.5)));
    auto one = call("QMStat", 1, {6});
    EXPECT_EQ(one->values(), std::vector<double>{-7.5});
    // 255 is the largest value accepted, and it switches mouse mode on just as 1 does.
    run(args(S("usemouse"), D(255)));
    position();
    EXPECT_EQ(journal().back(), "get_Cursor_Pos(area)");
}

TEST_F(Kivsim, AResultOverrideIsUsedOnceByItsOwnOperationOnly)
{
    // Three overrides wait side by side for different operations. The results are collected first
    // and compared afterwards, so the order of the calls below is what is being tested.
    run(args(S("result"), S("DO_Word"), D(-3)));
    run(args(S("result"), S("ShiftOffset"), M(1, 4, {1.5, -2, 0.1, 4})));
    run(args(S("result"), S("get_Noise"), M(2, 1, {7, 8})));
    // kivbit and kivzero run while the overrides are pending and must not use them up; kivzero
    // also returns four values, so it would show an override matched by size and not by operation.
    auto bit = call("kivbit", 1, {0, 1});
    auto zero = call("kivzero", 1, {});
    auto first = call("kivword", 1, {1});
    auto second = call("kivword", 1, {1});
    auto offset = call("kivoffset", 1, {0, 0});
    auto again = call("kivoffset", 1, {0, 0});
    auto pair = call("kivgetnoise", 1, {});
    auto next = call("kivgetnoise", 1, {});
    EXPECT_EQ(bit->values(), std::vector<double>{0});
    EXPECT_EQ(zero->values(), (std::vector<double>{0, 0, 0, 0}));
    EXPECT_EQ(first->values(), std::vector<double>{-3});
    EXPECT_EQ(second->values(), std::vector<double>{0});
    // The offsets pass through single precision: 0.1 comes back as the float nearest to it,
    // widened to double, while 1.5, -2 and 4 are exact.
    EXPECT_EQ(offset->values(), (std::vector<double>{1.5, -2, static_cast<double>(0.1f), 4}));
    EXPECT_EQ(again->values(), (std::vector<double>{0, 0, 0, 0}));
    EXPECT_EQ(pair->values(), (std::vector<double>{7, 8}));
    // With the override spent, the board gives its own noise pair again.
    EXPECT_EQ(next->values(), (std::vector<double>{0, 0.05}));

    // The lowest 32-bit integer, -2^31, must pass unchanged through these integer results; a
    // double holds it exactly.
    const struct {
        const char *operation, *gateway;
        std::vector<double> inputs;
    } integer_operations[] = {{"Kiv_Clear", "kivclose", {}}, {"DO_Bit", "kivbit", {1, 1}}, {"Anaout", "kivanalogout", {1}}};
    for (const auto &c : integer_operations) {
        run(args(S("result"), S(c.operation), D(-2147483648.0)));
        auto outcome = call_scalars(c.gateway, 1, c.inputs);
        EXPECT_EQ(outcome->values(), std::vector<double>{-2147483648.0}) << c.operation;
    }

    // This makes the board return no pair at all, which the gateway reports as an error and not as
    // zeros.
    run(args(S("noise"), S("missing")));
    auto missing = call("kivgetnoise", 1, {});
    EXPECT_EQ(missing->identifier(), "kiv:kivgetnoise:noPair");
}

TEST_F(Kivsim, ClockJournalOutputsAndReset)
{
    auto init = call("kivinit", 0, {0, 4});
    position();
    position();
    EXPECT_EQ(clock(), 20);
    run(args(S("advance"), D(100)));
    EXPECT_EQ(clock(), 120);
    // Zero is the lower bound of the range, a valid advance that changes nothing.
    run(args(S("advance"), D(0)));
    EXPECT_EQ(clock(), 120);

    // Drops the entries left by kivinit and the two readings, so the lists below hold just the
    // four output calls.
    run(args(S("clear")));
    auto word = call("kivword", 1, {5});
    // Bit 0 is already set in 5 (binary 101), so the word stays 5; the pulse on bit 2 does not
    // change the stored word either.
    auto bit = call("kivbit", 1, {0, 1});
    auto pulse = call("kivpulse", 0, {2, 50});
    auto analog = call("kivanalogout", 1, {2.5});
    auto listed = kivsim(1, args(S("journal")));
    EXPECT_EQ(texts(listed->output()),
              (std::vector<std::string>{"DO_Word(5)", "DO_Bit(0, 1)", "Pulse(2, 50)", "Anaout(2.5)"}));

    auto out = kivsim(1, args(S("outputs")));
    ASSERT_TRUE(host::is_struct(out->output()));
    EXPECT_EQ(host::field_names(out->output()), (std::vector<std::string>{"word", "analog", "log"}));
    EXPECT_EQ(host::values(host::field(out->output(), "word")), std::vector<double>{5});
    EXPECT_EQ(host::values(host::field(out->output(), "analog")), std::vector<double>{2.5});
    EXPECT_EQ(texts(host::field(out->output(), "log")),
              (std::vector<std::string>{"word 0x0005", "bit 0 = 1, word 0x0005", "pulse bit 2 for 50 ms",
                                        "analog 2.5 V"}));

    run(args(S("clear")));
    auto empty = kivsim(1, args(S("journal")));
    // An empty journal keeps its one column, 0 x 1, so code that loops over the rows needs no
    // special case.
    EXPECT_EQ(host::rows(empty->output()), 0);
    EXPECT_EQ(host::columns(empty->output()), 1);

    // Reset: board closed, clock 0, journal empty, scripts and overrides gone.
    run(args(S("gaze"), D(3), D(-2)));
    // Left unused on purpose: the kivword at the end of the test would return -1 if reset kept it.
    run(args(S("result"), S("DO_Word"), D(-1)));
    run(args(S("reset")));
    EXPECT_EQ(clock(), 0);
    EXPECT_EQ(KivSim_JournalSize(), 0u);
    EXPECT_EQ(nChans, 0);
    auto after = kivsim(1, args(S("outputs")));
    EXPECT_EQ(host::values(host::field(after->output(), "word")), std::vector<double>{0});
    EXPECT_EQ(host::rows(host::field(after->output(), "log")), 0);
    // The gaze script is gone, so the built-in cycle answers with the centre.
    EXPECT_EQ(position(), (std::vector<double>{0, 0}));
    auto unforced = call("kivword", 1, {1});
    EXPECT_EQ(unforced->values(), std::vector<double>{0});
}

TEST_F(Kivsim, TheClockStopsAtItsEndInsteadOfOverflowing)
{
    // kivsim('advance') moves the clock by 2^53 ms at most: enough calls of it
    // reach any time up to the clock's end.
    const auto advance_to = [this](int64_t t) {
        while (KivSim_Clock() < t) {
            // 2^53 is the largest advance accepted, and whole numbers up to it are exact as
            // doubles, so the cast below loses nothing.
            const int64_t step = std::min<int64_t>(t - KivSim_Clock(), int64_t{1} << 53);
            run(args(S("advance"), D(static_cast<double>(step))));
        }
    };
    auto init = call("kivinit", 0, {0, 4});
    run(args(S("gaze"), D(1), D(2)));
    advance_to(KIVSIM_CLOCK_END);
    ASSERT_EQ(KivSim_Clock(), KIVSIM_CLOCK_END);
    // An advance past the end is refused outright, whereas the readings below are still answered
    // with the clock held at its end.
    auto past = kivsim(0, args(S("advance"), D(1)));
    EXPECT_EQ(past->identifier(), "kiv:kivsim:outOfRange");

    // Every read that moves the clock leaves it at its end; a block read
    // there has every sample.
    EXPECT_EQ(position(), (std::vector<double>{1, 2}));
    auto cursor = call("kivgetcursorpos", 1, {});
    auto trace = call("kivgettrace", 1, {});
    const std::vector<double> samples = trace->values();
    ASSERT_EQ(samples.size(), 4096u);
    // The last samples of the x and y columns: the script's point reaches to the very end of the
    // block.
    EXPECT_EQ(samples[1023], 1);
    EXPECT_EQ(samples[2047], 2);
    EXPECT_EQ(KivSim_Clock(), KIVSIM_CLOCK_END);
    // The command returns a double, so the end is converted the same way; the line above has
    // already compared the exact integers.
    EXPECT_EQ(clock(), static_cast<double>(KIVSIM_CLOCK_END));

    // Short of the end, a read stops there, not past it.
    init = call("kivinit", 0, {0, 4});
    // A reading would need 10 ms and only 5 are left.
    advance_to(KIVSIM_CLOCK_END - 5);
    EXPECT_EQ(position(), (std::vector<double>{1, 2}));
    EXPECT_EQ(KivSim_Clock(), KIVSIM_CLOCK_END);
    init = call("kivinit", 0, {0, 4});
    // The same for a block, which spans at least the 1000 ms left here.
    advance_to(KIVSIM_CLOCK_END - 1000);
    trace = call("kivgettrace", 1, {});
    EXPECT_EQ(KivSim_Clock(), KIVSIM_CLOCK_END);
}

TEST_F(Kivsim, EveryWrongCallIsRefusedWithItsIdentifierBeforeItActs)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // One wrong call and what it must report. An empty message_start means that the identifier
    // alone is checked.
    struct Case {
        std::vector<Array> arguments;
        int nlhs;
        const char *identifier;
        const char *message_start;
    };
    std::vector<Case> cases;
    auto add = [&](std::vector<Array> a, const char *identifier, const char *start, int nlhs = 0) {
        cases.push_back(Case{std::move(a), nlhs, identifier, start});
    };
    add({}, "kiv:kivsim:noCommand", "expected a command word as the first argument; the commands are "
                                    "reset, gaze, cursor, time, advance, result, noise, channels, status, usemouse, "
                                    "journal, clear, outputs, replay, replayed.");
    add(args(D(1)), "kiv:kivsim:noCommand", "expected a command word");
    add(args(S("bogus")), "kiv:kivsim:unknownCommand", "'bogus': unknown command; the commands are reset,");
    add(args(S("Reset")), "kiv:kivsim:unknownCommand", "'Reset': unknown command");
    // A word this long is not quoted back in the message, unlike 'bogus' above.
    add(args(S(std::string(40, 'g'))), "kiv:kivsim:unknownCommand", "the first argument is no command word it knows");
    // Read down its columns this array spells gaze, but a 2 x 2 char array is no command word.
    add(args(own(host::make_class(host::Class::Char, 2, 2, {'g', 'a', 'z', 'e'}))), "kiv:kivsim:unknownCommand", "");
    add(args(S("reset"), D(1)), "kiv:kivsim:argumentCount",
        "'reset': wrong number of arguments; call it as kivsim('reset').");
    add(args(S("gaze")), "kiv:kivsim:argumentCount", "'gaze': wrong number of arguments; call it as "
                                                     "kivsim('gaze', x, y), kivsim('gaze', path) or kivsim('gaze', 'default').");
    // An output is refused even though the arguments are valid. 'time' returns one value, so there
    // it takes a second output to be wrong.
    add(args(S("gaze"), D(1), D(2)), "kiv:kivsim:outputCount", "'gaze': too many outputs", 1);
    add(args(S("time")), "kiv:kivsim:outputCount", "'time': too many outputs", 2);
    add(args(S("journal"), D(1)), "kiv:kivsim:argumentCount", "'journal': ");
    add(args(S("gaze"), S("x"), D(2)), "kiv:kivsim:notScalar",
        "'gaze': expected x, the second argument, as a real double scalar.");
    add(args(S("gaze"), D(1), M(1, 2, {1, 2})), "kiv:kivsim:notScalar", "'gaze': expected y, the third");
    add(args(S("cursor"), own(host::make_complex(1, 1, {1}, {1})), D(2)), "kiv:kivsim:notScalar", "'cursor': ");
    add(args(S("gaze"), own(host::make_class(host::Class::Single, 1, 1, {1})), D(2)), "kiv:kivsim:notScalar", "");
    add(args(S("gaze"), D(nan), D(0)), "kiv:kivsim:notFinite", "'gaze': expected x, the second argument, to be finite.");
    add(args(S("gaze"), D(0), D(-inf)), "kiv:kivsim:notFinite", "'gaze': expected y");
    add(args(S("gaze"), M(1, 2, {1, 2})), "kiv:kivsim:badPath",
        "'gaze': expected the path as a real double matrix of N x 3 rows [t x y], N >= 1.");
    add(args(S("gaze"), M(0, 3, {})), "kiv:kivsim:badPath", "'gaze': expected the path as");
    // Three values in a column are not one row [t x y].
    add(args(S("gaze"), M(3, 1, {0, 1, 2})), "kiv:kivsim:badPath", "");
    // Equal times are refused as well as falling ones; both rows here have t = 0.
    add(args(S("cursor"), M(2, 3, {0, 0, 1, 1, 1, 1})), "kiv:kivsim:badPath",
        "'cursor': expected the path's times (column 1) to increase; row 2 does not.");
    add(args(S("gaze"), M(3, 3, {0, 20, 10, 0, 0, 0, 0, 0, 0})), "kiv:kivsim:badPath", "'gaze': expected the path's times");
    // The columns are t = 0, 10, x = 0, NaN and y = 0, 0, so the message must name row 2.
    add(args(S("gaze"), M(2, 3, {0, 10, 0, nan, 0, 0})), "kiv:kivsim:badPath",
        "'gaze': expected every value of the path to be finite; row 2 is not.");
    add(args(S("gaze"), M(2, 3, {-inf, 10, 0, 0, 0, 0})), "kiv:kivsim:badPath", "");
    add(args(S("gaze"), S("defaults")), "kiv:kivsim:badWord", "'gaze': the only word it takes is 'default'.");
    add(args(S("advance"), D(-1)), "kiv:kivsim:outOfRange",
        "'advance': expected ms, the second argument, as a whole number from 0 to 9007199254740992.");
    add(args(S("advance"), D(1.5)), "kiv:kivsim:outOfRange", "");
    // Infinity is reported as not finite before the range is looked at.
    add(args(S("advance"), D(inf)), "kiv:kivsim:notFinite", "");
    add(args(S("result"), S("Pulse"), D(0)), "kiv:kivsim:unknownOperation",
        "'result': expected the operation, the second argument, as one of Kiv_Clear, DO_Word, DO_Bit, Anaout");
    add(args(S("result"), D(1), D(0)), "kiv:kivsim:unknownOperation", "");
    add(args(S("result"), S("do_word"), D(0)), "kiv:kivsim:unknownOperation", "");
    // DO_Word returns an integer, so a fraction is out of range; 2147483648 in the next case is
    // one more than a 32-bit integer can hold.
    add(args(S("result"), S("DO_Word"), D(0.5)), "kiv:kivsim:outOfRange", "'result': expected r, the third");
    add(args(S("result"), S("Anaout"), D(2147483648.0)), "kiv:kivsim:outOfRange", "");
    add(args(S("result"), S("SetZero"), M(1, 3, {1, 2, 3})), "kiv:kivsim:notVector",
        "'result': expected r, the third argument, as a real double vector of 4 values.");
    // Four values, but a matrix and not a vector.
    add(args(S("result"), S("SetZero"), M(2, 2, {1, 2, 3, 4})), "kiv:kivsim:notVector", "");
    add(args(S("result"), S("get_Noise"), D(1)), "kiv:kivsim:notVector", "");
    add(args(S("noise"), S("none")), "kiv:kivsim:badWord", "'noise': the only word it takes is 'missing'.");
    add(args(S("noise"), M(1, 2, {1, 2})), "kiv:kivsim:badWord", "");
    add(args(S("channels"), D(2147483648.0)), "kiv:kivsim:outOfRange", "");
    add(args(S("status"), D(7), D(0)), "kiv:kivsim:outOfRange",
        "'status': expected index, the second argument, as a whole number from 0 to 6.");
    add(args(S("status"), D(-1), D(0)), "kiv:kivsim:outOfRange", "");
    add(args(S("status"), D(0), M(1, 2, {1, 2})), "kiv:kivsim:notScalar", "'status': expected value, the third");
    // One past the 255 accepted above: the variable is a single byte.
    add(args(S("usemouse"), D(256)), "kiv:kivsim:outOfRange", "");
    add(args(S("usemouse"), D(0.5)), "kiv:kivsim:outOfRange", "");

    for (auto &c : cases) {
        // Each case starts from a fresh board marked with values that differ from the defaults, so
        // a wrong call that reset or changed anything would show.
        KivSim_Reset();
        ASSERT_EQ(KivSim_SetGazeRest(1, 2), 0);
        KivSim_SetChannels(3);
        KivSim_SetStatus(0, 9);
        auto outcome = call("kivsim", c.nlhs, test::pointers(c.arguments));
        const std::string start = c.message_start;
        EXPECT_TRUE(outcome->failed()) << c.identifier << " " << start;
        EXPECT_EQ(outcome->identifier(), c.identifier) << outcome->message();
        EXPECT_EQ(outcome->message().substr(0, start.size()), start);
        // Nothing reached the board: the earlier script and variables stand.
        EXPECT_EQ(KivSim_CallCount(), 0u);
        EXPECT_EQ(KivSim_Clock(), 0);
        EXPECT_EQ(nChans, 3);
        EXPECT_EQ(Status[0], 9);
        EXPECT_EQ(Usemouse, 0);
        auto eye = call("kivgetposition", 1, {});
        EXPECT_EQ(eye->values(), (std::vector<double>{1, 2})) << c.identifier << " " << outcome->message();
        // An override stored by a refused 'result' call would come out here.
        auto word = call("kivword", 1, {0});
        EXPECT_EQ(word->values(), std::vector<double>{0});
    }
}

}  // namespace
