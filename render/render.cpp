// The text of each KivControl call and result (render.h).
#include "render.h"

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace kivrender {

void Text::append(const char *format, ...)
{
    if (capacity == 0 || used >= capacity - 1)
        return;
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(data + used, capacity - used, format, args);
    va_end(args);
    if (n > 0)
        used = used + static_cast<size_t>(n) < capacity ? used + static_cast<size_t>(n) : capacity - 1;
}

RealText real(double value)
{
    RealText out;
    if (std::isnan(value)) {
        std::snprintf(out.text, sizeof out.text, "NaN");
    } else if (std::isinf(value)) {
        std::snprintf(out.text, sizeof out.text, value > 0 ? "Inf" : "-Inf");
    } else {
        // As printf's %.9g in the C locale, whatever the process's locale,
        // and several times faster (the trace log renders every argument).
        const std::to_chars_result end =
            std::to_chars(out.text, out.text + sizeof out.text - 1, value, std::chars_format::general, 9);
        *end.ptr = '\0';
    }
    return out;
}

void Kiv_Init(Text &out, int32_t board, int32_t channels)
{
    out.append("Kiv_Init(%d, %d)", static_cast<int>(board), static_cast<int>(channels));
}

void Kiv_Clear(Text &out) { out.append("Kiv_Clear()"); }

void Reset_Status(Text &out, int32_t value) { out.append("Reset_Status(%d)", static_cast<int>(value)); }

void Check(Text &out, int64_t value) { out.append("Check(%" PRId64 ")", value); }

void get_Rawtrace(Text &out, double *) { out.append("get_Rawtrace(area)"); }

void get_Level(Text &out, double *) { out.append("get_Level(area)"); }

void Set_Window(Text &out, int32_t count, const float *windows, uint16_t shape, float scalex, float scaley)
{
    out.append("Set_Window(%d, ", static_cast<int>(count));
    if (count > 0 && !windows) {
        out.append("NULL");
    } else {
        const int64_t given = count > 0 ? 5 * static_cast<int64_t>(count) : 0;
        const int64_t shown = given < kWindowValuesShown ? given : kWindowValuesShown;
        out.append("[");
        for (int64_t i = 0; i < shown; ++i)
            out.append(i ? " %s" : "%s", real(windows[i]).text);
        out.append(given > shown ? " ...]" : "]");
    }
    out.append(", %u, %s, %s)", static_cast<unsigned>(shape), real(scalex).text, real(scaley).text);
}

void set_Noise(Text &out, bool on) { out.append("set_Noise(%s)", on ? "true" : "false"); }

void get_Noise(Text &out) { out.append("get_Noise()"); }

void ShiftOffset(Text &out, float a, float b) { out.append("ShiftOffset(%s, %s)", real(a).text, real(b).text); }

void SetZero(Text &out) { out.append("SetZero()"); }

void Use_Mouse(Text &out, int64_t mode, double *) { out.append("Use_Mouse(%" PRId64 ", area)", mode); }

void get_Cursor_Pos(Text &out, double *) { out.append("get_Cursor_Pos(area)"); }

void get_Eye(Text &out, double *) { out.append("get_Eye(area)"); }

void DO_Word(Text &out, uint16_t word) { out.append("DO_Word(%u)", static_cast<unsigned>(word)); }

void DO_Bit(Text &out, int32_t bit, uint16_t value)
{
    out.append("DO_Bit(%d, %u)", static_cast<int>(bit), static_cast<unsigned>(value));
}

void Pulse(Text &out, uint16_t a, int64_t b) { out.append("Pulse(%u, %" PRId64 ")", static_cast<unsigned>(a), b); }

void Anaout(Text &out, float value) { out.append("Anaout(%s)", real(value).text); }

void result(Text &out, int value) { out.append("%d", value); }

void result(Text &out, const double *pair)
{
    if (!pair)
        out.append("NULL");
    else
        out.append("[%s %s]", real(pair[0]).text, real(pair[1]).text);
}

void result(Text &out, const OffsetRecord &record)
{
    out.append("[%s %s %s %s]", real(record.v[0]).text, real(record.v[1]).text, real(record.v[2]).text,
               real(record.v[3]).text);
}

}  // namespace kivrender
