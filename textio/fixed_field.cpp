// The fixed-point field w.d: the value with d decimals, right-justified.
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "decimal.h"
#include "fields.h"
#include "textio.h"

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

// A number too wide for its field: the digits without the zero before the
// point where that alone makes it fit, else asterisks. Rare.
template <int D, typename Unsigned>
void put_too_wide(char* out, int w, Unsigned q, bool sign, int n) {
    constexpr auto scale = static_cast<Unsigned>(decimal::powers_of_ten[D]);
    if (!zero_gives_way(w, n, q < scale)) return asterisks(out, w);
    char* const end = out + w;
    decimal::digits_before(end, q, D);
    end[-D - 1] = '.';
    if (sign) out[0] = '-';
}

// Writes the field from q = |x| * 10^D, already rounded: its digits from the
// right, the point, the integer part, the sign. An integer part below 100,
// as in the files, takes the short way.
template <int D, typename Unsigned>
void put_digits(char* out, int w, Unsigned q, bool negative) {
    constexpr auto scale = static_cast<Unsigned>(decimal::powers_of_ten[D]);
    const Unsigned integer = q / scale;
    const bool small = integer < 100;
    const int integer_digits = small ? (integer < 10 ? 1 : 2) : decimal::digit_count(integer);
    const bool sign = shows_sign(negative, q == 0);
    const int n = integer_digits + 1 + D + (sign ? 1 : 0);
    if (n > w) return put_too_wide<D>(out, w, q, sign, n);
    char* const end = out + w;
    if constexpr (D <= 9) {
        decimal::fixed_digits_before<D>(end, static_cast<std::uint32_t>(q - integer * scale));
    } else {
        decimal::digits_before(end, q - integer * scale, D);
    }
    end[-D - 1] = '.';
    char* const before = end - D - 1;
    if (!small) {
        decimal::digits_before(before, integer, integer_digits);
    } else if (integer_digits == 2) {
        decimal::fixed_digits_before<2>(before, static_cast<std::uint32_t>(integer));
    } else {
        before[-1] = static_cast<char>('0' + integer);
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

void put_fixed_field(char* out, int w, int d, double x) { put_slow(out, w, d, std::fabs(x), x < 0); }

namespace {

// The common case, with the decimals known when compiled: q = |x| * 10^D
// rounded exactly, below 2^40, and its sign decide the text; outside that
// range the exact conversion does.
template <int D>
void put_fixed(char* out, int w, double x, std::uint64_t& shown) {
    const bool negative = x < 0;
    const double magnitude = std::fabs(x);
    std::uint64_t q = 0;
    if (decimal::round_times_power<D>(magnitude, q)) {
        const std::uint64_t key = 2 * q + (shows_sign(negative, q == 0) ? 1 : 0);
        if (key == shown) return;
        shown = key;
        blank_field(out, static_cast<std::size_t>(w));
        return put_digits<D>(out, w, q, negative);
    }
    shown = unknown_text;
    blank_field(out, static_cast<std::size_t>(w));
    put_slow(out, w, D, magnitude, negative);
}

constexpr Renderer fixed_renderers[] = {put_fixed<1>, put_fixed<2>, put_fixed<3>, put_fixed<4>,
                                        put_fixed<5>, put_fixed<6>, put_fixed<7>, put_fixed<8>};

}  // namespace

Renderer fixed_renderer(int d) { return d >= 1 && d <= 8 ? fixed_renderers[d - 1] : nullptr; }

std::string fixed_field(int w, int d, double x) {
    std::string field(static_cast<std::size_t>(w), ' ');
    // The way a row's field is made: by its decimals' own renderer if any.
    if (const Renderer made_for_d = fixed_renderer(d)) {
        std::uint64_t shown = unknown_text;
        made_for_d(field.data(), w, x, shown);
    } else {
        put_fixed_field(field.data(), w, d, x);
    }
    return field;
}

}  // namespace textio
