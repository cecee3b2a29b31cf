// Fixed-format records: the data rows of the two files, laid out as a
// leading field followed by a repeated group of a comma and a field.
#include <array>
#include <string_view>

#include "fields.h"
#include "runtime.h"
#include "textio.h"

namespace textio {
namespace {

struct FieldSpec {
    void (*render)(char* out, int w, double x);
    int width;
};

struct LayoutSpec {
    FieldSpec leading;
    char literal;
    FieldSpec repeated;
    int repeats;
    std::string_view format_text;  // what a failure report names while a row runs
};

constexpr LayoutSpec slip_layout{{put_fixed<4>, 8}, ',', {put_fixed<7>, 15}, 3, "fixed 8.4, 3 x (',', fixed 15.7)"};
constexpr LayoutSpec amp_layout{
    {put_fixed<4>, 8}, ',', {put_scientific<4>, 12}, 4, "fixed 8.4, 4 x (',', scientific 12.4)"};

// The one data row in progress in the whole process. A row of either
// layout is at most 60 characters.
struct RowState {
    int unit = 0;
    const LayoutSpec* layout = &slip_layout;
    int fields_done = 0;
    std::array<char, 64> row{};
    std::size_t length = 0;
};
RowState row_state;

constexpr std::array<char, 64> blank_row = [] {
    std::array<char, 64> row{};
    row.fill(' ');
    return row;
}();

void append_field(const FieldSpec& f, double x) {
    f.render(row_state.row.data() + row_state.length, f.width, x);
    row_state.length += static_cast<std::size_t>(f.width);
}

}  // namespace

void begin_row(int unit, Layout layout) {
    row_state.layout = layout == Layout::slip_row ? &slip_layout : &amp_layout;
    detail::begin_statement(unit, true, row_state.layout->format_text, "write start");
    row_state.unit = unit;
    row_state.fields_done = 0;
    row_state.length = 0;
    row_state.row = blank_row;  // the fields' leading blanks
}

void put_value(double x) {
    const LayoutSpec& layout = *row_state.layout;
    // A value past the layout's last field has no field to go to.
    if (row_state.fields_done > layout.repeats) return;
    const bool leading = row_state.fields_done++ == 0;
    if (!leading) row_state.row[row_state.length++] = layout.literal;
    append_field(leading ? layout.leading : layout.repeated, x);
}

void end_row() {
    detail::write_line(row_state.unit, std::string_view(row_state.row.data(), row_state.length), true);
    row_state.length = 0;
    // After a completed row a report names no format.
    detail::end_statement(false);
}

}  // namespace textio
