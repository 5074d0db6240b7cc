// kivinit, kivclose, kivreset, kivrun and QMStat in the stand-in host.
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>

#include "gateway_fixture.h"

namespace {

using test::Gateways;
// Neither value has an integer equivalent. The conversion tables below expect the lowest value of
// the target type for both, while QMStat must give no output for them.
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// One refused call: the gateway, how many inputs it gets, and the whole error text expected,
// compared exactly.
struct CountCase {
    const char *gateway;
    int inputs;
    const char *message;
};

// Every gateway with an input-count check, with counts it must refuse.
const CountCase wrong_counts[] = {
    {"kivinit", 0, "Two input arguments (Board, Numchannels), one output."},
    {"kivinit", 1, "Two input arguments (Board, Numchannels), one output."},
    {"kivinit", 3, "Two input arguments (Board, Numchannels), one output."},
    {"kivreset", 0, "One input argument required."},
    {"kivreset", 2, "One input argument required."},
    {"kivrun", 0, "One input argument required."},
    {"kivrun", 2, "One input argument required."},
    {"kivusemouse", 0, "One input argument required."},
    {"kivusemouse", 2, "One input argument required."},
    {"kivoffset", 1, "Two input arguments required."},
    {"kivoffset", 3, "Two input arguments required."},
    {"kivsetwindow", 4, "Five input arguments required; Numwindows, winmatrix, shape, scalex, scaley"},
    {"kivsetwindow", 6, "Five input arguments required; Numwindows, winmatrix, shape, scalex, scaley"},
    {"kivsetnoise", 0, "One input required: (0 or 1)"},
    {"kivsetnoise", 2, "One input required: (0 or 1)"},
    {"kivword", 0, "One input argument required."},
    {"kivword", 2, "One input argument required."},
    {"kivbit", 1, "Two input arguments required."},
    {"kivbit", 3, "Two input arguments required."},
    {"kivpulse", 1, "Two input arguments required."},
    {"kivpulse", 3, "Two input arguments required."},
    {"kivanalogout", 0, "One input argument required."},
    {"kivanalogout", 2, "One input argument required."},
};

// These errors carry text only, so the identifier must be empty, unlike the kiv: identifiers of
// the library failures tested below.
TEST_F(Gateways, AWrongInputCountRaisesTheGatewaysMessageAndDoesNothingElse)
{
    for (const auto &c : wrong_counts) {
        SCOPED_TRACE(std::string(c.gateway) + " with " + std::to_string(c.inputs) + " inputs");
        KivSim_Reset();
        std::vector<test::Array> arrays;
        // The values do not matter, since the count must be refused before any input is read. The
        // arrays live through both calls of the inner loop.
        for (int i = 0; i < c.inputs; ++i)
            arrays.push_back(test::scalar(1));
        for (int nlhs : {0, 1}) {
            // This clears the tally of arrays made but not of those alive: the inputs made earlier
            // still count. With three inputs to kivinit, three alive afterwards means the refused
            // call left nothing of its own behind.
            host::reset_counts();
            auto outcome = call(c.gateway, nlhs, test::pointers(arrays));
            EXPECT_TRUE(outcome->failed());
            EXPECT_EQ(outcome->message(), c.message);
            EXPECT_EQ(outcome->identifier(), "");
            expect_untouched();
            EXPECT_EQ(host::counts().arrays_alive, static_cast<uint64_t>(c.inputs));
        }
    }
}

// Both arguments go through the same double to int32 conversion, which drops the fraction toward
// zero and gives the lowest int32 for whatever does not fit.
TEST_F(Gateways, KivinitPassesBoardAndChannelCountByTheIntConversion)
{
    // 2.9 becomes 2 and -0.5 becomes 0. 2147483648.0 is one past the largest int32, so it turns
    // into -2147483648, the same result as for NaN and infinity.
    const struct {
        double board, channels;
        const char *expected;
    } cases[] = {
        {2.9, 8.7, "Kiv_Init(2, 8)"},
        {-1, 8, "Kiv_Init(-1, 8)"},
        {nan, 4, "Kiv_Init(-2147483648, 4)"},
        {-0.5, 2147483648.0, "Kiv_Init(0, -2147483648)"},
        {inf, -2147483648.0, "Kiv_Init(-2147483648, -2147483648)"},
    };
    for (const auto &c : cases) {
        // Empties the journal, so that the comparison below sees this case's call alone.
        KivSim_Reset();
        auto outcome = call("kivinit", 0, {c.board, c.channels});
        EXPECT_FALSE(outcome->failed()) << outcome->message();
        EXPECT_EQ(journal(), calls({c.expected}));
    }
}

// The caller has to cope with a null output here even though nlhs is 1; the call still succeeds
// and reaches the library.
TEST_F(Gateways, KivinitAssignsNoOutputEvenWhenOneIsRequested)
{
    auto outcome = call("kivinit", 1, {1, 4});
    EXPECT_FALSE(outcome->failed());
    EXPECT_EQ(outcome->output(), nullptr);
    EXPECT_EQ(journal(), calls({"Kiv_Init(1, 4)"}));
    EXPECT_EQ(host::counts().arrays_made, 0u);
}

// A 1 x 3 and a 2 x 1 matrix stand where scalars are expected. Their first elements, 3 and 6.5,
// arrive as 3 and 6, and the rest is ignored without an error.
TEST_F(Gateways, KivinitReadsOnlyTheFirstElementOfAMatrix)
{
    auto board = test::own(host::make_double(1, 3, {3, 9, 9}));
    auto channels = test::own(host::make_double(2, 1, {6.5, 1}));
    auto outcome = call("kivinit", 0, {board.get(), channels.get()});
    EXPECT_EQ(journal(), calls({"Kiv_Init(3, 6)"}));
}

// The output is the int32 result as a double, which holds every int32 exactly, so both extremes
// must come back unchanged.
TEST_F(Gateways, KivcloseReturnsTheLibrarysResultWhateverTheInputs)
{
    for (const int32_t result : {0, -1, 2147483647, -2147483647 - 1}) {
        KivSim_Reset();
        // Set after the reset and before the call, as it applies to the next operation.
        KivSim_SetNextResult(result);
        const auto inputs = test::assorted_inputs();
        host::reset_counts();
        auto outcome = call("kivclose", 1, test::pointers(inputs));
        ASSERT_FALSE(outcome->failed()) << outcome->message();
        expect_inputs_unread();
        ASSERT_TRUE(host::is_real_double(outcome->output()));
        EXPECT_EQ(host::rows(outcome->output()), 1);
        EXPECT_EQ(host::columns(outcome->output()), 1);
        EXPECT_EQ(outcome->values(), std::vector<double>{static_cast<double>(result)});
        EXPECT_EQ(journal(), calls({"Kiv_Clear()"}));
    }
}

// MATLAB lets a MEX function fill its first output even when nlhs is 0, and shows that value as
// ans. The gateway relies on this, so the output must exist here.
TEST_F(Gateways, KivcloseStoresItsOutputWithNoneRequested)
{
    KivSim_SetNextResult(-1);
    auto outcome = call("kivclose", 0, {});
    ASSERT_NE(outcome->output(), nullptr);
    EXPECT_EQ(outcome->values(), std::vector<double>{-1});
}

// The gateway keeps no closed state of its own: the second call reaches the library like the
// first.
TEST_F(Gateways, KivcloseCanBeCalledTwice)
{
    auto first = call("kivclose", 1, {});
    auto second = call("kivclose", 1, {});
    EXPECT_EQ(journal(), calls({"Kiv_Clear()", "Kiv_Clear()"}));
}

// Same conversion as in kivinit, with both ends of the int32 range: 2147483647.0 still fits and
// passes unchanged, while 2147483648.0 becomes the lowest value. No output is assigned although
// one is requested.
TEST_F(Gateways, KivresetPassesItsValueByTheIntConversion)
{
    const struct {
        double value;
        const char *expected;
    } cases[] = {
        {3.7, "Reset_Status(3)"}, {-0.5, "Reset_Status(0)"}, {2147483648.0, "Reset_Status(-2147483648)"},
        {-2147483648.0, "Reset_Status(-2147483648)"}, {2147483647.0, "Reset_Status(2147483647)"},
        {nan, "Reset_Status(-2147483648)"},
    };
    for (const auto &c : cases) {
        KivSim_Reset();
        auto outcome = call("kivreset", 1, {c.value});
        EXPECT_FALSE(outcome->failed());
        EXPECT_EQ(outcome->output(), nullptr);
        EXPECT_EQ(journal(), calls({c.expected}));
    }
}

// The argument is converted to 64 bits, not 32 as in kivreset, so values beyond the int32 range
// must arrive whole.
TEST_F(Gateways, KivrunPassesTheWhole64BitValue)
{
    // 4294967296.5 would become 0 if it were cut to 32 bits. 9223372036854775808.0 is 2^63, one
    // past the largest int64, and gives the lowest; 9223372036854774784.0 is the largest double
    // below it and passes exactly.
    const struct {
        double value;
        const char *expected;
    } cases[] = {
        {3.7, "Check(3)"}, {-1, "Check(-1)"}, {4294967296.5, "Check(4294967296)"},
        {nan, "Check(-9223372036854775808)"}, {-inf, "Check(-9223372036854775808)"},
        {9223372036854775808.0, "Check(-9223372036854775808)"},
        {-9223372036854775808.0, "Check(-9223372036854775808)"},
        {9223372036854774784.0, "Check(9223372036854774784)"},
    };
    for (const auto &c : cases) {
        KivSim_Reset();
        auto outcome = call("kivrun", 1, {c.value});
        EXPECT_FALSE(outcome->failed());
        EXPECT_EQ(outcome->output(), nullptr);
        EXPECT_EQ(journal(), calls({c.expected}));
    }
}

// Neither gateway demands that the board be opened first, and neither opens it by itself: the
// journal holds just the two operations.
TEST_F(Gateways, KivresetAndKivrunReachTheLibraryWithoutKivinit)
{
    auto reset = call("kivreset", 0, {1});
    auto run = call("kivrun", 0, {2});
    EXPECT_EQ(journal(), calls({"Reset_Status(1)", "Check(2)"}));
}

// Comparing doubles with == would find NaN unequal to itself and -0 equal to 0. Copying the bytes
// out allows an exact comparison without breaking the aliasing rules.
uint64_t bits_of(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The way to make a NaN with a chosen payload, which no ordinary literal gives.
double from_bits(uint64_t bits)
{
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Status is a variable of the library, so reading it must leave the call count at 0.
TEST_F(Gateways, QMStatWithNoInputGivesAllSevenValuesBitForBit)
{
    // Values that a careless copy could change: a negative zero, a quiet NaN with a payload, a
    // signalling NaN with its sign set, infinity and the smallest subnormal.
    const double values[7] = {1, -0.0, from_bits(0x7ff8000000000abcULL), from_bits(0xfff0000000000001ULL), inf, 5e-324, 7};
    for (int i = 0; i < 7; ++i)
        KivSim_SetStatus(i, values[i]);
    auto outcome = call("QMStat", 0, {});
    ASSERT_FALSE(outcome->failed());
    EXPECT_EQ(host::rows(outcome->output()), 7);
    EXPECT_EQ(host::columns(outcome->output()), 1);
    const auto got = outcome->values();
    ASSERT_EQ(got.size(), 7u);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(bits_of(got[i]), bits_of(values[i])) << "element " << i;
    EXPECT_EQ(KivSim_CallCount(), 0u);
}

// The first output is read after Status has changed, so it must be a copy, not a view of the
// variable.
TEST_F(Gateways, QMStatReadsStatusAfreshAtEachCall)
{
    KivSim_SetStatus(3, 1);
    auto first = call("QMStat", 1, {});
    KivSim_SetStatus(3, 2);
    auto second = call("QMStat", 1, {});
    EXPECT_EQ(first->values()[3], 1);
    EXPECT_EQ(second->values()[3], 2);
}

// Entry i is set to 10 + i, so the result tells which entry was picked. Index 2.9 drops to 2 and
// gives 12; -0.5 drops to 0 and gives 10, so it counts as in range.
TEST_F(Gateways, QMStatPicksOneValueByZeroBasedIndex)
{
    for (int i = 0; i < 7; ++i)
        KivSim_SetStatus(i, 10 + i);
    const struct {
        double index;
        double expected;
    } cases[] = {{0, 10}, {6, 16}, {2.9, 12}, {6.99, 16}, {-0.5, 10}, {-0.0, 10}};
    for (const auto &c : cases) {
        auto outcome = call("QMStat", 1, {c.index});
        ASSERT_FALSE(outcome->failed());
        ASSERT_NE(outcome->output(), nullptr) << "index " << c.index;
        EXPECT_EQ(host::rows(outcome->output()), 1);
        EXPECT_EQ(outcome->values(), std::vector<double>{c.expected}) << "index " << c.index;
    }
    // Inputs after the first are ignored: index 3 gives 13, and the 100 is not taken for a second
    // index.
    auto with_extra = call("QMStat", 1, {3, 100});
    EXPECT_EQ(with_extra->values(), std::vector<double>{13});
}

// An index out of range is not an error: the call succeeds and leaves the output null, so callers
// must check for that.
TEST_F(Gateways, QMStatGivesNothingForAnIndexOutside0To6)
{
    // 7.0 and -1.0 are the nearest whole numbers outside the range. 4294967296.0 would pass for
    // index 0 if only its low 32 bits were kept.
    for (const double index : {7.0, -1.0, nan, inf, -inf, 2147483648.0, -2147483649.0, 4294967296.0}) {
        host::reset_counts();
        auto outcome = call("QMStat", 1, {index});
        EXPECT_FALSE(outcome->failed()) << "index " << index;
        EXPECT_EQ(outcome->output(), nullptr) << "index " << index;
        EXPECT_EQ(host::counts().arrays_made, 0u);
    }
    EXPECT_EQ(KivSim_CallCount(), 0u);
}

// The payload is a signalling NaN. Arithmetic on it would set the quiet bit and turn
// 0xfff4000000000123 into 0xfffc000000000123, so the value has to be carried over untouched.
TEST_F(Gateways, QMStatKeepsTheBitsOfASingleValue)
{
    const double payload = from_bits(0xfff4000000000123ULL);
    KivSim_SetStatus(5, payload);
    auto outcome = call("QMStat", 1, {5});
    EXPECT_EQ(bits_of(outcome->values().at(0)), bits_of(payload));
}

// A C++ exception thrown by the library becomes a MATLAB error: it never
// reaches the host, and nothing made during the call is left alive.
TEST_F(Gateways, AnExceptionFromTheLibraryBecomesAMatlabError)
{
    const struct {
        const char *gateway;
        std::vector<double> inputs;
    } calls_that_reach_the_library[] = {
        {"kivinit", {1, 4}}, {"kivclose", {}}, {"kivreset", {0}}, {"kivrun", {1}},
        {"kivgettrace", {}}, {"kivgetlevel", {}}, {"kivgetposition", {}}, {"kivgetcursorpos", {}},
        {"kivusemouse", {1}}, {"kivoffset", {1, 2}}, {"kivzero", {}}, {"kivsetnoise", {1}},
        {"kivgetnoise", {}}, {"kivword", {1}}, {"kivbit", {1, 1}}, {"kivpulse", {1, 1}}, {"kivanalogout", {1}},
    };
    const struct {
        int kind;
        const char *reason;
        const char *text;
    } faults[] = {
        {1, ":outOfMemory", "KivControl ran out of memory."},
        {2, ":internal", "KivControl failed: simulated board fault"},
        {3, ":internal", "KivControl failed: unknown exception."},
    };
    for (const auto &c : calls_that_reach_the_library) {
        for (const auto &fault : faults) {
            SCOPED_TRACE(std::string(c.gateway) + ", fault " + std::to_string(fault.kind));
            KivSim_Reset();
            KivSim_SetChannels(4);
            KivSim_SetNextFault(fault.kind);
            auto outcome = call_scalars(c.gateway, 1, c.inputs);
            EXPECT_TRUE(outcome->failed());
            EXPECT_EQ(outcome->identifier(), std::string("kiv:") + c.gateway + fault.reason);
            EXPECT_EQ(outcome->message(), fault.text);
            EXPECT_EQ(outcome->output(), nullptr);
            EXPECT_EQ(host::counts().arrays_alive, 0u);
            EXPECT_EQ(KivSim_CallCount(), 1u);
            // Thrown and caught by the one C++ runtime of the process: a
            // runtime of the library's own would leave this one counting
            // an exception it never saw thrown.
            EXPECT_EQ(std::uncaught_exceptions(), 0);
        }
    }
}

// Two windows of five values each are copied for the library, and the journal shows all ten in
// order although the call then throws.
TEST_F(Gateways, AnExceptionFromSetWindowReleasesTheWindowBuffer)
{
    auto count = test::scalar(2), shape = test::scalar(0), scale = test::scalar(1);
    auto winmatrix = test::own(host::make_double(5, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // The fault hits one operation only, which is why the second call below can succeed without a
    // reset.
    KivSim_SetNextFault(2);
    auto outcome = call("kivsetwindow", 0, {count.get(), winmatrix.get(), shape.get(), scale.get(), scale.get()});
    EXPECT_TRUE(outcome->failed());
    EXPECT_EQ(outcome->identifier(), "kiv:kivsetwindow:internal");
    EXPECT_EQ(journal(), calls({"Set_Window(2, [1 2 3 4 5 6 7 8 9 10], 0, 1, 1)"}));
    // A leaked buffer shows under LeakSanitizer and valgrind; a second call still works.
    auto again = call("kivsetwindow", 0, {count.get(), winmatrix.get(), shape.get(), scale.get(), scale.get()});
    EXPECT_FALSE(again->failed()) << again->message();
}

}  // namespace
