// Inside the driver: the console records the driver and the spectrum's
// records write, and one table handed to the run's tables: its header, then
// the rows a phase computes, in blocks.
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

// A record with one text item: a console line, or a file's header line.
inline void text_record_on(int unit, std::string_view text) {
    textio::begin_record(unit);
    textio::text_item(text);
    textio::end_record();
}
inline void text_record(std::string_view text) { text_record_on(textio::unit_output, text); }

// Rows collected before they go to the tables together, which then do
// their work per call once for all of them.
inline constexpr std::size_t rows_per_block = 128;

// Begins the file's table, hands over each row that `compute` makes, in
// blocks, and ends the table.
template <std::size_t N, typename Compute>
void write_table(const OutputFile<N>& file, Tables& tables, Compute compute) {
    tables.begin(view_of(file));
    std::array<double, N * rows_per_block> block;
    std::size_t filled = 0;  // values in the block so far
    const auto hand_over = [&] {
        tables.rows(std::span<const double>(block.data(), filled));
        filled = 0;
    };
    compute([&](const typename OutputFile<N>::Row& values) {
        std::copy(values.begin(), values.end(), block.begin() + static_cast<std::ptrdiff_t>(filled));
        filled += N;
        if (filled == block.size()) hand_over();
    });
    if (filled > 0) hand_over();
    tables.end();
}

}  // namespace slip::detail
