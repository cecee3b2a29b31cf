// Inside the driver: one of the two output files, its header line and then
// one data row for each row a phase hands over.
#pragma once

#include "textio.h"

namespace slip::detail {

template <typename Row, typename Fill>
void write_table_file(int unit, const char* name, const char* header, textio::Layout layout, Fill fill) {
    textio::open_unit(unit, name);
    textio::begin_record(unit);
    textio::text_item(header);
    textio::end_record();
    fill([unit, layout](const Row& values) {
        textio::begin_row(unit, layout);
        for (const double v : values) textio::put_value(v);
        textio::end_row();
    });
    textio::close_unit(unit);
}

}  // namespace slip::detail
