// kivgetposition, kivgetcursorpos, kivusemouse, kivoffset and kivzero in the stand-in host.
#include <cmath>
#include <limits>

#include "gateway_fixture.h"

namespace {

using test::Gateways;
// Checks the gateways that return a position or a four-value record, again by journal text, but
// also by the numbers handed back. Before a call the test sets what the simulated library will
// write, through a fill pattern or a next record, and the gateway must return it as a column of
// doubles. KivSim_Reset comes before these settings in the table loops, so each row starts from a
// fresh state.
const double nan = std::numeric_limits<double>::quiet_NaN();

TEST_F(Gateways, KivgetpositionReadsTheEyeOrTheCursorByUsemouse)
{
    // Any nonzero Usemouse selects the cursor. The 2 matters because its lowest bit is clear, so a
    // test of that bit alone would choose the eye.
    const struct {
        unsigned char usemouse;
        const char *expected;
    } cases[] = {{0, "get_Eye(area)"}, {1, "get_Cursor_Pos(area)"}, {255, "get_Cursor_Pos(area)"}, {2, "get_Cursor_Pos(area)"}};
    for (const auto &c : cases) {
        KivSim_Reset();
        KivSim_SetUsemouse(c.usemouse);
        // A pattern of 5 makes the library write 5, 6, so the values also show the order of the
        // two elements.
        KivSim_SetFillPattern(5);
        auto outcome = call("kivgetposition", 0, {9, 9});
        ASSERT_FALSE(outcome->failed());
        EXPECT_EQ(host::rows(outcome->output()), 2);
        EXPECT_EQ(host::columns(outcome->output()), 1);
        EXPECT_EQ(outcome->values(), (std::vector<double>{5, 6}));
        // The cast prints Usemouse as a number; an unsigned char would be streamed as a character.
        EXPECT_EQ(journal(), calls({c.expected})) << "Usemouse " << int(c.usemouse);
    }
}

TEST_F(Gateways, KivgetcursorposReadsTheCursorWhateverTheMode)
{
    for (const unsigned char usemouse : {0, 1, 255}) {
        KivSim_Reset();
        KivSim_SetUsemouse(usemouse);
        KivSim_SetFillPattern(-1);
        const auto inputs = test::assorted_inputs();
        // Cleared after the inputs are built, so that the check below covers the gateway call
        // alone.
        host::reset_counts();
        auto outcome = call("kivgetcursorpos", 0, test::pointers(inputs));
        expect_inputs_unread();
        EXPECT_EQ(outcome->values(), (std::vector<double>{-1, 0}));
        EXPECT_EQ(journal(), calls({"get_Cursor_Pos(area)"}));
    }
}

TEST_F(Gateways, KivusemousePassesTheWideValueAndReturnsWhatTheLibraryWrote)
{
    // The mode is cut towards zero, so -1.9 gives -1 and -0.5 gives 0. 4294967296.5 keeps its full
    // 2^32, which a 32-bit conversion would lose.
    const struct {
        double mode;
        const char *expected;
    } cases[] = {
        {1.9, "Use_Mouse(1, area)"}, {-1.9, "Use_Mouse(-1, area)"}, {-0.5, "Use_Mouse(0, area)"},
        {4294967296.5, "Use_Mouse(4294967296, area)"}, {nan, "Use_Mouse(-9223372036854775808, area)"},
    };
    for (const auto &c : cases) {
        KivSim_Reset();
        KivSim_SetFillPattern(40);
        for (int nlhs : {0, 1}) {
            auto outcome = call("kivusemouse", nlhs, {c.mode});
            ASSERT_FALSE(outcome->failed());
            EXPECT_EQ(host::rows(outcome->output()), 2);
            EXPECT_EQ(outcome->values(), (std::vector<double>{40, 41}));
        }
        EXPECT_EQ(journal(), calls({c.expected, c.expected}));
    }
    auto matrix = test::own(host::make_double(1, 2, {1, 0}));
    KivSim_Reset();
    auto outcome = call("kivusemouse", 1, {matrix.get()});
    EXPECT_EQ(journal(), calls({"Use_Mouse(1, area)"}));
}

TEST_F(Gateways, KivoffsetPassesTwoFloatsAndWidensTheRecord)
{
    const struct {
        double a, b;
        const char *expected;
    } cases[] = {
        {0.1, -2, "ShiftOffset(0.100000001, -2)"},
        {1e39, nan, "ShiftOffset(Inf, NaN)"},
        {-1e39, 16777217, "ShiftOffset(-Inf, 16777216)"},
    };
    for (const auto &c : cases) {
        KivSim_Reset();
        // The last number is the float nearest 0.1. Widening to double is exact, so the test
        // expects that float's own digits and not the double 0.1.
        KivSim_SetNextRecord(1.5f, -2.25f, 0.0f, 0x1.99999ap-4f);
        auto outcome = call("kivoffset", 0, {c.a, c.b});
        ASSERT_FALSE(outcome->failed());
        EXPECT_EQ(host::rows(outcome->output()), 4);
        EXPECT_EQ(host::columns(outcome->output()), 1);
        EXPECT_EQ(outcome->values(), (std::vector<double>{1.5, -2.25, 0, 0.100000001490116119384765625}));
        EXPECT_EQ(journal(), calls({c.expected}));
    }
}

TEST_F(Gateways, KivzeroIgnoresItsInputsAndWidensTheRecord)
{
    // Values that a careless conversion would lose: a negative zero, an infinity and 2^-149, the
    // smallest positive float.
    KivSim_SetNextRecord(-0.0f, 3.0f, std::numeric_limits<float>::infinity(), 0x1p-149f);
    const auto inputs = test::assorted_inputs();
    host::reset_counts();
    auto outcome = call("kivzero", 0, test::pointers(inputs));
    ASSERT_FALSE(outcome->failed());
    expect_inputs_unread();
    const auto values = outcome->values();
    ASSERT_EQ(values.size(), 4u);
    // The sign is tested by itself because -0.0 compares equal to 0.0.
    EXPECT_TRUE(std::signbit(values[0]));
    EXPECT_EQ(values[1], 3);
    EXPECT_EQ(values[2], std::numeric_limits<double>::infinity());
    EXPECT_EQ(values[3], 0x1p-149);
    EXPECT_EQ(journal(), calls({"SetZero()"}));
}

}  // namespace
