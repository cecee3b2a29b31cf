// Gauss_Slip.csv of a normal run: its shape, and its rows against the
// closed-form Gaussian pulse, its integral and its derivative.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>

#include "normal_run.h"
#include "slip.h"

namespace {

using testing_support::lines_of;
using testing_support::normal_run;
using testing_support::numbers_of;

// The closed forms take the run's chosen inputs.
const slip::RunParameters run = slip::run_parameters();
const long double mu = run.rmu;
const long double sigma = mu / 5;
const long double delay = mu / 2;
const auto samples = static_cast<std::size_t>(run.nt);

long double pulse(long double t) {
    const long double z = (t - delay) / sigma;
    return std::exp(-z * z / 2) / (sigma * std::sqrt(2 * std::numbers::pi_v<long double>));
}

// Area of the pulse from time 0 to t.
long double area(long double t) {
    const long double s = sigma * std::sqrt(2.0L);
    return (std::erf((t - delay) / s) - std::erf(-delay / s)) / 2;
}

long double slope(long double t) { return -(t - delay) / (sigma * sigma) * pulse(t); }

TEST(SlipFile, ShapeHeaderAndColumns) {
    const auto lines = lines_of(normal_run().slip);
    ASSERT_EQ(lines.size(), samples + 1);
    EXPECT_EQ(lines[0], " time(s),velocity,displacement,acceleration");
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string& row = lines[i];
        ASSERT_EQ(row.size(), 56U) << "row " << i;
        ASSERT_TRUE(row[8] == ',' && row[24] == ',' && row[40] == ',') << row;
        ASSERT_EQ(row.substr(0, 41).find('-'), std::string::npos) << "only the acceleration may be negative: " << row;
    }
}

TEST(SlipFile, RowsAgreeWithTheClosedFormPulse) {
    const auto lines = lines_of(normal_run().slip);
    ASSERT_EQ(lines.size(), samples + 1);
    const long double dt = run.dt;
    // Printed to 7 decimals; the trapezoid and the backward difference add
    // errors of order dt squared, and the program's pi is off by 4e-10.
    for (std::size_t row = 1; row <= samples; ++row) {
        const auto v = numbers_of(lines[row]);
        ASSERT_EQ(v.size(), 4U);
        const long double t = (row - 1) * dt;
        ASSERT_LE(std::fabs(v[0] - t), 0.00005L) << row;
        ASSERT_LE(std::fabs(v[1] - (pulse(t))), 0.00000006L) << row;
        // The trapezoid rule's leading error is -dt^2/12 times the change of slope.
        const long double trapezoid = area(t) + dt * dt / 12 * (slope(t) - slope(0));
        ASSERT_LE(std::fabs(v[2] - trapezoid), 0.00000006L) << row;
        if (row > 1) {
            // The difference is the slope at the interval's middle, off by
            // dt^2 / 24 times the third derivative (under 1.7 here: 0.2
            // leaves room), and printed to 7 decimals.
            ASSERT_LE(std::fabs(v[3] - (slope(t - dt / 2))), 0.2L * dt * dt + 1e-7L) << row;
        }
    }
}

TEST(SlipFile, NamedRows) {
    SCOPED_TRACE(testing_support::pinned_by_hand);
    const auto lines = lines_of(normal_run().slip);
    ASSERT_EQ(lines.size(), 8193U);
    EXPECT_EQ(lines[1], "  0.0000,      0.0230636,      0.0000000,      0.0000000");
    EXPECT_EQ(lines[2].substr(0, 8), "  0.0100");
    EXPECT_EQ(lines[191].substr(0, 24), "  1.9000,      0.5249241");  // the peak, amp0
    EXPECT_EQ(lines[115].substr(41), "      0.4189003");              // steepest rise
    EXPECT_EQ(lines[268].substr(41), "     -0.4189003");              // steepest fall
    EXPECT_EQ(lines[8192].substr(0, 8), " 81.9100");
    // The acceleration is negative from row 192 on; it shows a minus sign
    // until it rounds to zero (row 651), and never a "-0.0000000".
    for (std::size_t row = 192; row <= 650; ++row) EXPECT_EQ(lines[row][46], '-') << row;
    for (std::size_t row = 651; row <= 8192; ++row) ASSERT_EQ(lines[row].substr(41), "      0.0000000") << row;
    // The velocity shows zero from row 624 on; the displacement settles.
    EXPECT_NE(lines[623].substr(9, 15), "      0.0000000");
    for (std::size_t row = 624; row <= 8192; ++row)
        ASSERT_EQ(lines[row].substr(9, 31), "      0.0000000,      0.9937897") << row;
}

}  // namespace

namespace {

// The exponential's shortcut gives exp's own bits everywhere: at and past
// its thresholds the library's result is the certain one, and short of them
// the library is called.
TEST(ExpUnlessCertain, GivesTheLibrarysBitsAroundAndPastItsThresholds) {
    const double infinity = std::numeric_limits<double>::infinity();
    for (const double x :
         {slip::exp_certainly_infinite_from, std::nextafter(slip::exp_certainly_infinite_from, 0.0), 710.0, 709.78,
          1000.0, 1e300, infinity, slip::exp_certainly_zero_below, std::nextafter(slip::exp_certainly_zero_below, 0.0),
          -745.2, -745.1, -1e300, -infinity, 0.0, 1.0, -3.125}) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(slip::exp_unless_certain(x)), std::bit_cast<std::uint64_t>(std::exp(x)))
            << x;
    }
    for (int step = -2433; step <= 2433; ++step) {
        const double x = step * 0.37;  // -900 ... 900
        ASSERT_EQ(std::bit_cast<std::uint64_t>(slip::exp_unless_certain(x)), std::bit_cast<std::uint64_t>(std::exp(x)))
            << x;
    }
}

}  // namespace
