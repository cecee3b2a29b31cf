// Exact decimal rounding of a double for the field renderers: the digits of
// x times a power of ten, rounded to the nearest integer with exact halves
// going to the even neighbour, as the C library's conversions round.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace textio::decimal {

__extension__ typedef unsigned __int128 u128;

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

inline constexpr int max_power = 22;  // 10^22 * 2^53 still fits 128 bits

inline constexpr std::array<u128, max_power + 1> powers_of_ten = [] {
    std::array<u128, max_power + 1> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
    return p;
}();

// round(m * 10^k / 2^s) for 0 <= k <= max_power and s > 0, ties to even.
inline u128 round_scaled(std::uint64_t m, int k, int s) {
    const u128 n = static_cast<u128>(m) * powers_of_ten[static_cast<std::size_t>(k)];
    if (s >= 128) return 0;  // n < 2^127 <= half a unit: rounds to zero
    const u128 q = n >> s;
    const u128 rest = n - (q << s);
    const u128 half = static_cast<u128>(1) << (s - 1);
    return (rest > half || (rest == half && (q & 1) != 0)) ? q + 1 : q;
}

inline constexpr std::array<double, max_power + 1> double_powers_of_ten = [] {
    std::array<double, max_power + 1> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;  // exact up to 10^22
    return p;
}();

// round(x * 10^k) for a finite x >= 0 and k >= 0, ties to even, exactly;
// false when the result does not fit the fast range (below 2^40) or cannot
// be decided here. The product in double arithmetic carries a relative error
// of at most 2^-53 per multiplication (each power of ten used is exact), so
// wherever its fraction is clearly away from one half it rounds like the
// exact product. Close to a half the exact 128-bit path decides (k <= 22).
inline bool round_times_power(double x, int k, std::uint64_t& q) {
    double y = x;
    int left = k;
    int steps = 1;
    for (; left > max_power; left -= max_power, ++steps) y *= double_powers_of_ten[max_power];
    y *= double_powers_of_ten[static_cast<std::size_t>(left)];
    if (!(y < 0x1p40)) return false;
    const auto whole = static_cast<std::uint64_t>(y);
    const double fraction = y - static_cast<double>(whole);  // exact
    const double margin = y * 0x1p-50 * steps + 0x1p-1074;   // several times the error bound
    if (fraction > 0.5 + margin) {
        q = whole + 1;
    } else if (fraction < 0.5 - margin) {
        q = whole;
    } else {
        const Binary b = split(x);
        if (b.e >= 0 || k > max_power) return false;
        q = static_cast<std::uint64_t>(round_scaled(b.m, k, -b.e));
    }
    return true;
}

template <typename Unsigned>
inline int digit_count(Unsigned v) {
    int n = 1;
    while (v >= 10) {
        v /= 10;
        ++n;
    }
    return n;
}

inline constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes exactly Count decimal digits of v (v < 10^Count) ending at `end`,
// unrolled.
template <int Count>
inline void fixed_digits_before(char* end, std::uint32_t v) {
    if constexpr (Count >= 2) {
        const std::size_t pair = v % 100;
        end[-2] = digit_pairs[2 * pair];
        end[-1] = digit_pairs[2 * pair + 1];
        fixed_digits_before<Count - 2>(end - 2, v / 100);
    } else if constexpr (Count == 1) {
        end[-1] = static_cast<char>('0' + v);
    }
}

// Writes exactly `count` decimal digits of v (leading zeros included) ending
// at `end`, two at a time; 32-bit arithmetic where the value allows it.
template <typename Unsigned>
inline void digits_before(char* end, Unsigned v, int count) {
    if constexpr (sizeof(Unsigned) > sizeof(std::uint32_t)) {
        if (v <= 0xffffffffU) return digits_before(end, static_cast<std::uint32_t>(v), count);
    }
    for (; count >= 2; count -= 2) {
        end -= 2;
        const auto pair = static_cast<std::size_t>(v % 100);
        end[0] = digit_pairs[2 * pair];
        end[1] = digit_pairs[2 * pair + 1];
        v /= 100;
    }
    if (count == 1) *--end = static_cast<char>('0' + v % 10);
}

}  // namespace textio::decimal
