// Gateways beside a KivControl that lacks get_Noise (tests/fixtures/).
// Every gateway is linked for immediate binding, so the loader binds all
// its imports when the file is opened, whatever the opener asks for:
// kivgetnoise, which imports get_Noise, fails to load with the loader's
// message even when opened for lazy binding, instead of loading and
// ending the process at its first call. The other gateways load and work.
// This program does not link KivControl, so the gateways bind the one in
// their own folder.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <string>
#include <vector>

#include "mexhost.h"

namespace {

const std::string folder = KIV_WITHOUT_GET_NOISE_DIR;

std::string path_of(const std::string &gateway)
{
    return folder + "/" + gateway + KIV_MEX_SUFFIX;
}

// A file opened for lazy binding, closed at the end.
struct Opened {
    void *handle;
    explicit Opened(const std::string &path) : handle(dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL)) {}
    ~Opened()
    {
        if (handle != nullptr)
            dlclose(handle);
    }
    Opened(const Opened &) = delete;
    Opened &operator=(const Opened &) = delete;
};

TEST(ImmediateBinding, AGatewayWhoseOperationIsMissingDoesNotLoadEvenLazily)
{
    const Opened kivgetnoise(path_of("kivgetnoise"));
    ASSERT_EQ(kivgetnoise.handle, nullptr) << "kivgetnoise loaded beside a KivControl without get_Noise";
    const std::string why = dlerror();
    EXPECT_NE(why.find(path_of("kivgetnoise")), std::string::npos) << why;
    EXPECT_NE(why.find("undefined symbol: get_Noise"), std::string::npos) << why;
}

TEST(ImmediateBinding, TheOtherGatewaysLoadLazilyAndWork)
{
    const struct {
        const char *gateway;
        std::vector<double> inputs;
        int rows, columns;         // of the output; -1: none
        uint64_t library_calls;
    } cases[] = {
        {"kivinit", {1, 4}, -1, -1, 1}, {"QMStat", {}, 7, 1, 0}, {"kivgettrace", {}, 1024, 4, 1},
        {"kivgetlevel", {}, 2, 1, 1}, {"kivgetposition", {}, 2, 1, 1}, {"kivgetcursorpos", {}, 2, 1, 1},
        {"kivusemouse", {0}, 2, 1, 1}, {"kivoffset", {1, 2}, 4, 1, 1}, {"kivzero", {}, 4, 1, 1},
        {"kivsetwindow", {0, 0, 0, 1, 1}, -1, -1, 1}, {"kivsetnoise", {1}, -1, -1, 1},
        {"kivreset", {0}, -1, -1, 1}, {"kivrun", {5}, -1, -1, 1}, {"kivword", {3}, 1, 1, 1},
        {"kivbit", {1, 1}, 1, 1, 1}, {"kivpulse", {1, 10}, -1, -1, 1}, {"kivanalogout", {2.5}, 1, 1, 1},
        {"kivclose", {}, 1, 1, 1},
    };
    std::vector<std::unique_ptr<Opened>> kept;  // loaded until the test ends, as MATLAB keeps them
    uint64_t (*call_count)() = nullptr;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.gateway);
        kept.push_back(std::make_unique<Opened>(path_of(c.gateway)));
        ASSERT_NE(kept.back()->handle, nullptr) << dlerror();
        if (call_count == nullptr) {
            // The KivControl the first gateway bound: the one without get_Noise.
            void *library = dlopen((folder + "/libKivControl.so").c_str(), RTLD_LAZY | RTLD_NOLOAD);
            ASSERT_NE(library, nullptr) << "the gateway did not bind the KivControl beside it";
            EXPECT_EQ(dlsym(library, "get_Noise"), nullptr);
            call_count = reinterpret_cast<uint64_t (*)()>(dlsym(library, "KivSim_CallCount"));
            dlclose(library);  // still held by the gateway
            ASSERT_NE(call_count, nullptr);
        }
        const auto function = reinterpret_cast<host::MexFunction>(dlsym(kept.back()->handle, "mexFunction"));
        ASSERT_NE(function, nullptr);

        std::vector<const mxArray *> inputs;
        for (double value : c.inputs)
            inputs.push_back(host::make_scalar(value));
        const uint64_t calls_before = call_count();
        const host::Result result = host::call(function, 1, inputs);
        for (const mxArray *input : inputs)
            host::destroy(const_cast<mxArray *>(input));

        EXPECT_FALSE(result.failed) << result.identifier << ": " << result.message;
        EXPECT_EQ(call_count() - calls_before, c.library_calls);
        mxArray *output = result.outputs.at(0);
        if (c.rows < 0) {
            EXPECT_EQ(output, nullptr);
        } else if (output != nullptr) {
            EXPECT_EQ(host::rows(output), c.rows);
            EXPECT_EQ(host::columns(output), c.columns);
        } else {
            ADD_FAILURE() << "no output";
        }
        host::destroy(output);
    }
}

}  // namespace
