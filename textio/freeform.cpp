// Free-form records: console lines and file header lines built from text,
// real and integer items, broken at the line limit.
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>

#include "statements.h"
#include "textio.h"
#include "units.h"

namespace textio {
namespace {

constexpr std::string_view free_form_format = "list io";
constexpr int line_limit = 80;

// The one free-form record in progress in the whole process.
struct RecordState {
    int unit = 0;
    int position = 0;
    std::string line;
};
RecordState record_state;

// An item or a record's end belongs inside a record begun on its unit.
void require_record() {
    if (!detail::report_context.in_record) failure_report(RuntimeError::no_record_in_progress, "list output");
}

void place(std::string_view chars) {
    detail::or_out_of_free_space("malloc failure", [chars] { record_state.line.append(chars); });
    record_state.position += static_cast<int>(chars.size());
}

void flush_line() {
    detail::write_line(record_state.unit, record_state.line);
    record_state.line.clear();
    record_state.position = 0;
}

// An item that would reach the limit starts a new line, unless the line is
// still empty: a break never makes an empty line.
void break_before(int counted_length) {
    if (record_state.position > 0 && record_state.position + counted_length >= line_limit) flush_line();
}

}  // namespace

std::string real_item_text(double x) {
    std::string text = x < 0 ? " -" : "  ";
    if (x == 0) return text + "0.";
    // Nine significant digits in the general form of "%.9G", from the
    // standard library's exact conversion, which every platform shares.
    char digits[40];
    const auto result = std::to_chars(digits, digits + sizeof digits, std::fabs(x), std::chars_format::general, 9);
    for (char* p = digits; p != result.ptr; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    const std::string_view converted(digits, static_cast<std::size_t>(result.ptr - digits));
    text.append(converted);
    const char first = converted.front();
    if (first == 'I' || first == 'N') return text;  // infinity or not-a-number, upper case as converted
    // A real always shows a decimal point: before the exponent, or at the end.
    const auto point = converted.find('.');
    const auto exponent = converted.find('E');
    if (point != std::string_view::npos && (exponent == std::string_view::npos || point < exponent)) return text;
    if (exponent != std::string_view::npos) {
        text.insert(2 + exponent, 1, '.');
    } else {
        text.push_back('.');
    }
    return text;
}

std::string integer_item_text(std::int32_t k) {
    // The magnitude in unsigned arithmetic, so the most negative value fits.
    const std::uint32_t magnitude = k < 0 ? 0U - static_cast<std::uint32_t>(k) : static_cast<std::uint32_t>(k);
    return std::string(k < 0 ? " -" : " ") + std::to_string(magnitude);
}

void begin_record(int unit) {
    detail::begin_statement(unit, true, free_form_format, "list output start");
    record_state.unit = unit;
    record_state.position = 0;
    record_state.line.clear();
}

void text_item(std::string_view text) {
    require_record();
    break_before(static_cast<int>(text.size()));
    if (record_state.position == 0) place(" ");
    place(text);
}

void real_item(double x) {
    require_record();
    const std::string text = real_item_text(x);
    break_before(static_cast<int>(text.size()));
    place(text);
}

void integer_item(std::int32_t k) {
    require_record();
    const std::string text = integer_item_text(k);
    // Only the digits count towards the line limit.
    const int digits = static_cast<int>(text.size()) - (k < 0 ? 2 : 1);
    break_before(digits);
    place(text);
}

void end_record() {
    require_record();
    flush_line();
    detail::end_statement();
}

void pause_read(int unit) {
    detail::begin_statement(unit, false, free_form_format, "list read start");
    // The prompt is seen before the wait, also through a pipe.
    detail::write_out_unit(unit_output);
    for (;;) {
        char c = 0;
        const int got = detail::read_byte(unit, c);
        // The wait failed: nothing may block with the signals held back.
        if (got == -2) system_failure_report(errno, "list read start");
        if (got < 0) {
            detail::act_on_pending_signal();
            continue;
        }
        if (got == 0 || c == '\n') break;
    }
    detail::end_statement();
    // A signal that came with the end of the input is still acted on.
    detail::act_on_pending_signal();
}

}  // namespace textio
