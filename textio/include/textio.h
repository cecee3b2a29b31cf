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

// The runtime's own error numbers, a type apart from system error numbers.
enum class RuntimeError {
    truncation_failed = 111,        // "truncation failed in endfile"
    out_of_free_space = 113,        // "out of free space"
    cant_write_file = 127,          // "can't write file"
    file_is_standard_output = 128,  // "file is connected to standard output"
    file_is_standard_error = 129,   // "file is connected to standard error"
    file_of_another_unit = 130,     // "file was written by another unit"
};

// Write the failure report with its context text and end the run
// abnormally: for one of the runtime's own errors, or for a system error
// number (with the system's message for it).
[[noreturn]] void failure_report(RuntimeError error, std::string_view context);
[[noreturn]] void system_failure_report(int errnum, std::string_view context);

// ---- Files --------------------------------------------------------------

// Connects `unit` to the named file with status "unknown": an existing file
// is overwritten from its first byte, a missing one is created.
void open_unit(int unit, std::string_view name);

// Writes out the unit's buffer, cuts the file after the last record written
// and disconnects the unit. A unit that is not connected is left alone.
void close_unit(int unit);

// Until the connected unit is closed (or opened again), its stream collects
// its lines in `memory`, memory of the caller's that nothing else uses
// meanwhile, rather than in a buffer of its own from the allocator: memory
// the run touches anyway costs no fresh pages. Lines waiting in an earlier
// buffer are written out first.
void lend_buffer(int unit, std::span<std::byte> memory);

// ---- Free-form records ---------------------------------------------------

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

// A numeric field of a data row: fixed-point w.d ("%#.*f" laid out in w
// characters) or scientific w.d (a mantissa 0.d...d and a decimal exponent).
enum class FieldKind { fixed, scientific };
struct Field {
    FieldKind kind;
    int width;
    int decimals;
};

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
            const int fewest = f.kind == FieldKind::scientific ? 1 : 0;
            if (f.width < 1 || f.decimals < fewest || f.decimals > 17) throw "a field the renderers cannot make";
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

// One data row: Begin row with the layout's fields, one Put value per
// field in order, End row. A value past the last field has no field and is
// dropped.
void begin_row(int unit, std::span<const Field> layout);
void put_value(double x);
void end_row();

// Whole rows, one after another, their values in column order: the same
// characters as Begin row, Put value for each field and End row for each
// row in turn, rendered straight into the unit's stream. A recorded
// interrupt or termination is acted on before each row. `values` holds
// whole rows; the layout's field count is checked when compiled.
void write_rows(int unit, std::span<const Field> layout, int width, std::span<const double> values);
template <std::size_t N, std::size_t M>
void write_rows(int unit, const RowLayout<N>& layout, std::span<const double, M> values) {
    static_assert(M == std::dynamic_extent || M % N == 0, "whole rows");
    write_rows(unit, layout.fields(), layout.width(), values);
}

// Field renderers: the value in a field of width w with d decimals (pure).
std::string fixed_field(int w, int d, double x);
std::string scientific_field(int w, int d, double x);

}  // namespace textio
