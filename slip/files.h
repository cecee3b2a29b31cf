// The program's output files, each described once: its unit, its name, its
// header line and the fields of its data rows. The row writer lays a row
// out by this description; the tests and tools take the list from here.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "textio.h"

namespace slip {

template <std::size_t N>
struct OutputFile {
    int unit;
    std::string_view name;
    std::string_view header;  // the header line's one text item
    textio::RowLayout<N> row;
    using Row = std::array<double, N>;  // one row's values, in column order
};

namespace field {
constexpr textio::Field fixed(int width, int decimals) { return {textio::FieldKind::fixed, width, decimals}; }
constexpr textio::Field scientific(int width, int decimals) { return {textio::FieldKind::scientific, width, decimals}; }
}  // namespace field

// time, velocity, displacement, acceleration
inline constexpr OutputFile<4> slip_file{
    11, "Gauss_Slip.csv", "time(s),velocity,displacement,acceleration",
    textio::RowLayout<4>({field::fixed(8, 4), field::fixed(15, 7), field::fixed(15, 7), field::fixed(15, 7)})};

// frequency, |vel|, |acc|, theory(vel), theory(acc)
inline constexpr OutputFile<5> amp_file{
    12, "Gauss_Amp.csv", "freq(Hz),abs(vel),abs(acc),theory(vel),theory(acc)",
    textio::RowLayout<5>({field::fixed(8, 4), field::scientific(12, 4), field::scientific(12, 4),
                          field::scientific(12, 4), field::scientific(12, 4)})};

// Any output file, whatever its number of fields: what the tests and tools
// iterate over.
struct OutputFileView {
    int unit;
    std::string_view name;
    std::string_view header;
    std::span<const textio::Field> fields;
    int row_width;
};

template <std::size_t N>
constexpr OutputFileView view_of(const OutputFile<N>& f) {
    return {f.unit, f.name, f.header, f.row.fields(), f.row.width()};
}

// In the order a run writes them.
inline constexpr std::array<OutputFileView, 2> output_files{view_of(slip_file), view_of(amp_file)};

}  // namespace slip
