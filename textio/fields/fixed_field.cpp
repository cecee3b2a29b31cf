// The fixed-point field w.d: the value with d decimals, right-justified.
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "decimal.h"
#include "fields.h"
#include "renderers.h"

namespace textio {
namespace {

void asterisks(char* out, int w) { std::memset(out, '*', static_cast<std::size_t>(w)); }

// The rules of the field's layout, written once for both ways of making
// its digits. A value all of whose shown digits are 0 has no sign.
constexpr bool shows_sign(bool negative, bool shows_zero) { return negative && !shows_zero; }

// A number of n characters (its sign included) that does not fit w: the
// zero before the point gives way only when it alone is too much; otherwise
// the field is asterisks.
constexpr bool zero_gives_way(int w, int n, bool integer_is_zero) { return integer_is_zero && n == w + 1; }

// The digits of q = |x| * 10^d, already rounded, ending at `end`: the d
// decimals, the point and the integer part of `integer_digits` digits.
void put_number(char* end, std::uint64_t q, int d, int integer_digits) {
    if (d > 0) decimal::digits_before(end, q % decimal::powers_of_ten[static_cast<std::size_t>(d)], d);
    end[-d - 1] = '.';  // shown with no decimals too
    if (integer_digits > 0) {
        decimal::digits_before(end - d - 1, q / decimal::powers_of_ten[static_cast<std::size_t>(d)], integer_digits);
    }
}

// Writes the field from q = |x| * 10^d, already rounded, for any q and d: its
// digits from the right, the sign before them; a number too wide for the
// field without the zero before the point where that alone makes it fit,
// else asterisks.
void put_digits(char* out, int w, int d, std::uint64_t q, bool negative) {
    assert(d >= 0 && d < static_cast<int>(decimal::powers_of_ten.size()) && "the digit writers reach 10^19");
    const std::uint64_t integer = q / decimal::powers_of_ten[static_cast<std::size_t>(d)];
    const int integer_digits = decimal::digit_count(integer);
    const bool sign = shows_sign(negative, q == 0);
    int n = integer_digits + 1 + d + (sign ? 1 : 0);
    if (n <= w) {
        put_number(out + w, q, d, integer_digits);
    } else if (zero_gives_way(w, n, integer == 0)) {
        put_number(out + w, q, d, 0);
        n = w;
    } else {
        return asterisks(out, w);
    }
    if (sign) out[w - n] = '-';
}

// Outside the fast range: the standard library's exact conversion, laid
// out by the same rule.
void put_slow(char* out, int w, int d, double magnitude, bool negative) {
    char text[400];
    auto result = std::to_chars(text, text + sizeof text - 1, magnitude, std::chars_format::fixed, d);
    if (d == 0) *result.ptr++ = '.';  // the point is always shown
    std::string_view digits(text, static_cast<std::size_t>(result.ptr - text));
    const bool sign = shows_sign(negative, digits.find_first_not_of("0.") == std::string_view::npos);
    int n = static_cast<int>(digits.size()) + (sign ? 1 : 0);
    if (n > w) {
        if (!zero_gives_way(w, n, digits.starts_with("0."))) return asterisks(out, w);
        digits.remove_prefix(1);
        n = w;
    }
    char* p = out + (w - n);
    if (sign) *p++ = '-';
    std::memcpy(p, digits.data(), digits.size());
}

}  // namespace

void put_fixed_field(char* out, int w, int d, double x) {
    const bool negative = x < 0;
    const double magnitude = std::fabs(x);
    std::uint64_t q = 0;
    // The digit writers reach 10^19.
    if (d < static_cast<int>(decimal::powers_of_ten.size()) && decimal::round_times_power(magnitude, d, q)) {
        return put_digits(out, w, d, q, negative);
    }
    put_slow(out, w, d, magnitude, negative);
}

namespace {

// Every value the fast path leaves: the general renderer, text unknown.
void put_fixed_other(char* out, int w, int d, double x, std::uint64_t& shown) {
    shown = unknown_text;
    blank_field(out, static_cast<std::size_t>(w));
    put_fixed_field(out, w, d, x);
}

// The files' case, made for D decimals: fewer than 100 before the point and
// room for all, the digits written straight; every other value goes to the
// general renderer, laid out by the same rules.
template <int D>
void put_fixed(char* out, const Field& f, double x, std::uint64_t& shown) {
    static_assert(D >= 1 && D <= 9);
    const int w = f.width;
    constexpr std::uint64_t scale = decimal::powers_of_ten[D];
    const bool negative = x < 0;
    const std::uint64_t q = decimal::round_if_clear(std::fabs(x) * decimal::double_powers_of_ten[D], 1);
    if (q < 100 * scale && w >= D + 4) {  // and so not undecided
        const bool sign = shows_sign(negative, q == 0);
        const std::uint64_t key = 2 * q + (sign ? 1 : 0);
        if (key == shown) return;
        shown = key;
        blank_field(out, static_cast<std::size_t>(w));
        // q < 100 * 10^D: within 32 bits up to 7 decimals, where 32-bit
        // division is the cheaper.
        using Digits = std::conditional_t<(D <= 7), std::uint32_t, std::uint64_t>;
        const auto digits = static_cast<Digits>(q);
        const auto integer = static_cast<std::uint32_t>(digits / static_cast<Digits>(scale));
        char* const end = out + w;
        decimal::fixed_digits_before<D>(end, static_cast<std::uint32_t>(digits - integer * static_cast<Digits>(scale)));
        end[-D - 1] = '.';
        char* p = end - D - 1;
        if (integer < 10) {
            *--p = static_cast<char>('0' + integer);
        } else {
            p -= 2;
            decimal::fixed_digits_before<2>(p + 2, integer);
        }
        if (sign) p[-1] = '-';
        return;
    }
    put_fixed_other(out, w, D, x, shown);
}

// Any other number of decimals.
void put_fixed_any(char* out, const Field& f, double x, std::uint64_t& shown) {
    put_fixed_other(out, f.width, f.decimals, x, shown);
}

constexpr Renderer fixed_renderers[] = {put_fixed<1>, put_fixed<2>, put_fixed<3>, put_fixed<4>,
                                        put_fixed<5>, put_fixed<6>, put_fixed<7>, put_fixed<8>};

}  // namespace

Renderer fixed_renderer(int d) { return d >= 1 && d <= 8 ? fixed_renderers[d - 1] : put_fixed_any; }

}  // namespace textio
