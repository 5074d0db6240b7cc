// The stand-in MATLAB host: what MATLAB's functions give for each kind of
// array, exact-size data areas, and how a call ends on success and on a
// MATLAB error, in both of MATLAB's error modes. The MEX functions here
// are plain functions handed to host::call; they hold nothing with a
// destructor, since in the jump mode an error jumps past them, except
// the one that shows what the exception mode unwinds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "mexhost.h"

namespace {

// Frees whatever a test made, even when an assertion ends it early.
struct Arrays {
    std::vector<mxArray *> held;
    mxArray *operator()(mxArray *array)
    {
        held.push_back(array);
        return array;
    }
    ~Arrays()
    {
        for (mxArray *array : held)
            host::destroy(array);
    }
};

// Sets the host's error mode for one scope.
struct ErrorModeScope {
    host::ErrorMode previous = host::error_mode();
    explicit ErrorModeScope(host::ErrorMode mode) { host::set_error_mode(mode); }
    ~ErrorModeScope() { host::set_error_mode(previous); }
};

const host::ErrorMode both_modes[] = {host::ErrorMode::jump, host::ErrorMode::exception};

std::string mode_name(host::ErrorMode mode)
{
    return mode == host::ErrorMode::jump ? "jump mode" : "exception mode";
}

void destroy_outputs(const host::Result &result)
{
    for (mxArray *array : result.outputs)
        host::destroy(array);
}

TEST(HostArrays, ScalarReadGivesFirstElementOfEveryClass)
{
    struct Case {
        host::Class type;
        std::vector<double> values;
        double scalar;
        bool is_double;
    };
    const Case cases[] = {
        {host::Class::Double, {2.5, 7}, 2.5, true},
        {host::Class::Double, {-0.0}, -0.0, true},
        {host::Class::Single, {0.1, 7}, static_cast<double>(0.1f), false},
        // single() past the largest float: below half a step beyond it, the
        // largest; from there on, an infinity of the same sign.
        {host::Class::Single, {0x1.fffffefffffffp127}, 0x1.fffffep127, false},
        {host::Class::Single, {-0x1.ffffffp127}, -INFINITY, false},
        {host::Class::Single, {0x1.8p128}, INFINITY, false},
        {host::Class::Single, {-1e300}, -INFINITY, false},
        {host::Class::Int32, {2.5, 7}, 3, false},            // rounds as MATLAB's int32()
        {host::Class::Int32, {-3e10}, -2147483648.0, false},  // saturates
        {host::Class::Int32, {NAN}, 0, false},
        {host::Class::Char, {65, 66}, 65, false},
        {host::Class::Logical, {7, 0}, 1, false},
        {host::Class::Logical, {0, 1}, 0, false},
        {host::Class::Cell, {4, 5}, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        Arrays arrays;
        const mxArray *array = arrays(host::make_class(c.type, 1, static_cast<int>(c.values.size()), c.values));
        EXPECT_EQ(mxGetScalar(array), c.scalar);
        EXPECT_EQ(std::signbit(mxGetScalar(array)), std::signbit(c.scalar));
        EXPECT_EQ(mxIsDouble(array), c.is_double);
        EXPECT_FALSE(mxIsSparse(array));
        EXPECT_EQ(mxGetNumberOfElements(array), c.values.size());
        EXPECT_EQ(mxGetPr(array) == nullptr, c.type == host::Class::Cell);
    }
}

TEST(HostArrays, EmptyArraysHaveNoDataAndReadAsZero)
{
    Arrays arrays;
    for (const auto &[rows, columns] : {std::pair{0, 0}, std::pair{0, 3}, std::pair{4, 0}}) {
        const mxArray *array = arrays(host::make_double(rows, columns, {}));
        EXPECT_EQ(mxGetPr(array), nullptr);
        EXPECT_EQ(mxGetScalar(array), 0.0);
        EXPECT_EQ(mxGetNumberOfElements(array), 0u);
        EXPECT_EQ(host::rows(array), rows);
        EXPECT_EQ(host::columns(array), columns);
    }
}

TEST(HostArrays, ComplexAndFullDoublesAreTold)
{
    Arrays arrays;
    const mxArray *complex = arrays(host::make_complex(1, 2, {3, 4}, {5, 6}));
    EXPECT_TRUE(mxIsDouble(complex));
    EXPECT_FALSE(host::is_real_double(complex));
    EXPECT_EQ(mxGetScalar(complex), 3.0);
    EXPECT_EQ(host::values(complex), (std::vector<double>{3, 4}));
    EXPECT_TRUE(host::is_real_double(arrays(host::make_scalar(1))));
    EXPECT_FALSE(host::is_real_double(arrays(host::make_class(host::Class::Single, 1, 1, {1}))));
}

TEST(HostArrays, SparseStoresOnlyNonzerosInColumnOrder)
{
    Arrays arrays;
    // (1,0)=2 and (0,2)=3+4 summed, (2,1)=0 not stored.
    const mxArray *sparse = arrays(host::make_sparse(3, 3, {0, 1, 2, 0}, {2, 0, 1, 2}, {3, 2, 0, 4}));
    EXPECT_TRUE(mxIsSparse(sparse));
    EXPECT_TRUE(mxIsDouble(sparse));
    EXPECT_FALSE(host::is_real_double(sparse));
    EXPECT_EQ(mxGetNumberOfElements(sparse), 9u);
    EXPECT_EQ(mxGetPr(sparse)[0], 2.0);
    EXPECT_EQ(mxGetPr(sparse)[1], 7.0);
    EXPECT_EQ(host::values(sparse), (std::vector<double>{0, 2, 0, 0, 0, 0, 7, 0, 0}));
    const mxArray *none = arrays(host::make_sparse(2, 2, {0}, {0}, {0}));
    EXPECT_EQ(mxGetPr(none), nullptr);
}

// MATLAB documents mxGetScalar of a sparse array as its first nonzero
// element in storage (column) order, not element (0, 0); 0 when all are zero.
TEST(HostArrays, ScalarReadOfASparseArrayGivesItsFirstNonzero)
{
    const struct {
        const char *what;
        int rows, columns;
        std::vector<int> row_of, column_of;
        std::vector<double> values;
        double scalar;
    } cases[] = {
        {"(0,0) stored", 2, 2, {0, 1}, {0, 1}, {5, -6}, 5},
        {"(0,0) empty, first column", 3, 3, {2, 0}, {0, 2}, {-4, 9}, -4},
        {"(0,0) empty, a later column", 3, 3, {0, 2}, {2, 1}, {3, 8}, 8},
        {"entered out of order", 2, 2, {1, 0}, {1, 0}, {5, -6}, -6},
        {"zeros entered are not stored", 2, 2, {0, 1}, {0, 1}, {0, 0.5}, 0.5},
        {"summed to zero", 2, 2, {0, 0, 1}, {0, 0, 1}, {2, -2, 7}, 7},
        {"no element", 2, 2, {0}, {0}, {0}, 0},
        {"nothing entered", 4, 1, {}, {}, {}, 0},
        {"0 x 0", 0, 0, {}, {}, {}, 0},
        {"one column, last row", 5, 1, {4}, {0}, {-0.25}, -0.25},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Arrays arrays;
        const mxArray *sparse = arrays(host::make_sparse(c.rows, c.columns, c.row_of, c.column_of, c.values));
        EXPECT_EQ(mxGetScalar(sparse), c.scalar);
    }
}

TEST(HostArrays, BadConstructionIsRefused)
{
    EXPECT_THROW(host::make_double(2, 2, {1, 2, 3}), std::invalid_argument);
    EXPECT_THROW(host::make_double(-1, 0, {}), std::invalid_argument);
    EXPECT_THROW(host::make_complex(1, 2, {1, 2}, {1}), std::invalid_argument);
    EXPECT_THROW(host::make_sparse(2, 2, {2}, {0}, {1}), std::invalid_argument);
    EXPECT_THROW(host::make_sparse(2, 2, {0, 1}, {0}, {1, 1}), std::invalid_argument);
    EXPECT_THROW(host::make_class(host::Class::Double, 1 << 14, 1 << 14, {}), std::bad_alloc);
    EXPECT_THROW(host::values(Arrays{}(host::make_class(host::Class::Cell, 1, 1, {1}))), std::invalid_argument);
}

TEST(HostCounts, ReadsAndLiveArraysAreCounted)
{
    const uint64_t alive = host::counts().arrays_alive;
    host::reset_counts();
    Arrays arrays;
    const mxArray *array = arrays(host::make_double(2, 1, {1, 2}));
    mxGetScalar(array);
    mxGetScalar(array);
    mxGetPr(array);
    mxGetNumberOfElements(array);
    mxIsDouble(array);
    mxIsSparse(array);
    host::Counts now = host::counts();
    EXPECT_EQ(now.scalar_reads, 2u);
    EXPECT_EQ(now.data_reads, 1u);
    EXPECT_EQ(now.size_reads, 3u);
    EXPECT_EQ(now.arrays_made, 0u);  // made by the test, not through mxCreateDoubleMatrix_700
    EXPECT_EQ(now.arrays_alive, alive + 1);
    host::reset_counts();
    now = host::counts();
    EXPECT_EQ(now.scalar_reads + now.data_reads + now.size_reads, 0u);
    EXPECT_EQ(now.arrays_alive, alive + 1);  // what is alive is not reset
}

// ---- Calls ----

// Makes a 2 x 3 output holding the input count, and a temporary it drops.
void make_output(int, mxArray *plhs[], int nrhs, const mxArray *[])
{
    mxCreateDoubleMatrix_700(1, 1, mxREAL);
    plhs[0] = mxCreateDoubleMatrix_700(2, 3, mxREAL);
    mxGetPr(plhs[0])[5] = nrhs;
}

void fail_after_making(int, mxArray *plhs[], int, const mxArray *[])
{
    plhs[0] = mxCreateDoubleMatrix_700(1, 1, mxREAL);
    mxCreateDoubleMatrix_700(4, 4, mxCOMPLEX);
    mexErrMsgTxt("Two inputs required.");
    plhs[0] = nullptr;  // never reached
}

void fail_with_identifier(int, mxArray *[], int nrhs, const mxArray *prhs[])
{
    mexErrMsgIdAndTxt("kiv:test:bad", "input %d of %s is %g", nrhs, "probe", mxGetScalar(prhs[0]));
}

void negative_rows(int, mxArray *plhs[], int, const mxArray *[])
{
    plhs[0] = mxCreateDoubleMatrix_700(-1, 3, mxREAL);
}

void store_in_each_slot(int nlhs, mxArray *plhs[], int, const mxArray *[])
{
    for (int i = 0; i < nlhs; ++i)
        plhs[i] = mxCreateDoubleMatrix_700(1, 1, mxREAL);
}

TEST(HostCall, SuccessKeepsTheOutputSlotAndFreesTheRest)
{
    const uint64_t alive = host::counts().arrays_alive;
    host::reset_counts();
    Arrays arrays;
    const mxArray *input = arrays(host::make_scalar(1));
    const host::Result result = host::call(make_output, 0, {input, input});
    EXPECT_FALSE(result.failed);
    ASSERT_EQ(result.outputs.size(), 1u);  // one slot even when none is requested
    ASSERT_NE(result.outputs[0], nullptr);
    EXPECT_TRUE(host::is_real_double(result.outputs[0]));
    EXPECT_EQ(host::values(result.outputs[0]), (std::vector<double>{0, 0, 0, 0, 0, 2}));
    EXPECT_EQ(host::counts().arrays_made, 2u);
    EXPECT_EQ(host::counts().arrays_alive, alive + 2);  // the input and the output
    destroy_outputs(result);
    EXPECT_EQ(host::counts().arrays_alive, alive + 1);
}

TEST(HostCall, SlotsAreAsManyAsRequested)
{
    const host::Result result = host::call(store_in_each_slot, 3, {});
    ASSERT_EQ(result.outputs.size(), 3u);
    for (mxArray *output : result.outputs)
        EXPECT_NE(output, nullptr);
    destroy_outputs(result);
}

TEST(HostCall, ErrorsEndTheCallAndFreeWhatItMade)
{
    Arrays arrays;
    const mxArray *input = arrays(host::make_class(host::Class::Int32, 1, 1, {-4}));
    const uint64_t alive = host::counts().arrays_alive;
    struct Case {
        host::MexFunction function;
        const char *identifier;
        const char *message;
    };
    const Case cases[] = {
        {fail_after_making, "", "Two inputs required."},
        {fail_with_identifier, "kiv:test:bad", "input 1 of probe is -4"},
        {negative_rows, "host:negativeDimension", "mxCreateDoubleMatrix_700: negative dimension (-1 x 3)."},
    };
    for (const host::ErrorMode mode : both_modes) {
        const ErrorModeScope scope(mode);
        for (const Case &c : cases) {
            SCOPED_TRACE(mode_name(mode) + ": " + c.message);
            const host::Result result = host::call(c.function, 1, {input});
            EXPECT_TRUE(result.failed);
            EXPECT_EQ(result.identifier, c.identifier);
            EXPECT_EQ(result.message, c.message);
            ASSERT_EQ(result.outputs.size(), 1u);
            EXPECT_EQ(result.outputs[0], nullptr);
            EXPECT_EQ(host::counts().arrays_alive, alive);
        }
        // The host is whole again: the next call runs normally.
        const host::Result next = host::call(make_output, 1, {});
        EXPECT_FALSE(next.failed);
        destroy_outputs(next);
    }
}

TEST(HostCall, OversizedOutputFailsAsOutOfMemory)
{
    for (const host::ErrorMode mode : both_modes) {
        SCOPED_TRACE(mode_name(mode));
        const ErrorModeScope scope(mode);
        const host::Result result = host::call(
            [](int, mxArray *plhs[], int, const mxArray *[]) { plhs[0] = mxCreateDoubleMatrix_700(1 << 20, 1 << 20, mxREAL); },
            1, {});
        EXPECT_TRUE(result.failed);
        EXPECT_EQ(result.identifier, "host:outOfMemory");
        EXPECT_EQ(result.message, "mxCreateDoubleMatrix_700: out of memory (1048576 x 1048576).");
    }
}

// What a MEX function's own handlers and destructors see of an error in
// the exception mode.
struct Seen {
    int destructors = 0;
    int standard_handlers = 0;
    int catch_all_handlers = 0;
} seen;

struct Held {
    ~Held() { ++seen.destructors; }
};

void fail_while_holding(int, mxArray *plhs[], int, const mxArray *[])
{
    const Held held;
    plhs[0] = mxCreateDoubleMatrix_700(1, 1, mxREAL);
    try {
        try {
            mexErrMsgIdAndTxt("kiv:test:held", "raised while holding %d object", 1);
        } catch (const std::exception &) {
            ++seen.standard_handlers;
        }
    } catch (...) {
        ++seen.catch_all_handlers;
        throw;
    }
}

TEST(HostCall, TheExceptionModeUnwindsTheFunctionWithAnExceptionOfItsOwn)
{
    const ErrorModeScope scope(host::ErrorMode::exception);
    const uint64_t alive = host::counts().arrays_alive;
    seen = Seen{};
    const host::Result result = host::call(fail_while_holding, 1, {});
    EXPECT_TRUE(result.failed);
    EXPECT_EQ(result.identifier, "kiv:test:held");
    EXPECT_EQ(result.message, "raised while holding 1 object");
    EXPECT_EQ(result.outputs.at(0), nullptr);
    EXPECT_EQ(host::counts().arrays_alive, alive);
    EXPECT_EQ(seen.destructors, 1);        // the frame was unwound
    EXPECT_EQ(seen.standard_handlers, 0);  // not a std::exception
    EXPECT_EQ(seen.catch_all_handlers, 1); // but a C++ exception, which went on when rethrown
}

// Any other exception leaving a MEX function is no MATLAB error: it
// reaches the caller of host::call, and the host is left without a landing
// in the finished call, so an error raised outside a call still aborts.
TEST(HostCall, AnExceptionOfAnotherKindLeavesTheCall)
{
    for (const host::ErrorMode mode : both_modes) {
        SCOPED_TRACE(mode_name(mode));
        const ErrorModeScope scope(mode);
        EXPECT_THROW(host::call([](int, mxArray *[], int, const mxArray *[]) { throw std::runtime_error("stray"); }, 0, {}),
                     std::runtime_error);
        const host::Result next = host::call(fail_with_identifier, 1, {Arrays{}(host::make_scalar(2))});
        EXPECT_TRUE(next.failed);
        EXPECT_EQ(next.identifier, "kiv:test:bad");
        EXPECT_THROW(host::call([](int, mxArray *[], int, const mxArray *[]) { throw 1; }, 0, {}), int);
        EXPECT_DEATH(mexErrMsgTxt("stray"), "outside a host call.*stray");
    }
}

TEST(HostModule, LoadingFailsWithAMessage)
{
    try {
        host::Module missing("/nonexistent/kivnothing.mexa64");
        ADD_FAILURE() << "loaded a file that does not exist";
    } catch (const std::runtime_error &error) {
        EXPECT_NE(std::string(error.what()).find("/nonexistent/kivnothing.mexa64"), std::string::npos);
    }
    // libmx is a shared library, but no MEX file.
    try {
        host::Module no_entry(KIV_TEST_LIBMX);
        ADD_FAILURE() << "found a mexFunction in libmx";
    } catch (const std::runtime_error &error) {
        EXPECT_NE(std::string(error.what()).find("mexFunction"), std::string::npos);
    }
}

// ---- Faults the host must make loud ----

using HostDeathTest = ::testing::Test;

TEST_F(HostDeathTest, ErrorOutsideACallAborts)
{
    for (const host::ErrorMode mode : both_modes) {
        SCOPED_TRACE(mode_name(mode));
        const ErrorModeScope scope(mode);
        EXPECT_DEATH(mexErrMsgTxt("stray"), "outside a host call.*stray");
    }
}

TEST_F(HostDeathTest, UnknownArraysAreRefused)
{
    mxArray *array = host::make_scalar(1);
    host::destroy(array);
    EXPECT_DEATH(host::destroy(array), "destroyed twice");
    EXPECT_DEATH(mxGetScalar(array), "mxGetScalar: not an array the host holds");
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KIV_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(KIV_TEST_ASAN)
// Each data area and the slot arrays are exact heap blocks: a gateway that
// reads an int32 as a double, or writes past its slots, is caught.
TEST_F(HostDeathTest, ReadsPastExactAreasAreCaught)
{
    mxArray *int32 = host::make_class(host::Class::Int32, 1, 1, {1});
    EXPECT_DEATH(
        {
            volatile double value = mxGetPr(int32)[0];
            (void)value;
        },
        "heap-buffer-overflow");
    host::destroy(int32);
    EXPECT_DEATH(host::call([](int, mxArray *plhs[], int, const mxArray *[]) { plhs[1] = nullptr; }, 0, {}),
                 "heap-buffer-overflow");
    EXPECT_DEATH(host::call([](int, mxArray *[], int, const mxArray *prhs[]) { mxGetScalar(prhs[0]); }, 0, {}),
                 "heap-buffer-overflow");
}
#endif

}  // namespace
