// kivsim('replay', FILE) in the stand-in host beside the gateways: a log
// written here by hand (with its blocks file) answered call for call, bit
// for bit, with the variables following it; the first difference; a log
// cut by a crash; a binary log whose library made calls of its own; and
// what is refused.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "gateway_fixture.h"
#include "log3_builder.h"
#include "log_values.h"
#include "scratch_files.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

using test::Array;
using test::bits;
using test::kTiny;
using test::raw_block;
using test::own;

Array S(const std::string &text) { return own(host::make_string(text)); }

std::string write_file(const std::string &name, const std::string &bytes) { return test::write_scratch_file(name, bytes); }

// A session of a lab's rig, as the proxy logs it, under `name`, with its
// blocks file beside; `tail` ends the file as it stands (a cut line, say).
// `shape` is the raw block's, as its line gives it.
std::string write_session(const std::string &name, const std::string &tail = "",
                          const std::string &shape = "1024x4")
{
    write_file(name + ".blocks", test::doubles_bytes(raw_block()));
    return write_file(
        name,
        "# kivtrace log, format 2\n"
        "# opened 2026-12-18 12:45:43 (local time)\n"
        "# real library /tmp/kivlab/libKivControl-real.so\n"
        "# process 13132\n"
        "# clock 5000000000 ns\n"
        "# blocks " + name + ".blocks\n"
        "# at open | nChans 0 | Status [0 0 0 0 0 0 0] | Usemouse 0\n"
        "   158  Kiv_Init(0, 4) -> 0  [18.835 us]  | nChans 4\n"
        "   500  get_Rawtrace(area) -> 0  [30.5 us]  = block 0 " + shape + "\n"
        "   600  get_Eye(area) -> 0  [0.5 us]  = [NaN -0]\n"
        "   700  get_Noise() -> NULL  [0.1 us]\n"
        "   800  Use_Mouse(1, area) -> 0  [0.1 us]  = [3 -4]  | Usemouse 1\n"
        "   900  get_Cursor_Pos(area) -> 0  [0.3 us]  = [4.9406564584124654e-324 0.30000000000000004]\n"
        "  1000  Check(10) -> 2  [1.162 us]  | Status [2 20 130 6.8300000000000001 -0 10 83]\n"
        "  1100  DO_Word(5) -> -3  [0.1 us]\n" + tail);
}

class Replay : public test::Gateways {
protected:
    std::unique_ptr<test::Outcome> kivsim(int nlhs, const std::vector<const mxArray *> &inputs)
    {
        return call("kivsim", nlhs, inputs);
    }

    std::unique_ptr<test::Outcome> replay(const std::string &path, const char *mode = nullptr)
    {
        Array word = S("replay"), file = S(path);
        if (mode == nullptr)
            return kivsim(0, {word.get(), file.get()});
        Array how = S(mode);
        return kivsim(0, {word.get(), file.get(), how.get()});
    }

    // kivsim('replayed').field
    double replayed(const char *field)
    {
        Array word = S("replayed");
        auto outcome = kivsim(1, {word.get()});
        EXPECT_FALSE(outcome->failed()) << outcome->message();
        return host::values(host::field(outcome->output(), field)).at(0);
    }

    std::string first(const char *field)
    {
        Array word = S("replayed");
        auto outcome = kivsim(1, {word.get()});
        const mxArray *difference = host::field(outcome->output(), "first");
        return host::text(host::field(difference, field));
    }
};

TEST_F(Replay, EachGatewayGetsTheRecordedValuesBitForBitAndTheVariablesFollowTheRecording)
{
    auto started = replay(write_session("replay-session.log"));
    ASSERT_FALSE(started->failed()) << started->identifier() << ": " << started->message();
    EXPECT_TRUE(started->result.warnings.empty());
    KivSim_SetGazeRest(9, 9);
    auto init = call("kivinit", 0, {0, 4});
    auto trace = call("kivgettrace", 1, {});
    EXPECT_EQ(host::rows(trace->output()), 1024);
    EXPECT_EQ(host::columns(trace->output()), 4);
    EXPECT_EQ(bits(trace->values()), bits(raw_block()));
    auto eye = call("kivgetposition", 1, {});
    EXPECT_EQ(bits(eye->values()), bits(std::vector<double>{std::nan(""), -0.0}));
    EXPECT_EQ(call("kivgetnoise", 1, {})->identifier(), "kiv:kivgetnoise:noPair");
    auto mouse = call("kivusemouse", 1, {1});
    EXPECT_EQ(mouse->values(), (std::vector<double>{3, -4}));
    // Usemouse is 1 as recorded: kivgetposition reads the cursor.
    auto cursor = call("kivgetposition", 1, {});
    EXPECT_EQ(bits(cursor->values()), bits(std::vector<double>{kTiny, 0.1 + 0.2}));
    auto check = call("kivrun", 0, {10});
    auto status = call("QMStat", 1, {});
    EXPECT_EQ(bits(status->values()), bits(std::vector<double>{2, 20, 130, 6.83, -0.0, 10, 83}));
    EXPECT_EQ(journal()[5], "get_Cursor_Pos(area)");
    EXPECT_EQ(replayed("diverged"), 0);
    // Another argument than the recording's: reported at its place, the
    // recorded result still returned.
    auto word = call("kivword", 1, {6});
    EXPECT_EQ(word->values(), (std::vector<double>{-3}));
    EXPECT_EQ(replayed("diverged"), 1);
    EXPECT_EQ(replayed("calls"), 8);
    EXPECT_EQ(replayed("remaining"), 0);
    EXPECT_EQ(first("recorded"), "DO_Word(5)");
    EXPECT_EQ(first("made"), "DO_Word(6)");
    EXPECT_EQ(replayed("ended"), 0);
    auto after = call("kivgetcursorpos", 1, {});
    EXPECT_EQ(replayed("ended"), 1);
}

TEST_F(Replay, TheFirstDifferenceStopsTheCallWithStopAndWarnsOnceWithout)
{
    // The session up to its DO_Word(5), then DO_Word(6) made in its place.
    auto calls_before_the_word = [&] {
        call("kivinit", 0, {0, 4});
        call("kivgettrace", 1, {});
        call("kivgetposition", 1, {});
        call("kivgetnoise", 1, {});
        call("kivusemouse", 1, {1});
        call("kivgetposition", 1, {});
        call("kivrun", 0, {10});
    };
    const std::string log = write_session("replay-stop.log");
    for (const char *mode : {"stop", static_cast<const char *>(nullptr)}) {
        ASSERT_FALSE(replay(log, mode)->failed());
        calls_before_the_word();
        EXPECT_EQ(replayed("diverged"), 0);
        auto word = call("kivword", 1, {6});
        const std::string told = mode ? word->message() : word->result.warnings.at(0).message;
        for (const char *part : {"call 8, 0.0011 s into the recorded session", "recorded DO_Word(5)", "made DO_Word(6)"})
            EXPECT_NE(told.find(part), std::string::npos) << told;
        if (mode) {
            EXPECT_EQ(word->identifier(), "kiv:kivsim:diverged");
            EXPECT_TRUE(word->result.warnings.empty());
        } else {
            EXPECT_FALSE(word->failed()) << word->message();
            ASSERT_EQ(word->result.warnings.size(), 1u);
            EXPECT_EQ(word->result.warnings[0].identifier, "kiv:kivsim:diverged");
            EXPECT_EQ(word->values(), (std::vector<double>{-3}));
            // Once: later differences say nothing.
            auto again = call("kivword", 1, {7});
            EXPECT_TRUE(again->result.warnings.empty());
        }
        EXPECT_EQ(replayed("diverged"), 1);
        Array word_replayed = S("replayed");
        auto report = kivsim(1, {word_replayed.get()});
        const mxArray *difference = host::field(report->output(), "first");
        EXPECT_DOUBLE_EQ(host::values(host::field(difference, "time")).at(0), 1100e-6);
        EXPECT_EQ(host::values(host::field(difference, "index")).at(0), 8);
    }
    // Only 'stop' is taken after the log.
    EXPECT_EQ(replay(log, "halt")->identifier(), "kiv:kivsim:badWord");
}

// The reader hands kivsim its flags as doubles: a call that threw throws
// again, and only that call.
TEST_F(Replay, ACallThatThrewInALogFileThrowsAgain)
{
    auto started = replay(write_file("replay-threw.log",
                                     "# kivtrace log, format 2\n"
                                     "# at open | nChans 0 | Status [0 0 0 0 0 0 0] | Usemouse 0\n"
                                     "   158  Kiv_Init(0, 4) -> 0  [18.835 us]  | nChans 4\n"
                                     "   600  get_Eye(area) -> exception  [0.5 us]\n"
                                     "   700  get_Eye(area) -> 0  [0.5 us]  = [1 2]\n"));
    ASSERT_FALSE(started->failed()) << started->identifier() << ": " << started->message();
    auto init = call("kivinit", 0, {0, 4});
    auto threw = call("kivgetposition", 1, {});
    EXPECT_EQ(threw->identifier(), "kiv:kivgetposition:internal");
    EXPECT_EQ(threw->message(), "KivControl failed: the call threw in the recorded session");
    auto eye = call("kivgetposition", 1, {});
    ASSERT_FALSE(eye->failed()) << eye->message();
    EXPECT_EQ(eye->values(), (std::vector<double>{1, 2}));
    EXPECT_EQ(replayed("diverged"), 0);
}

// A binary log in which the real library made calls itself: one as it
// opened, before the session's first call, and one inside the session's
// get_Eye. The replay passes over them: the script's calls meet the
// recording's call for call, and the Status each inner call changed holds
// from where it was made.
TEST_F(Replay, ABinaryLogReplaysItsCallsFromOutsideAndPassesOverTheLibrarysOwn)
{
    namespace log3 = kivtrace::log3;
    test::Log3 log;
    test::Log3::Part part;
    part.blocks = "replay-inner.log.blocks";
    log.part(part);
    log.at_open(test::Log3::variables(0, 0, {5, 0, 0, 0, 0, 0, 0}, 7));
    auto call_at = [](std::uint8_t operation, std::uint64_t start, std::uint16_t flags = 0) {
        test::Log3::Call c{};
        c.operation = operation;
        c.flags = flags;
        c.start = start;
        c.end = start + 100;
        return c;
    };
    test::Log3::Call reset = call_at(3, 10, log3::kInner);  // Reset_Status(0), as the library opened
    reset.changed = true;
    reset.variables = test::Log3::variables(0, 0, {0, 0, 0, 0, 0, 0, 0}, log3::kHasStatus);
    log.call(reset);
    test::Log3::Call init = call_at(1, 100);
    const std::int32_t init_arguments[2] = {0, 4};
    std::memcpy(init.arguments.bytes, init_arguments, sizeof init_arguments);
    init.changed = true;
    init.variables = test::Log3::variables(4, 0, {0, 0, 0, 0, 0, 0, 0}, log3::kHasNChans);
    log.call(init);
    test::Log3::Call check = call_at(4, 350, log3::kInner);  // Check(7), inside get_Eye
    const std::int64_t seven = 7;
    std::memcpy(check.arguments.bytes, &seven, sizeof seven);
    check.result = 1;
    check.changed = true;
    check.variables = test::Log3::variables(4, 0, {7, 1, 0, 0, 0, 0, 0}, log3::kHasStatus);
    log.call(check);
    test::Log3::Call eye = call_at(14, 300);
    eye.values.pair[0] = 0.25;
    eye.values.pair[1] = -0.0;
    log.call(eye);
    test::Log3::Call trace = call_at(5, 500);
    trace.values.span.offset = 0;
    trace.values.span.count = 4096;
    log.call(trace);
    test::Log3::Call word = call_at(15, 600);
    const std::uint16_t five = 5;
    std::memcpy(word.arguments.bytes, &five, sizeof five);
    word.result = -3;
    log.call(word);
    write_file("replay-inner.log.blocks", test::doubles_bytes(raw_block()));

    auto started = replay(write_file("replay-inner.log", log.bytes));
    ASSERT_FALSE(started->failed()) << started->identifier() << ": " << started->message();
    EXPECT_TRUE(started->result.warnings.empty());
    EXPECT_EQ(replayed("remaining"), 4);
    // The library's own Reset_Status as it opened holds from the start.
    EXPECT_EQ(call("QMStat", 1, {})->values(), (std::vector<double>{0, 0, 0, 0, 0, 0, 0}));
    auto init_made = call("kivinit", 0, {0, 4});
    EXPECT_EQ(call("QMStat", 1, {})->values(), (std::vector<double>{0, 0, 0, 0, 0, 0, 0}));
    auto eye_made = call("kivgetposition", 1, {});
    EXPECT_EQ(bits(eye_made->values()), bits(std::vector<double>{0.25, -0.0}));
    EXPECT_EQ(call("QMStat", 1, {})->values(), (std::vector<double>{7, 1, 0, 0, 0, 0, 0}));
    auto trace_made = call("kivgettrace", 1, {});
    EXPECT_EQ(bits(trace_made->values()), bits(raw_block()));
    EXPECT_EQ(call("kivword", 1, {5})->values(), std::vector<double>{-3});
    EXPECT_EQ(replayed("diverged"), 0);
    EXPECT_EQ(replayed("calls"), 4);
    EXPECT_EQ(replayed("remaining"), 0);
}

TEST_F(Replay, ALogCutByACrashReplaysToItsEndWithAWarning)
{
    // A last line cut, zero bytes at the end, or both: a warning for each.
    const std::string cut = "  1200  get_Eye(area) -> 0  [0.5 us]  = [1", zeros(4096, '\0');
    struct Case {
        std::string name, tail;
        std::vector<std::string> warnings;
    } cases[] = {{"replay-cut.log", cut + zeros, {"kiv:kivtrace:lostBytes", "kiv:kivtrace:zeroTail"}},
                 {"replay-killed.log", zeros, {"kiv:kivtrace:zeroTail"}},
                 {"replay-torn.log", cut, {"kiv:kivtrace:lostBytes"}}};
    for (const Case &c : cases) {
        auto started = replay(write_session(c.name, c.tail));
        ASSERT_FALSE(started->failed()) << c.name << ": " << started->message();
        std::vector<std::string> identifiers;
        for (const auto &warning : started->result.warnings)
            identifiers.push_back(warning.identifier);
        EXPECT_EQ(identifiers, c.warnings) << c.name;
        EXPECT_EQ(replayed("remaining"), 8) << c.name;
    }
}

// A later part whose raw block is narrower than nChans: read, then refused.
std::string write_narrow_later_part(const std::string &first_lines, const std::string &body)
{
    write_file("replay-later-narrow.log.blocks", test::doubles_bytes(raw_block()));
    return write_file("replay-later-narrow.log",
                      first_lines + "# blocks replay-later-narrow.log.blocks\n# previous part kivtrace-100.log\n" + body +
                          "   500  get_Rawtrace(area) -> 0  [30.5 us]  = block 0 1024x2\n");
}

// A file whose header names the part before it is replayed alone, with
// one warning saying so and how to replay the whole session; a first
// part, and a later part that is refused, say nothing of it.
TEST_F(Replay, ALaterPartOfASessionReplaysAloneWithAWarning)
{
    const std::string first_lines = "# kivtrace log, format 2\n"
                                    "# clock 5000000000 ns\n";
    const std::string body = "# at open | nChans 0 | Status [0 0 0 0 0 0 0] | Usemouse 0\n"
                             "   158  Kiv_Init(0, 4) -> 0  [18.835 us]  | nChans 4\n";
    const std::string later = write_file("replay-later.log", first_lines + "# previous part kivtrace-100.log\n" + body);
    struct Case {
        std::string path;
        bool refused;
        std::vector<std::string> warnings;
    } cases[] = {{later, false, {"kiv:kivsim:laterPart"}},
                 {write_file("replay-first.log", first_lines + body), false, {}},
                 {write_narrow_later_part(first_lines, body), true, {}}};
    for (const Case &c : cases) {
        auto started = replay(c.path);
        EXPECT_EQ(started->failed(), c.refused) << c.path << ": " << started->message();
        std::vector<std::string> identifiers;
        for (const auto &warning : started->result.warnings)
            identifiers.push_back(warning.identifier);
        EXPECT_EQ(identifiers, c.warnings) << c.path;
    }
    auto told = replay(later);
    ASSERT_EQ(told->result.warnings.size(), 1u);
    const std::string &message = told->result.warnings[0].message;
    for (const std::string &part : {later, std::string("after kivtrace-100.log"),
                                    std::string("kivsim('replay', kivtrace('read', FILE))")})
        EXPECT_NE(message.find(part), std::string::npos) << message;
    EXPECT_EQ(replayed("remaining"), 1);
}

TEST_F(Replay, WhatIsNoLogIsRefusedAndTheReplayOnGoesOn)
{
    ASSERT_FALSE(replay(write_session("replay-on.log"))->failed());
    auto init = call("kivinit", 0, {0, 4});
    const std::string not_a_log = write_file("replay-not.log", "Kiv_Init(0, 4)\n");
    const std::string other_format = write_file("replay-format.log", "# kivtrace log, format 1\n");
    struct Case {
        std::string path, identifier;
    } cases[] = {{not_a_log, "kiv:kivsim:notALog"},
                 {other_format, "kiv:kivsim:format"},
                 {test::scratch_folder() + "/replay-missing.log", "kiv:kivsim:cannotOpen"}};
    for (const Case &c : cases) {
        auto refused = replay(c.path);
        EXPECT_EQ(refused->identifier(), c.identifier) << c.path << ": " << refused->message();
    }
    // A block of another shape than nChans at its call gives: named, with its row.
    auto narrow = replay(write_session("replay-narrow.log", "", "1024x2"));
    EXPECT_EQ(narrow->identifier(), "kiv:kivsim:notLog");
    EXPECT_NE(narrow->message().find("LOG.get_Rawtrace.values{1} is 1024 x 2; "
                                     "a raw block is 1024 x nChans (4 at that call)"),
              std::string::npos)
        << narrow->message();
    Array word = S("replay"), number = test::scalar(1);
    EXPECT_EQ(kivsim(0, {word.get(), number.get()})->identifier(), "kiv:kivsim:notLog");
    // The name reaches the reader as UTF-8 in any letters, whatever the
    // local code page holds: the refusal names the file as given.
    for (const char *name : {"replay-missing-plain.log", "replay-caf\xC3\xA9.log",
                             "\xCE\xA3\xCF\x89\xCE\xBA\xCF\x81\xCE\xAC\xCF\x84\xCE\xB7\xCF\x82.log",
                             "\xE5\xAE\x9F\xE9\xA8\x93.log"}) {
        auto missing = replay(test::scratch_folder() + "/" + name);
        EXPECT_EQ(missing->identifier(), "kiv:kivsim:cannotOpen") << name;
        EXPECT_NE(missing->message().find(name), std::string::npos) << missing->message();
    }
    // Still the first replay, at its second call.
    auto trace = call("kivgettrace", 1, {});
    EXPECT_EQ(bits(trace->values()), bits(raw_block()));
    EXPECT_EQ(replayed("calls"), 2);
    Array off = S("off");
    ASSERT_FALSE(kivsim(0, {word.get(), off.get()})->failed());
    auto eye = call("kivgetposition", 1, {});
    EXPECT_FALSE(std::isnan(eye->values().at(0)));
}

// Whether a module loaded in the process holds `address`.
bool in_a_module(void *address)
{
#if defined(_WIN32)
    HMODULE holder = nullptr;
    return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              static_cast<LPCWSTR>(address), &holder) != 0;
#else
    Dl_info info;
    return dladdr(address, &info) != 0;
#endif
}

// MATLAB's clear all unloads kivsim but keeps the board and its replay:
// the first difference after that still warns, once, through the host's
// own warning function and not through code that left with kivsim. A copy
// of kivsim, loaded and unloaded here, stands for it; the fixture's kivsim
// stays loaded and would keep the same file in memory.
TEST_F(Replay, AReplayWithoutStopWarnsOnceAfterKivsimIsUnloaded)
{
    const std::string copy = test::scratch_folder() + "/kivsim-cleared" + KIV_MEX_SUFFIX;
    std::filesystem::copy_file(test::mex_dir() + "/kivsim" + KIV_MEX_SUFFIX, copy,
                               std::filesystem::copy_options::overwrite_existing);
    const std::string log = write_session("replay-cleared.log");
    void *code = nullptr;
    {
        host::Module cleared(copy);
        code = reinterpret_cast<void *>(cleared.function());
        Array word = S("replay"), file = S(log);
        test::Outcome started(cleared.call(0, {word.get(), file.get()}));
        ASSERT_FALSE(started.failed()) << started.message();
    }
    ASSERT_FALSE(in_a_module(code)) << "the copy of kivsim is still loaded";
    // The recording starts with Kiv_Init(0, 4).
    for (double value : {6.0, 7.0}) {
        auto word = call("kivword", 1, {value});
        EXPECT_FALSE(word->failed()) << word->message();
        const size_t told = value == 6 ? 1 : 0;
        ASSERT_EQ(word->result.warnings.size(), told) << "DO_Word(" << value << ")";
        if (told) {
            EXPECT_EQ(word->result.warnings[0].identifier, "kiv:kivsim:diverged");
        }
    }
    EXPECT_EQ(replayed("diverged"), 1);
    EXPECT_EQ(first("made"), "DO_Word(6)");
}

}  // namespace
