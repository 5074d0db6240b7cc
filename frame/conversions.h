// How MATLAB doubles become the library's argument types, and back.
// Every rule is defined for every double: the range is tested before any
// cast, since casting NaN or an out-of-range value is undefined in C++.
#ifndef KIV_CONVERSIONS_H
#define KIV_CONVERSIONS_H

#include <cmath>
#include <cstdint>
#include <cstring>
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
// The value is held to -largest ... largest before the cast, so that the
// cast only ever sees a value a float holds (or NaN, which the holding
// passes: a comparison with NaN is false). Rounding to nearest gives the
// largest float for the magnitudes held, and from the bound up the next
// step of the bits, an infinity: the sign bit apart, the largest float's
// bits plus one are those of infinity. Written as selects, without a
// branch of its own; to_singles does the same four to a vector.
inline float to_single(double value)
{
    const double largest = std::numeric_limits<float>::max();
    const double least = -largest;
    const double overflow = 0x1.ffffffp127;  // 2^128 - 2^103, halfway to 2^128
    double held = largest < value ? largest : value;
    held = least > held ? least : held;
    const float converted = static_cast<float>(held);  // IEC 559: NaN stays NaN
    uint32_t bits;
    std::memcpy(&bits, &converted, sizeof bits);
    bits += std::fabs(value) >= overflow ? 1u : 0u;
    float result;
    std::memcpy(&result, &bits, sizeof result);
    return result;
}

// to_single of values[0 ... count - 1] into out[0 ... count - 1], for the
// window buffer. On x86-64 (SSE2 is part of it) eight values at a time go
// through vector registers, two doubles to a register, by the same rule:
// held to -largest ... largest, converted by cvtpd2ps (round to nearest
// even, as the cast), then raised to infinity where the magnitude is at
// the bound or beyond. That is about 7 instructions an element with the
// register copies, and the loop runs at memory speed. (GCC's vectoriser
// at -O2 turns the selects of to_single, in blocks of fixed length, into
// masks and blends of about 12 an element, which measured some 15 %
// slower than the plain cast.) The last count % 8 values, and every value
// on other machines, go one by one.
inline void to_singles(const double *values, int64_t count, float *out)
{
    int64_t i = 0;
#if defined(__SSE2__) || defined(_M_X64)
    const __m128d sign = _mm_set1_pd(-0.0);
    const __m128d largest = _mm_set1_pd(std::numeric_limits<float>::max());
    const __m128d least = _mm_set1_pd(-std::numeric_limits<float>::max());
    const __m128d overflow = _mm_set1_pd(0x1.ffffffp127);
    // Four values: each held to -largest ... largest (minpd and maxpd give
    // their second operand when one is NaN, so a NaN passes with its sign),
    // converted, and where the magnitude is 2^128 - 2^103 or more, the
    // float's bits, now those of the largest float, raised by one to
    // those of the infinity of the same sign (the comparison gives all
    // ones, -1, in each lane where it holds; shufps keeps one 32-bit half
    // of each, and subtracting them adds one).
    const auto four = [&](const double *from) {
        const __m128d low = _mm_loadu_pd(from), high = _mm_loadu_pd(from + 2);
        const __m128 floats = _mm_movelh_ps(_mm_cvtpd_ps(_mm_max_pd(least, _mm_min_pd(largest, low))),
                                            _mm_cvtpd_ps(_mm_max_pd(least, _mm_min_pd(largest, high))));
        const __m128 beyond = _mm_shuffle_ps(_mm_castpd_ps(_mm_cmpge_pd(_mm_andnot_pd(sign, low), overflow)),
                                             _mm_castpd_ps(_mm_cmpge_pd(_mm_andnot_pd(sign, high), overflow)),
                                             _MM_SHUFFLE(2, 0, 2, 0));
        return _mm_castsi128_ps(_mm_sub_epi32(_mm_castps_si128(floats), _mm_castps_si128(beyond)));
    };
    for (; i + 8 <= count; i += 8) {
        _mm_storeu_ps(out + i, four(values + i));
        _mm_storeu_ps(out + i + 4, four(values + i + 4));
    }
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
