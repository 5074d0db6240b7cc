// The stand-in host's strings, cells, structs and logicals (what kivsim and
// kivtrace make and read), and its warnings, called as MATLAB's functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "mexhost.h"

namespace {

// The length counts the terminator, so "gaze" needs 5: with 4 the copy is "gaz" and the return is
// 1, with 1 it is only the terminator. An array that is not a string also returns 1 and leaves an
// empty string.
TEST(HostStrings, GetStringCopiesWhatFitsAndSaysWhenItDidNot)
{
    mxArray *word = host::make_string("gaze");
    mxArray *number = host::make_scalar(1);
    const struct {
        const mxArray *array;
        int length;
        int returned;
        const char *copied;
    } cases[] = {{word, 5, 0, "gaze"}, {word, 32, 0, "gaze"}, {word, 4, 1, "gaz"},
                 {word, 1, 1, ""},     {number, 8, 1, ""}};
    for (const auto &c : cases) {
        char buffer[32];
        // With the buffer full of 'x', the comparison below can match only if the call wrote its
        // own terminator.
        std::fill(buffer, buffer + sizeof buffer, 'x');
        EXPECT_EQ(mxGetString_700(c.array, buffer, c.length), c.returned) << c.length;
        EXPECT_EQ(std::string(buffer), c.copied) << c.length;
    }
    EXPECT_TRUE(mxIsChar(word));
    EXPECT_FALSE(mxIsChar(number));
    // A string is a 1-by-n row, and its terminator is not part of the size.
    EXPECT_EQ(mxGetM(word), 1u);
    EXPECT_EQ(mxGetN(word), 4u);
    host::destroy(word);
    host::destroy(number);
}

// Setting an array into a container hands over ownership: from then on it leaves the live count
// and must not be destroyed by itself. The test follows this through two levels, strings in a cell
// and the cell in a struct, and ends by destroying only the struct.
TEST(HostContainers, ACellOrStructOwnsWhatIsSetIntoItAndFreesWhatItReplaces)
{
    const std::uint64_t alive = host::counts().arrays_alive;
    mxArray *cell = mxCreateCellMatrix_700(2, 1);
    mxSetCell_700(cell, 0, mxCreateString("first"));
    mxSetCell_700(cell, 1, mxCreateString("replaced"));
    // Slot 1 is already filled, so this set has to dispose of the earlier string. Three strings
    // are made in all, yet the count below rises by one, for the cell.
    mxSetCell_700(cell, 1, mxCreateString("second"));
    EXPECT_EQ(host::counts().arrays_alive, alive + 1);  // the elements are the cell's
    EXPECT_EQ(host::text(host::cell(cell, 0)), "first");
    EXPECT_EQ(host::text(host::cell(cell, 1)), "second");
    EXPECT_EQ(mxGetN(host::cell(cell, 1)), 6u);  // an element goes to the API like an array of its own

    const char *names[] = {"word", "log"};
    mxArray *out = mxCreateStructMatrix_700(1, 1, 2, names);
    // Fields are filled in the reverse of their declared order; field_names must still follow the
    // names array.
    mxSetField_700(out, 0, "log", cell);
    mxSetField_700(out, 0, "word", mxCreateDoubleScalar(5));
    EXPECT_EQ(host::field_names(out), (std::vector<std::string>{"word", "log"}));
    EXPECT_EQ(host::values(host::field(out, "word")), std::vector<double>{5});
    EXPECT_EQ(host::field(out, "log"), cell);
    // The host's own helper throws for an unknown field, whereas mxGetField_700 in the next test
    // returns null.
    EXPECT_THROW(host::field(out, "analog"), std::invalid_argument);
    // The cell counted until now has moved into the struct, so the total is still one.
    EXPECT_EQ(host::counts().arrays_alive, alive + 1);
    host::destroy(out);  // and with it the cell and its strings
    EXPECT_EQ(host::counts().arrays_alive, alive);

    // A cell with no elements is still a cell and keeps its 0-by-1 shape.
    mxArray *empty = mxCreateCellMatrix_700(0, 1);
    EXPECT_TRUE(host::is_cell(empty));
    EXPECT_EQ(mxGetM(empty), 0u);
    host::destroy(empty);
}

// The record has two elements with two fields each, but only values of element 1 and call of
// element 0 are set. The other slots stay unset, so the lookups can tell an empty slot from a
// filled one.
TEST(HostContainers, FieldsAndCellsReadBackByNameAndNumberAndNothingOutsideIsFound)
{
    const char *names[] = {"call", "values"};
    mxArray *record = mxCreateStructMatrix_700(1, 2, 2, names);
    mxArray *cell = mxCreateCellMatrix_700(1, 3);
    mxArray *first = mxCreateDoubleScalar(7);
    mxSetCell_700(cell, 2, first);
    mxSetField_700(record, 1, "values", cell);
    mxSetFieldByNumber_700(record, 0, 0, mxCreateDoubleScalar(1));

    EXPECT_TRUE(mxIsStruct(record));
    EXPECT_FALSE(mxIsCell(record));
    EXPECT_TRUE(mxIsCell(cell));
    EXPECT_FALSE(mxIsStruct(cell));
    // Fields are counted by name, not per element: two names over two elements give 2, not 4.
    EXPECT_EQ(mxGetNumberOfFields(record), 2);
    EXPECT_EQ(mxGetNumberOfElements(record), 2u);
    EXPECT_STREQ(mxGetFieldNameByNumber(record, 1), "values");
    EXPECT_EQ(mxGetFieldNameByNumber(record, 2), nullptr);
    EXPECT_EQ(mxGetFieldNumber(record, "call"), 0);
    // Field numbers start at 0, so a missing name is reported as -1, not 0.
    EXPECT_EQ(mxGetFieldNumber(record, "time"), -1);

    // Comparing pointers shows that lookup by name and by number both return the stored array
    // itself, not a copy.
    EXPECT_EQ(mxGetField_700(record, 1, "values"), cell);
    EXPECT_EQ(mxGetFieldByNumber_700(record, 1, 1), cell);
    EXPECT_EQ(mxGetScalar(mxGetField_700(record, 0, "call")), 1.0);
    // In order: a field in range but never set, an index one past the end, a negative index, an
    // unknown name and a null name. Each gives null and raises no error.
    const struct {
        int index;
        const char *field;
    } absent[] = {{1, "call"}, {2, "call"}, {-1, "call"}, {0, "time"}, {0, nullptr}};
    for (const auto &a : absent)
        EXPECT_EQ(mxGetField_700(record, a.index, a.field), nullptr) << a.index << " " << (a.field ? a.field : "null");
    EXPECT_EQ(mxGetFieldByNumber_700(record, 0, 2), nullptr);

    EXPECT_EQ(mxGetCell_700(cell, 2), first);
    EXPECT_EQ(mxGetScalar(mxGetCell_700(cell, 2)), 7.0);  // an element goes to the API as an array
    // A slot never set reads as null, just like the indexes on either side of the range.
    EXPECT_EQ(mxGetCell_700(cell, 0), nullptr);
    EXPECT_EQ(mxGetCell_700(cell, 3), nullptr);
    EXPECT_EQ(mxGetCell_700(cell, -1), nullptr);
    // Frees the cell and the scalar inside it too, so neither is destroyed separately.
    mxDestroyArray(record);
}

TEST(HostContainers, LogicalsAreOneByteFalseUntilSetAndNoOtherClassHasThem)
{
    const std::uint64_t alive = host::counts().arrays_alive;
    mxArray *flags = mxCreateLogicalMatrix_700(3, 1);
    mxArray *truth = mxCreateLogicalScalar(true);
    mxArray *number = mxCreateDoubleScalar(1);
    EXPECT_TRUE(mxIsLogical(flags));
    EXPECT_FALSE(mxIsLogical(number));
    EXPECT_FALSE(mxIsDouble(flags));
    EXPECT_EQ(sizeof(mxLogical), 1u);
    mxLogical *data = mxGetLogicals(flags);
    // Stops the test here on null, since the next line writes through the pointer.
    ASSERT_NE(data, nullptr);
    data[1] = true;
    // Only the written element changed, so the other two were false from creation.
    EXPECT_EQ(host::values(flags), (std::vector<double>{0, 1, 0}));
    EXPECT_EQ(host::values(truth), std::vector<double>{1});
    // A double array gives null even though its value is 1; the class decides, not the content.
    EXPECT_EQ(mxGetLogicals(number), nullptr);

    mxArray *none = mxCreateLogicalMatrix_700(0, 0);
    EXPECT_TRUE(mxIsEmpty(none));
    EXPECT_FALSE(mxIsEmpty(flags));
    // The empty matrix counts as a live array like the other three.
    EXPECT_EQ(host::counts().arrays_alive, alive + 4);
    for (mxArray *array : {flags, truth, number, none})
        mxDestroyArray(array);
    // Destroying null does nothing, and the count below still returns to its start.
    mxDestroyArray(nullptr);
    EXPECT_EQ(host::counts().arrays_alive, alive);
}

// Each line is reached only if the warning before it returned. The closing error shows that a
// failed call still reports the warnings raised before it.
void warn_twice_then_fail(int, mxArray *[], int, const mxArray *[])
{
    mexWarnMsgIdAndTxt("kiv:test:cut", "%d bytes lost at the end", 17);
    mexWarnMsgIdAndTxt("kiv:test:zero", "a zero tail");
    mexErrMsgIdAndTxt("kiv:test:failed", "and then it failed");
}

void warn_once(int, mxArray *[], int, const mxArray *[])
{
    mexWarnMsgIdAndTxt("kiv:test:once", "once");
}

TEST(HostWarnings, ACallKeepsItsOwnWarningsInOrderAndAWarningReturns)
{
    for (const host::ErrorMode mode : {host::ErrorMode::jump, host::ErrorMode::exception}) {
        // The mode belongs to the host and outlasts the call, which is why the test sets it back
        // to jump at the end.
        host::set_error_mode(mode);
        const host::Result failed = host::call(warn_twice_then_fail, 0, {});
        EXPECT_TRUE(failed.failed);
        EXPECT_EQ(failed.identifier, "kiv:test:failed");
        ASSERT_EQ(failed.warnings.size(), 2u);
        EXPECT_EQ(failed.warnings[0].identifier, "kiv:test:cut");
        EXPECT_EQ(failed.warnings[0].message, "17 bytes lost at the end");
        EXPECT_EQ(failed.warnings[1].identifier, "kiv:test:zero");

        // Runs right after a call that left two warnings, so a list carried over would hold three.
        const host::Result once = host::call(warn_once, 0, {});
        EXPECT_FALSE(once.failed);
        ASSERT_EQ(once.warnings.size(), 1u);  // none of the call before
        EXPECT_EQ(once.warnings[0].message, "once");
    }
    host::set_error_mode(host::ErrorMode::jump);
}

}  // namespace
