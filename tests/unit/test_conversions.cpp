// The conversion rules at their bounds, one table per rule.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "conversions.h"

namespace {

// The extreme inputs shared by the tables below. Both infinities and NaN go through every numeric
// conversion here, so each table states what its rule gives when no ordinary result exists.
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();
// 2^63, the first value past the int64_t range. A double holds it exactly but cannot hold
// INT64_MAX, so the largest input that fits is the next double down, 2^63 - 1024.
const double two63 = 9223372036854775808.0;

template <class T>
struct Case {
    double input;
    T expected;
};

// The range test applies to the truncated value, not the input: 2147483647.9 still gives
// 2147483647, while 2147483648.0 gives INT32_MIN. INT32_MIN is therefore ambiguous, being both the
// honest result for -2147483648.9 and the mark of an input that does not fit. The 2^32 row rules
// out taking the low half of a 64-bit truncation, which would give 0.
TEST(IntConversion, TruncatesTowardZeroAndMapsEverythingElseToTheMinimum)
{
    const Case<int32_t> cases[] = {
        {2.9, 2}, {-2.9, -2}, {-0.5, 0}, {0.5, 0}, {-0.0, 0}, {0.0, 0},
        {2147483647.0, 2147483647}, {2147483647.9, 2147483647},
        {2147483648.0, INT32_MIN}, {2147483649.0, INT32_MIN},
        {-2147483648.0, INT32_MIN}, {-2147483648.9, INT32_MIN}, {-2147483647.5, -2147483647},
        {-2147483649.0, INT32_MIN}, {1e300, INT32_MIN}, {-1e300, INT32_MIN},
        {inf, INT32_MIN}, {-inf, INT32_MIN}, {nan, INT32_MIN}, {-nan, INT32_MIN},
        {4294967296.0, INT32_MIN}, {5e-324, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kiv::to_int(c.input), c.expected) << "input " << c.input;
}

TEST(WideConversion, KeepsTheWhole64BitTruncation)
{
    // 9007199254740993 is 2^53 + 1, which no double holds; the literal itself becomes 2^53 before
    // the call, hence the expected value one lower.
    const Case<int64_t> cases[] = {
        {3.7, 3}, {-1.0, -1}, {-1.9, -1}, {-0.5, 0}, {4294967296.5, 4294967296LL},
        {4294967295.0, 4294967295LL}, {2147483648.0, 2147483648LL},
        {9007199254740993.0, 9007199254740992LL},
        {-two63, INT64_MIN}, {std::nextafter(two63, 0.0), 9223372036854774784LL},
        {two63, INT64_MIN}, {-std::nextafter(two63, inf), INT64_MIN},
        {1e19, INT64_MIN}, {-1e19, INT64_MIN},
        {inf, INT64_MIN}, {-inf, INT64_MIN}, {nan, INT64_MIN},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kiv::to_wide(c.input), c.expected) << "input " << c.input;
}

// Values wrap modulo 65536 instead of saturating: 65537 gives 1 and -1 gives 65535. NaN, the
// infinities and other inputs outside 64 bits give 0, because the low 16 bits of INT64_MIN are
// zero. The last row, 2^63 - 1024, ends in 0xFC00, which is 64512.
TEST(WordConversion, KeepsTheLow16BitsOfThe64BitTruncation)
{
    const Case<uint16_t> cases[] = {
        {65535.9, 65535}, {65536.0, 0}, {65537.0, 1}, {4294967297.0, 1},
        {-1.0, 65535}, {-1.5, 65535}, {-0.5, 0}, {-65536.0, 0}, {-65537.0, 65535},
        {3.7, 3}, {2.0, 2}, {nan, 0}, {inf, 0}, {-inf, 0}, {two63, 0}, {-two63, 0}, {1e300, 0},
        {std::nextafter(two63, 0.0), 64512},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kiv::to_word(c.input), c.expected) << "input " << c.input;
}

// Comparing bits tells -0.0f from 0.0f and lets a NaN equal itself, neither of which == does.
uint32_t bits_of(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

TEST(SingleConversion, RoundsToNearestEvenAndSaturatesAtTheIeeeBound)
{
    const float largest = std::numeric_limits<float>::max();
    const float finf = std::numeric_limits<float>::infinity();
    // Halfway between the largest float, 2^128 - 2^104, and 2^128. The tie goes to the even side,
    // which is out of range, so the bound itself becomes infinity and the double just below it
    // stays the largest float.
    const double bound = 0x1.ffffffp127;  // 2^128 - 2^103
    // Ties show the rounding: 16777217 lies between 16777216 and 16777218 and goes down, 16777219
    // lies between 16777218 and 16777220 and goes up, each to the even significand.
    const Case<float> cases[] = {
        {2.5, 2.5f}, {0.1, 0x1.99999ap-4f}, {16777217.0, 16777216.0f}, {16777219.0, 16777220.0f},
        {1e39, finf}, {-1e39, -finf}, {inf, finf}, {-inf, -finf},
        {bound, finf}, {-bound, -finf}, {std::nextafter(bound, 0.0), largest},
        {static_cast<double>(largest), largest}, {std::nextafter(static_cast<double>(largest), inf), largest},
        {-std::nextafter(static_cast<double>(largest), inf), -largest},
        {1e-46, 0.0f}, {0x1p-149, 0x1p-149f}, {-2.0, -2.0f},
    };
    for (const auto &c : cases)
        EXPECT_EQ(bits_of(kiv::to_single(c.input)), bits_of(c.expected)) << "input " << c.input;
    EXPECT_EQ(static_cast<double>(kiv::to_single(0.1)), 0.100000001490116119384765625);
    // Only NaN-ness is checked here; the block test below pins the NaN's bits.
    EXPECT_TRUE(std::isnan(kiv::to_single(nan)));
    EXPECT_TRUE(std::signbit(kiv::to_single(-0.0)));
    // An underflow to zero keeps its sign, which == would not show.
    EXPECT_TRUE(std::signbit(kiv::to_single(-1e-46)));
}

// Builds NaNs with a chosen sign and payload for the block test.
double double_of(uint64_t bits)
{
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The block conversion of kivsetwindow: the vector body (eight at a time)
// and the one-by-one tail give the single conversion's bits, for every
// length from 0 to 25, and write nothing past the count.
TEST(SingleConversion, OfABlockGivesTheSameBitsInTheBodyAndTheTail)
{
    const float largest = std::numeric_limits<float>::max();
    const float finf = std::numeric_limits<float>::infinity();
    const double bound = 0x1.ffffffp127;
    struct Bits {
        double input;
        uint32_t expected;
    };
    // Expected values are bit patterns so that NaN rows can be compared. Payloads are cut from the
    // top: 0x7ffc000000000000 has its two highest fraction bits set, and so has 0x7fe00000.
    const Bits cases[] = {
        {2.5, bits_of(2.5f)}, {0.1, 0x3dcccccdu}, {16777217.0, bits_of(16777216.0f)},
        {1e39, bits_of(finf)}, {-1e39, bits_of(-finf)}, {bound, bits_of(finf)},
        {std::nextafter(bound, 0.0), bits_of(largest)}, {-std::nextafter(bound, 0.0), bits_of(-largest)},
        {-inf, bits_of(-finf)}, {-0.0, 0x80000000u}, {-1e-46, 0x80000000u}, {0x1p-149, 1u},
        {double_of(0x7ffc000000000000u), 0x7fe00000u},  // a NaN keeps its sign and top payload bits
        {double_of(0xfff8000000000000u), 0xffc00000u},
    };
    const size_t n = sizeof cases / sizeof cases[0];
    const float untouched = 1234.5f;
    // 25 is three blocks of eight and a tail of one, so each tail length from 0 to 7 occurs, with
    // and without a full block before it.
    for (int64_t count = 0; count <= 25; ++count) {
        // One element more than count: the extra output is the guard checked after the call, and
        // the extra input is a real case, so converting one too many would overwrite the guard. It
        // also keeps both vectors non-empty at count 0.
        std::vector<double> values(static_cast<size_t>(count) + 1);
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = cases[(i * 5) % n].input;  // a different order in every block
        std::vector<float> out(values.size(), untouched);
        kiv::to_singles(values.data(), count, out.data());
        // The step of 5 shares no factor with the 14 cases, so any 14 consecutive elements use
        // each case once. The same index formula must be used for filling and for checking.
        for (size_t i = 0; i < static_cast<size_t>(count); ++i)
            EXPECT_EQ(bits_of(out[i]), cases[(i * 5) % n].expected) << "count " << count << ", element " << i;
        EXPECT_EQ(bits_of(out[static_cast<size_t>(count)]), bits_of(untouched)) << "count " << count;
    }
}

// No truncation comes first: 0.5 and the smallest subnormal, 5e-324, are true although their
// integer part is 0. NaN is true as well, since it does not equal zero.
TEST(FlagConversion, IsFalseExactlyForZero)
{
    const Case<bool> cases[] = {
        {0.0, false}, {-0.0, false}, {1.0, true}, {0.5, true}, {-3.0, true},
        {5e-324, true}, {inf, true}, {-inf, true}, {nan, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kiv::to_flag(c.input), c.expected) << "input " << c.input;
}

// Every int32_t and every finite float fits a double without rounding, so these compare with ==.
// Negative zero needs signbit, because -0.0 == 0.0.
TEST(ResultAndWidening, AreExact)
{
    for (const int32_t result : {INT32_MIN, -1, 0, 1, INT32_MAX})
        EXPECT_EQ(kiv::from_result(result), static_cast<double>(result));
    EXPECT_EQ(kiv::widen(0x1.99999ap-4f), 0.100000001490116119384765625);
    EXPECT_EQ(kiv::widen(std::numeric_limits<float>::max()), 0x1.fffffep127);
    EXPECT_EQ(kiv::widen(0x1p-149f), 0x1p-149);
    EXPECT_TRUE(std::signbit(kiv::widen(-0.0f)));
}

}  // namespace
