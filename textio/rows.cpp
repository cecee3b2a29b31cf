// Fixed-format records: the data rows of the files, laid out by the layout
// the driver describes: numeric fields in order, a comma between neighbours.
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "fields.h"
#include "statements.h"
#include "textio.h"
#include "units.h"

namespace textio {

// The layout's text for a report, "fixed 8.4, ',', fixed 15.7, ...", the
// commas placed once for all rows, and each field's renderer chosen.
RowWriter::RowWriter(int unit, AnyRowLayout layout)
    : unit_(unit), width_(layout.width()), count_(layout.fields().size()) {
    const std::span<const Field> fields = layout.fields();
    detail::BoundedText<std::tuple_size_v<decltype(format_)>> format;
    std::size_t at = 0;
    for (std::size_t i = 0; i < count_; ++i) {
        const Field& f = fields[i];
        fields_[i] = f;
        if (i > 0) {
            row_[at++] = ',';
            format << ", ',', ";
        }
        format << (f.kind == FieldKind::fixed ? "fixed " : "scientific ") << f.width << "." << f.decimals;
        kept_[i] = {0, unknown_text, renderer_for(f), at};
        at += static_cast<std::size_t>(f.width);
    }
    format_length_ = format.text().copy(format_.data(), format_.size());
    // Rows of up to eight fields have their loop unrolled; more fields take
    // the loop with the count read when run.
    constexpr std::array<KeptWriter, 8> unrolled{
        &RowWriter::write_kept<1>, &RowWriter::write_kept<2>, &RowWriter::write_kept<3>, &RowWriter::write_kept<4>,
        &RowWriter::write_kept<5>, &RowWriter::write_kept<6>, &RowWriter::write_kept<7>, &RowWriter::write_kept<8>};
    write_kept_ = count_ >= 1 && count_ <= unrolled.size() ? unrolled[count_ - 1] : &RowWriter::write_kept<0>;
}

// One field of the kept row made anew where its value's bits changed: a
// value with the same bits as the one above it has the same field (the
// renderers are pure), and one with the same key the same text, so only
// the fields whose text changes are written again.
void RowWriter::keep(std::size_t i, double value) {
    KeptField& f = kept_[i];
    const auto bits = std::bit_cast<std::uint64_t>(value);
    if (bits != f.bits) {
        f.render(row_.data() + f.at, fields_[i], value, f.shown_key);
        f.bits = bits;
    }
}

// The rows, each made in the kept row and copied to the unit's stream in
// one copy of fixed size. N is the number of fields where it is known when
// compiled (the fields then unrolled), 0 where it is not.
template <std::size_t N>
void RowWriter::write_kept(const double* value, std::size_t rows) {
    detail::Unit& u = detail::unit_at(unit_);
    for (std::size_t r = 0; r < rows; ++r) {
        if constexpr (N > 0) {
            [&]<std::size_t... I>(std::index_sequence<I...>) { (keep(I, value[I]), ...); }
            (std::make_index_sequence<N>());
            value += N;
        } else {
            for (std::size_t i = 0; i < count_; ++i) keep(i, *value++);
        }
        // A recorded interrupt or termination ends the run between rows.
        detail::act_on_pending_signal();
        // The whole kept row is copied, in one copy of fixed size, into room
        // for it and a line break, which then goes after the row's width.
        char* const line = detail::line_space(u, row_.size() + detail::line_break.size());
        std::memcpy(line, row_.data(), row_.size());
        detail::commit_line(u, line + width_);
    }
}

void RowWriter::write(std::span<const double> values) {
    detail::begin_statement(unit_, true, std::string_view(format_.data(), format_length_), "write start");
    if (first_ && values.size() >= count_) {
        // Nothing kept matches: bits unlike the first row's, no text known.
        for (std::size_t i = 0; i < count_; ++i) kept_[i].bits = ~std::bit_cast<std::uint64_t>(values[i]);
        first_ = false;
    }
    if (count_ > 0) (this->*write_kept_)(values.data(), values.size() / count_);
    // After a completed row a report names no format.
    detail::report_context.set_format({});
    detail::end_statement();
}

}  // namespace textio
