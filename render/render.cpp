// The text of each KivControl call and result (render.h).
#include "render.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace kivrender {

// By hand rather than by std::to_chars, whose integer form brings a
// table that the loader shares between libraries (a "unique" symbol),
// which would keep a library that uses it from ever unloading.
char *decimal(char *out, uint64_t value)
{
    char reversed[20];
    size_t count = 0;
    do {
        reversed[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value);
    while (count)
        *out++ = reversed[--count];
    return out;
}

void Text::put(int64_t value)
{
    char digits[24];
    char *end = digits;
    if (value < 0)
        *end++ = '-';
    const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    put(digits, static_cast<size_t>(decimal(end, magnitude) - digits));
}

void Text::put_unsigned(uint64_t value)
{
    char digits[24];
    put(digits, static_cast<size_t>(decimal(digits, value) - digits));
}

void Text::put_real(double value) { put(real(value).text); }

void Text::put_shortest(double value)
{
    char digits[kShortestChars];
    put(digits, static_cast<size_t>(shortest(digits, value) - digits));
}

static char *put_text(char *out, const char *text)
{
    const size_t n = std::strlen(text);
    std::memcpy(out, text, n);
    return out + n;
}

// NaN (any sign), Inf or -Inf at `out`; null for a finite value.
static char *special(char *out, double value)
{
    const char *text = std::isnan(value) ? "NaN" : std::isinf(value) ? (value > 0 ? "Inf" : "-Inf") : nullptr;
    if (!text)
        return nullptr;
    return put_text(out, text);
}

RealText real(double value)
{
    RealText out;
    char *end = special(out.text, value);
    // A whole number of at most 9 digits is its digits under %.9g too.
    const double magnitude = value < 0 ? -value : value;
    if (!end && value == 0)
        end = put_text(out.text, std::signbit(value) ? "-0" : "0");
    if (!end && magnitude >= 1 && magnitude < 1e9 && magnitude == static_cast<double>(static_cast<int64_t>(magnitude))) {
        end = out.text;
        if (value < 0)
            *end++ = '-';
        end = decimal(end, static_cast<uint64_t>(magnitude));
    }
    // As printf's %.9g in the C locale, whatever the process's locale,
    // and several times faster (the trace log renders every argument).
    if (!end)
        end = std::to_chars(out.text, out.text + sizeof out.text - 1, value, std::chars_format::general, 9).ptr;
    *end = '\0';
    return out;
}

// A whole number of at most 15 digits (or a zero) as std::to_chars writes it in its
// shortest form: its digits, unless the exponent form is shorter (printf's
// %e; a tie goes to the digits). Null when `value` is not such a number.
static char *whole(char *out, double value)
{
    if (value == 0)
        return std::signbit(value) ? put_text(out, "-0") : put_text(out, "0");
    const double magnitude = value < 0 ? -value : value;
    if (!(magnitude >= 1 && magnitude < 1e15) || magnitude != static_cast<double>(static_cast<int64_t>(magnitude)))
        return nullptr;
    const uint64_t n = static_cast<uint64_t>(magnitude);
    int digits = 0, zeros = 0;
    for (uint64_t rest = n; rest; rest /= 10)
        ++digits;
    for (uint64_t rest = n; rest % 10 == 0; rest /= 10)
        ++zeros;
    const int significant = digits - zeros;
    if (digits > significant + (significant > 1 ? 1 : 0) + 4)  // d[.ddd]e+XX is shorter
        return nullptr;
    if (value < 0)
        *out++ = '-';
    return decimal(out, n);
}

char *shortest(char *out, double value)
{
    char *end = special(out, value);
    if (!end)
        end = whole(out, value);  // several times faster, for counts and codes
    return end ? end : std::to_chars(out, out + kShortestChars, value).ptr;
}

void Kiv_Init(Text &out, int32_t board, int32_t channels)
{
    out.put("Kiv_Init(");
    out.put(int64_t{board});
    out.put(", ");
    out.put(int64_t{channels});
    out.put(")");
}

void Kiv_Clear(Text &out) { out.put("Kiv_Clear()"); }

void Reset_Status(Text &out, int32_t value)
{
    out.put("Reset_Status(");
    out.put(int64_t{value});
    out.put(")");
}

void Check(Text &out, int64_t value)
{
    out.put("Check(");
    out.put(value);
    out.put(")");
}

void get_Rawtrace(Text &out, double *) { out.put("get_Rawtrace(area)"); }

void get_Level(Text &out, double *) { out.put("get_Level(area)"); }

// Set_Window showing at most `most` of the 5 * count floats.
static void window_call(Text &out, int32_t count, const float *windows, uint16_t shape, float scalex, float scaley,
                        int64_t most)
{
    out.put("Set_Window(");
    out.put(int64_t{count});
    out.put(", ");
    if (count > 0 && !windows) {
        out.put("NULL");
    } else {
        const int64_t given = count > 0 ? 5 * static_cast<int64_t>(count) : 0;
        const int64_t shown = given < most ? given : most;
        out.put("[");
        for (int64_t i = 0; i < shown; ++i) {
            if (i)
                out.put(" ");
            out.put_real(windows[i]);
        }
        out.put(given > shown ? " ...]" : "]");
    }
    out.put(", ");
    out.put_unsigned(shape);
    out.put(", ");
    out.put_real(scalex);
    out.put(", ");
    out.put_real(scaley);
    out.put(")");
}

void Set_Window(Text &out, int32_t count, const float *windows, uint16_t shape, float scalex, float scaley)
{
    window_call(out, count, windows, shape, scalex, scaley, kWindowValuesShown);
}

void Set_Window_whole(Text &out, int32_t count, const float *windows, uint16_t shape, float scalex, float scaley)
{
    window_call(out, count, windows, shape, scalex, scaley, INT64_MAX);
}

void set_Noise(Text &out, bool on) { out.put(on ? "set_Noise(true)" : "set_Noise(false)"); }

void get_Noise(Text &out) { out.put("get_Noise()"); }

void ShiftOffset(Text &out, float a, float b)
{
    out.put("ShiftOffset(");
    out.put_real(a);
    out.put(", ");
    out.put_real(b);
    out.put(")");
}

void SetZero(Text &out) { out.put("SetZero()"); }

void Use_Mouse(Text &out, int64_t mode, double *)
{
    out.put("Use_Mouse(");
    out.put(mode);
    out.put(", area)");
}

void get_Cursor_Pos(Text &out, double *) { out.put("get_Cursor_Pos(area)"); }

void get_Eye(Text &out, double *) { out.put("get_Eye(area)"); }

void DO_Word(Text &out, uint16_t word)
{
    out.put("DO_Word(");
    out.put_unsigned(word);
    out.put(")");
}

void DO_Bit(Text &out, int32_t bit, uint16_t value)
{
    out.put("DO_Bit(");
    out.put(int64_t{bit});
    out.put(", ");
    out.put_unsigned(value);
    out.put(")");
}

void Pulse(Text &out, uint16_t a, int64_t b)
{
    out.put("Pulse(");
    out.put_unsigned(a);
    out.put(", ");
    out.put(b);
    out.put(")");
}

void Anaout(Text &out, float value)
{
    out.put("Anaout(");
    out.put_real(value);
    out.put(")");
}

void result(Text &out, int value) { out.put(int64_t{value}); }

// Values as "[a b ...]", each in its shortest() form.
static void values(Text &out, const double *v, int count)
{
    out.put("[");
    for (int i = 0; i < count; ++i) {
        if (i)
            out.put(" ");
        out.put_shortest(v[i]);
    }
    out.put("]");
}

void result(Text &out, const double *pair)
{
    if (!pair)
        out.put("NULL");
    else
        values(out, pair, 2);
}

void result(Text &out, const OffsetRecord &record)
{
    const double widened[4] = {record.v[0], record.v[1], record.v[2], record.v[3]};
    values(out, widened, 4);
}

}  // namespace kivrender
