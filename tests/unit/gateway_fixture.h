// Drives the built MATLAB-ABI gateways through the stand-in host, against
// the simulated board, whose journal shows what reached the library.
#ifndef KIV_TEST_GATEWAY_FIXTURE_H
#define KIV_TEST_GATEWAY_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kivsim.h"
#include "mexhost.h"

namespace test {

// An input array owned by the test.
using Array = std::unique_ptr<mxArray, void (*)(mxArray *)>;

inline Array own(mxArray *array) { return Array(array, host::destroy); }
inline Array scalar(double value) { return own(host::make_scalar(value)); }

// The folder of the MEX files under test: $KIV_MEX_DIR when set (a copy of the
// folder with another KivControl in it, an unpacked release bundle), else the build's.
inline std::string mex_dir()
{
    const char *dir = std::getenv("KIV_MEX_DIR");
    return dir && *dir ? dir : KIV_MATLAB_DIR;
}

// Every gateway, loaded once per process as MATLAB keeps it loaded.
inline const host::Module &gateway(const std::string &name)
{
    static std::map<std::string, std::unique_ptr<host::Module>> loaded;
    auto &module = loaded[name];
    if (!module)
        module = std::make_unique<host::Module>(mex_dir() + "/" + name + KIV_MEX_SUFFIX);
    return *module;
}

// A call's outcome, with its output slots destroyed when it goes.
struct Outcome {
    host::Result result;
    explicit Outcome(host::Result r) : result(std::move(r)) {}
    ~Outcome()
    {
        for (mxArray *output : result.outputs)
            if (output)
                host::destroy(output);
    }
    Outcome(const Outcome &) = delete;
    Outcome &operator=(const Outcome &) = delete;

    bool failed() const { return result.failed; }
    const std::string &message() const { return result.message; }
    const std::string &identifier() const { return result.identifier; }
    const mxArray *output() const { return result.outputs.at(0); }
    std::vector<double> values() const { return host::values(output()); }
};

// How MATLAB errors leave the gateways in this run: KIV_HOST_ERRORS=exception
// raises them as the host's C++ exception, unset or jump with a longjmp.
// The suite runs once in each mode.
inline bool error_mode_of_run(host::ErrorMode &mode)
{
    const char *chosen = std::getenv("KIV_HOST_ERRORS");
    const std::string name = chosen == nullptr ? "jump" : chosen;
    if (name == "jump")
        mode = host::ErrorMode::jump;
    else if (name == "exception")
        mode = host::ErrorMode::exception;
    else
        return false;
    return true;
}

class Gateways : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::ErrorMode mode;
        ASSERT_TRUE(error_mode_of_run(mode)) << "KIV_HOST_ERRORS is neither jump nor exception";
        host::set_error_mode(mode);
        KivSim_Reset();
        host::reset_counts();
    }

    // Calls gateway `name` with these inputs and `nlhs` outputs requested.
    std::unique_ptr<Outcome> call(const std::string &name, int nlhs, const std::vector<const mxArray *> &inputs)
    {
        return std::make_unique<Outcome>(gateway(name).call(nlhs, inputs));
    }

    // Calls with scalar inputs.
    std::unique_ptr<Outcome> call(const std::string &name, int nlhs, std::initializer_list<double> inputs)
    {
        return call_scalars(name, nlhs, std::vector<double>(inputs));
    }

    std::unique_ptr<Outcome> call_scalars(const std::string &name, int nlhs, const std::vector<double> &inputs)
    {
        std::vector<Array> arrays;
        std::vector<const mxArray *> pointers;
        for (double value : inputs) {
            arrays.push_back(scalar(value));
            pointers.push_back(arrays.back().get());
        }
        return call(name, nlhs, pointers);
    }

    // The journal since the last reset, oldest first.
    static std::vector<std::string> journal()
    {
        std::vector<std::string> entries;
        for (size_t i = 0; i < KivSim_JournalSize(); ++i)
            entries.emplace_back(KivSim_JournalEntry(i));
        return entries;
    }

    static std::vector<std::string> calls(std::initializer_list<const char *> entries)
    {
        return std::vector<std::string>(entries.begin(), entries.end());
    }

    // The gateway read no input: its only data reads were of the output it made.
    static void expect_inputs_unread()
    {
        const host::Counts counts = host::counts();
        EXPECT_EQ(counts.scalar_reads + counts.size_reads, 0u);
        EXPECT_EQ(counts.data_reads, counts.arrays_made);
    }

    // Nothing reached the library, no input was read and nothing was made.
    static void expect_untouched()
    {
        EXPECT_EQ(KivSim_CallCount(), 0u);
        const host::Counts counts = host::counts();
        EXPECT_EQ(counts.scalar_reads + counts.data_reads + counts.size_reads, 0u);
        EXPECT_EQ(counts.arrays_made, 0u);
    }
};

// Inputs of several classes and sizes, for gateways that must ignore them.
inline std::vector<Array> assorted_inputs()
{
    std::vector<Array> arrays;
    arrays.push_back(own(host::make_class(host::Class::Char, 1, 3, {'a', 'b', 'c'})));
    arrays.push_back(own(host::make_class(host::Class::Cell, 1, 2, {1, 2})));
    arrays.push_back(own(host::make_double(2, 2, {1, 2, 3, 4})));
    return arrays;
}

inline std::vector<const mxArray *> pointers(const std::vector<Array> &arrays)
{
    std::vector<const mxArray *> result;
    for (const auto &array : arrays)
        result.push_back(array.get());
    return result;
}

}  // namespace test

#endif
