// The scientific field w.d: a mantissa 0.dddd and a decimal exponent,
// right-justified; a three-digit exponent takes the place of the letter E.
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "decimal.h"
#include "fields.h"
#include "renderers.h"

namespace textio {
namespace {

struct Significant {
    std::uint64_t digits;  // exactly `count` digits, the first nonzero
    int exponent;          // value = d.ddd * 10^exponent
};

// x > 0 brought to `count` digits before the point: x * 10^k with k =
// count - 1 - exponent. The exponent starts as floor(log10) of the value of
// x's leading binary digit (2^top_bit), which is x's own or one low (about
// a third of the time); where one exact power of ten forms the product
// (0 <= k <= 22), a product of count + 1 digits tells, and the exponent is
// raised. Elsewhere `product` is 0 and the exponent may still be one low.
struct Scaled {
    int exponent;
    int k;
    double product;
};

Scaled scaled_to_digits(double x, int top_bit, int count) {
    const double high = static_cast<double>(decimal::powers_of_ten[static_cast<std::size_t>(count)]);
    Scaled s{decimal::floor_log10_pow2(top_bit), 0, 0.0};
    s.k = count - 1 - s.exponent;
    if (s.k < 0 || s.k > decimal::max_power) return s;
    s.product = x * decimal::double_powers_of_ten[static_cast<std::size_t>(s.k)];
    if (s.product >= high && s.k > 0) {
        ++s.exponent;
        --s.k;
        s.product = x * decimal::double_powers_of_ten[static_cast<std::size_t>(s.k)];
    }
    return s;
}

// x > 0 rounded to `count` significant digits, exactly as the C library's
// "%#.*E" with precision count - 1 rounds it.
Significant significant_digits(double x, int count) {
    const decimal::Binary b = decimal::split(x);
    const auto low = static_cast<std::uint64_t>(decimal::powers_of_ten[static_cast<std::size_t>(count - 1)]);
    const std::uint64_t high = low * 10;
    // Mostly right at once, so that the exact rounding below is mostly done
    // once; the rounding mends what is left.
    int exponent = scaled_to_digits(x, 63 - std::countl_zero(b.m) + b.e, count).exponent;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int k = count - 1 - exponent;
        std::uint64_t q = 0;
        if (k < 0 || !decimal::round_times_power(x, k, q)) break;
        // Too many digits (the exponent was low, or the rounding carried):
        // one more; too few: one less.
        if (q >= high) {
            ++exponent;
        } else if (q < low) {
            --exponent;
        } else {
            return {q, exponent};
        }
    }
    // Outside the fast range: the standard library's exact conversion.
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, x, std::chars_format::scientific, count - 1);
    *result.ptr = '\0';
    Significant s{0, 0};
    for (const char* p = text; *p != 'e'; ++p) {
        if (*p != '.') s.digits = s.digits * 10 + static_cast<std::uint64_t>(*p - '0');
    }
    s.exponent = static_cast<int>(std::strtol(std::strchr(text, 'e') + 1, nullptr, 10));
    return s;
}

// The field from its rounded digits, from the right: the exponent in four
// characters (E, sign, two digits; or sign and three digits where it needs
// them), the d digits, the point, the zero before it where `room` (what the
// width leaves beside sign, point, digits and exponent) has a place for it,
// and the sign.
template <int D>
void lay_out(char* out, int w, int d, bool negative, int room, Significant s) {
    // The field shows 0.dddd, so its exponent is one above that of d.ddd.
    const int shown = s.exponent + 1;
    const auto magnitude = static_cast<std::uint32_t>(shown < 0 ? -shown : shown);
    char* const end = out + w;
    const char sign = shown < 0 ? '-' : '+';
    if (magnitude < 100) {
        decimal::fixed_digits_before<2>(end, magnitude);
        end[-3] = sign;
        end[-4] = 'E';
    } else {
        decimal::fixed_digits_before<3>(end, magnitude);
        end[-4] = sign;
    }
    char* const digits_end = end - 4;
    if constexpr (D > 0) {
        decimal::fixed_digits_before<D>(digits_end, static_cast<std::uint32_t>(s.digits));
    } else {
        decimal::digits_before(digits_end, s.digits, d);
    }
    char* p = digits_end - d - 1;
    *p = '.';
    if (room > 0) *--p = '0';
    if (negative) *--p = '-';
}

// What the width leaves beside sign, point, digits and exponent; below 0
// the field is asterisks.
constexpr int room_of(int w, int d, bool negative) { return w - ((negative ? 1 : 0) + d + 5); }

}  // namespace

void put_scientific_field(char* out, int w, int d, double x) {
    const bool negative = x < 0;
    const int room = room_of(w, d, negative);
    // No mantissa and exponent describe an infinity or not-a-number.
    if (room < 0 || !std::isfinite(x)) {
        std::memset(out, '*', static_cast<std::size_t>(w));
        return;
    }
    lay_out<0>(out, w, d, negative, room, x == 0 ? Significant{0, -1} : significant_digits(std::fabs(x), d));
}

namespace {

// Any number of decimals, and every value the fast path leaves: the
// general renderer, text unknown.
void put_scientific_any(char* out, const Field& f, double x, std::uint64_t& shown) {
    shown = unknown_text;
    blank_field(out, static_cast<std::size_t>(f.width));
    put_scientific_field(out, f.width, f.decimals, x);
}

// The files' case, with the digits known when compiled: a normal nonzero
// value from 10^-22 to below 10^D, whose D digits come from one product
// by an exact power of ten (scaled_to_digits). Everything else goes the
// general way.
template <int D>
void put_scientific(char* out, const Field& f, double x, std::uint64_t& shown) {
    static_assert(D >= 1 && D <= 9);
    const int w = f.width;
    constexpr auto low = decimal::powers_of_ten[D - 1];
    constexpr auto high = decimal::powers_of_ten[D];
    const bool negative = x < 0;
    const int room = room_of(w, D, negative);
    const double magnitude = std::fabs(x);
    const auto biased = static_cast<int>((std::bit_cast<std::uint64_t>(magnitude) >> 52) & 0x7ff);
    // A normal number's leading binary digit is worth 2^(biased - 1023).
    const Scaled scaled =
        room >= 0 && biased != 0 && biased != 0x7ff ? scaled_to_digits(magnitude, biased - 1023, D) : Scaled{0, 0, 0.0};
    if (scaled.product > 0) {
        int exponent = scaled.exponent;
        std::uint64_t q = decimal::round_if_clear(scaled.product, 1);
        if (q != decimal::undecided) {
            if (q == high) {
                // Rounded up to one digit more: 10^D is 10^(D-1) times ten.
                q = low;
                ++exponent;
            }
            if (q >= low && q < high) {
                // q below 2^27, the exponent within +-1024: 39 bits of key.
                const std::uint64_t key =
                    ((q << 11 | static_cast<std::uint64_t>(exponent + 1024)) << 1) | (negative ? 1 : 0);
                if (key == shown) return;
                shown = key;
                blank_field(out, static_cast<std::size_t>(w));
                return lay_out<D>(out, w, D, negative, room, {q, exponent});
            }
        }
    }
    put_scientific_any(out, f, x, shown);
}

// A std::array: an index off by one is refused where the library checks
// bounds (the test build).
constexpr std::array<Renderer, 8> scientific_renderers{put_scientific<1>, put_scientific<2>, put_scientific<3>,
                                                       put_scientific<4>, put_scientific<5>, put_scientific<6>,
                                                       put_scientific<7>, put_scientific<8>};

}  // namespace

Renderer scientific_renderer(int d) {
    return d >= 1 && d <= 8 ? scientific_renderers[static_cast<std::size_t>(d - 1)] : put_scientific_any;
}

}  // namespace textio
