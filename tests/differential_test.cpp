// The field renderers against the C library's printf conversions: every
// value of a normal run, a million random doubles, exact halves at the last
// kept digit, values just beside rounding boundaries, powers of ten and the
// overflow threshold of each field. Every field must be bit-identical.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "process.h"
#include "slip.h"
#include "textio.h"

namespace {

// The field rules written over snprintf, the reference the renderers must match.
std::string reference_fixed(int w, int d, double x) {
    bool negative = x < 0;
    char digits[400];
    const int length = std::snprintf(digits, sizeof digits, "%#.*f", d, std::fabs(x));
    std::string text(digits, static_cast<std::size_t>(length));
    if (negative && text.find_first_not_of("0.") == std::string::npos) negative = false;
    int n = length + (negative ? 1 : 0);
    if (n > w) {
        if (text[0] != '0' || n != w + 1) return std::string(static_cast<std::size_t>(w), '*');
        text.erase(0, 1);
        n = w;
    }
    return std::string(static_cast<std::size_t>(w - n), ' ') + (negative ? "-" : "") + text;
}

std::string reference_scientific(int w, int d, double x) {
    const bool negative = x < 0;
    const int room = w - ((negative ? 1 : 0) + d + 5);
    if (room < 0) return std::string(static_cast<std::size_t>(w), '*');
    char converted[64];
    (void)std::snprintf(converted, sizeof converted, "%#.*E", d - 1, std::fabs(x));
    const std::string text = converted;
    const auto e = text.find('E');
    const int shown = x == 0 ? 0 : static_cast<int>(std::strtol(converted + e + 1, nullptr, 10)) + 1;
    char exponent[16];
    (void)std::snprintf(exponent, sizeof exponent, "%+.2d", shown);
    std::string field = room > 0 ? std::string(static_cast<std::size_t>(room - 1), ' ') : "";
    if (negative) field += '-';
    if (room > 0) field += '0';
    field += '.';
    field += text[0];
    field += text.substr(2, static_cast<std::size_t>(d - 1));
    if (shown < 100 && shown > -100) field += 'E';
    return field + exponent;
}

struct Kind {
    bool scientific;
    int w;
    int d;
};
// The files' fields, narrow ones that overflow, decimals at the ends of
// the renderers made for them (1 and 8) and past them (0 and 9 or more),
// up to and past the last power of ten the digit writers hold (19, 20).
// Wide values (2^40 and more once scaled) take the general path: a w.0
// field wide enough to show them, and fields where only the dropped zero
// before the point lets 0.5 fit.
constexpr Kind kinds[] = {{false, 8, 4},   {false, 15, 7}, {true, 12, 4},   {false, 5, 4},   {false, 6, 4},
                          {true, 9, 4},    {true, 10, 4},  {false, 12, 0},  {false, 10, 1},  {false, 20, 8},
                          {true, 8, 1},    {true, 15, 8},  {true, 18, 12},  {false, 25, 12}, {false, 26, 19},
                          {false, 27, 20}, {false, 21, 0}, {false, 16, 15}, {false, 17, 16}};

int mismatches = 0;

void check(double x) {
    if (!std::isfinite(x)) return;  // the program never renders these
    for (const Kind& k : kinds) {
        const std::string got =
            textio::field_text({k.scientific ? textio::FieldKind::scientific : textio::FieldKind::fixed, k.w, k.d}, x);
        const std::string want = k.scientific ? reference_scientific(k.w, k.d, x) : reference_fixed(k.w, k.d, x);
        if (got != want && ++mismatches <= 20) {
            ADD_FAILURE() << (k.scientific ? "scientific " : "fixed ") << k.w << "." << k.d << " of " << std::hexfloat
                          << x << std::defaultfloat << " (" << x << "): got \"" << got << "\", printf gives \"" << want
                          << "\"";
        }
    }
}

void check_both_signs(double x) {
    check(x);
    check(-x);
}

TEST(Differential, EveryValueOfANormalRun) {
    const slip::RunParameters p = slip::run_parameters();
    std::vector<double> svwave(slip::buffer_capacity);
    std::vector<transform::Complex> svamp(slip::buffer_capacity);
    std::size_t count = 0;
    slip::slip_rows(p, svwave, [&](const slip::SlipRow& r) {
        for (const double v : r) check(v);
        count += r.size();
    });
    slip::spectrum(p, svwave, svamp);
    slip::amp_rows(p, slip::spectral_values(p), svamp, [&](const slip::AmpRow& r) {
        for (const double v : r) check(v);
        count += r.size();
    });
    EXPECT_EQ(count, 8192U * 4 + 4095U * 5);
    EXPECT_EQ(mismatches, 0);
}

TEST(Differential, AMillionRandomDoubles) {
    std::mt19937_64 gen(7);
    std::uniform_real_distribution<double> moderate(-1.1e4, 1.1e4);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < 260000; ++i) {  // over a million values in all
        const double raw = std::bit_cast<double>(gen());
        if (std::isfinite(raw)) check(raw);
        check(moderate(gen));
        check(std::bit_cast<double>(gen() >> 12));  // subnormal
        check(std::ldexp(unit(gen), -static_cast<int>(gen() % 80)));
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(Differential, ExactHalvesAndTheirNeighbours) {
    // Multiples of 1/32 lie halfway at the fourth decimal, of 1/256 at the
    // seventh; m / 2^n with small m are exact halves at many digits.
    for (int k = 0; k < 64000; ++k) {
        for (const double x : {k / 32.0, k / 256.0, k / 2048.0}) {
            check_both_signs(x);
            check_both_signs(std::nextafter(x, 0.0));
            check_both_signs(std::nextafter(x, 1e300));
        }
    }
    for (int n = 0; n < 70; ++n) {
        for (int m = 1; m < 200; m += 2) check_both_signs(std::ldexp(m, -n));
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(Differential, DecimalBoundariesPowersOfTenAndOverflow) {
    // Values nearest a decimal midpoint at the kept digit, on both sides.
    std::mt19937_64 gen(11);
    for (int i = 0; i < 20000; ++i) {
        const int digits = static_cast<int>(gen() % 8);
        const double scale = std::pow(10.0, digits);
        const double mid = (static_cast<double>(gen() % 20000000) + 0.5) / scale;
        for (const double x : {mid, std::nextafter(mid, 0.0), std::nextafter(mid, 1e300)}) check_both_signs(x);
    }
    for (int e = -325; e <= 308; ++e) {
        const double p = std::pow(10.0, e);
        for (const double x : {p, std::nextafter(p, 0.0), std::nextafter(p, 1e300), 9.9995 * p, 9.99949999 * p}) {
            check_both_signs(x);
        }
    }
    // Where each field overflows to asterisks, and where its rounding carries.
    for (const double t : {999.99995, 99.99995, 9999999.99999995, 999999.99999995, 9.99995, 0.99995}) {
        double below = t;
        double above = t;
        for (int i = 0; i < 8; ++i) {
            check_both_signs(below);
            check_both_signs(above);
            below = std::nextafter(below, 0.0);
            above = std::nextafter(above, 1e300);
        }
    }
    for (const double x : {0.0, 5e-324, 2.2250738585072014e-308, 1.7976931348623157e308}) check_both_signs(x);
    EXPECT_EQ(mismatches, 0);
}

// ---- Rows of random layouts ----------------------------------------------

constexpr std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
}

// N fields picked by `seed` when compiled (a layout is made no other way):
// either kind, decimals from the fewest each kind allows to 12, widths from
// one character (every value overflows) to wide, d + 3 among them, as long
// as the row fits.
template <std::size_t N>
constexpr std::array<textio::Field, N> random_fields(std::uint64_t seed) {
    std::array<textio::Field, N> fields{};
    int room = textio::row_capacity - static_cast<int>(N - 1);
    for (std::size_t i = 0; i < N; ++i) {
        const std::uint64_t r = mix(seed * 64 + i + 1);
        const bool scientific = r % 2 == 1;
        const int d = static_cast<int>(scientific ? 1 + (r >> 8) % 12 : (r >> 8) % 13);
        constexpr int over_d[] = {-20, 1, 2, 3, 3, 3, 4, 5, 6, 7, 9, 14, 18, 21};
        int w = d + over_d[(r >> 16) % std::size(over_d)];
        const int left_for_others = static_cast<int>(N - 1 - i);
        w = std::clamp(w, 1, room - left_for_others);
        fields[i] = {scientific ? textio::FieldKind::scientific : textio::FieldKind::fixed, w, d};
        room -= w;
    }
    return fields;
}

// A value for a random field: two-digit negatives, every magnitude, zeros
// of either sign, the value above repeated (the kept field's skip), and
// whole numbers wide enough for the general path.
double random_value(std::mt19937_64& gen, double above) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    switch (gen() % 8) {
        case 0: return -(10.0 + 90.0 * unit(gen));
        case 1: return (unit(gen) - 0.5) * std::pow(10.0, static_cast<double>(gen() % 41) - 20.0);
        case 2: return gen() % 2 == 0 ? 0.0 : -0.0;
        case 3: return above;
        case 4: return -unit(gen);
        case 5: return std::bit_cast<double>(gen() >> 12);  // subnormal
        case 6: return (unit(gen) - 0.5) * 2000.0;
        default: return std::round(unit(gen) * std::pow(10.0, static_cast<double>(12 + gen() % 6)));
    }
}

// Rows of the layout of `Seed`, written by a writer of its own made where
// the one before it was (the same stack slot), and the rows the field
// rules give for them.
template <std::size_t Seed>
void random_layout_rows(std::mt19937_64& gen, std::string& expected) {
    constexpr std::size_t n = 1 + Seed % 11;  // past the eight fields the writer unrolls, too
    static constexpr textio::RowLayout<n> layout{random_fields<n>(Seed)};
    std::vector<double> values;
    for (std::size_t row = 0; row < 24; ++row) {
        for (std::size_t i = 0; i < n; ++i)
            values.push_back(random_value(gen, row > 0 ? values[values.size() - n] : 1.0));
    }
    textio::RowWriter writer(11, layout);
    writer.write(values);
    for (std::size_t first = 0; first < values.size(); first += n) {
        for (std::size_t i = 0; i < n; ++i) {
            const textio::Field& f = layout.fields()[i];
            const double x = values[first + i];
            if (i > 0) expected += ',';
            expected += f.kind == textio::FieldKind::scientific ? reference_scientific(f.width, f.decimals, x)
                                                                : reference_fixed(f.width, f.decimals, x);
        }
        expected += "\r\n";
    }
}

// Any layout, in any sequence, on one unit: the bytes the field rules give
// value by value. The first of them is the first statement on a unit over an
// older, longer file, which must go.
TEST(Differential, RowsOfRandomLayoutsInSequence) {
    testing_support::TempDir dir;
    const std::string path = dir / "rows.csv";
    testing_support::write_file(path, std::string(1 << 20, 'x'));
    textio::open_unit(11, path);
    std::mt19937_64 gen(23);
    std::string expected;
    [&]<std::size_t... S>(std::index_sequence<S...>) { (random_layout_rows<S>(gen, expected), ...); }
    (std::make_index_sequence<240>());
    textio::close_unit(11);
    const std::string got = testing_support::read_file(path);
    const std::size_t lines = static_cast<std::size_t>(std::count(expected.begin(), expected.end(), '\n'));
    EXPECT_EQ(lines, 240U * 24U);
    std::size_t at = 0;
    int shown = 0;
    while (at < expected.size() && shown < 10) {
        const std::size_t end = expected.find('\n', at);
        const std::string want = expected.substr(at, end + 1 - at);
        const std::string line = got.substr(at, want.size());
        if (line != want) {
            ADD_FAILURE() << "at byte " << at << ": got \"" << line << "\", the field rules give \"" << want << "\"";
            ++shown;
        }
        at = end + 1;
    }
    EXPECT_EQ(got.size(), expected.size());
}

}  // namespace

namespace {

// The free-form real item as "%.9G" gives it, with the decimal point rule.
std::string reference_real_item(double x) {
    std::string text = x < 0 ? " -" : "  ";
    if (x == 0) return text + "0.";
    char digits[64];
    (void)std::snprintf(digits, sizeof digits, "%.9G", std::fabs(x));
    std::string converted = digits;
    const auto point = converted.find('.');
    const auto exponent = converted.find('E');
    if (point == std::string::npos || (exponent != std::string::npos && exponent < point)) {
        converted.insert(exponent == std::string::npos ? converted.size() : exponent, ".");
    }
    return text + converted;
}

TEST(Differential, RealItemsAsTheGeneralConversionGivesThem) {
    std::mt19937_64 gen(3);
    std::uniform_real_distribution<double> moderate(-1e6, 1e6);
    int failures = 0;
    auto check_real = [&](double x) {
        if (!std::isfinite(x)) return;
        const std::string got = textio::real_item_text(x);
        const std::string want = reference_real_item(x);
        if (got != want && ++failures <= 20)
            ADD_FAILURE() << x << ": got \"" << got << "\", printf gives \"" << want << "\"";
    };
    for (int i = 0; i < 200000; ++i) {
        check_real(std::bit_cast<double>(gen()));
        check_real(moderate(gen));
    }
    // Ties and carries at the ninth digit, and the switch between the forms.
    for (const double x : {0.5, 1.0, 50.0, 81.92, 0.0766990394, 314.159265, 9.9999999999, 999999999.5, 1e9, 1e-4, 1e-5,
                           0.000099999999995, 123456789.5, 1.000000005, 2.5e-310}) {
        check_real(x);
        check_real(std::nextafter(x, 0.0));
        check_real(std::nextafter(x, 1e300));
    }
    EXPECT_EQ(failures, 0);
}

}  // namespace
