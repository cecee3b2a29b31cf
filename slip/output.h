// Inside the driver: the console records the driver and the spectrum phase
// write, and one of the two output files: its header line, then one data
// row for each row a phase computes.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "slip.h"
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

// Rows collected before they go to the row writer together, which then
// does its work per call once for all of them.
inline constexpr std::size_t rows_per_block = 64;

// Opens the file's unit on it, writes the header line and a row for each
// row that `compute` hands over, and closes the unit.
template <std::size_t N, typename Compute>
void write_table_file(const OutputFile<N>& file, Compute compute) {
    textio::open_unit(file.unit, file.name);
    textio::begin_record(file.unit);
    textio::text_item(file.header);
    textio::end_record();
    textio::RowWriter rows(file.unit, file.row);
    std::array<double, N * rows_per_block> block;
    std::size_t filled = 0;  // values in the block so far
    const auto write_block = [&] {
        rows.write(std::span<const double>(block.data(), filled));
        filled = 0;
    };
    compute([&](const typename OutputFile<N>::Row& values) {
        std::copy(values.begin(), values.end(), block.begin() + static_cast<std::ptrdiff_t>(filled));
        filled += N;
        if (filled == block.size()) write_block();
    });
    if (filled > 0) write_block();
    textio::close_unit(file.unit);
}

}  // namespace slip::detail
