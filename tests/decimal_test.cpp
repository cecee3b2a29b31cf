// The exact rounding helpers against a plain multi-word reference: every
// branch of round_scaled (the quotient below, at and above the 64-bit
// boundary of its two halves), exact ties, and the powers of ten past 2^64.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "decimal.h"

namespace {

using textio::decimal::max_power;
using textio::decimal::round_scaled;

// A non-negative integer as 32-bit words, least significant first.
using Words = std::vector<std::uint32_t>;

void multiply_by(Words& n, std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (std::uint32_t& w : n) {
        const std::uint64_t product = std::uint64_t{w} * factor + carry;
        w = static_cast<std::uint32_t>(product);
        carry = product >> 32;
    }
    if (carry != 0) n.push_back(static_cast<std::uint32_t>(carry));
}

bool bit(const Words& n, int i) {
    const auto word = static_cast<std::size_t>(i / 32);
    return word < n.size() && ((n[word] >> (i % 32)) & 1) != 0;
}

// round(m * 10^k / 2^s) with ties to even, one bit at a time.
std::uint64_t reference(std::uint64_t m, int k, int s) {
    Words n{static_cast<std::uint32_t>(m), static_cast<std::uint32_t>(m >> 32)};
    for (int i = 0; i < k; ++i) multiply_by(n, 10);
    std::uint64_t q = 0;
    for (int i = 63; i >= 0; --i) q = q << 1 | (bit(n, s + i) ? 1 : 0);
    bool below_half = false;
    for (int i = 0; i < s - 1; ++i) below_half = below_half || bit(n, i);
    const bool half = s >= 1 && bit(n, s - 1);
    return half && (below_half || (q & 1) != 0) ? q + 1 : q;
}

// The number of bits of m * 10^k.
int bits_of(std::uint64_t m, int k) {
    Words n{static_cast<std::uint32_t>(m), static_cast<std::uint32_t>(m >> 32)};
    for (int i = 0; i < k; ++i) multiply_by(n, 10);
    while (!n.empty() && n.back() == 0) n.pop_back();
    return n.empty() ? 0 : static_cast<int>(32 * (n.size() - 1)) + static_cast<int>(std::bit_width(n.back()));
}

TEST(RoundScaled, MatchesAMultiWordReferenceInEveryBranch) {
    std::mt19937_64 gen(5);
    int ties = 0;
    int cases = 0;
    for (int i = 0; i < 200000; ++i) {
        // m of any size below 2^53, often with trailing zero bits.
        const std::uint64_t m = (gen() >> (11 + gen() % 53)) << (gen() % 8) & ((std::uint64_t{1} << 53) - 1);
        if (m == 0) continue;
        const int k = static_cast<int>(gen() % (max_power + 1));
        // The smallest shift that keeps the result below 2^64, then up to
        // past the width of the product; one in four at an exact tie.
        const int lowest = std::max(1, bits_of(m, k) - 63);
        int s = lowest + static_cast<int>(gen() % 80);
        if (i % 4 == 0) s = std::countr_zero(m) + k + 1;  // the product is odd times 2^(s - 1)
        if (s < lowest || s > 140) continue;
        ++cases;
        if (i % 4 == 0) ++ties;
        ASSERT_EQ(round_scaled(m, k, s), reference(m, k, s)) << "m=" << m << " k=" << k << " s=" << s;
    }
    EXPECT_GT(cases, 150000);
    EXPECT_GT(ties, 20000);
}

TEST(RoundScaled, NamedCases) {
    constexpr std::uint64_t two52 = std::uint64_t{1} << 52;
    const struct {
        std::uint64_t m;
        int k;
        int s;
        std::uint64_t expected;
    } cases[] = {
        {5, 0, 1, 2},                        // 2.5: ties to even
        {7, 0, 1, 4},                        // 3.5: ties to even
        {3, 1, 2, 8},                        // 30 / 4 = 7.5
        {1, 0, 1, 0},                        // 0.5 to zero
        {3, 0, 2, 1},                        // 0.75 up
        {1, 20, 64, 5},                      // 10^20 / 2^64 = 5.42: the quotient is the high half
        {two52, 11, 64, 24414062},           // 2^63 * 5^11 / 2^64: a tie at the boundary of the halves
        {two52, 22, 70, 38146972656250000},  // 10^22 / 2^18, exactly: a power past 2^64
        {two52, 22, 75, 1192092895507812},   // 5^22 / 2: a tie within the high half
        {1, 0, 128, 0},                      // past the product's width
    };
    for (const auto& c : cases) EXPECT_EQ(round_scaled(c.m, c.k, c.s), c.expected) << c.m << " " << c.k << " " << c.s;
}

// The exponent estimate is exact over its stated reach, which covers every
// binary exponent of a double, and no further.
TEST(FloorLog10Pow2, ExactOverItsReachAndNotBeyond) {
    const auto exact = [](int e) {
        return static_cast<int>(std::floor(static_cast<long double>(e) * std::log10(2.0L)));
    };
    using textio::decimal::floor_log10_pow2_reach;
    for (int e = -floor_log10_pow2_reach; e <= floor_log10_pow2_reach; ++e) {
        ASSERT_EQ(textio::decimal::floor_log10_pow2(e), exact(e)) << e;
    }
    EXPECT_LE(floor_log10_pow2_reach * -1, -1074 - 64);  // a subnormal's lowest bit
    const int next = floor_log10_pow2_reach + 1;
    EXPECT_NE((next * textio::decimal::log10_2_scaled) >> 18, exact(next)) << "the reach could be wider";
}

// The digit count at every power of two and of ten and on either side of
// them: its estimate from the bit length must be exact for every width up
// to 64 bits, and 0 has one digit.
TEST(DigitCount, AtEveryPowerOfTwoAndOfTen) {
    const auto reference = [](std::uint64_t v) { return static_cast<int>(std::to_string(v).size()); };
    std::vector<std::uint64_t> values{0, 1, ~std::uint64_t{0}};
    for (int b = 1; b < 64; ++b) {
        const std::uint64_t p = std::uint64_t{1} << b;
        values.insert(values.end(), {p - 1, p, p + 1});
    }
    for (std::size_t k = 1; k < textio::decimal::powers_of_ten.size(); ++k) {
        const std::uint64_t p = textio::decimal::powers_of_ten[k];
        values.insert(values.end(), {p - 1, p, p + 1});
    }
    for (const std::uint64_t v : values) ASSERT_EQ(textio::decimal::digit_count(v), reference(v)) << v;
    EXPECT_EQ(textio::decimal::digit_count(std::uint32_t{4294967295U}), 10);
}

// The digit writers at the ends of their range: all zeros and all nines.
TEST(DigitWriters, WriteEveryDigitAtTheEndsOfTheirRange) {
    using textio::decimal::powers_of_ten;
    for (int count = 1; count <= 19; ++count) {
        for (const std::uint64_t v : {std::uint64_t{0}, powers_of_ten[static_cast<std::size_t>(count)] - 1}) {
            std::string text(static_cast<std::size_t>(count), '?');
            textio::decimal::digits_before(text.data() + count, v, count);
            EXPECT_EQ(text, std::string(static_cast<std::size_t>(count), v == 0 ? '0' : '9')) << count;
        }
    }
    std::string four(4, '?');
    textio::decimal::fixed_digits_before<4>(four.data() + 4, 9999);
    EXPECT_EQ(four, "9999");
    textio::decimal::fixed_digits_before<4>(four.data() + 4, 7);
    EXPECT_EQ(four, "0007");
}

}  // namespace
