// Fixed-format records: the data rows of the files, laid out by the layout
// the driver describes: numeric fields in order, a comma between neighbours.
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "fields.h"
#include "runtime.h"
#include "textio.h"
#include "units.h"

namespace textio {
namespace {

// The one data row in progress in the whole process.
struct RowState {
    int unit = 0;
    std::span<const Field> layout;
    std::size_t fields_done = 0;
    std::array<char, row_capacity> row{};
    std::size_t length = 0;
};
RowState row_state;

constexpr std::array<char, row_capacity> blank_row = [] {
    std::array<char, row_capacity> row{};
    row.fill(' ');
    return row;
}();

Renderer renderer_for(const Field& f) {
    return f.kind == FieldKind::fixed ? fixed_renderer(f.decimals) : scientific_renderer(f.decimals);
}

// The format text a failure report names while a row of this layout runs,
// made when the layout changes: "fixed 8.4, ',', fixed 15.7, ...".
struct FormatText {
    std::span<const Field> made_for;
    std::array<char, 512> text{};
    std::size_t length = 0;
};
FormatText format_text;

std::string_view format_text_of(std::span<const Field> layout) {
    FormatText& f = format_text;
    if (layout.data() == f.made_for.data() && layout.size() == f.made_for.size()) return {f.text.data(), f.length};
    f.length = 0;
    const auto append = [](std::string_view s) {
        for (const char c : s) {
            if (format_text.length < format_text.text.size()) format_text.text[format_text.length++] = c;
        }
    };
    const auto append_number = [&append](int n) {
        char digits[12];
        const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
        append({digits, static_cast<std::size_t>(end - digits)});
    };
    for (std::size_t i = 0; i < layout.size(); ++i) {
        if (i > 0) append(", ',', ");
        append(layout[i].kind == FieldKind::fixed ? "fixed " : "scientific ");
        append_number(layout[i].width);
        append(".");
        append_number(layout[i].decimals);
    }
    f.made_for = layout;
    return {f.text.data(), f.length};
}

}  // namespace

void begin_row(int unit, std::span<const Field> layout) {
    row_state.layout = layout;
    detail::begin_statement(unit, true, format_text_of(layout), "write start");
    row_state.unit = unit;
    row_state.fields_done = 0;
    row_state.length = 0;
    row_state.row = blank_row;  // the fields' leading blanks
}

void put_value(double x) {
    // A value past the layout's last field has no field to go to, nor room
    // in the row: layouts are checked against the row when compiled.
    if (row_state.fields_done >= row_state.layout.size()) return;
    const Field& f = row_state.layout[row_state.fields_done];
    if (row_state.fields_done++ > 0) row_state.row[row_state.length++] = ',';
    std::uint64_t shown = unknown_text;
    renderer_for(f)(row_state.row.data() + row_state.length, f, x, shown);
    row_state.length += static_cast<std::size_t>(f.width);
}

namespace {

// The row written last, kept whole, with what each field holds: the bits
// of its value and the key of its text. A value with the same bits as the
// one above it has the same field (the renderers are pure), and one with
// the same key the same text, so only the fields whose text changes are
// written again: the long runs of zeros and of the final displacement cost
// little. The whole row then goes to the stream in one copy of fixed size.
struct KeptField {
    std::uint64_t bits = 0;
    std::uint64_t shown = unknown_text;
    Renderer render = nullptr;
    const Field* field = nullptr;
    char* text = nullptr;  // its place in the kept row
};

struct LastRow {
    std::span<const Field> layout;
    std::string_view format;  // the layout's format text, for a report
    bool stale = true;        // the kept characters are of another layout
    std::array<char, row_capacity> text{};
    std::array<KeptField, row_capacity> fields{};
};
LastRow last;

// One field of the kept row made anew where its value's bits changed.
void keep(KeptField& f, double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    if (bits != f.bits) {
        f.render(f.text, *f.field, value, f.shown);
        f.bits = bits;
    }
}

template <std::size_t... I>
void keep_all(const double* value, std::index_sequence<I...>) {
    (keep(last.fields[I], value[I]), ...);
}

// The rows, each made in the kept row and copied to the unit's stream. N
// is the number of fields where it is known when compiled (the fields then
// unrolled), 0 where it is not.
template <std::size_t N>
void write_kept_rows(detail::Unit& u, int width, const double* value, std::size_t rows, std::size_t fields) {
    for (std::size_t r = 0; r < rows; ++r) {
        if constexpr (N > 0) {
            keep_all(value, std::make_index_sequence<N>());
            value += N;
        } else {
            for (std::size_t i = 0; i < fields; ++i) keep(last.fields[i], *value++);
        }
        // A recorded interrupt or termination ends the run between rows.
        detail::act_on_pending_signal();
        // Room for the whole kept row: its line break then goes after `width`.
        char* const row = detail::line_space(u, row_capacity + 2);
        std::memcpy(row, last.text.data(), row_capacity);
        detail::commit_line(u, row + width);
    }
}

using KeptRowsWriter = void (*)(detail::Unit& u, int width, const double* value, std::size_t rows, std::size_t fields);

// Rows of up to eight fields have their loop unrolled; more fields take the
// loop with the count read when run.
template <std::size_t... N>
constexpr std::array<KeptRowsWriter, sizeof...(N)> unrolled_writers(std::index_sequence<N...>) {
    return {write_kept_rows<N + 1>...};
}
constexpr auto kept_rows_writers = unrolled_writers(std::make_index_sequence<8>());

KeptRowsWriter kept_rows_writer(std::size_t fields) {
    return fields <= kept_rows_writers.size() ? kept_rows_writers[fields - 1] : write_kept_rows<0>;
}

}  // namespace

void write_rows(int unit, std::span<const Field> layout, int width, std::span<const double> values) {
    const std::size_t fields = layout.size();
    if (layout.data() != last.layout.data() || fields != last.layout.size()) {
        last.layout = layout;
        last.format = format_text_of(layout);
        // Every field made anew, and the commas placed once for all rows.
        std::size_t at = 0;
        for (std::size_t i = 0; i < fields; ++i) {
            if (i > 0) last.text[at++] = ',';
            last.fields[i] = {0, unknown_text, renderer_for(layout[i]), &layout[i], last.text.data() + at};
            at += static_cast<std::size_t>(layout[i].width);
        }
        last.stale = true;
    }
    detail::Unit& u = detail::unit_at(unit);
    if (u.connected && u.written) {
        detail::report_context = {unit, last.format, true};
    } else {
        detail::begin_statement(unit, true, last.format, "write start");
    }
    if (last.stale && values.size() >= fields) {
        // Nothing kept matches: bits unlike the first row's, no text known.
        for (std::size_t i = 0; i < fields; ++i) {
            last.fields[i].bits = ~std::bit_cast<std::uint64_t>(values[i]);
            last.fields[i].shown = unknown_text;
        }
        last.stale = false;
    }
    if (fields > 0) kept_rows_writer(fields)(u, width, values.data(), values.size() / fields, fields);
    // After a completed row a report names no format.
    detail::report_context.format = {};
}

void end_row() {
    detail::write_line(row_state.unit, std::string_view(row_state.row.data(), row_state.length), true);
    row_state.length = 0;
    // After a completed row a report names no format.
    detail::end_statement(false);
}

}  // namespace textio
