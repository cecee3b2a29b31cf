// Free-form records and data rows written through a real file unit, and the
// opening, cutting and closing of that file.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "process.h"
#include "slip.h"
#include "textio.h"

namespace {

using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

using Item = std::variant<std::string, double, std::int32_t>;
constexpr int unit = 11;

// Writes one free-form record with the items to a fresh file; the file's bytes.
std::string record_bytes(const std::vector<Item>& items) {
    TempDir dir;
    const std::string path = dir / "record.txt";
    textio::open_unit(unit, path);
    textio::begin_record(unit);
    for (const Item& item : items) {
        if (const auto* text = std::get_if<std::string>(&item)) textio::text_item(*text);
        if (const auto* real = std::get_if<double>(&item)) textio::real_item(*real);
        if (const auto* integer = std::get_if<std::int32_t>(&item)) textio::integer_item(*integer);
    }
    textio::end_record();
    textio::close_unit(unit);
    return read_file(path);
}

std::string filler(std::size_t n) { return std::string(n, 'a'); }

TEST(FreeFormRecord, ItemsBlanksAndLineBreaks) {
    const struct {
        const char* what;
        std::vector<Item> items;
        std::string expected;
    } cases[] = {
        {"empty record", {}, "\r\n"},
        {"worked example", {std::string(" dt,nt="), 0.01, std::int32_t{8192}}, "  dt,nt=  0.01 8192\r\n"},
        {"texts joined, trailing blanks kept", {std::string("ab"), std::string("cd  "), 1.0}, " abcd    1.\r\n"},
        {"real at 75 breaks", {filler(74), 0.01}, " " + filler(74) + "\r\n  0.01\r\n"},
        {"real reaching 80 breaks", {filler(73), 0.01}, " " + filler(73) + "\r\n  0.01\r\n"},
        {"real at 73 stays", {filler(72), 0.01}, " " + filler(72) + "  0.01\r\n"},
        {"integer reaching 80 breaks", {filler(75), std::int32_t{8192}}, " " + filler(75) + "\r\n 8192\r\n"},
        {"negative integer counts digits only", {filler(74), std::int32_t{-1234}}, " " + filler(74) + " -1234\r\n"},
        {"text after a break gets a blank", {filler(69), filler(10)}, " " + filler(69) + "\r\n " + filler(10) + "\r\n"},
        {"long text at the start is not broken", {filler(100)}, " " + filler(100) + "\r\n"},
        {"text bytes unchanged", {std::string("x\0y", 3)}, std::string(" x\0y\r\n", 6)},
    };
    for (const auto& c : cases) EXPECT_EQ(record_bytes(c.items), c.expected) << c.what;
}

TEST(FreeFormRecord, RealItemText) {
    const struct {
        double value;
        const char* expected;
    } cases[] = {
        {0.01, "  0.01"},
        {3.8, "  3.8"},
        {50.0, "  50."},
        {1.0, "  1."},
        {-2.5, " -2.5"},
        {0.0001, "  0.0001"},
        {0.00001, "  1.E-05"},
        {3.141592654, "  3.14159265"},
        {0.0, "  0."},
        {-0.0, "  0."},
        {1.0e9, "  1.E+09"},
        {1.5e9, "  1.5E+09"},
        {9.9999999999, "  10."},
        {123456789.0, "  123456789."},
        {-1234567890.0, " -1.23456789E+09"},
        {1e-300, "  1.E-300"},
        {50.000000008, "  50."},
        // The platform's own text, placed without a decimal point.
        {std::numeric_limits<double>::infinity(), "  INF"},
        {-std::numeric_limits<double>::infinity(), " -INF"},
        {std::numeric_limits<double>::quiet_NaN(), "  NAN"},
    };
    for (const auto& c : cases) EXPECT_EQ(textio::real_item_text(c.value), c.expected) << c.value;
}

TEST(FreeFormRecord, IntegerItemText) {
    EXPECT_EQ(textio::integer_item_text(8192), " 8192");
    EXPECT_EQ(textio::integer_item_text(0), " 0");
    EXPECT_EQ(textio::integer_item_text(-7), " -7");
    EXPECT_EQ(textio::integer_item_text(INT32_MIN), " -2147483648");
}

TEST(DataRow, WorkedExamplesOfBothLayouts) {
    TempDir dir;
    const std::string path = dir / "rows.csv";
    textio::open_unit(unit, path);
    textio::RowWriter(unit, slip::slip_file.row).write(std::array{0.01, 0.5, 0.25, -0.125});
    textio::RowWriter(unit, slip::amp_file.row).write(std::array{0.5, 1.0, 0.25, 0.0, 3.4e-101});
    textio::close_unit(unit);
    EXPECT_EQ(read_file(path),
              "  0.0100,      0.5000000,      0.2500000,     -0.1250000\r\n"
              "  0.5000,  0.1000E+01,  0.2500E+00,  0.0000E+00,  0.3400-100\r\n");
}

// A report about a row names the row's layout, field by field, as the
// format it was written by.
TEST(DataRow, AReportNamesTheRowsLayout) {
    EXPECT_DEATH(textio::RowWriter(unit, slip::amp_file.row).write(std::array{0.5, 1.0, 0.25, 0.0, 3.4e-101}),
                 "write start: can't write file\r\napparent state: unit 11 named \r\n"
                 "last format: fixed 8\\.4, ',', scientific 12\\.4, ',', scientific 12\\.4, ',', scientific 12\\.4, "
                 "',', scientific 12\\.4\r\n");
}

// Values past the last whole row have no row: they are dropped, and the
// writer stays within its layout (and its buffer).
TEST(DataRow, ValuesPastTheLastWholeRowAreDropped) {
    TempDir dir;
    const std::string path = dir / "rows.csv";
    textio::open_unit(unit, path);
    textio::RowWriter(unit, slip::slip_file.row).write(std::array{0.01, 0.5, 0.25, -0.125, 7.0, 8.0, 9.0});
    textio::RowWriter(unit, slip::amp_file.row).write(std::array{0.5, 1.0, 0.25, 0.0, 3.4e-101, 7.0, 8.0});
    textio::close_unit(unit);
    EXPECT_EQ(read_file(path),
              "  0.0100,      0.5000000,      0.2500000,     -0.1250000\r\n"
              "  0.5000,  0.1000E+01,  0.2500E+00,  0.0000E+00,  0.3400-100\r\n");
}

// The rows as the field renderers make them one by one, a comma between
// neighbours and CR LF at the end: the plain way the row writer must match.
template <std::size_t N>
std::string plain_rows(const textio::RowLayout<N>& layout, const std::vector<double>& values) {
    std::string text;
    for (std::size_t first = 0; first + N <= values.size(); first += N) {
        for (std::size_t i = 0; i < N; ++i) {
            const textio::Field& f = layout.fields()[i];
            if (i > 0) text += ',';
            text += textio::field_text(f, values[first + i]);
        }
        text += "\r\n";
    }
    return text;
}

// Whole rows keep the row above and make again only the fields whose text
// changes. Each column here runs through values whose texts agree while
// their bits differ (the same rounded digits, a zero of either sign), whose
// digits agree while their texts differ (the sign, the exponent), and that
// leave the fast renderers (overflow, subnormals, zero). Every row must
// read as a row made field by field from blanks.
TEST(DataRow, KeptRowChangesExactlyWhereTheTextDoes) {
    const std::vector<double> fixed_values{0.00001, -0.00001, -0.0001, 0.0001, 0.00012, 1e20, 0.0001,
                                           -0.0,    0.0,      0.5,     0.5,    -0.5,    12.5, 99.99995};
    const std::vector<double> scientific_values{0.12345, 0.012345, -0.01234, 0.01234, 0.0,  1e-320, 1e-20,
                                                1.1e-20, 9.99995,  0.999949, 1e100,   -0.0, 5e-324, 0.12345};
    std::vector<double> slip_rows;
    std::vector<double> amp_rows;
    for (std::size_t r = 0; r < fixed_values.size(); ++r) {
        const auto next = [r](const std::vector<double>& v, std::size_t k) { return v[(r + k) % v.size()]; };
        slip_rows.insert(slip_rows.end(),
                         {fixed_values[r], next(fixed_values, 3), -fixed_values[r], next(fixed_values, 5)});
        amp_rows.insert(amp_rows.end(), {fixed_values[r], scientific_values[r], -next(scientific_values, 1),
                                         scientific_values[r], next(scientific_values, 7)});
    }
    // More fields than the row writer unrolls, with decimals that have no
    // renderer made for them (0, 9) beside ones that have.
    using textio::FieldKind;
    static constexpr struct {
        textio::RowLayout<10> row;
    } wide{textio::RowLayout<10>({{{FieldKind::fixed, 5, 0},
                                   {FieldKind::fixed, 5, 1},
                                   {FieldKind::scientific, 6, 1},
                                   {FieldKind::fixed, 4, 2},
                                   {FieldKind::fixed, 5, 0},
                                   {FieldKind::fixed, 5, 1},
                                   {FieldKind::fixed, 5, 0},
                                   {FieldKind::fixed, 5, 3},
                                   {FieldKind::fixed, 6, 9},
                                   {FieldKind::scientific, 7, 1}}})};
    std::vector<double> wide_rows;
    for (std::size_t r = 0; r < fixed_values.size(); ++r) {
        for (std::size_t i = 0; i < 10; ++i) wide_rows.push_back(fixed_values[(r + i) % fixed_values.size()] * 10);
    }
    TempDir dir;
    textio::open_unit(unit, dir / "kept.csv");
    textio::RowWriter(unit, slip::slip_file.row).write(slip_rows);
    textio::RowWriter(unit, slip::amp_file.row).write(amp_rows);
    textio::RowWriter(unit, wide.row).write(wide_rows);
    textio::close_unit(unit);
    const std::string kept = read_file(dir / "kept.csv");
    EXPECT_EQ(kept, plain_rows(slip::slip_file.row, slip_rows) + plain_rows(slip::amp_file.row, amp_rows) +
                        plain_rows(wide.row, wide_rows));
    EXPECT_NE(kept.find("\r\n -0.0001,"), std::string::npos) << "the sign shows where digits do";
}

// ---- Opening, cutting and closing a file ----------------------------------

std::string write_two_lines_over(const std::string& old_content, const std::string& name_suffix = "") {
    TempDir dir;
    const std::string path = dir / "unit.txt";
    if (!old_content.empty()) write_file(path, old_content);
    textio::open_unit(unit, path + name_suffix);
    for (const char* line : {"first", "second"}) {
        textio::begin_record(unit);
        textio::text_item(line);
        textio::end_record();
    }
    textio::close_unit(unit);
    return read_file(path);
}

TEST(FileUnit, OverwritesFromTheFirstByteAndCutsAnOlderTail) {
    const std::string written = " first\r\n second\r\n";
    EXPECT_EQ(write_two_lines_over(""), written) << "new file";
    EXPECT_EQ(write_two_lines_over(std::string(100000, 'z')), written) << "longer file cut";
    EXPECT_EQ(write_two_lines_over("old\r\n"), written) << "shorter file extended";
    EXPECT_EQ(write_two_lines_over(written), written) << "same length";
    EXPECT_EQ(write_two_lines_over("old\r\n", "   "), written) << "trailing blanks of the name dropped";
}

TEST(FileUnit, AFileOpenedButNeverWrittenKeepsItsContent) {
    TempDir dir;
    const std::string path = dir / "kept.txt";
    write_file(path, "untouched content\r\n");
    textio::open_unit(unit, path);
    textio::close_unit(unit);
    EXPECT_EQ(read_file(path), "untouched content\r\n");
}

// A unit keeps a name of up to 31 characters in itself and a longer one in
// storage of its own: every length, and a short name after a long one,
// reaches its file.
TEST(FileUnit, NamesOfEveryLengthReachTheirFile) {
    TempDir dir;
    const std::string base = dir / "";
    char letter = 'a';  // a file of its own for each: a run writes a file once
    for (const std::size_t length : {31U, 32U, 33U, 200U, 40U, 31U, 32U, 250U}) {
        ++letter;
        if (length <= base.size()) continue;
        const std::string path = base + std::string(length - base.size(), letter);
        SCOPED_TRACE("name of " + std::to_string(path.size()) + " characters");
        textio::open_unit(unit, path);
        textio::begin_record(unit);
        textio::text_item(std::to_string(length));
        textio::end_record();
        textio::close_unit(unit);
        EXPECT_EQ(read_file(path), " " + std::to_string(length) + "\r\n");
    }
}

// A file this run has written is refused to another unit only while the
// name it was written under still leads to it: one moved away or whose
// folder was replaced is the user's to reuse (and a file removed meanwhile
// may hand its number on to a new one).
TEST(FileUnit, AWrittenFileIsRefusedOnlyWhileItsNameLeadsToIt) {
    const struct {
        const char* what;
        // Changes the folder after "sub/first.txt" was written; the name the
        // next unit opens.
        std::string (*after_first)(const TempDir& dir);
        bool refused;
    } cases[] = {
        {"the same name again", [](const TempDir& dir) { return dir / "sub/first.txt"; }, true},
        {"a hard link to it",
         [](const TempDir& dir) {
             std::filesystem::create_hard_link(dir / "sub/first.txt", dir / "link.txt");
             return dir / "link.txt";
         },
         true},
        {"renamed",
         [](const TempDir& dir) {
             std::filesystem::rename(dir / "sub/first.txt", dir / "moved.txt");
             return dir / "moved.txt";
         },
         false},
        {"its folder moved and a file put in its place (the old name: not a directory)",
         [](const TempDir& dir) {
             std::filesystem::rename(dir / "sub", dir / "moved");
             write_file(dir / "sub", "a file where the folder was\n");
             return dir / "moved/first.txt";
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::filesystem::create_directory(dir / "sub");
        textio::open_unit(unit, dir / "sub/first.txt");
        textio::begin_record(unit);
        textio::text_item("first");
        textio::end_record();
        textio::close_unit(unit);
        const std::string next = c.after_first(dir);
        const auto write_second = [&] {
            textio::open_unit(unit, next);
            textio::begin_record(unit);
            textio::text_item("second");
            textio::end_record();
            textio::close_unit(unit);
        };
        if (c.refused) {
            EXPECT_DEATH(write_second(), "open: file was written by another unit\r\n");
            EXPECT_EQ(read_file(next), " first\r\n");
        } else {
            write_second();
            EXPECT_EQ(read_file(next), " second\r\n");
        }
    }
}

// ---- The runtime's interface used out of order ------------------------------

// Each misuse ends the run with the failure report naming the unit, and
// what the unit held before it still reaches its file (the exit-time
// closing writes it out): no line is dropped without a word, no descriptor
// or lock left behind, no status 0. A unit that is closed twice is the one
// call that is no misuse: closing a unit that is not connected does nothing.
TEST(Misuse, EndsTheRunWithAReportNamingTheUnit) {
    const std::array<double, 4> row{0.01, 0.5, 0.25, -0.125};
    const struct {
        const char* what;
        void (*misuse)(const std::string& path);
        const char* report;  // its first two lines, the unit's name after them
    } cases[] = {
        {"a unit opened while still connected",
         [](const std::string& path) { textio::open_unit(unit, path + ".other"); },
         "open: unit is already connected\r\napparent state: unit 11 named "},
        {"a record begun inside an unfinished one",
         [](const std::string&) {
             textio::begin_record(unit);
             textio::text_item("unfinished");
             textio::begin_record(unit);
         },
         "list output start: record begun before the last one ended\r\napparent state: unit 11 named "},
        {"a row inside an unfinished record",
         [](const std::string&) {
             textio::begin_record(unit);
             textio::RowWriter(unit, slip::slip_file.row).write(std::array{1.0, 2.0, 3.0, 4.0});
         },
         "write start: record begun before the last one ended\r\napparent state: unit 11 named "},
        {"a console read inside an unfinished record",
         [](const std::string&) {
             textio::begin_record(unit);
             textio::text_item("unfinished");
             textio::pause_read(textio::unit_input);
         },
         "list read start: record begun before the last one ended\r\napparent state: unit 5 named "},
        {"a real item outside a record", [](const std::string&) { textio::real_item(1.0); },
         "list output: item outside a record\r\napparent state: unit 11 named "},
        {"an integer item outside a record", [](const std::string&) { textio::integer_item(1); },
         "list output: item outside a record\r\napparent state: unit 11 named "},
        {"a text item outside a record", [](const std::string&) { textio::text_item("text"); },
         "list output: item outside a record\r\napparent state: unit 11 named "},
        // The report names the unit misused, not the one written before it.
        {"a record on a unit never connected, after the rows of another",
         [](const std::string&) { textio::begin_record(unit + 1); },
         "list output start: can't write file\r\napparent state: unit 12 named \r\n"},
        {"a record ended that was never begun", [](const std::string&) { textio::end_record(); },
         "list output: item outside a record\r\napparent state: unit 11 named "},
        {"a record after the close",
         [](const std::string&) {
             textio::close_unit(unit);
             textio::close_unit(unit);  // nothing: the unit is not connected
             textio::begin_record(unit);
         },
         "list output start: can't write file\r\napparent state: unit 11 named \r\n"},
        {"a row after the close",
         [](const std::string&) {
             textio::close_unit(unit);
             textio::RowWriter(unit, slip::slip_file.row).write(std::array{1.0, 2.0, 3.0, 4.0});
         },
         "write start: can't write file\r\napparent state: unit 11 named \r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir / "misused.csv";
        EXPECT_DEATH(
            {
                textio::open_unit(unit, path);
                textio::begin_record(unit);
                textio::text_item("header");
                textio::end_record();
                textio::RowWriter(unit, slip::slip_file.row).write(row);
                c.misuse(path);
            },
            c.report);
        EXPECT_EQ(read_file(path), " header\r\n  0.0100,      0.5000000,      0.2500000,     -0.1250000\r\n");
        EXPECT_FALSE(testing_support::file_exists(path + ".other"));
    }
}

}  // namespace
