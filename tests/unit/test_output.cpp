// kivword, kivbit, kivpulse and kivanalogout in the stand-in host.
#include <limits>

#include "gateway_fixture.h"

namespace {

using test::Gateways;
// Feeds chosen doubles to four output gateways and checks how each argument is narrowed before it
// reaches the library. A value goes through call() to the gateway, and the simulated library
// writes the call it received as journal text, which is compared with the expected string. The
// journal is shared state that grows with each call, so the table loops reset it before each row.
// Later tests check the returned result and which element of a matrix or sparse input is used.
const double nan = std::numeric_limits<double>::quiet_NaN();
// This is 2^63, one past the largest signed 64-bit integer. Its negative still fits that type, so
// the table below doubles it to get out of range on the low side too.
const double two63 = 9223372036854775808.0;

struct OneInput {
    double value;
    const char *expected;
};

TEST_F(Gateways, KivwordPassesTheLow16Bits)
{
    // The fraction is dropped towards zero first, then the low 16 bits are kept: -1.5 becomes -1
    // and so 65535, while -0.5 becomes 0. 4294967297 is 2^32 + 1 and must still give 1, so the
    // value may not saturate at 32 bits.
    const OneInput cases[] = {
        {65535.9, "DO_Word(65535)"}, {65536, "DO_Word(0)"}, {65537, "DO_Word(1)"}, {4294967297.0, "DO_Word(1)"},
        {-1, "DO_Word(65535)"}, {-1.5, "DO_Word(65535)"}, {-0.5, "DO_Word(0)"}, {nan, "DO_Word(0)"},
        {two63, "DO_Word(0)"}, {-two63 * 2, "DO_Word(0)"},
    };
    for (const auto &c : cases) {
        KivSim_Reset();
        auto outcome = call("kivword", 1, {c.value});
        EXPECT_EQ(journal(), calls({c.expected}));
    }
}

TEST_F(Gateways, KivbitPassesTheBitByIntAndTheValueByWord)
{
    // The bit number keeps its sign, and NaN or 2^31 gives the smallest 32-bit int. The value
    // wraps at 16 bits instead, and 2 stays 2 rather than being reduced to 0 or 1.
    const struct {
        double bit, value;
        const char *expected;
    } cases[] = {
        {3.7, 1, "DO_Bit(3, 1)"}, {-1, 0, "DO_Bit(-1, 0)"}, {nan, 1, "DO_Bit(-2147483648, 1)"},
        {2147483648.0, 1, "DO_Bit(-2147483648, 1)"}, {0, 2, "DO_Bit(0, 2)"}, {0, -1, "DO_Bit(0, 65535)"},
        {0, 65536, "DO_Bit(0, 0)"},
    };
    for (const auto &c : cases) {
        KivSim_Reset();
        auto outcome = call("kivbit", 1, {c.bit, c.value});
        EXPECT_EQ(journal(), calls({c.expected}));
    }
}

TEST_F(Gateways, KivpulsePassesAWordAndAWholeWideValueAndMakesNoOutput)
{
    const struct {
        double a, b;
        const char *expected;
    } cases[] = {
        {65537, 10, "Pulse(1, 10)"}, {1, 4294967296.5, "Pulse(1, 4294967296)"}, {1, -1, "Pulse(1, -1)"},
        {1, nan, "Pulse(1, -9223372036854775808)"}, {-1, 0, "Pulse(65535, 0)"},
    };
    for (const auto &c : cases) {
        KivSim_Reset();
        for (int nlhs : {0, 1}) {
            auto outcome = call("kivpulse", nlhs, {c.a, c.b});
            EXPECT_FALSE(outcome->failed());
            EXPECT_EQ(outcome->output(), nullptr);
        }
        // Two entries, as the loop over nlhs calls twice without a reset between.
        EXPECT_EQ(journal(), calls({c.expected, c.expected}));
        EXPECT_EQ(host::counts().arrays_made, 0u);
    }
}

TEST_F(Gateways, KivanalogoutPassesTheNearestFloat)
{
    // 16777217 is 2^24 + 1, halfway between two floats, and rounds to the even one, 16777216. 1e39
    // is beyond the largest float, about 3.4e38, so it becomes infinite.
    const OneInput cases[] = {
        {2.5, "Anaout(2.5)"}, {0.1, "Anaout(0.100000001)"}, {16777217, "Anaout(16777216)"},
        {1e39, "Anaout(Inf)"}, {-1e39, "Anaout(-Inf)"}, {nan, "Anaout(NaN)"},
    };
    for (const auto &c : cases) {
        KivSim_Reset();
        auto outcome = call("kivanalogout", 1, {c.value});
        EXPECT_EQ(journal(), calls({c.expected}));
    }
}

TEST_F(Gateways, TheLibrarysResultComesBackAs1By1EvenWithNoOutputRequested)
{
    const struct {
        const char *gateway;
        std::vector<double> inputs;
    } cases[] = {{"kivword", {1}}, {"kivbit", {1, 1}}, {"kivanalogout", {1}}};
    for (const auto &c : cases) {
        // The smallest int is written as a subtraction because 2147483648 does not fit an int, and
        // a list of mixed types would not compile here.
        for (const int32_t result : {-1, 0, 2147483647, -2147483647 - 1}) {
            KivSim_Reset();
            KivSim_SetNextResult(result);
            auto outcome = call_scalars(c.gateway, 0, c.inputs);
            ASSERT_FALSE(outcome->failed()) << c.gateway;
            ASSERT_NE(outcome->output(), nullptr) << c.gateway;
            EXPECT_EQ(host::rows(outcome->output()), 1);
            EXPECT_EQ(host::columns(outcome->output()), 1);
            EXPECT_EQ(outcome->values(), std::vector<double>{static_cast<double>(result)}) << c.gateway;
            EXPECT_EQ(KivSim_CallCount(), 1u);
        }
    }
}

TEST_F(Gateways, OnlyTheFirstElementOfAMatrixInputCounts)
{
    auto word = test::own(host::make_double(2, 2, {7, 1, 2, 3}));
    auto value = test::own(host::make_complex(1, 2, {2.5, 9}, {4, 4}));
    auto w = call("kivword", 1, {word.get()});
    auto a = call("kivanalogout", 1, {value.get()});
    EXPECT_EQ(journal(), calls({"DO_Word(7)", "Anaout(2.5)"}));
}

// Of a sparse input, what mxGetScalar gives: the first nonzero element in
// storage order, element (0, 0) or not.
TEST_F(Gateways, ASparseInputGivesItsFirstNonzero)
{
    // The 9 is at (2, 1) and the 4 at (0, 2). Storage runs column by column, so 9 comes first
    // although its row is lower down.
    auto later = test::own(host::make_sparse(3, 3, {2, 0}, {1, 2}, {9, 4}));
    auto none = test::own(host::make_sparse(2, 2, {}, {}, {}));
    auto w = call("kivword", 1, {later.get()});
    auto z = call("kivword", 1, {none.get()});
    auto b = call("kivbit", 1, {later.get(), later.get()});
    EXPECT_EQ(journal(), calls({"DO_Word(9)", "DO_Word(0)", "DO_Bit(9, 9)"}));
}

}  // namespace
