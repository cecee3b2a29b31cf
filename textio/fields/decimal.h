// Exact decimal rounding of a double for the field renderers: the digits of
// x times a power of ten, rounded to the nearest integer with exact halves
// going to the even neighbour, as the C library's conversions round.
#pragma once

#include <array>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>

namespace textio::decimal {

// A finite, non-negative double as m * 2^e, with m < 2^53.
struct Binary {
    std::uint64_t m;
    int e;
};

inline Binary split(double x) {
    const auto bits = std::bit_cast<std::uint64_t>(x);
    const auto biased = static_cast<int>((bits >> 52) & 0x7ff);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    if (biased == 0) return {fraction, -1074};  // zero and subnormals
    return {fraction | (std::uint64_t{1} << 52), biased - 1075};
}

// 10^0 ... 10^19, the powers of ten that fit 64 bits.
inline constexpr std::array<std::uint64_t, 20> powers_of_ten = [] {
    std::array<std::uint64_t, 20> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
    return p;
}();

// An unsigned 128-bit integer as two 64-bit halves: standard C++ on every
// target, where a built-in 128-bit type is an extension of some compilers.
struct Wide {
    std::uint64_t high;
    std::uint64_t low;
};

// a * b, exactly, from four 32-bit partial products.
constexpr Wide multiply(std::uint64_t a, std::uint64_t b) {
    constexpr std::uint64_t half = 0xffffffffU;
    const std::uint64_t a0 = a & half;
    const std::uint64_t a1 = a >> 32;
    const std::uint64_t b0 = b & half;
    const std::uint64_t b1 = b >> 32;
    const std::uint64_t p00 = a0 * b0;
    const std::uint64_t p01 = a0 * b1;
    const std::uint64_t p10 = a1 * b0;
    const std::uint64_t middle = (p00 >> 32) + (p01 & half) + (p10 & half);
    return {a1 * b1 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & half)};
}

inline constexpr int max_power = 22;  // 10^22 * 2^53 < 2^127, and 10^22 is the last power exact in a double

// 10^0 ... 10^22 as Wide: 10^22 needs 74 bits.
inline constexpr std::array<Wide, max_power + 1> wide_powers_of_ten = [] {
    std::array<Wide, max_power + 1> p{};
    p[0] = {0, 1};
    for (std::size_t i = 1; i < p.size(); ++i) {
        const Wide low_times_ten = multiply(p[i - 1].low, 10);
        p[i] = {p[i - 1].high * 10 + low_times_ten.high, low_times_ten.low};
    }
    return p;
}();

// round(m * 10^k / 2^s), ties to even, exactly. Preconditions: m < 2^53,
// 0 <= k <= max_power, s > 0, and the result below 2^64. (decimal.cpp)
std::uint64_t round_scaled(std::uint64_t m, int k, int s);

inline constexpr std::array<double, max_power + 1> double_powers_of_ten = [] {
    std::array<double, max_power + 1> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;  // exact up to 10^22
    return p;
}();

// Rounding x * 10^k to an integer by its product in double arithmetic: the
// product carries a relative error of at most 2^-53 per multiplication
// (each power of ten used is exact), so wherever its fraction is clearly
// away from one half it rounds like the exact product. Close to a half the
// exact path, round_scaled, decides (k <= 22).
inline constexpr double fast_range = 0x1p40;        // results below it: q and its digits fit 64 bits with room
inline constexpr double margin_per_step = 0x1p-50;  // 8 times the 2^-53 error of one rounded product

// round(x * 10^k) where the double product lies too close to a half to
// tell: by exact integer arithmetic (round_scaled), out of line, as it is
// rare; false where x * 10^k is no integer over a power of two within
// reach (x >= 1 or k > max_power). (decimal.cpp)
bool round_near_half(double x, int k, std::uint64_t& q);

// y rounded to the nearest integer where the double product decides it,
// for y the product x * 10^k formed in `steps` multiplications by exact
// powers of ten; `undecided` where y is outside the fast range or too close
// to a half. No call: the renderers' fast paths stay small.
inline constexpr std::uint64_t undecided = ~std::uint64_t{0};

inline std::uint64_t round_if_clear(double y, int steps) {
    if (!(y < fast_range)) return undecided;
    // Below 2^40 the signed conversions are exact, and single instructions
    // where the unsigned ones are not.
    const auto whole = static_cast<std::uint64_t>(static_cast<std::int64_t>(y));
    const double fraction = y - static_cast<double>(static_cast<std::int64_t>(whole));   // exact
    const double margin = y * margin_per_step * static_cast<double>(steps) + 0x1p-1074;  // and never zero
    if (fraction > 0.5 + margin) return whole + 1;
    if (fraction < 0.5 - margin) return whole;
    return undecided;
}

// round(x * 10^k) for a finite x >= 0 and k >= 0, ties to even, exactly;
// false when the result does not fit the fast range (below 2^40) or cannot
// be decided here. The product is formed by exact powers of ten of at most
// 10^22, in `steps` multiplications; near a half the exact path decides.
inline bool round_times_power(double x, int k, std::uint64_t& q) {
    assert(x >= 0 && k >= 0 && "a magnitude and a non-negative power");
    double y = x;
    int steps = 1;
    int left = k;
    for (; left > max_power; left -= max_power, ++steps) y *= double_powers_of_ten[max_power];
    y *= double_powers_of_ten[static_cast<std::size_t>(left)];
    if (!(y < fast_range)) return false;
    q = round_if_clear(y, steps);
    return q != undecided || round_near_half(x, k, q);
}

// floor(log10(2^e)) as (e * log10_2_scaled) >> 18: log10_2_scaled / 2^18
// is log10(2) rounded down to within 3e-7, which keeps the floor exact for
// |e| <= floor_log10_pow2_reach (1650; from 1651 on it is not, as the tests
// show). A double's binary exponents lie within -1074 ... 1023.
inline constexpr int log10_2_scaled = 78913;
inline constexpr int floor_log10_pow2_reach = 1650;

constexpr int floor_log10_pow2(int e) {
    assert(e >= -floor_log10_pow2_reach && e <= floor_log10_pow2_reach);
    return (e * log10_2_scaled) >> 18;
}

// Decimal digits of v (0 has one): from its bit length b, as t or t + 1
// where t = floor(b * log10(2)), whichever 10^t says. 1233 / 4096 is
// log10(2) rounded up to 1.3e-5, which keeps t exact for b <= 64 (the
// tests check every b).
inline constexpr int log10_2_scaled_12 = 1233;

template <typename Unsigned>
inline int digit_count(Unsigned v) {
    const std::uint64_t u = static_cast<std::uint64_t>(v) | 1;
    const int t = (static_cast<int>(std::bit_width(u)) * log10_2_scaled_12) >> 12;
    return t + (u >= powers_of_ten[static_cast<std::size_t>(t)] ? 1 : 0);
}

inline constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes exactly Count decimal digits of v ending at `end`, unrolled.
// Precondition: v < 10^Count.
template <int Count>
inline void fixed_digits_before(char* end, std::uint32_t v) {
    assert(Count >= 10 || v < powers_of_ten[Count]);
    if constexpr (Count >= 2) {
        const std::size_t pair = v % 100;
        std::memcpy(end - 2, digit_pairs + 2 * pair, 2);
        fixed_digits_before<Count - 2>(end - 2, v / 100);
    } else if constexpr (Count == 1) {
        end[-1] = static_cast<char>('0' + v);
    }
}

// Writes exactly `count` decimal digits of v (leading zeros included) ending
// at `end`, two at a time; 32-bit arithmetic where the value allows it.
// Precondition: v < 10^count (a 64-bit value has at most 20 digits).
template <typename Unsigned>
inline void digits_before(char* end, Unsigned v, int count) {
    assert(count >= 1 && count <= 20 && (count == 20 || v < powers_of_ten[static_cast<std::size_t>(count)]));
    if constexpr (sizeof(Unsigned) > sizeof(std::uint32_t)) {
        if (v <= 0xffffffffU) return digits_before(end, static_cast<std::uint32_t>(v), count);
    }
    for (; count >= 2; count -= 2) {
        end -= 2;
        const auto pair = static_cast<std::size_t>(v % 100);
        std::memcpy(end, digit_pairs + 2 * pair, 2);
        v /= 100;
    }
    if (count == 1) *--end = static_cast<char>('0' + v % 10);
}

}  // namespace textio::decimal
