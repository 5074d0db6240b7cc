// Writes the binary seeds of kiv_fuzz_log's corpus, laid out as
// record.h says: a part of every operation and kind of record, two parts
// lined up on the clock, a killed part, a text part that goes on in a
// binary one. Each names the fuzzer's blocks file, fuzz.log.blocks (eight
// 1024 x 4 blocks). The logs the proxy wrote are in the corpus as they are.
//   kiv_fuzz_log_seeds <corpus folder>
#include <cstdio>
#include <cstring>
#include <string>

#include "log3_builder.h"

namespace {

using test::Log3;
namespace log3 = kivtrace::log3;

// A call lasts 700 ticks of its part's clock, so starts given 1000 apart, as in every_operation,
// never overlap. The braces below zero the fields a caller leaves alone.
Log3::Call call(std::uint8_t operation, std::uint64_t start, std::uint16_t flags = 0)
{
    Log3::Call c{};
    c.operation = operation;
    c.flags = flags;
    c.start = start;
    c.end = start + 700;
    return c;
}

// Every operation once, with every kind of payload and flag.
void every_operation(Log3 &log, std::uint64_t at)
{
    for (std::uint8_t o = 1; o <= 18; ++o) {
        // Operation 1 runs from at + 1000 to at + 1700, operation 2 starts at at + 2000, and so
        // on; at has to be in the ticks of the part last added to the log.
        Log3::Call c = call(o, at + o * 1000u);
        switch (o) {
        case 1:
            c.arguments.bytes[4] = 4;
            c.changed = true;
            c.variables = Log3::variables(4, 0, {}, log3::kHasNChans);
            break;
        case 5:
            // 4096 is the 1024 x 4 samples of one block, and 32768 the bytes these take as
            // doubles.
            c.values.span.offset = 32768;
            c.values.span.count = 4096;
            break;
        case 6:
            // The count has to agree with the payload: 16 bytes are two 8-byte values.
            c.values.span.count = 2;
            c.payload = std::string(16, '\x3f');
            break;
        case 7:
            c.arguments.bytes[0] = 2;
            c.values.span.count = 10;
            c.payload = Log3::floats({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
            break;
        case 9: c.flags = log3::kNoPair; break;
        case 10:
        // Negative zero compares equal to 0, so only its sign bit shows whether the record was
        // carried over unchanged.
        case 11: c.values.record[2] = -0.0f; break;
        case 12:
            c.flags = log3::kInner;
            c.changed = true;
            c.variables = Log3::variables(4, 1, {1, 2, 3, 4, 5, 6, 7}, log3::kHasUsemouse | log3::kHasStatus);
            break;
        case 13: c.flags = log3::kNullArea; break;
        case 14: c.flags = log3::kThrew; break;
        default: c.values.pair[0] = 0.5; break;
        }
        log.call(c);
    }
}

// Ticks and monotonic time start equal, so a call's start can be given straight in monotonic time;
// a part on another clock must set clock, rate and ticks itself.
Log3::Part part(std::uint64_t monotonic)
{
    Log3::Part p;
    p.blocks = "fuzz.log.blocks";
    p.monotonic = monotonic;
    p.ticks = monotonic;
    return p;
}

bool write(const std::string &folder, const char *name, const std::string &bytes)
{
    const std::string path = folder + "/" + name;
    std::FILE *file = std::fopen(path.c_str(), "wb");
    const bool written = file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Buffered bytes may reach the disk only here, so a failing close also makes the seed fail.
    if (file != nullptr && std::fclose(file) != 0)
        return false;
    if (!written)
        std::fprintf(stderr, "kiv_fuzz_log_seeds: cannot write %s\n", path.c_str());
    return written;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: kiv_fuzz_log_seeds <corpus folder>\n");
        return 2;
    }
    const std::string folder = argv[1];

    Log3 every;
    every.part(part(5000000000));
    every.at_open(Log3::variables(0, 0, {}, 7));
    every_operation(every, 5000000000);
    every.note(log3::kNoteMissing, "the real library does not export get_Noise");
    // 18 is the number of calls every_operation added; of the four logs only this one gets a
    // closing.
    every.closing(18);

    Log3 counter;
    Log3::Part tsc = part(7000000000);
    tsc.clock = log3::kClockTsc;
    tsc.rate = 3e9;
    tsc.ticks = 1000000000000;
    counter.part(tsc);
    counter.call(call(15, tsc.ticks + 1500000000));
    // At 3e9 ticks a second, 3000000000 ticks are 1 s, but the monotonic time given is 1000 ns
    // more, so rate and calibration differ slightly. The calls lie 0.5 s and 1.5 s into the part,
    // one on either side.
    counter.calibration(tsc.ticks + 3000000000, tsc.monotonic + 1000001000);
    counter.call(call(16, tsc.ticks + 4500000000));
    counter.part(part(17000000000));
    every_operation(counter, 17000000000);

    Log3 killed;
    killed.part(part(5000000000));
    every_operation(killed, 5000000000);
    // Built in a log of its own, so that the record's first bytes are at index 0 and can be
    // cleared before it is appended. Its other bytes stay, followed by 4096 zeros.
    Log3 unstored;
    unstored.call(call(14, 5000900000));
    std::memset(&unstored.bytes[0], 0, 8);
    killed.bytes += unstored.bytes + std::string(4096, '\0');

    // The text's clock is 1 s before the binary part's 5000000000, so time rises across the join.
    Log3 mixed{"# kivtrace log, format 2\n# clock 4000000000 ns\n# blocks fuzz.log.blocks\n"
               "       100  get_Rawtrace(area) -> 0  [1 us]  = block 0 1024x4\n"};
    mixed.part(part(5000000000));
    every_operation(mixed, 5000000000);

    // The first seed that fails stops the rest; those already written stay in the folder.
    return write(folder, "binary-every-operation", every.bytes) && write(folder, "binary-two-clocks", counter.bytes) &&
                   write(folder, "binary-killed", killed.bytes) && write(folder, "text-then-binary", mixed.bytes)
               ? 0
               : 1;
}
