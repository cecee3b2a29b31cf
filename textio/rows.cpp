// Fixed-format records: the data rows of the two files, laid out as a
// leading field followed by a repeated group of a comma and a field.
#include <string>

#include "runtime.h"
#include "textio.h"

namespace textio {
namespace {

struct FieldSpec {
    bool scientific;
    int width;
    int decimals;
};

struct LayoutSpec {
    FieldSpec leading;
    char literal;
    FieldSpec repeated;
    int repeats;
    const char* format_text;  // what a failure report names while a row runs
};

constexpr LayoutSpec slip_layout{{false, 8, 4}, ',', {false, 15, 7}, 3, "fixed 8.4, 3 x (',', fixed 15.7)"};
constexpr LayoutSpec amp_layout{{false, 8, 4}, ',', {true, 12, 4}, 4, "fixed 8.4, 4 x (',', scientific 12.4)"};

// The one data row in progress in the whole process.
struct RowState {
    int unit = 0;
    const LayoutSpec* layout = &slip_layout;
    int fields_done = 0;
    std::string row;
};
RowState row_state;

void append_field(const FieldSpec& f, double x) {
    row_state.row.append(f.scientific ? scientific_field(f.width, f.decimals, x) : fixed_field(f.width, f.decimals, x));
}

}  // namespace

void begin_row(int unit, Layout layout) {
    row_state.layout = layout == Layout::slip_row ? &slip_layout : &amp_layout;
    detail::begin_statement(unit, true, row_state.layout->format_text, "write start");
    row_state.unit = unit;
    row_state.fields_done = 0;
    row_state.row.clear();
}

void put_value(double x) {
    const LayoutSpec& layout = *row_state.layout;
    if (row_state.fields_done == 0) {
        append_field(layout.leading, x);
    } else {
        row_state.row.push_back(layout.literal);
        append_field(layout.repeated, x);
    }
    ++row_state.fields_done;
}

void end_row() {
    detail::write_line(row_state.unit, row_state.row);
    row_state.row.clear();
    // After a completed row a report names no format.
    detail::end_statement(false);
}

}  // namespace textio
