// libFuzzer target: the reading of kivtrace logs, by kivtrace('read')'s
// MEX file (private/kivtrace_read) and by kivsim('replay', FILE), both the
// built MATLAB-ABI files in the stand-in host. An input is a log file's
// bytes, text or binary parts or both; the blocks file it may name,
// fuzz.log.blocks beside it, holds the same eight 1024 x 4 blocks for
// every input.
//
// Each input must be read into a struct that holds together, or refused
// with one of kivtrace's identifiers and a message that starts with
// "kivtrace: ", or end in the host's out-of-memory error; the struct's
// text (kivtrace('text')) must read back as the same calls; the replay
// must start or refuse with a kivsim identifier. The struct's raw blocks never
// add up to more than the blocks file, its rows are where its columns say.
// After each call nothing the call made is alive and no memory of mxMalloc
// is held. AddressSanitizer and LeakSanitizer watch the rest.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "mexhost.h"

namespace {

std::unique_ptr<host::Module> reader, texter, kivsim;
std::string log_path, text_path;
constexpr std::size_t kBlocksBytes = 8 * 1024 * 4 * 8;

[[noreturn]] void violated(const std::string &what)
{
    std::fprintf(stderr, "kiv_fuzz_log: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

bool one_of(const std::string &identifier, const char *prefix, const std::vector<const char *> &reasons)
{
    for (const char *reason : reasons)
        if (identifier == std::string(prefix) + reason)
            return true;
    return identifier == "host:outOfMemory";
}

std::vector<double> column_of(const mxArray *log, const char *a, const char *b)
{
    const mxArray *first = host::field(log, a);
    const mxArray *column = first != nullptr ? host::field(first, b) : nullptr;
    if (column == nullptr)
        violated(std::string("no LOG.") + a + "." + b);
    if (host::columns(column) != 1 && host::rows(column) != 0)
        violated(std::string("LOG.") + a + "." + b + " is no column");
    return host::values(column);
}

// The struct holds together: every row of LOG.calls belongs to its
// operation's field once, the variables name rows, the blocks fit.
void check_log(const mxArray *log)
{
    const std::vector<double> operation = column_of(log, "calls", "operation");
    const std::size_t n = operation.size();
    for (const char *name : {"time", "result", "duration", "threw", "inner"})
        if (column_of(log, "calls", name).size() != n)
            violated(std::string("LOG.calls.") + name + " is not as long as LOG.calls.operation");
    const mxArray *names = host::field(log, "names");
    const std::vector<std::string> fields = host::field_names(log);
    std::vector<int> seen(n, 0);
    double block_bytes = 0;
    for (int o = 0; o < 18; ++o) {
        const std::string name = host::text(host::cell(names, static_cast<std::size_t>(o)));
        if (std::find(fields.begin(), fields.end(), name) == fields.end())
            continue;
        const mxArray *calls_of = host::field(log, name);
        const std::vector<double> rows = column_of(log, name.c_str(), "call");
        for (double row : rows) {
            if (!(row >= 1 && row <= static_cast<double>(n)) || operation[static_cast<std::size_t>(row) - 1] != o + 1)
                violated("LOG." + name + ".call names a row of another operation");
            ++seen[static_cast<std::size_t>(row) - 1];
        }
        if (name == "get_Rawtrace") {
            const mxArray *blocks = host::field(calls_of, "values");
            for (std::size_t k = 0; k < rows.size(); ++k) {
                const mxArray *block = host::cell(blocks, k);
                if (block == nullptr)
                    violated("an unset cell of LOG.get_Rawtrace.values");
                block_bytes += 8.0 * host::rows(block) * host::columns(block);
            }
        }
    }
    for (std::size_t r = 0; r < n; ++r)
        if (seen[r] != 1)
            violated("row " + std::to_string(r + 1) + " of LOG.calls is in " + std::to_string(seen[r]) +
                     " operations' fields");
    if (block_bytes > static_cast<double>(kBlocksBytes))
        violated("the raw blocks add up to more than the blocks file holds");
    for (double row : column_of(log, "variables", "call"))
        if (!(row >= 0 && row <= static_cast<double>(n)))
            violated("LOG.variables.call names no row");
    const std::vector<double> lost = host::values(host::field(log, "lost"));
    if (lost.size() != 1 || !(lost[0] >= 0))
        violated("LOG.lost is no count of bytes");
}

// The raw blocks of `log` hold samples: the text gives their places in
// a blocks file of them all, one after the other, not the file's own.
bool has_blocks(const mxArray *log)
{
    const std::vector<std::string> fields = host::field_names(log);
    if (std::find(fields.begin(), fields.end(), "get_Rawtrace") == fields.end())
        return false;
    const mxArray *blocks = host::field(host::field(log, "get_Rawtrace"), "values");
    for (std::size_t k = 0; k < static_cast<std::size_t>(host::rows(blocks)); ++k)
        if (host::rows(host::cell(blocks, k)) * host::columns(host::cell(blocks, k)) > 0)
            return true;
    return false;
}

// The text of `log` is written; without raw blocks it reads back as the
// same calls, each as it threw or not and made by the library itself or
// not, and the same variable changes.
void check_text(const mxArray *log)
{
    mxArray *name = host::make_string(text_path);
    host::Result written = texter->call(0, {log, name});
    if (written.failed)
        violated("kivtrace_text refused a LOG of kivtrace_read: " + written.identifier + ": " + written.message);
    if (has_blocks(log)) {
        host::destroy(name);
        return;
    }
    host::Result again = reader->call(1, {name});
    host::destroy(name);
    if (again.failed)
        violated("the text of a LOG does not read back: " + again.identifier + ": " + again.message);
    const mxArray *back = again.outputs.at(0);
    for (const char *column : {"operation", "threw", "inner"})
        if (column_of(log, "calls", column) != column_of(back, "calls", column))
            violated(std::string("the text of a LOG reads back with another LOG.calls.") + column);
    if (column_of(log, "variables", "call").size() != column_of(back, "variables", "call").size())
        violated("the text of a LOG reads back with other variable changes");
    host::destroy(again.outputs[0]);
}

void expect_clean(const host::Counts &before, const char *what)
{
    const host::Counts now = host::counts();
    if (now.arrays_alive != before.arrays_alive)
        violated(std::string(what) + " left arrays alive");
    if (now.memory_alive != 0)
        violated(std::string(what) + " left memory of mxMalloc held");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const char *tmp = std::getenv("TMPDIR");
    const std::string folder = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/kiv-fuzz-log-" +
                               std::to_string(getpid());
    if (system(("mkdir -p '" + folder + "'").c_str()) != 0)
        violated("cannot make " + folder);
    log_path = folder + "/fuzz.log";
    text_path = folder + "/fuzz.txt";
    std::vector<double> blocks(kBlocksBytes / 8);
    for (std::size_t i = 0; i < blocks.size(); ++i)
        blocks[i] = static_cast<double>(i) / 3.0;
    std::FILE *file = std::fopen((log_path + ".blocks").c_str(), "wb");
    if (file == nullptr || std::fwrite(blocks.data(), 1, kBlocksBytes, file) != kBlocksBytes || std::fclose(file) != 0)
        violated("cannot write the blocks file");
    reader = std::make_unique<host::Module>(KIV_KIVTRACE_READ);
    texter = std::make_unique<host::Module>(KIV_KIVTRACE_TEXT);
    kivsim = std::make_unique<host::Module>(KIV_KIVSIM);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::FILE *file = std::fopen(log_path.c_str(), "wb");
    if (file == nullptr || (size > 0 && std::fwrite(data, 1, size, file) != size) || std::fclose(file) != 0)
        violated("cannot write the log");
    mxArray *name = host::make_string(log_path);
    const host::Counts before = host::counts();

    host::Result read = reader->call(1, {name});
    if (read.failed) {
        if (!one_of(read.identifier, "kiv:kivtrace:", {"cannotOpen", "empty", "notALog", "format", "damaged",
                                                       "blocks", "tooLarge"}))
            violated("the read raised " + read.identifier + ": " + read.message);
        if (read.identifier != "host:outOfMemory" && read.message.rfind("kivtrace: ", 0) != 0)
            violated("a message not of kivtrace: " + read.message);
    } else {
        check_log(read.outputs.at(0));
        check_text(read.outputs[0]);
        host::destroy(read.outputs[0]);
    }
    for (const host::Warning &warning : read.warnings)
        if (warning.identifier != "kiv:kivtrace:lostBytes" && warning.identifier != "kiv:kivtrace:zeroTail")
            violated("the read warned " + warning.identifier);
    expect_clean(before, "the read");

    mxArray *word = host::make_string("replay");
    host::Result replay = kivsim->call(0, {word, name});
    if (replay.failed && !one_of(replay.identifier, "kiv:kivsim:", {"cannotOpen", "empty", "notALog", "format",
                                                                    "damaged", "blocks", "tooLarge", "notLog",
                                                                    "outOfMemory"}))
        violated("the replay raised " + replay.identifier + ": " + replay.message);
    host::destroy(word);
    mxArray *off = host::make_string("off");
    mxArray *again = host::make_string("replay");
    host::Result stopped = kivsim->call(0, {again, off});
    if (stopped.failed)
        violated("kivsim('replay', 'off') failed: " + stopped.message);
    host::destroy(again);
    host::destroy(off);
    host::destroy(name);
    expect_clean(host::Counts{before.scalar_reads, before.data_reads, before.size_reads, before.arrays_made,
                              before.arrays_alive - 1, 0},
                 "the replay");
    return 0;
}
