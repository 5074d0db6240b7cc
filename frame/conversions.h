// How MATLAB doubles become the library's argument types, and back.
// Every rule is defined for every double: the range is tested before any
// cast, since casting NaN or an out-of-range value is undefined in C++.
#ifndef KIV_CONVERSIONS_H
#define KIV_CONVERSIONS_H

#include <cmath>
#include <cstdint>
#include <limits>

static_assert(std::numeric_limits<float>::is_iec559, "float must be IEC 559 single precision");
static_assert(std::numeric_limits<double>::is_iec559, "double must be IEC 559 double precision");

namespace kiv {

// Truncates toward zero. NaN, and values whose truncation lies outside
// -2147483648 ... 2147483647, give -2147483648. 2.9 -> 2, -0.5 -> 0.
inline int32_t to_int(double value)
{
    if (value > -2147483649.0 && value < 2147483648.0)
        return static_cast<int32_t>(value);
    return std::numeric_limits<int32_t>::min();
}

// Truncates toward zero to 64 bits. NaN, and values outside -2^63 ... 2^63
// (exclusive above), give -9223372036854775808.
inline int64_t to_wide(double value)
{
    if (value >= -9223372036854775808.0 && value < 9223372036854775808.0)
        return static_cast<int64_t>(value);
    return std::numeric_limits<int64_t>::min();
}

// The low 16 bits of the 64-bit truncation. 65536 -> 0, -1 -> 65535, NaN -> 0.
inline uint16_t to_word(double value)
{
    return static_cast<uint16_t>(static_cast<uint64_t>(to_wide(value)) & 0xFFFFu);
}

// Rounds to the nearest float, ties to even. Magnitudes from 2^128 - 2^103
// up become infinities; those between the largest float and that bound
// become the largest float; NaN stays NaN.
inline float to_single(double value)
{
    const double largest = std::numeric_limits<float>::max();
    const double overflow = 0x1.ffffffp127;  // 2^128 - 2^103, halfway to 2^128
    const double magnitude = std::fabs(value);
    if (magnitude >= overflow)
        return value < 0 ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    if (magnitude > largest)
        return static_cast<float>(std::copysign(largest, value));
    return static_cast<float>(value);  // IEC 559: NaN stays NaN
}

// False exactly when the value compares equal to zero: +0 and -0 give
// false, NaN gives true.
inline bool to_flag(double value)
{
    return value != 0.0;
}

// A library result, exactly.
inline double from_result(int32_t result)
{
    return static_cast<double>(result);
}

// A float from the library, exactly.
inline double widen(float value)
{
    return static_cast<double>(value);
}

}  // namespace kiv

#endif
