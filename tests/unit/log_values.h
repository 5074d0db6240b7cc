// Values for the tests of logs written by hand: a raw block with the
// doubles a rendering could lose (-0, NaN, a subnormal), its bytes as a
// blocks file holds them, and bits to compare doubles by.
#ifndef KIV_TEST_LOG_VALUES_H
#define KIV_TEST_LOG_VALUES_H

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace test {

constexpr double kTiny = 4.9406564584124654e-324;  // the smallest subnormal

// One 1024 x 4 raw block.
inline std::vector<double> raw_block()
{
    std::vector<double> block(1024 * 4);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<double>(i) / 3.0 - 100.0;
    block[5] = -0.0;
    block[6] = std::nan("");
    block[7] = kTiny;
    return block;
}

// The bytes of `values` as a blocks file holds them (little-endian).
inline std::string doubles_bytes(const std::vector<double> &values)
{
    std::string bytes(values.size() * sizeof(double), '\0');
    if (!bytes.empty())
        std::memcpy(&bytes[0], values.data(), bytes.size());
    return bytes;
}

// The bits of a double, so that -0 and 0 differ and NaN equals NaN.
inline std::uint64_t bits(double value)
{
    std::uint64_t out;
    std::memcpy(&out, &value, sizeof out);
    return std::isnan(value) ? 0x7ff8000000000000u : out;
}

inline std::vector<std::uint64_t> bits(const std::vector<double> &values)
{
    std::vector<std::uint64_t> out;
    for (double v : values)
        out.push_back(bits(v));
    return out;
}

}  // namespace test

#endif
