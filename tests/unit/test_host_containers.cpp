// The stand-in host's strings, cells and structs (what kivsim makes), called
// as MATLAB's functions, without a MEX file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "mexhost.h"

namespace {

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
        std::fill(buffer, buffer + sizeof buffer, 'x');
        EXPECT_EQ(mxGetString_700(c.array, buffer, c.length), c.returned) << c.length;
        EXPECT_EQ(std::string(buffer), c.copied) << c.length;
    }
    EXPECT_TRUE(mxIsChar(word));
    EXPECT_FALSE(mxIsChar(number));
    EXPECT_EQ(mxGetM(word), 1u);
    EXPECT_EQ(mxGetN(word), 4u);
    host::destroy(word);
    host::destroy(number);
}

TEST(HostContainers, ACellOrStructOwnsWhatIsSetIntoItAndFreesWhatItReplaces)
{
    const std::uint64_t alive = host::counts().arrays_alive;
    mxArray *cell = mxCreateCellMatrix_700(2, 1);
    mxSetCell_700(cell, 0, mxCreateString("first"));
    mxSetCell_700(cell, 1, mxCreateString("replaced"));
    mxSetCell_700(cell, 1, mxCreateString("second"));
    EXPECT_EQ(host::counts().arrays_alive, alive + 1);  // the elements are the cell's
    EXPECT_EQ(host::text(host::cell(cell, 0)), "first");
    EXPECT_EQ(host::text(host::cell(cell, 1)), "second");
    EXPECT_EQ(mxGetN(host::cell(cell, 1)), 6u);  // an element goes to the API like an array of its own

    const char *names[] = {"word", "log"};
    mxArray *out = mxCreateStructMatrix_700(1, 1, 2, names);
    mxSetField_700(out, 0, "log", cell);
    mxSetField_700(out, 0, "word", mxCreateDoubleScalar(5));
    EXPECT_EQ(host::field_names(out), (std::vector<std::string>{"word", "log"}));
    EXPECT_EQ(host::values(host::field(out, "word")), std::vector<double>{5});
    EXPECT_EQ(host::field(out, "log"), cell);
    EXPECT_THROW(host::field(out, "analog"), std::invalid_argument);
    EXPECT_EQ(host::counts().arrays_alive, alive + 1);
    host::destroy(out);  // and with it the cell and its strings
    EXPECT_EQ(host::counts().arrays_alive, alive);

    mxArray *empty = mxCreateCellMatrix_700(0, 1);
    EXPECT_TRUE(host::is_cell(empty));
    EXPECT_EQ(mxGetM(empty), 0u);
    host::destroy(empty);
}

}  // namespace
