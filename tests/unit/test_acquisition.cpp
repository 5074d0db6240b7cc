// kivgettrace and kivgetlevel in the stand-in host.
#include "gateway_fixture.h"

namespace {

using test::Gateways;

// Requests no output (nlhs 0) and passes inputs the gateway has no use for: the matrix must still
// be made, and the inputs must stay unread.
TEST_F(Gateways, KivgettraceIs1024ByNChansFilledByTheLibraryInPlace)
{
    // With four channels the trace has 1024 x 4 = 4096 elements. The pattern starts at 100 and
    // rises by one per element, so index 1024, the first of the second column, must hold 1124.
    KivSim_SetChannels(4);
    KivSim_SetFillPattern(100);
    const auto inputs = test::assorted_inputs();
    // The inputs exist before this reset, so the one array counted below is the output itself: the
    // library fills it directly, with no second array made through the host.
    host::reset_counts();
    auto outcome = call("kivgettrace", 0, test::pointers(inputs));
    ASSERT_FALSE(outcome->failed()) << outcome->message();
    expect_inputs_unread();
    EXPECT_EQ(host::counts().arrays_made, 1u);
    ASSERT_TRUE(host::is_real_double(outcome->output()));
    EXPECT_EQ(host::rows(outcome->output()), 1024);
    EXPECT_EQ(host::columns(outcome->output()), 4);
    const auto values = outcome->values();
    // An assertion rather than an expectation, because the loop below relies on the size.
    ASSERT_EQ(values.size(), 4096u);
    for (size_t i = 0; i < values.size(); ++i)
        ASSERT_EQ(values[i], 100.0 + static_cast<double>(i)) << "element " << i;
    EXPECT_EQ(journal(), calls({"get_Rawtrace(area)"}));
}

// Four channels leave 4 - 2 = 2 levels, and a pattern starting at -7 fills them with -7 and -6.
// The three scalar inputs must make no difference.
TEST_F(Gateways, KivgetlevelIsNChansMinus2By1)
{
    KivSim_SetChannels(4);
    KivSim_SetFillPattern(-7);
    auto outcome = call("kivgetlevel", 1, {1, 2, 3});
    ASSERT_FALSE(outcome->failed()) << outcome->message();
    EXPECT_EQ(host::rows(outcome->output()), 2);
    EXPECT_EQ(host::columns(outcome->output()), 1);
    EXPECT_EQ(outcome->values(), (std::vector<double>{-7, -6}));
    EXPECT_EQ(journal(), calls({"get_Level(area)"}));
}

// Changes nChans between calls to show that no gateway keeps an earlier count: 3 and then 6
// columns, and 6 - 2 = 4 rows of levels.
TEST_F(Gateways, TheShapeFollowsNChansAtEachCall)
{
    KivSim_SetChannels(3);
    auto first = call("kivgettrace", 1, {});
    KivSim_SetChannels(6);
    auto second = call("kivgettrace", 1, {});
    auto levels = call("kivgetlevel", 1, {});
    EXPECT_EQ(host::columns(first->output()), 3);
    EXPECT_EQ(host::columns(second->output()), 6);
    EXPECT_EQ(host::rows(levels->output()), 4);
}

// Tests the smallest count each gateway accepts: 0 for kivgettrace, giving 1024 x 0, and 2 for
// kivgetlevel, giving 0 x 1. An empty output is a normal result, not an error.
TEST_F(Gateways, NoChannelsGiveEmptyMatricesAndStillCallTheLibrary)
{
    KivSim_SetChannels(0);
    auto trace = call("kivgettrace", 1, {});
    ASSERT_FALSE(trace->failed());
    EXPECT_EQ(host::rows(trace->output()), 1024);
    EXPECT_EQ(host::columns(trace->output()), 0);

    // The board is not reset here, so the journal at the end holds the calls of both halves in
    // order.
    KivSim_SetChannels(2);
    auto levels = call("kivgetlevel", 1, {});
    ASSERT_FALSE(levels->failed());
    EXPECT_EQ(host::rows(levels->output()), 0);
    EXPECT_EQ(host::columns(levels->output()), 1);
    EXPECT_EQ(journal(), calls({"get_Rawtrace(area)", "get_Level(area)"}));
}

// Refusal has to come before both the library call and the making of the output, so each case
// expects no calls and no arrays besides the exact error.
TEST_F(Gateways, AChannelCountTooSmallForTheAreaIsRefusedWithoutCallingTheLibrary)
{
    // The lowest int32 is written as -2147483647 - 1 because 2147483648 does not fit an int. It is
    // also an edge for kivgetlevel, where nChans - 2 would overflow 32 bits.
    const struct {
        const char *gateway;
        int32_t channels;
        const char *identifier;
        const char *message;
    } cases[] = {
        {"kivgettrace", -1, "kiv:kivgettrace:negativeChannels",
         "The board reports nChans = -1; 0 or more channels are needed."},
        {"kivgettrace", -2147483647 - 1, "kiv:kivgettrace:negativeChannels",
         "The board reports nChans = -2147483648; 0 or more channels are needed."},
        {"kivgetlevel", 1, "kiv:kivgetlevel:tooFewChannels", "The board reports nChans = 1; 2 or more channels are needed."},
        {"kivgetlevel", 0, "kiv:kivgetlevel:tooFewChannels", "The board reports nChans = 0; 2 or more channels are needed."},
        {"kivgetlevel", -2147483647 - 1, "kiv:kivgetlevel:tooFewChannels",
         "The board reports nChans = -2147483648; 2 or more channels are needed."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.gateway) + " with nChans " + std::to_string(c.channels));
        // Resetting first clears the call count of the previous case; the channel count is set
        // afterwards so that it holds for this call.
        KivSim_Reset();
        KivSim_SetChannels(c.channels);
        host::reset_counts();
        auto outcome = call(c.gateway, 1, {});
        EXPECT_TRUE(outcome->failed());
        EXPECT_EQ(outcome->identifier(), c.identifier);
        EXPECT_EQ(outcome->message(), c.message);  // the host names the function; the message does not
        EXPECT_EQ(KivSim_CallCount(), 0u);
        EXPECT_EQ(host::counts().arrays_made, 0u);
        EXPECT_EQ(host::counts().arrays_alive, 0u);
    }
}

// The output is made through the host before the library is called; when
// the host cannot make it, the call ends with the host's own error, which
// the gateway neither catches nor turns into one of its own.
TEST_F(Gateways, AnOutputTooLargeToMakeEndsTheCallWithTheHostsOwnError)
{
    // One column more than fits: the limit divided by 1024 is 131072, so 131073 columns are asked
    // for.
    const int32_t too_many_columns = static_cast<int32_t>(host::max_elements / 1024 + 1);
    // Two channels are taken off for the rows, so adding 3 lands one element over the limit:
    // 134217731 - 2 = 134217729.
    const int32_t too_many_rows = static_cast<int32_t>(host::max_elements + 3);
    const struct {
        const char *gateway;
        int32_t channels;
        const char *dimensions;
    } cases[] = {
        {"kivgettrace", too_many_columns, "(1024 x 131073)"},
        {"kivgettrace", 2147483647, "(1024 x 2147483647)"},
        {"kivgetlevel", too_many_rows, "(134217729 x 1)"},
        {"kivgetlevel", 2147483647, "(2147483645 x 1)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.gateway) + " with nChans " + std::to_string(c.channels));
        KivSim_Reset();
        KivSim_SetChannels(c.channels);
        host::reset_counts();
        // The output is made whether or not the caller asks for one, so both values of nlhs must
        // fail alike.
        for (int nlhs : {0, 1}) {
            auto outcome = call(c.gateway, nlhs, {});
            EXPECT_TRUE(outcome->failed());
            EXPECT_EQ(outcome->identifier(), "host:outOfMemory");
            EXPECT_EQ(outcome->message(), std::string("mxCreateDoubleMatrix_700: out of memory ") + c.dimensions + ".");
            EXPECT_EQ(outcome->output(), nullptr);
        }
        // Checked after both calls: neither reached the library, and the failed creation counts as
        // no array made.
        EXPECT_EQ(KivSim_CallCount(), 0u);
        EXPECT_EQ(host::counts().arrays_made, 0u);
        EXPECT_EQ(host::counts().arrays_alive, 0u);
    }
}

}  // namespace
