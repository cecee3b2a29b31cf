// Text records and output files: how console lines, header lines and data
// rows become characters, how units connect to the console and to files, and
// how a run ends. One record is in progress at a time in the whole process.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "fields.h"

namespace textio {

// Unit numbers the program uses.
inline constexpr int unit_stderr = 0;
inline constexpr int unit_input = 5;
inline constexpr int unit_output = 6;

// ---- Run start and end -------------------------------------------------

// Connects the console units, installs the signal notices and the exit-time
// closing, then runs `driver`. Should the driver return, the process exits 0.
[[noreturn]] void startup(void (*driver)());

// Ends the run normally: prints nothing, exit status 0.
[[noreturn]] void stop();

// Memory the run is about to fill (a sample buffer): its pages are asked
// for at once where the system can, not one page fault at a time. Changes
// no value in it.
void make_resident(std::span<std::byte> memory);

// Ends the run with the report "malloc failure: out of free space" for
// memory that the data of `unit`'s file `name` was to be made in, asked for
// before the unit is opened: the report names that unit and file, not the
// console line written last.
[[noreturn]] void out_of_memory_for(int unit, std::string_view name);

// The runtime's own error numbers, a type apart from system error numbers.
enum class RuntimeError {
    truncation_failed = 111,        // "truncation failed in endfile"
    out_of_free_space = 113,        // "out of free space"
    cant_write_file = 127,          // "can't write file"
    file_is_standard_output = 128,  // "file is connected to standard output"
    file_is_standard_error = 129,   // "file is connected to standard error"
    file_of_another_unit = 130,     // "file was written by another unit"
    unit_already_connected = 131,   // "unit is already connected"
    record_in_progress = 132,       // "record begun before the last one ended"
    no_record_in_progress = 133,    // "item outside a record"
    file_cut_by_another = 134,      // "file was cut short by another program"
    file_moved_by_another = 135,    // "file was moved or removed by another program"
};

// Write the failure report with its context text and end the run
// abnormally: for one of the runtime's own errors, or for a system error
// number (with the system's message for it).
[[noreturn]] void failure_report(RuntimeError error, std::string_view context);
[[noreturn]] void system_failure_report(int errnum, std::string_view context);

// ---- Files --------------------------------------------------------------

// Connects `unit`, which must not be connected, to the named file with
// status "unknown": an existing file is overwritten from its first byte, a
// missing one is created. A unit still connected ends the run with the
// failure report (its lines would be lost, its file left open).
void open_unit(int unit, std::string_view name);

// Writes out the unit's buffer, cuts the file after the last record written
// and disconnects the unit. A unit that is not connected is left alone.
void close_unit(int unit);

// ---- Free-form records ---------------------------------------------------
// One record at a time: begin_record inside an unfinished record, an item or
// end_record outside one, or a record on a unit that is not connected ends
// the run with the failure report.

void begin_record(int unit);
void text_item(std::string_view text);
void real_item(double x);
void integer_item(std::int32_t k);
void end_record();

// Waits for one line of console input and discards it; end of input ends the
// wait quietly.
void pause_read(int unit);

// Item texts as the writer places them on a line (pure).
std::string real_item_text(double x);
std::string integer_item_text(std::int32_t k);

// ---- Fixed-format records ------------------------------------------------

// The longest data row the runtime lays out, without its line break.
inline constexpr int row_capacity = 64;

// The layout of a data row: its numeric fields in order, a comma between
// neighbours. Made only when compiled, and only if every field can be
// rendered and the whole row fits row_capacity: a layout that does not fit
// does not compile.
template <std::size_t N>
class RowLayout {
public:
    consteval RowLayout(std::array<Field, N> fields) : fields_(fields) {
        for (const Field& f : fields_) {
            if (!renderable(f)) throw "a field the renderers cannot make";
        }
        if (width() > row_capacity) throw "a row wider than row_capacity";
    }
    constexpr std::span<const Field> fields() const { return fields_; }
    // Characters of a row before its line break.
    constexpr int width() const {
        int w = static_cast<int>(N) - 1;
        for (const Field& f : fields_) w += f.width;
        return w;
    }

private:
    std::array<Field, N> fields_;
};

// A RowLayout of any number of fields, made only from one (and so checked
// when compiled): what a row writer takes.
class AnyRowLayout {
public:
    template <std::size_t N>
    constexpr AnyRowLayout(const RowLayout<N>& layout) : fields_(layout.fields()), width_(layout.width()) {}
    constexpr std::span<const Field> fields() const { return fields_; }
    constexpr int width() const { return width_; }

private:
    std::span<const Field> fields_;
    int width_;
};

// Writes the data rows of one file by one layout: whole rows, one after
// another, their values in column order, each field as field_text
// renders it and a comma between neighbours. What it keeps
// from row to row (the last row's characters and what each field shows, so
// that a field whose text does not change is not made again, and the
// layout's text for a report) is its own, made for its layout and unit:
// one writer for one file's rows, any number of them, in any order. A
// recorded interrupt or termination is acted on before each row. The first
// row on a unit begins its writing as any record does (the file emptied and
// marked written).
class RowWriter {
public:
    RowWriter(int unit, AnyRowLayout layout);
    // `values` holds whole rows.
    void write(std::span<const double> values);

    // Each field at least one character wide, a comma between neighbours.
    static constexpr std::size_t most_fields = (row_capacity + 1) / 2;
    // The longest text of a layout a report names: at most 24 characters a
    // field ("scientific 12.4, ',', ").
    static constexpr std::size_t format_capacity = std::size_t{24} * most_fields;

private:
    struct KeptField {
        std::uint64_t bits = 0;       // the value the field's text was made for
        std::uint64_t shown_key = 0;  // the key of the text it shows
        Renderer render = nullptr;
        std::size_t at = 0;  // its place in the row
    };
    template <std::size_t N>
    void write_kept(const double* value, std::size_t rows);
    void keep(std::size_t i, double value);
    using KeptWriter = void (RowWriter::*)(const double* value, std::size_t rows);

    int unit_;
    int width_ = 0;
    std::size_t count_;
    KeptWriter write_kept_ = nullptr;
    bool first_ = true;  // no row written yet: what the fields keep matches no value
    std::array<Field, most_fields> fields_{};
    std::array<KeptField, most_fields> kept_{};
    std::array<char, row_capacity> row_{};
    std::array<char, format_capacity> format_{};  // "fixed 8.4, ',', ..." for a report
    std::size_t format_length_ = 0;
};

}  // namespace textio
