// The stand-in host's text, as MATLAB keeps it: char arrays of UTF-16 code
// units, given to C as UTF-8 or in the local code page (Windows' ANSI code
// page, UTF-8 on Linux); and the tools' own conversions (wide_path.h, and
// utf8_text of mex_tool_api.h), called on the host's arrays.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "mex_tool_api.h"
#include "mexhost.h"

namespace {

// Letters of several scripts: one code unit each below U+10000, a
// surrogate pair above.
const struct {
    const char *utf8;
    std::vector<std::uint16_t> units;
} kNames[] = {
    {"gaze", {'g', 'a', 'z', 'e'}},
    {"\xC5\x81ukasz \xC5\x9Awi\xC4\x85tek",  // Łukasz Świątek
     {0x141, 'u', 'k', 'a', 's', 'z', ' ', 0x15A, 'w', 'i', 0x105, 't', 'e', 'k'}},
    {"\xCE\xA3\xCF\x89\xCE\xBA\xCF\x81\xCE\xAC\xCF\x84\xCE\xB7\xCF\x82",  // Σωκράτης
     {0x3A3, 0x3C9, 0x3BA, 0x3C1, 0x3AC, 0x3C4, 0x3B7, 0x3C2}},
    {"\xE5\xAE\x9F\xE9\xA8\x93.log", {0x5B9F, 0x9A13, '.', 'l', 'o', 'g'}},  // 実験.log
    {"\xF0\x9F\x91\x81 eye", {0xD83D, 0xDC41, ' ', 'e', 'y', 'e'}},          // U+1F441
    {"", {}},
};

// The local code page's form of "Müller" and "日本" where the test knows
// it: Windows' code page 1252 and Linux' UTF-8. Empty elsewhere.
struct LocalForms {
    std::string muller;
    std::string japan;
};
LocalForms local_forms()
{
#if defined(_WIN32)
    if (GetACP() == 1252)
        return {"M\xFCller", "??"};
    return {};
#else
    return {"M\xC3\xBCller", "\xE6\x97\xA5\xE6\x9C\xAC"};
#endif
}

const char *const kMuller = "M\xC3\xBCller";
const char *const kJapan = "\xE6\x97\xA5\xE6\x9C\xAC";

std::vector<std::uint16_t> units_of(const mxArray *array)
{
    const mxChar *chars = mxGetChars(array);
    return std::vector<std::uint16_t>(chars, chars + mxGetNumberOfElements(array));
}

// mxArrayToString's text, freed.
std::string to_string(const mxArray *array)
{
    char *text = mxArrayToString(array);
    EXPECT_NE(text, nullptr);
    const std::string copy = text != nullptr ? text : "";
    mxFree(text);
    return copy;
}

std::string get_string(const mxArray *array, int length, int &returned)
{
    std::vector<char> buffer(static_cast<std::size_t>(length) + 8, 'x');
    returned = mxGetString_700(array, buffer.data(), length);
    return std::string(buffer.data());
}

// Sets the strings of the tests that follow and puts back the ones before.
class HostText : public ::testing::Test {
protected:
    void SetUp() override { host::set_strings(host::Strings::utf8); }
    void TearDown() override { host::set_strings(before_); }

private:
    host::Strings before_ = host::strings();
};

TEST_F(HostText, CharArraysHoldUtf16AndGiveUtf8Back)
{
    for (const auto &name : kNames) {
        mxArray *array = host::make_string(name.utf8);
        EXPECT_EQ(mxGetN(array), name.units.size()) << name.utf8;
        EXPECT_EQ(units_of(array), name.units) << name.utf8;
        EXPECT_EQ(host::text(array), name.utf8);
        EXPECT_EQ(to_string(array), name.utf8);
        char *utf8 = mxArrayToUTF8String(array);
        EXPECT_STREQ(utf8, name.utf8);
        mxFree(utf8);
        mxArray *made = mxCreateString(name.utf8);
        EXPECT_EQ(units_of(made), name.units) << name.utf8;
        mxDestroyArray(made);
        host::destroy(array);
    }
}

TEST_F(HostText, TextThatIsNoUtf8IsRefusedByTheTestsAndReplacedInTheHost)
{
    EXPECT_THROW(host::make_string("M\xFCller"), std::invalid_argument);
    EXPECT_THROW(host::make_string("\xC0\xAF"), std::invalid_argument);      // an overlong '/'
    EXPECT_THROW(host::make_string("\xED\xA0\x80"), std::invalid_argument);  // a surrogate
    // A lone surrogate in a char array is no letter: U+FFFD in UTF-8.
    mxArray *lone = host::make_class(host::Class::Char, 1, 3, {'a', 0xD800, 'b'});
    EXPECT_EQ(host::text(lone), "a\xEF\xBF\xBD"
                                "b");
    EXPECT_EQ(to_string(lone), "a\xEF\xBF\xBD"
                               "b");
    host::destroy(lone);
}

TEST_F(HostText, GetStringGivesTheLocalCodePageAndNeverCutsACharacter)
{
    const LocalForms local = local_forms();
    if (local.muller.empty())
        GTEST_SKIP() << "no known form of the local code page";
    mxArray *muller = host::make_string(kMuller);
    mxArray *japan = host::make_string(kJapan);
    int returned = -1;
    EXPECT_EQ(get_string(muller, 64, returned), local.muller);
    EXPECT_EQ(returned, 0);
    EXPECT_EQ(get_string(japan, 64, returned), local.japan);
    EXPECT_EQ(returned, 0);
    // Room for one byte fewer than the text: the last whole characters that fit.
    const std::string cut = local.japan.substr(0, local.japan.size() == 2 ? 1 : 3);
    EXPECT_EQ(get_string(japan, static_cast<int>(local.japan.size()), returned), cut);
    EXPECT_EQ(returned, 1);
    host::destroy(muller);
    host::destroy(japan);

    // In UTF-8, a character of two bytes is never cut in half.
    mxArray *lodz = host::make_string("\xC5\x81\xC3\xB3" "d\xC5\xBA");  // Łódź
    const struct {
        int length;
        const char *linux_text;
        int returned;
    } cases[] = {{1, "", 1}, {2, "", 1}, {3, "\xC5\x81", 1}, {4, "\xC5\x81", 1}, {8, "\xC5\x81\xC3\xB3" "d\xC5\xBA", 0}};
    for (const auto &c : cases) {
        const std::string got = get_string(lodz, c.length, returned);
        EXPECT_EQ(returned, c.returned) << c.length;
        EXPECT_LT(got.size(), static_cast<std::size_t>(c.length)) << c.length;
#if !defined(_WIN32)
        EXPECT_EQ(got, c.linux_text) << c.length;
#endif
    }
    host::destroy(lodz);
}

TEST_F(HostText, TheOlderArrayToStringGivesTheLocalCodePage)
{
    const LocalForms local = local_forms();
    if (local.muller.empty())
        GTEST_SKIP() << "no known form of the local code page";
    mxArray *muller = host::make_string(kMuller);
    EXPECT_EQ(to_string(muller), kMuller);
    host::set_strings(host::Strings::local_code_page);
    EXPECT_EQ(to_string(muller), local.muller);
    char *utf8 = mxArrayToUTF8String(muller);  // UTF-8 in every release
    EXPECT_STREQ(utf8, kMuller);
    mxFree(utf8);
    host::destroy(muller);
}

TEST_F(HostText, CreateStringTakesUtf8AndTheLocalCodePage)
{
    const LocalForms local = local_forms();
    if (local.muller.empty())
        GTEST_SKIP() << "no known form of the local code page";
    const std::vector<std::uint16_t> units = {'M', 0xFC, 'l', 'l', 'e', 'r'};
    mxArray *from_utf8 = mxCreateString(kMuller);
    mxArray *from_local = mxCreateString(local.muller.c_str());
    EXPECT_EQ(units_of(from_utf8), units);
    EXPECT_EQ(units_of(from_local), units);
    mxDestroyArray(from_utf8);
    mxDestroyArray(from_local);
#if defined(_WIN32)
    // Before R2022a the bytes of UTF-8 were taken as the ANSI code page's.
    host::set_strings(host::Strings::local_code_page);
    mxArray *older = mxCreateString(kMuller);
    EXPECT_EQ(units_of(older), (std::vector<std::uint16_t>{'M', 0xC3, 0xBC, 'l', 'l', 'e', 'r'}));
    mxDestroyArray(older);
#endif
}

TEST_F(HostText, ArraysOfAnotherClassGiveNoText)
{
    mxArray *number = host::make_scalar(65);
    EXPECT_EQ(mxGetChars(number), nullptr);
    EXPECT_EQ(mxArrayToString(number), nullptr);
    EXPECT_EQ(mxArrayToUTF8String(number), nullptr);
    host::destroy(number);
}

// What a MEX function is given by mxArrayToString and leaves unfreed is
// freed when its call ends, also when it ends in a MATLAB error (a leak
// checker would see it otherwise); what it frees itself is freed once.
void keeps_text(int, mxArray *plhs[], int, const mxArray *prhs[])
{
    char *text = mxArrayToString(prhs[0]);
    plhs[0] = mxCreateString(text);
    if (text[0] == 'f')
        mexErrMsgIdAndTxt("test:failed", "%s", text);
}

void frees_text(int, mxArray *plhs[], int, const mxArray *prhs[])
{
    char *text = mxArrayToString(prhs[0]);
    plhs[0] = mxCreateString(text);
    mxFree(text);
}

TEST_F(HostText, TextGivenInACallIsFreedWhenTheCallEnds)
{
    for (const char *word : {"kept", "failed"}) {
        mxArray *input = host::make_string(word);
        host::Result result = host::call(keeps_text, 1, {input});
        EXPECT_EQ(result.failed, word[0] == 'f');
        if (!result.failed) {
            EXPECT_EQ(host::text(result.outputs[0]), word);
        }
        host::destroy(result.outputs[0]);
        host::destroy(input);
    }
    mxArray *input = host::make_string("\xC5\x81ukasz");
    host::Result result = host::call(frees_text, 1, {input});
    ASSERT_FALSE(result.failed);
    EXPECT_EQ(host::text(result.outputs[0]), "\xC5\x81ukasz");
    host::destroy(result.outputs[0]);
    host::destroy(input);
}

using HostTextDeathTest = HostText;

TEST_F(HostTextDeathTest, FreeingTwiceOrWhatTheHostNeverGaveAborts)
{
    char stranger[4] = "abc";
    EXPECT_DEATH(mxFree(stranger), "mxFree: not memory the host gave");
    mxArray *word = host::make_string("gaze");
    char *text = mxArrayToString(word);
    mxFree(text);
    EXPECT_DEATH(mxFree(text), "mxFree: not memory the host gave");
    host::destroy(word);
}

// utf8_text, as the tools read a file name in the MATLAB flavour: from
// the code units themselves, in any letters, whatever the release.
TEST_F(HostText, ToolsReadNamesAsUtf8InEveryRelease)
{
    for (const host::Strings strings : {host::Strings::utf8, host::Strings::local_code_page}) {
        host::set_strings(strings);
        for (const auto &name : kNames) {
            mxArray *array = host::make_string(name.utf8);
            char buffer[64];
            EXPECT_TRUE(utf8_text(array, buffer, sizeof buffer)) << name.utf8;
            EXPECT_STREQ(buffer, name.utf8);
            // One byte short of the text and its NUL: refused, not cut.
            const std::size_t length = std::strlen(name.utf8);
            if (length > 0) {
                EXPECT_FALSE(utf8_text(array, buffer, length)) << name.utf8;
                EXPECT_STREQ(buffer, "");
            }
            host::destroy(array);
        }
    }
    mxArray *number = host::make_scalar(1);
    char buffer[8] = "x";
    EXPECT_FALSE(utf8_text(number, buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "");
    host::destroy(number);
}

#if defined(_WIN32)
TEST(WidePath, Utf8AndUtf16OfWindowsRoundTripAndRefuseWhatIsNoText)
{
    for (const auto &name : kNames) {
        wchar_t wide[64];
        ASSERT_TRUE(kiv_text::utf8_to_wide(name.utf8, wide, 64)) << name.utf8;
        EXPECT_EQ(std::vector<std::uint16_t>(wide, wide + std::wcslen(wide)), name.units) << name.utf8;
        char back[64];
        ASSERT_TRUE(kiv_text::wide_to_utf8(wide, back, sizeof back)) << name.utf8;
        EXPECT_STREQ(back, name.utf8);
    }
    wchar_t wide[8];
    EXPECT_FALSE(kiv_text::utf8_to_wide("M\xFCller", wide, 8));  // not UTF-8
    EXPECT_FALSE(kiv_text::utf8_to_wide("Ma\xC5\x82gorzata", wide, 8));  // too long
    char narrow[4];
    EXPECT_FALSE(kiv_text::wide_to_utf8(L"\x5B9F\x9A13", narrow, sizeof narrow));  // 6 bytes and a NUL
    EXPECT_STREQ(narrow, "");
}
#endif

}  // namespace
