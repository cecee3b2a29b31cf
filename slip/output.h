// Inside the driver: the console records the driver and the spectrum phase
// write, and one of the two output files: its header line, then one data
// row for each row a phase computes.
#pragma once

#include <string_view>

#include "textio.h"

namespace slip::detail {

// A console record with no items: an empty line.
inline void empty_record() {
    textio::begin_record(textio::unit_output);
    textio::end_record();
}

// A console record with one text item.
inline void text_record(std::string_view text) {
    textio::begin_record(textio::unit_output);
    textio::text_item(text);
    textio::end_record();
}

// Opens `unit` on the named file, writes the header line and a row for each
// row that `compute` hands over, and closes the unit.
template <typename Compute>
void write_table_file(int unit, const char* name, const char* header, textio::Layout layout, Compute compute) {
    textio::open_unit(unit, name);
    textio::begin_record(unit);
    textio::text_item(header);
    textio::end_record();
    compute([unit, layout](const auto& values) {
        textio::begin_row(unit, layout);
        for (const double v : values) textio::put_value(v);
        textio::end_row();
    });
    textio::close_unit(unit);
}

}  // namespace slip::detail
