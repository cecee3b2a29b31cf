// The scientific field w.d: a mantissa 0.dddd and a decimal exponent,
// right-justified; a three-digit exponent takes the place of the letter E.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "decimal.h"
#include "fields.h"
#include "textio.h"

namespace textio {
namespace {

struct Significant {
    std::uint64_t digits;  // exactly `count` digits, the first nonzero
    int exponent;          // value = d.ddd * 10^exponent
};

// x > 0 rounded to `count` significant digits, exactly as the C library's
// "%#.*E" with precision count - 1 rounds it.
Significant significant_digits(double x, int count) {
    const decimal::Binary b = decimal::split(x);
    const auto low = static_cast<std::uint64_t>(decimal::powers_of_ten[static_cast<std::size_t>(count - 1)]);
    const std::uint64_t high = low * 10;
    // floor(log10) of the leading binary digit's value: off by at most one
    // from the value's own, mended below.
    const int top_bit = 63 - std::countl_zero(b.m) + b.e;
    int exponent = decimal::floor_log10_pow2(top_bit);
    // One low about a third of the time: the double product tells, so that
    // the exact rounding below is mostly done once.
    const int first_k = count - 1 - exponent;
    if (first_k >= 0 && first_k <= decimal::max_power &&
        x * decimal::double_powers_of_ten[static_cast<std::size_t>(first_k)] >= static_cast<double>(high)) {
        ++exponent;
    }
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

}  // namespace

void put_scientific_field(char* out, int w, int d, double x) {
    const bool negative = x < 0;
    const int room = w - ((negative ? 1 : 0) + d + 5);
    // No mantissa and exponent describe an infinity or not-a-number.
    if (room < 0 || !std::isfinite(x)) {
        std::memset(out, '*', static_cast<std::size_t>(w));
        return;
    }
    // The field shows 0.dddd, so its exponent is one above that of d.ddd.
    const Significant s = x == 0 ? Significant{0, -1} : significant_digits(std::fabs(x), d);
    const int shown = s.exponent + 1;
    char* p = out + (room > 0 ? room - 1 : 0);
    if (negative) *p++ = '-';
    if (room > 0) *p++ = '0';
    *p++ = '.';
    if (d == 4) {
        decimal::fixed_digits_before<4>(p + d, static_cast<std::uint32_t>(s.digits));  // the files' fields
    } else {
        decimal::digits_before(p + d, s.digits, d);
    }
    p += d;
    const int magnitude = shown < 0 ? -shown : shown;
    if (magnitude < 100) *p++ = 'E';
    *p++ = shown < 0 ? '-' : '+';
    if (magnitude < 100) {
        decimal::fixed_digits_before<2>(out + w, static_cast<std::uint32_t>(magnitude));
    } else {
        decimal::fixed_digits_before<3>(out + w, static_cast<std::uint32_t>(magnitude));
    }
}

template <int D>
void put_scientific(char* out, int w, double x) {
    put_scientific_field(out, w, D, x);
}
template void put_scientific<4>(char* out, int w, double x);

std::string scientific_field(int w, int d, double x) {
    std::string field(static_cast<std::size_t>(w), ' ');
    put_scientific_field(field.data(), w, d, x);
    return field;
}

}  // namespace textio
