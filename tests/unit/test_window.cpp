// kivsetwindow, kivsetnoise and kivgetnoise in the stand-in host.
#include <cmath>
#include <cstring>
#include <limits>

#include "gateway_fixture.h"
#if KIV_TEST_HEAP_WATCH
#include "heap_watch.h"
#endif

namespace {

using test::Gateways;
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// Element k holds the value k + 1, so a number in the journal shows directly which storage
// position it was read from. With n = 0 the result is empty.
std::vector<double> one_to(int n)
{
    std::vector<double> values;
    for (int i = 1; i <= n; ++i)
        values.push_back(i);
    return values;
}

class Windows : public Gateways {
protected:
    // The four scalars are wrapped in host arrays that live until this function returns, which
    // covers the whole gateway call. winmatrix is borrowed, so the caller must keep its owner
    // alive. The inputs go in the order count, matrix, shape, scalex, scaley.
    std::unique_ptr<test::Outcome> set_window(double count, const mxArray *winmatrix, double shape = 0,
                                              double scalex = 1, double scaley = 1, int nlhs = 0)
    {
        auto c = test::scalar(count), s = test::scalar(shape), x = test::scalar(scalex), y = test::scalar(scaley);
        return call("kivsetwindow", nlhs, {c.get(), winmatrix, s.get(), x.get(), y.get()});
    }

    // The buffer starts with room for 1024 floats and is then resized to the count
    // KivSim_LastWindows returns, so the size of the result tells how many values reached the
    // board.
    static std::vector<float> received()
    {
        std::vector<float> windows(1024);
        windows.resize(KivSim_LastWindows(windows.data(), windows.size()));
        return windows;
    }
};

// A 5 x 2 matrix holds one window per column, and column-major storage keeps the five values of a
// window together: 1 to 5, then 6 to 10.
TEST_F(Windows, ColumnsOfFiveReachTheLibraryInStorageOrder)
{
    auto winmatrix = test::own(host::make_double(5, 2, one_to(10)));
    // One output is requested although the gateway gives none. The call must still succeed, with
    // the output left null.
    auto outcome = set_window(2, winmatrix.get(), 1, 0.1, 2, 1);
    ASSERT_FALSE(outcome->failed()) << outcome->message();
    EXPECT_EQ(outcome->output(), nullptr);
    // 0.1 appears as 0.100000001 because the scale arrives as a float, and nine significant digits
    // show its rounding.
    EXPECT_EQ(journal(), calls({"Set_Window(2, [1 2 3 4 5 6 7 8 9 10], 1, 0.100000001, 2)"}));
    EXPECT_EQ(received(), (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // The test has built five arrays of its own by now, yet 0 is expected: the count stands for
    // arrays the gateway makes.
    EXPECT_EQ(host::counts().arrays_made, 0u);
}

// The gateway checks the number of elements, not the shape, and does not transpose. A 2 x 5 matrix
// with one window per row is therefore accepted, but its windows arrive interleaved as 1 6 2 7 3
// and 8 4 9 5 10.
TEST_F(Windows, ARowMajorLookingMatrixIsStillReadInStorageOrder)
{
    // Rows 1 ... 5 and 6 ... 10, stored column by column.
    auto winmatrix = test::own(host::make_double(2, 5, {1, 6, 2, 7, 3, 8, 4, 9, 5, 10}));
    auto outcome = set_window(2, winmatrix.get());
    EXPECT_EQ(received(), (std::vector<float>{1, 6, 2, 7, 3, 8, 4, 9, 5, 10}));
}

// The matrix has 15 elements and two windows need 10, so the surplus third column is ignored
// rather than refused.
TEST_F(Windows, OnlyTheFirst5TimesNumwindowsElementsAreRead)
{
    auto winmatrix = test::own(host::make_double(5, 3, one_to(15)));
    auto two = set_window(2, winmatrix.get());
    EXPECT_EQ(received().size(), 10u);
    // The count is truncated toward zero, not rounded: 2.9 becomes 2, and the journal entry equals
    // the first one.
    auto truncated = set_window(2.9, winmatrix.get());
    EXPECT_EQ(received().size(), 10u);
    EXPECT_EQ(journal(), calls({"Set_Window(2, [1 2 3 4 5 6 7 8 9 10], 0, 1, 1)",
                                "Set_Window(2, [1 2 3 4 5 6 7 8 9 10], 0, 1, 1)"}));
}

// -0.5 truncates to 0 and is accepted, whereas -1 is refused as a bad count. An empty matrix is
// enough here because 5 x 0 = 0 elements are needed.
TEST_F(Windows, NoWindowsPassAnEmptyBufferAndReadNoElement)
{
    auto empty = test::own(host::make_double(0, 0, {}));
    auto zero = set_window(0, empty.get());
    auto truncated = set_window(-0.5, empty.get());
    EXPECT_FALSE(zero->failed()) << zero->message();
    EXPECT_FALSE(truncated->failed()) << truncated->message();
    EXPECT_EQ(journal(), calls({"Set_Window(0, [], 0, 1, 1)", "Set_Window(0, [], 0, 1, 1)"}));
}

TEST_F(Windows, ShapeAndScalesAndElementsAreConverted)
{
    // Values chosen for the narrowing to float: 1e39 is beyond the float range and becomes Inf,
    // NaN stays NaN, and 16777217 (2^24 + 1) has no float of its own and rounds to 16777216.
    auto winmatrix = test::own(host::make_double(5, 1, {1e39, nan, -1e39, 0.1, 16777217}));
    // The shape is truncated and then kept modulo 65536: 3.7 gives 3, 65536 gives 0 and -1 gives
    // 65535.
    const struct {
        double shape;
        const char *expected;
    } cases[] = {
        {3.7, "Set_Window(1, [Inf NaN -Inf 0.100000001 16777216], 3, 0.100000001, Inf)"},
        {65536, "Set_Window(1, [Inf NaN -Inf 0.100000001 16777216], 0, 0.100000001, Inf)"},
        {-1, "Set_Window(1, [Inf NaN -Inf 0.100000001 16777216], 65535, 0.100000001, Inf)"},
    };
    for (const auto &c : cases) {
        // Without this reset the journal would still hold the calls of the earlier cases, and the
        // comparison with a single entry would fail.
        KivSim_Reset();
        auto outcome = set_window(1, winmatrix.get(), c.shape, 0.1, 1e39);
        EXPECT_EQ(journal(), calls({c.expected}));
    }
}

// The imaginary parts are all 9, so any mix-up of the two parts would show in the received values.
TEST_F(Windows, AComplexMatrixGivesItsRealPart)
{
    auto winmatrix = test::own(host::make_complex(5, 1, {1, 2, 3, 4, 5}, {9, 9, 9, 9, 9}));
    auto outcome = set_window(1, winmatrix.get());
    ASSERT_FALSE(outcome->failed()) << outcome->message();
    EXPECT_EQ(received(), (std::vector<float>{1, 2, 3, 4, 5}));
}

// Every case must fail on the count, the class or the element count alone, before the matrix data
// is touched or the board is called.
TEST_F(Windows, UnsafeInputsAreRefusedBeforeAnythingIsAllocatedOrCalled)
{
    std::vector<test::Array> matrices;
    matrices.push_back(test::own(host::make_double(5, 1, one_to(5))));                          // 0: five elements
    matrices.push_back(test::own(host::make_double(3, 3, one_to(9))));                          // 1: nine elements
    matrices.push_back(test::own(host::make_class(host::Class::Int32, 5, 2, one_to(10))));      // 2
    matrices.push_back(test::own(host::make_class(host::Class::Single, 5, 2, one_to(10))));     // 3
    matrices.push_back(test::own(host::make_class(host::Class::Char, 5, 2, one_to(10))));       // 4
    matrices.push_back(test::own(host::make_class(host::Class::Logical, 5, 2, one_to(10))));    // 5
    matrices.push_back(test::own(host::make_class(host::Class::Cell, 5, 2, one_to(10))));               // 6
    matrices.push_back(test::own(host::make_sparse(5, 2, {0, 4}, {0, 1}, {1, 2})));             // 7
    matrices.push_back(test::own(host::make_double(0, 0, {})));                                 // 8: empty
    // The product 5 x count must not be formed in 32 bits: 429496730 x 5 = 2147483650 would wrap
    // to -2147483646, and nine elements would then look like enough. The class is checked even for
    // a count of 0, as the cell array case shows, and a sparse matrix is refused as not being a
    // full double one.
    const struct {
        double count;
        int matrix;
        const char *identifier;
    } cases[] = {
        {-1, 0, "kiv:kivsetwindow:badCount"},
        {nan, 0, "kiv:kivsetwindow:badCount"},
        {inf, 0, "kiv:kivsetwindow:badCount"},
        {2147483648.0, 0, "kiv:kivsetwindow:badCount"},
        {-2147483648.0, 8, "kiv:kivsetwindow:badCount"},
        {2, 1, "kiv:kivsetwindow:tooFewElements"},
        {2, 0, "kiv:kivsetwindow:tooFewElements"},
        {1, 8, "kiv:kivsetwindow:tooFewElements"},
        {2147483647, 0, "kiv:kivsetwindow:tooFewElements"},
        {429496730, 1, "kiv:kivsetwindow:tooFewElements"},
        {2, 2, "kiv:kivsetwindow:notDouble"},
        {2, 3, "kiv:kivsetwindow:notDouble"},
        {2, 4, "kiv:kivsetwindow:notDouble"},
        {2, 5, "kiv:kivsetwindow:notDouble"},
        {2, 6, "kiv:kivsetwindow:notDouble"},
        {0, 6, "kiv:kivsetwindow:notDouble"},
        {1, 7, "kiv:kivsetwindow:notDouble"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("Numwindows " + std::to_string(c.count) + ", matrix " + std::to_string(c.matrix));
        KivSim_Reset();
        // Reset after the matrices are built, so that data_reads covers this call alone.
        host::reset_counts();
        auto outcome = set_window(c.count, matrices[c.matrix].get());
        EXPECT_TRUE(outcome->failed());
        EXPECT_EQ(outcome->identifier(), c.identifier);
        // The host names the function; the message does not repeat it.
        EXPECT_EQ(outcome->message().find("kivsetwindow"), std::string::npos) << outcome->message();
        EXPECT_EQ(KivSim_CallCount(), 0u);
        EXPECT_EQ(host::counts().data_reads, 0u) << "winmatrix was read";
    }
}

TEST_F(Windows, EachRefusalReachesTheHostWithItsIdentifierAndText)
{
    auto nine = test::own(host::make_double(3, 3, one_to(9)));
    auto empty = test::own(host::make_double(0, 0, {}));
    auto single = test::own(host::make_class(host::Class::Single, 5, 2, one_to(10)));
    // The messages quote the converted count, not the input: NaN is reported as -2147483648. The
    // last case needs a product wider than 32 bits, 10737418235, to be printed correctly.
    const struct {
        double count;
        const mxArray *matrix;
        const char *identifier;
        const char *message;
    } cases[] = {
        {-3, nine.get(), "kiv:kivsetwindow:badCount",
         "Numwindows must be a count from 0 to 2147483647; it converts to -3 "
         "(NaN and values out of range convert to -2147483648)."},
        {nan, nine.get(), "kiv:kivsetwindow:badCount",
         "Numwindows must be a count from 0 to 2147483647; it converts to -2147483648 "
         "(NaN and values out of range convert to -2147483648)."},
        {2, single.get(), "kiv:kivsetwindow:notDouble", "winmatrix must be a full double matrix."},
        {2, nine.get(), "kiv:kivsetwindow:tooFewElements", "winmatrix holds 9 elements; Numwindows = 2 needs 5 x 2 = 10."},
        {2147483647, empty.get(), "kiv:kivsetwindow:tooFewElements",
         "winmatrix holds 0 elements; Numwindows = 2147483647 needs 5 x 2147483647 = 10737418235."},
    };
    for (const auto &c : cases) {
        auto outcome = set_window(c.count, c.matrix);
        EXPECT_TRUE(outcome->failed());
        EXPECT_EQ(outcome->identifier(), c.identifier);
        EXPECT_EQ(outcome->message(), c.message);
    }
}

// The message must give both the number of elements found, 9, and the number needed, 5 x 2 = 10.
TEST_F(Windows, TheRefusalNamesTheInputAtFault)
{
    auto short_matrix = test::own(host::make_double(3, 3, one_to(9)));
    auto outcome = set_window(2, short_matrix.get());
    EXPECT_NE(outcome->message().find("winmatrix"), std::string::npos);
    EXPECT_NE(outcome->message().find("9"), std::string::npos);
    EXPECT_NE(outcome->message().find("10"), std::string::npos);
    auto negative = set_window(-3, short_matrix.get());
    EXPECT_NE(negative->message().find("Numwindows"), std::string::npos);
}

#if KIV_TEST_HEAP_WATCH
// The window buffer is made once per call that reaches Set_Window and is
// freed however the call ends: normally, or by a library exception turned
// into an error that the host raises after the gateway has unwound.
TEST_F(Windows, TheWindowBufferIsFreedHoweverTheCallEnds)
{
    // 5 x 12347 floats: a block size nothing else in the process asks for.
    constexpr int count = 12347;
    auto winmatrix = test::own(host::make_double(5, count, std::vector<double>(5 * count, 0.5)));
    // One column short, so this matrix is refused before a buffer is made.
    auto short_matrix = test::own(host::make_double(5, count - 1, std::vector<double>(5 * (count - 1), 0.5)));
    // Both matrices stay alive throughout the test, so later checks compare with this baseline
    // instead of zero.
    const uint64_t alive = host::counts().arrays_alive;
    const struct {
        const mxArray *matrix;
        int fault;               // KivSim_SetNextFault
        const char *identifier;  // nullptr: the call succeeds
        // Also the expected number of board calls: a call that faults is still counted, a refused
        // one never gets there.
        uint64_t buffers;        // buffers made
    } cases[] = {
        {winmatrix.get(), 0, nullptr, 1},
        {winmatrix.get(), 1, "kiv:kivsetwindow:outOfMemory", 1},
        {winmatrix.get(), 2, "kiv:kivsetwindow:internal", 1},
        {winmatrix.get(), 3, "kiv:kivsetwindow:internal", 1},
        {short_matrix.get(), 0, "kiv:kivsetwindow:tooFewElements", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("fault " + std::to_string(c.fault) + (c.buffers == 0 ? ", too few elements" : ""));
        KivSim_Reset();
        KivSim_SetNextFault(c.fault);
        // The watched size is in bytes: 61735 floats of 4 bytes make 246940.
        kiv_heap_watch(5 * count * sizeof(float));
        {
            // The outcome is destroyed at the end of this inner block, so nothing it holds can
            // disturb the counts checked below.
            auto outcome = set_window(count, c.matrix);
            EXPECT_EQ(outcome->failed(), c.identifier != nullptr) << outcome->message();
            EXPECT_EQ(outcome->identifier(), c.identifier != nullptr ? c.identifier : "");
        }
        EXPECT_EQ(kiv_heap_watched_allocations(), c.buffers);
        EXPECT_EQ(kiv_heap_watched_alive(), 0u) << "the window buffer is still allocated";
        EXPECT_EQ(host::counts().arrays_alive, alive);
        EXPECT_EQ(KivSim_CallCount(), c.buffers);
    }
    // The watch is global to the process, so it is set back to 0 before other tests run.
    kiv_heap_watch(0);
}
#endif

TEST_F(Gateways, KivsetnoisePassesFalseExactlyForZero)
{
    const struct {
        double value;
        const char *expected;
    } cases[] = {
        {0, "set_Noise(false)"}, {-0.0, "set_Noise(false)"}, {1, "set_Noise(true)"}, {0.5, "set_Noise(true)"},
        {-3, "set_Noise(true)"}, {inf, "set_Noise(true)"}, {nan, "set_Noise(true)"}, {5e-324, "set_Noise(true)"},
    };
    for (const auto &c : cases) {
        KivSim_Reset();
        auto outcome = call("kivsetnoise", 1, {c.value});
        EXPECT_FALSE(outcome->failed());
        EXPECT_EQ(outcome->output(), nullptr);
        EXPECT_EQ(journal(), calls({c.expected}));
    }
    // With more than one element the first decides: {0, 1} gives false.
    auto matrix = test::own(host::make_double(1, 2, {0, 1}));
    KivSim_Reset();
    auto outcome = call("kivsetnoise", 0, {matrix.get()});
    EXPECT_EQ(journal(), calls({"set_Noise(false)"}));
}

// Comparing bits tells apart what == cannot: -0.0 equals 0.0, and a NaN does not equal even
// itself.
uint64_t bits_of(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

TEST_F(Gateways, KivgetnoiseCopiesThePairBitForBit)
{
    double payload;
    // A quiet NaN with its sign bit set and a recognisable payload in the low bits. A copy that
    // rebuilt the NaN instead of moving its bits would lose the payload.
    const uint64_t payload_bits = 0xfff800000000beefULL;
    std::memcpy(&payload, &payload_bits, sizeof payload);
    KivSim_SetNextNoise(-0.0, payload);
    const auto inputs = test::assorted_inputs();
    host::reset_counts();
    // No output is requested, yet the 2 x 1 result must still be there, as the host can hand it
    // over as ans.
    auto outcome = call("kivgetnoise", 0, test::pointers(inputs));
    ASSERT_FALSE(outcome->failed());
    expect_inputs_unread();
    EXPECT_EQ(host::rows(outcome->output()), 2);
    EXPECT_EQ(host::columns(outcome->output()), 1);
    const auto values = outcome->values();
    EXPECT_EQ(bits_of(values.at(0)), bits_of(-0.0));
    EXPECT_EQ(bits_of(values.at(1)), payload_bits);
    EXPECT_EQ(journal(), calls({"get_Noise()"}));
}

// A null address from the board must become an error, not a read through it. The journal still
// shows the call, and no host array may be left alive.
TEST_F(Gateways, KivgetnoiseWithNoPairRaisesAnErrorAndKeepsNothing)
{
    KivSim_SetNextNoiseMissing();
    auto outcome = call("kivgetnoise", 1, {});
    EXPECT_TRUE(outcome->failed());
    EXPECT_EQ(outcome->identifier(), "kiv:kivgetnoise:noPair");
    EXPECT_EQ(outcome->message(), "The board gave no noise pair (get_Noise returned no address).");
    EXPECT_EQ(outcome->output(), nullptr);
    EXPECT_EQ(host::counts().arrays_alive, 0u);
    EXPECT_EQ(journal(), calls({"get_Noise()"}));
}

}  // namespace
