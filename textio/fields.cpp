// Numeric fields of the data rows: fixed-point w.d and scientific w.d.
// Each renderer first takes the digits from the C library's conversion, then
// places sign, blanks, leading zero and exponent around them.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "textio.h"

namespace textio {
namespace {

std::string asterisks(int w) { return std::string(static_cast<std::size_t>(w), '*'); }

}  // namespace

std::string fixed_field(int w, int d, double x) {
    bool negative = x < 0;
    char digits[400];
    const int length = std::snprintf(digits, sizeof digits, "%#.*f", d, std::fabs(x));
    std::string_view text(digits, static_cast<std::size_t>(length));
    // A negative value that shows as zero is written exactly like zero.
    if (negative && text.find_first_not_of("0.") == std::string_view::npos) negative = false;
    int n = length + (negative ? 1 : 0);
    if (n > w) {
        // The zero before the point gives way only when it alone is too much.
        if (text.front() != '0' || n != w + 1) return asterisks(w);
        text.remove_prefix(1);
        n = w;
    }
    std::string field(static_cast<std::size_t>(w - n), ' ');
    if (negative) field.push_back('-');
    field.append(text);
    return field;
}

std::string scientific_field(int w, int d, double x) {
    const bool negative = x < 0;
    const int room = w - ((negative ? 1 : 0) + d + 5);
    if (room < 0) return asterisks(w);
    // d significant digits as d.ddd...E+XX; the field shows 0.dddd with the
    // exponent one higher.
    char converted[64];
    (void)std::snprintf(converted, sizeof converted, "%#.*E", d - 1, std::fabs(x));
    const std::string_view text = converted;
    const auto e = text.find('E');
    const int shown = x == 0 ? 0 : static_cast<int>(std::strtol(converted + e + 1, nullptr, 10)) + 1;
    char exponent[16];
    (void)std::snprintf(exponent, sizeof exponent, "%+.2d", shown);
    const bool three_digits = shown >= 100 || shown <= -100;

    std::string field;
    if (room > 0) field.assign(static_cast<std::size_t>(room - 1), ' ');
    if (negative) field.push_back('-');
    if (room > 0) field.push_back('0');
    field.push_back('.');
    field.push_back(text[0]);
    field.append(text.substr(2, static_cast<std::size_t>(d - 1)));
    // A three-digit exponent takes the place of the letter E.
    if (!three_digits) field.push_back('E');
    field.append(exponent);
    return field;
}

}  // namespace textio
