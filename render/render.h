// How a KivControl call is written out: one function per operation that
// renders it with its exact arguments, e.g. "Kiv_Init(2, 8)",
// "Check(4294967296)", "Anaout(0.100000001)", and the results as text.
// The simulated board's journal and the kivtrace log both write calls
// through these, so the two always read the same.
#ifndef KIV_RENDER_H
#define KIV_RENDER_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kivcontrol.h"

namespace kivrender {

// Text written into a caller's buffer: never past its end, always
// terminated; what does not fit is cut off.
struct Text {
    char *data;
    size_t capacity;  // bytes of data, the terminating zero included
    size_t used;

    Text(char *buffer, size_t size) : data(buffer), capacity(size), used(0)
    {
        if (capacity)
            data[0] = '\0';
    }
    // The pieces of a call: text as it stands, an integer in decimal, a
    // real number as real() or shortest() writes it.
    // Inline, so that a literal's length is known where it is put.
    void put(const char *text) { put(text, std::strlen(text)); }
    void put(int64_t value);
    void put_unsigned(uint64_t value);
    void put_real(double value);
    void put_shortest(double value);

private:
    void put(const char *text, size_t length)
    {
        if (capacity == 0 || used >= capacity - 1)
            return;
        const size_t room = capacity - 1 - used;
        const size_t n = length < room ? length : room;
        std::memcpy(data + used, text, n);
        used += n;
        data[used] = '\0';
    }
};

// A real number as a call is written: %.9g (enough to tell any two floats
// apart), or NaN (any sign), Inf, -Inf; a point as the decimal mark
// whatever the locale.
struct RealText {
    char text[32];
};
RealText real(double value);

// The eighteen operations, numbered from 1 in this order wherever a call
// is stored as a number (the kivtrace log, a replay).
constexpr int kOperationCount = 18;
constexpr const char *kOperationNames[kOperationCount] = {
    "Kiv_Init",    "Kiv_Clear", "Reset_Status", "Check",          "get_Rawtrace", "get_Level",
    "Set_Window",  "set_Noise", "get_Noise",    "ShiftOffset",    "SetZero",      "Use_Mouse",
    "get_Cursor_Pos", "get_Eye", "DO_Word",     "DO_Bit",         "Pulse",        "Anaout",
};

// The shortest text that reads back to the same double (NaN, Inf and -Inf
// as real() writes them): at most kShortestChars characters, written at
// `out` without a terminating zero; returns the end.
constexpr size_t kShortestChars = 24;
char *shortest(char *out, double value);

// `value` in decimal at `out`, without a terminating zero; returns the end.
char *decimal(char *out, uint64_t value);

// A Set_Window entry shows at most this many of the caller's floats.
constexpr int kWindowValuesShown = 40;

// The calls, as the operations of kivcontrol.h take them. Areas show as
// "area". Set_Window reads at most the first 40 of the 5 * count floats
// (none when count <= 0), shows " ..." after them when there were more,
// and NULL for a null buffer with count > 0.
void Kiv_Init(Text &out, int32_t board, int32_t channels);
void Kiv_Clear(Text &out);
void Reset_Status(Text &out, int32_t value);
void Check(Text &out, int64_t value);
void get_Rawtrace(Text &out, double *area);
void get_Level(Text &out, double *area);
void Set_Window(Text &out, int32_t count, const float *windows, uint16_t shape, float scalex, float scaley);
// The same with every one of the 5 * count floats; kWholeWindowChars is
// the room it takes per window.
void Set_Window_whole(Text &out, int32_t count, const float *windows, uint16_t shape, float scalex, float scaley);
constexpr size_t kWholeWindowChars = 5 * 16;
void set_Noise(Text &out, bool on);
void get_Noise(Text &out);
void ShiftOffset(Text &out, float a, float b);
void SetZero(Text &out);
void Use_Mouse(Text &out, int64_t mode, double *area);
void get_Cursor_Pos(Text &out, double *area);
void get_Eye(Text &out, double *area);
void DO_Word(Text &out, uint16_t word);
void DO_Bit(Text &out, int32_t bit, uint16_t value);
void Pulse(Text &out, uint16_t a, int64_t b);
void Anaout(Text &out, float value);

// Results: an integer; the pair get_Noise hands out, "[first second]" or
// NULL; an OffsetRecord, "[v0 v1 v2 v3]"; every value in its shortest()
// form, so that it reads back to the double the gateway returned.
void result(Text &out, int value);
void result(Text &out, const double *pair);
void result(Text &out, const OffsetRecord &record);

}  // namespace kivrender

#endif
