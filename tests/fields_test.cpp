// The numeric fields of the data rows: tables of (width, decimals, value,
// text) and a property check over many random doubles.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "normal_run.h"
#include "textio.h"

namespace {

struct FieldCase {
    int w;
    int d;
    double value;
    const char* expected;
};

TEST(FixedField, Table) {
    const FieldCase cases[] = {
        {8, 4, 0.0, "  0.0000"},
        {8, 4, -0.0, "  0.0000"},
        {8, 4, 0.01, "  0.0100"},
        {8, 4, 0.5, "  0.5000"},
        {8, 4, 81.91, " 81.9100"},
        {8, 4, 123.456, "123.4560"},
        {8, 4, 1000.0, "********"},
        {8, 4, 999.99995, "********"},  // rounds up into a fourth integer digit
        {8, 4, -99.5, "-99.5000"},
        {8, 4, -999.5, "********"},
        {8, 4, -0.00004, "  0.0000"},  // negative, shows as zero: no sign
        {15, 7, -0.0045438, "     -0.0045438"},
        {15, 7, -4.8e-8, "      0.0000000"},
        {15, 7, -0.0000001, "     -0.0000001"},
        {15, 7, 12345678.9, "***************"},
        {15, 7, 1e300, "***************"},
        {15, 7, 4.9406564584124654e-324, "      0.0000000"},
        // The zero before the point gives way only when exactly one too many.
        {5, 4, 0.5, ".5000"},
        {6, 4, -0.5, "-.5000"},
        {5, 4, -0.5, "*****"},
        {4, 4, 0.5, "****"},
        // Exact halves at the fourth decimal go to the even digit; just below stays down.
        {8, 4, 2.34375, "  2.3438"},
        {8, 4, 0.03125, "  0.0312"},
        {8, 4, 0.78124999999999989, "  0.7812"},
        {8, 4, 0.78125, "  0.7812"},
        {8, 4, 0.84375, "  0.8438"},
        {8, 4, -HUGE_VAL, "    -inf"},
    };
    for (const FieldCase& c : cases) {
        EXPECT_EQ(textio::field_text({textio::FieldKind::fixed, c.w, c.d}, c.value), c.expected)
            << c.w << "." << c.d << " " << c.value;
    }
}

TEST(ScientificField, Table) {
    const FieldCase cases[] = {
        {12, 4, 0.0, "  0.0000E+00"},
        {12, 4, -0.0, "  0.0000E+00"},
        {12, 4, 0.5, "  0.5000E+00"},
        {12, 4, 1.0, "  0.1000E+01"},
        {12, 4, 100.0, "  0.1000E+03"},
        {12, 4, 9.99996, "  0.1000E+02"},  // the rounding carries
        {12, 4, 0.099996, "  0.1000E+00"},
        {12, 4, -0.5, " -0.5000E+00"},
        {12, 4, 1.2e-99, "  0.1200E-98"},
        {12, 4, 1.2e-100, "  0.1200E-99"},
        {12, 4, 3.4e-101, "  0.3400-100"},  // three-digit exponent takes the E's place
        {12, 4, -3.4e-101, " -0.3400-100"},
        {12, 4, 1e-310, "  0.1000-309"},
        {12, 4, 4.9406564584124654e-324, "  0.4941-323"},
        {12, 4, 1e99, "  0.1000+100"},
        {12, 4, DBL_MAX, "  0.1798+309"},
        {12, 4, 1.0625, "  0.1062E+01"},  // exact half: to even
        {12, 4, 1.1875, "  0.1188E+01"},
        {9, 4, 0.5, ".5000E+00"},  // no room for the zero
        {10, 4, -0.5, "-.5000E+00"},
        {9, 4, -0.5, "*********"},
        {12, 4, HUGE_VAL, "************"},  // never met in a run, but never a crash
        {12, 4, NAN, "************"},
    };
    for (const FieldCase& c : cases) {
        EXPECT_EQ(textio::field_text({textio::FieldKind::scientific, c.w, c.d}, c.value), c.expected)
            << c.w << "." << c.d << " " << c.value;
    }
}

// Doubles of every kind: random bit patterns (all magnitudes, subnormals,
// both signs) and values in the range the fixed fields can hold.
std::vector<double> random_doubles(std::size_t count) {
    std::mt19937_64 bits(20261214);
    std::uniform_real_distribution<double> moderate(-2000.0, 2000.0);
    std::uniform_real_distribution<double> small(-1e-3, 1e-3);
    std::vector<double> values;
    while (values.size() < count) {
        const double raw = std::bit_cast<double>(bits());
        if (std::isfinite(raw)) values.push_back(raw);
        values.push_back(moderate(bits));
        values.push_back(small(bits));
        values.push_back(std::bit_cast<double>(bits() >> 12));  // subnormal
    }
    return values;
}

// Which fields the renderers make: at least one character, decimals from
// 0 (fixed) or 1 (scientific) to 17; the edges on either side.
TEST(FieldProperty, RenderableFieldsStopAtTheirEdges) {
    using textio::Field;
    using textio::FieldKind;
    const struct {
        Field field;
        bool renderable;
    } cases[] = {
        {{FieldKind::fixed, 1, 0}, true},         {{FieldKind::fixed, 0, 0}, false},
        {{FieldKind::fixed, -1, 0}, false},       {{FieldKind::fixed, 8, -1}, false},
        {{FieldKind::fixed, 30, 17}, true},       {{FieldKind::fixed, 30, 18}, false},
        {{FieldKind::scientific, 8, 1}, true},    {{FieldKind::scientific, 8, 0}, false},
        {{FieldKind::scientific, 0, 4}, false},   {{FieldKind::scientific, 30, 17}, true},
        {{FieldKind::scientific, 30, 18}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(textio::renderable(c.field), c.renderable)
            << (c.field.kind == FieldKind::fixed ? "fixed " : "scientific ") << c.field.width << "."
            << c.field.decimals;
    }
}

TEST(FieldProperty, EveryFieldHasItsWidthAndReadsBackWithinHalfAUnit) {
    using testing_support::numbers_of;
    for (const double x : random_doubles(200000)) {
        for (const auto& [w, d] : {std::pair{8, 4}, std::pair{15, 7}}) {
            const std::string f = textio::field_text({textio::FieldKind::fixed, w, d}, x);
            ASSERT_EQ(f.size(), static_cast<std::size_t>(w)) << x;
            if (f == std::string(static_cast<std::size_t>(w), '*')) {
                ASSERT_GE(std::fabs(x), std::pow(10.0, w - d - 2) - 0.5 * std::pow(10.0, -d)) << x;
                continue;
            }
            const long double back = numbers_of(f)[0];
            ASSERT_LE(std::fabs(back - static_cast<long double>(x)), 0.5L * std::pow(10.0L, -d) * (1 + 1e-12L))
                << w << "." << d << " " << x << " -> " << f;
        }
        const std::string s = textio::field_text({textio::FieldKind::scientific, 12, 4}, x);
        ASSERT_EQ(s.size(), 12U) << x;
        const long double back = numbers_of(s)[0];
        if (x == 0) {
            ASSERT_EQ(back, 0.0L);
            continue;
        }
        // The exponent shown sets the unit of the fourth mantissa digit.
        const auto mantissa_end = s.find_first_of("E+-", 4);
        const int exponent =
            static_cast<int>(std::strtol(s.c_str() + mantissa_end + (s[mantissa_end] == 'E' ? 1 : 0), nullptr, 10));
        ASSERT_GE(s[s.find('.') + 1], '1') << "mantissa must not start with 0: " << s;
        ASSERT_LE(std::fabs(back - static_cast<long double>(x)), 0.5L * std::pow(10.0L, exponent - 4) * (1 + 1e-12L))
            << x << " -> " << s;
    }
}

}  // namespace
