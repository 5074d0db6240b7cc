// How MATLAB doubles become the library's argument types, and back.
// Every rule is defined for every double: the range is tested before any
// cast, since casting NaN or an out-of-range value is undefined in C++.
#ifndef KIV_CONVERSIONS_H
#define KIV_CONVERSIONS_H

#include <cmath>
#include <cstdint>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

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
// Those two ranges are what rounding to nearest gives anyway; they are set
// before the cast so that the cast only ever sees a value a float can hold
// (an infinity, a NaN or at most the largest float). Written as selects,
// without a branch.
inline float to_single(double value)
{
    const double largest = std::numeric_limits<float>::max();
    const double overflow = 0x1.ffffffp127;  // 2^128 - 2^103, halfway to 2^128
    const double magnitude = std::fabs(value);
    double held = magnitude > largest ? largest : magnitude;  // NaN compares false: kept
    held = magnitude >= overflow ? std::numeric_limits<double>::infinity() : held;
    return static_cast<float>(std::copysign(held, value));  // the sign of NaN, -0 and -Inf kept
}

// to_single of values[0 ... count - 1] into out[0 ... count - 1], for the
// window buffer. On x86-64 (SSE2 is part of it) four values at a time go
// through the same steps in vector registers: the magnitude held to the
// largest float by minpd, raised to infinity from the bound up by maxpd
// (both give their second operand when one is NaN, so a NaN passes), the
// sign put back, then cvtpd2ps, which rounds to nearest even as the cast
// does. GCC at -O2 turns the selects of to_single into masks and blends of
// about 12 instructions an element, slower than the memory; these take 2.
// The last count % 4 values, and every value elsewhere, go one by one.
inline void to_singles(const double *values, int64_t count, float *out)
{
    int64_t i = 0;
#if defined(__SSE2__) || defined(_M_X64)
    const __m128d sign = _mm_set1_pd(-0.0);
    const __m128d largest = _mm_set1_pd(std::numeric_limits<float>::max());
    const __m128d overflow = _mm_set1_pd(0x1.ffffffp127);
    const __m128d infinity = _mm_set1_pd(std::numeric_limits<double>::infinity());
    const auto two = [&](__m128d value) {
        const __m128d magnitude = _mm_andnot_pd(sign, value);
        __m128d held = _mm_min_pd(largest, magnitude);
        held = _mm_max_pd(_mm_and_pd(_mm_cmpge_pd(magnitude, overflow), infinity), held);
        return _mm_cvtpd_ps(_mm_or_pd(held, _mm_and_pd(sign, value)));
    };
    for (; i + 4 <= count; i += 4)
        _mm_storeu_ps(out + i, _mm_movelh_ps(two(_mm_loadu_pd(values + i)), two(_mm_loadu_pd(values + i + 2))));
#endif
    for (; i < count; ++i)
        out[i] = to_single(values[i]);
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
