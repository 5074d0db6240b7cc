// kivsim where the simulated board is not: beside a KivControl that lacks
// its interface (a lab's real library), and with no KivControl at all.
// Every command is refused and nothing reaches the library. This program
// links no KivControl, so the one kivsim finds is the one beside it.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "mexhost.h"

namespace {

#if defined(_WIN32)
constexpr const char *kLibrary = "KivControl.dll";
#else
constexpr const char *kLibrary = "libKivControl.so";
#endif

// A path with / as its separator, as the test's folders are written.
std::string forward(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// The address of `name` in the library already loaded from `path`.
void *loaded_symbol(const std::string &path, const char *name)
{
#if defined(_WIN32)
    std::string native = path;
    std::replace(native.begin(), native.end(), '/', '\\');
    HMODULE library = GetModuleHandleA(native.c_str());
    return library ? reinterpret_cast<void *>(GetProcAddress(library, name)) : nullptr;
#else
    void *library = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr)
        return nullptr;
    void *symbol = dlsym(library, name);
    dlclose(library);  // kivsim still holds it
    return symbol;
#endif
}

using Array = std::unique_ptr<mxArray, void (*)(mxArray *)>;
Array own(mxArray *array) { return Array(array, host::destroy); }

// One valid call of every command, as a user would make it.
std::vector<std::vector<Array>> every_command()
{
    std::vector<std::vector<Array>> calls;
    auto add = [&](std::vector<mxArray *> arrays) {
        std::vector<Array> owned;
        for (mxArray *array : arrays)
            owned.push_back(own(array));
        calls.push_back(std::move(owned));
    };
    auto s = [](const char *text) { return host::make_string(text); };
    auto d = [](double value) { return host::make_scalar(value); };
    add({s("reset")});
    add({s("gaze"), d(3), d(-2)});
    add({s("gaze"), host::make_double(2, 3, {0, 100, 0, 1, 0, 1})});
    add({s("gaze"), s("default")});
    add({s("cursor"), d(1), d(1)});
    add({s("time")});
    add({s("advance"), d(10)});
    add({s("result"), s("DO_Word"), d(-1)});
    add({s("noise"), s("missing")});
    add({s("channels"), d(8)});
    add({s("status"), d(0), d(1)});
    add({s("usemouse"), d(1)});
    add({s("journal")});
    add({s("clear")});
    add({s("outputs")});
    // Wrong calls too: the missing board is reported first.
    add({s("gaze")});
    add({s("status"), d(9), d(1)});
    return calls;
}

std::vector<const mxArray *> pointers(const std::vector<Array> &arrays)
{
    std::vector<const mxArray *> result;
    for (const auto &array : arrays)
        result.push_back(array.get());
    return result;
}

// Runs first: nothing has loaded a KivControl into this process yet.
TEST(KivsimAlone, WithNoKivControlEveryCommandSaysSo)
{
    host::Module kivsim(std::string(KIV_ALONE_DIR) + "/kivsim" KIV_MEX_SUFFIX);
    for (const auto &arguments : every_command()) {
        host::Result result = kivsim.call(1, pointers(arguments));
        EXPECT_TRUE(result.failed);
        EXPECT_EQ(result.identifier, "kiv:kivsim:noKivControl");
        EXPECT_EQ(result.message.rfind("no KivControl found: ", 0), 0u) << result.message;
        EXPECT_NE(result.message.find(kLibrary), std::string::npos) << result.message;
        EXPECT_EQ(result.outputs.at(0), nullptr);
    }
}

TEST(KivsimPlain, BesideARealKivControlEveryCommandIsRefusedAndTheLibraryIsUntouched)
{
    const std::string folder = KIV_PLAIN_DIR;
    host::Module kivsim(folder + "/kivsim" KIV_MEX_SUFFIX);
    const std::string expected =
        "only the simulated board can be driven; the KivControl in use is " + folder + "/" + kLibrary;
    for (const auto &arguments : every_command()) {
        host::Result result = kivsim.call(1, pointers(arguments));
        EXPECT_TRUE(result.failed);
        EXPECT_EQ(result.identifier, "kiv:kivsim:notSimulated");
        EXPECT_EQ(forward(result.message), expected);
        EXPECT_EQ(result.outputs.at(0), nullptr);
    }
    // An unknown word is still named as such; it needs no board.
    Array bogus = own(host::make_string("bogus"));
    EXPECT_EQ(kivsim.call(0, {bogus.get()}).identifier, "kiv:kivsim:unknownCommand");

    // kivsim loaded the library beside it, and no operation or variable changed.
    const std::string library = folder + "/" + kLibrary;
    const void *calls = loaded_symbol(library, "PlainBoardCalls");
    ASSERT_NE(calls, nullptr) << library << " is not loaded";
    EXPECT_EQ(*static_cast<const int *>(calls), 0);
    EXPECT_EQ(*static_cast<const int32_t *>(loaded_symbol(library, "nChans")), 3);
    const double *status = static_cast<const double *>(loaded_symbol(library, "Status"));
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(status[i], i + 1);
    EXPECT_EQ(*static_cast<const unsigned char *>(loaded_symbol(library, "Usemouse")), 0);
}

}  // namespace
