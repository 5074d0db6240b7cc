// Logs of the binary format written by hand for the reader's and the
// replay's tests (and the fuzzer's seeds): parts, calls with every kind of
// payload, calibrations, notes, closings, laid out as record.h says.
#ifndef KIV_TEST_LOG3_BUILDER_H
#define KIV_TEST_LOG3_BUILDER_H

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "record.h"

namespace test {

namespace log3 = kivtrace::log3;

class Log3 {
public:
    std::string bytes;

    struct Part {
        std::string blocks;  // the blocks file's name, "" for none
        std::uint64_t monotonic = 5000000000;
        std::uint8_t clock = log3::kClockMonotonic;
        double rate = 1e9;
        std::uint64_t ticks = 0;
        std::string date = "2026-12-18 12:45:43";
        std::string library = "/tmp/kivlab/libKivControl-real.so";
        std::string previous;
        std::uint64_t process = 13132;
        bool magic = true;  // false: a header whose magic was never stored
    };

    // Starts a part at the next multiple of 4096 bytes.
    void part(const Part &p)
    {
        bytes.resize((bytes.size() + log3::kPartAlign - 1) / log3::kPartAlign * log3::kPartAlign, '\0');
        const std::string texts = p.date + p.library + p.blocks + p.previous;
        log3::PartHeader header{};
        if (p.magic)
            std::memcpy(header.magic, log3::kMagic, sizeof header.magic);
        header.head = log3::Head{static_cast<std::uint32_t>(sizeof header + log3::padded(texts.size())), log3::kPart, 0, 0};
        header.format = log3::kFormat;
        header.clock = p.clock;
        header.variables = 7;
        header.process = p.process;
        header.ticks = p.ticks;
        header.monotonic = p.monotonic;
        header.ticksPerSecond = p.rate;
        header.text[0] = static_cast<std::uint32_t>(p.date.size());
        header.text[1] = static_cast<std::uint32_t>(p.library.size());
        header.text[2] = static_cast<std::uint32_t>(p.blocks.size());
        header.text[3] = static_cast<std::uint32_t>(p.previous.size());
        append(&header, sizeof header);
        append_padded(texts);
    }

    static log3::Variables variables(std::int32_t nChans, std::uint8_t usemouse, const std::vector<double> &status,
                                     std::uint8_t changed)
    {
        log3::Variables v{};
        v.nChans = nChans;
        v.Usemouse = usemouse;
        v.changed = changed;
        for (std::size_t i = 0; i < 7 && i < status.size(); ++i)
            v.Status[i] = status[i];
        return v;
    }

    void at_open(const log3::Variables &v)
    {
        log3::VariablesRecord record{log3::Head{sizeof(log3::VariablesRecord), log3::kVariables, 0, 0}, v};
        append(&record, sizeof record);
    }

    struct Call {
        std::uint8_t operation;  // 1 ... 18
        std::uint16_t flags = 0;
        std::uint64_t start = 0, end = 0;
        std::int64_t result = 0;
        log3::Arguments arguments{};
        log3::Values values{};
        std::string payload;  // doubles or floats, padded here
        bool changed = false;
        log3::Variables variables{};
    };

    void call(const Call &c)
    {
        const std::string payload = padded(c.payload);
        log3::CallRecord record{};
        const std::uint16_t flags = static_cast<std::uint16_t>(c.flags | (c.changed ? log3::kChanged : 0));
        record.head = log3::Head{static_cast<std::uint32_t>(sizeof record + payload.size() +
                                                            (c.changed ? sizeof(log3::Variables) : 0)),
                                 log3::kCall, c.operation, flags};
        record.start = c.start;
        record.end = c.end;
        record.result = c.result;
        record.arguments = c.arguments;
        record.values = c.values;
        append(&record, sizeof record);
        bytes += payload;
        if (c.changed)
            append(&c.variables, sizeof c.variables);
    }

    void calibration(std::uint64_t ticks, std::uint64_t monotonic)
    {
        log3::CalibrationRecord record{log3::Head{sizeof record, log3::kCalibration, 0, 0}, ticks, monotonic};
        append(&record, sizeof record);
    }

    void note(std::uint8_t kind, const std::string &text)
    {
        log3::NoteRecord record{log3::Head{static_cast<std::uint32_t>(sizeof record + log3::padded(text.size())),
                                           log3::kNote, kind, 0},
                                static_cast<std::uint32_t>(text.size()), 0};
        append(&record, sizeof record);
        append_padded(text);
    }

    void closing(std::uint64_t calls)
    {
        log3::ClosingRecord record{log3::Head{sizeof record, log3::kClosing, log3::kStopClosed, 0}, calls,
                                   bytes.size() + sizeof record, 0, log3::kClosingTrailer};
        append(&record, sizeof record);
    }

    static std::string floats(const std::vector<float> &values)
    {
        std::string out(values.size() * sizeof(float), '\0');
        if (!out.empty())
            std::memcpy(&out[0], values.data(), out.size());
        return out;
    }

    void append(const void *data, std::size_t size) { bytes.append(static_cast<const char *>(data), size); }

private:
    static std::string padded(const std::string &text) { return text + std::string(log3::padded(text.size()) - text.size(), '\0'); }
    void append_padded(const std::string &text) { bytes += padded(text); }
};

}  // namespace test

#endif
