// The radix-2 transform against a direct sum, its edge cases, and the
// complex magnitude.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <stdexcept>
#include <vector>

#include "transform.h"

namespace {

using transform::Complex;
using transform::dwvfast;

std::vector<Complex> random_signal(int n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<Complex> x(static_cast<std::size_t>(n));
    for (Complex& c : x) c = {u(gen), u(gen)};
    return x;
}

bool same_bits(const Complex& a, const Complex& b) {
    return std::bit_cast<std::uint64_t>(a.re) == std::bit_cast<std::uint64_t>(b.re) &&
           std::bit_cast<std::uint64_t>(a.im) == std::bit_cast<std::uint64_t>(b.im);
}

TEST(Transform, MatchesTheDirectSumWithinTheErrorOfItsPi) {
    for (const int n : {1, 2, 4, 8, 64, 256, 1024}) {
        for (const int ind : {-1, 1}) {
            const auto x = random_signal(n, static_cast<unsigned>(n * 7 + ind));
            auto a = x;
            dwvfast(n, a, ind);
            long double total = 0;
            for (const Complex& c : x) total += std::hypot(c.re, c.im);
            // Each of the log2(n) stages adds a twiddle-angle error of at most
            // pi * 1.3e-10 (the program's pi) and a few roundings, each times
            // at most the sum of the input magnitudes.
            const long double stages = std::log2(static_cast<long double>(n)) + 1;
            const long double bound = stages * (4.2e-10L + 8 * std::numeric_limits<double>::epsilon()) * total;
            long double worst = 0;
            for (int m = 0; m < n; ++m) {
                long double re = 0;
                long double im = 0;
                for (int t = 0; t < n; ++t) {
                    const long double angle =
                        ind * 2 * std::numbers::pi_v<long double> * ((static_cast<long long>(t) * m) % n) / n;
                    const Complex& v = x[static_cast<std::size_t>(t)];
                    re += v.re * std::cos(angle) - v.im * std::sin(angle);
                    im += v.re * std::sin(angle) + v.im * std::cos(angle);
                }
                const Complex& got = a[static_cast<std::size_t>(m)];
                worst = std::max(worst, std::hypot(got.re - re, got.im - im));
            }
            EXPECT_LE(worst, bound) << "n=" << n << " ind=" << ind;
        }
    }
}

TEST(Transform, SmallAndSpecialInputs) {
    // n = 1: unchanged.
    std::vector<Complex> one{{0.3, -0.7}};
    dwvfast(1, one, -1);
    EXPECT_TRUE(same_bits(one[0], Complex{0.3, -0.7}));

    // n = 2: sum and difference, exactly.
    std::vector<Complex> two{{0.1, 0.2}, {0.7, -0.3}};
    dwvfast(2, two, -1);
    EXPECT_TRUE(same_bits(two[0], Complex{0.1 + 0.7, 0.2 + -0.3}));
    EXPECT_TRUE(same_bits(two[1], Complex{0.1 - 0.7, 0.2 - -0.3}));

    // An impulse gives real part exactly 1 and imaginary part zero everywhere.
    std::vector<Complex> impulse(512, Complex{0, 0});
    impulse[0] = {1, 0};
    dwvfast(512, impulse, -1);
    for (const Complex& c : impulse) {
        ASSERT_EQ(c.re, 1.0);
        ASSERT_EQ(c.im, 0.0);
    }

    // Zeros stay zeros.
    std::vector<Complex> zeros(256, Complex{0, 0});
    dwvfast(256, zeros, 1);
    for (const Complex& c : zeros) ASSERT_TRUE(c.re == 0 && c.im == 0);
}

TEST(Transform, ImpulseAtEachPlaceOfEight) {
    // A wrong bit-reversal permutation sends some impulse to the wrong
    // butterfly, and its spectrum then has the wrong phase.
    for (int marked = 0; marked < 8; ++marked) {
        std::vector<Complex> a(8, Complex{0, 0});
        a[static_cast<std::size_t>(marked)] = {1, 0};
        dwvfast(8, a, -1);
        std::vector<Complex> expected(8);
        for (int m = 0; m < 8; ++m) {
            const double angle = -2 * std::numbers::pi * marked * m / 8;
            expected[static_cast<std::size_t>(m)] = {std::cos(angle), std::sin(angle)};
        }
        for (int m = 0; m < 8; ++m) {
            EXPECT_NEAR(a[static_cast<std::size_t>(m)].re, expected[static_cast<std::size_t>(m)].re, 1e-8);
            EXPECT_NEAR(a[static_cast<std::size_t>(m)].im, expected[static_cast<std::size_t>(m)].im, 1e-8);
        }
    }
}

TEST(Transform, ForwardThenInverseGivesNTimesTheInputAndLeavesTheRestAlone) {
    const int n = 4096;
    const int mom = 5000;
    auto x = random_signal(mom, 99);
    auto a = x;
    dwvfast(n, a, -1);
    dwvfast(n, a, 1);
    for (int i = 0; i < n; ++i) {
        ASSERT_NEAR(a[static_cast<std::size_t>(i)].re, n * x[static_cast<std::size_t>(i)].re, 1e-5);
        ASSERT_NEAR(a[static_cast<std::size_t>(i)].im, n * x[static_cast<std::size_t>(i)].im, 1e-5);
    }
    for (int i = n; i < mom; ++i)
        ASSERT_TRUE(same_bits(a[static_cast<std::size_t>(i)], x[static_cast<std::size_t>(i)]));
}

TEST(ComplexMagnitude, Cases) {
    using transform::complex_abs;
    EXPECT_EQ(complex_abs({3, -4}), 5.0);
    EXPECT_EQ(complex_abs({0, 0}), 0.0);
    EXPECT_EQ(complex_abs({-0.0, 5}), 5.0);
    EXPECT_EQ(complex_abs({1, 1e-17}), 1.0);
    EXPECT_EQ(complex_abs({-1e-17, -2}), 2.0);
    const double big = complex_abs({1e300, 1e300});
    EXPECT_TRUE(std::isfinite(big));
    EXPECT_NEAR(big / 1e300, std::sqrt(2.0), 1e-15);
    EXPECT_EQ(complex_abs({std::numeric_limits<double>::max(), 0}), std::numeric_limits<double>::max());
}

}  // namespace

namespace {

// The transform as first written: the twiddle evaluated again at every
// butterfly. The program's transform must give the same bits.
void per_butterfly_transform(std::int32_t n, Complex* a, std::int32_t ind) {
    using transform::pai;
    std::int32_t j = 1;
    for (std::int32_t i = 1; i <= n; ++i) {
        if (i < j) std::swap(a[i - 1], a[j - 1]);
        std::int32_t m = n / 2;
        while (j > m) {
            j = j - m;
            m = m / 2;
            if (m < 2) break;
        }
        j = j + m;
    }
    for (std::int32_t kmax = 1; kmax < n; kmax *= 2) {
        const std::int32_t istep = 2 * kmax;
        for (std::int32_t k = 1; k <= kmax; ++k) {
            const Complex theta{0.0, static_cast<double>((k - 1) * ind) * pai / static_cast<double>(kmax)};
            for (std::int32_t i = k; i <= n; i += istep) {
                const Complex w = transform::complex_exp(theta);
                Complex& ai = a[i - 1];
                Complex& aj = a[i + kmax - 1];
                const Complex temp = transform::multiply(aj, w);
                aj = {ai.re - temp.re, ai.im - temp.im};
                ai = {ai.re + temp.re, ai.im + temp.im};
            }
        }
    }
}

// From the table's first use (n = 8) and the last two stages' first pass
// together (16) to a length past the run's (65536).
TEST(Transform, SameBitsAsATwiddlePerButterfly) {
    for (const int n : {2, 4, 8, 16, 32, 1024, 8192, 65536}) {
        for (const int ind : {-1, 1}) {
            const auto x = random_signal(n, static_cast<unsigned>(n + ind));
            auto fast = x;
            auto reference = x;
            dwvfast(n, fast, ind);
            per_butterfly_transform(n, reference.data(), ind);
            for (int i = 0; i < n; ++i) {
                ASSERT_TRUE(same_bits(fast[static_cast<std::size_t>(i)], reference[static_cast<std::size_t>(i)]))
                    << "n=" << n << " ind=" << ind << " element " << i;
            }
        }
    }
}

// A plan, made once, transforms any buffer of its length as often as asked,
// each time with the bits of a transform made for it alone.
TEST(Transform, APlanServesEveryBufferOfItsLength) {
    for (const int n : {4, 8192}) {
        const transform::Plan plan(n, -1);
        for (const unsigned seed : {1U, 2U, 1U}) {
            auto fast = random_signal(n, seed);
            auto reference = fast;
            plan.run(fast);
            per_butterfly_transform(n, reference.data(), -1);
            for (int i = 0; i < n; ++i) {
                ASSERT_TRUE(same_bits(fast[static_cast<std::size_t>(i)], reference[static_cast<std::size_t>(i)]))
                    << "n=" << n << " seed " << seed << " element " << i;
            }
        }
    }
}

// A length or direction the stages cannot serve is refused when the plan is
// made, in every build, before any element or table entry is touched.
TEST(Transform, RefusesWhatItCannotServe) {
    const struct {
        std::int32_t n;
        std::int32_t ind;
    } refused[] = {{24, -1}, {100, -1}, {0, -1}, {-8, -1}, {3, 1}, {std::numeric_limits<std::int32_t>::min(), 1},
                   {16, 0},  {16, 2},   {16, -2}};
    for (const auto& r : refused) {
        EXPECT_THROW(transform::Plan(r.n, r.ind), std::invalid_argument) << r.n << ", " << r.ind;
    }
    // Memory that holds fewer elements than the length, by the plan or by
    // dwvfast: refused, nothing transformed.
    std::vector<Complex> a(16, Complex{1.0, 0.0});
    EXPECT_THROW(dwvfast(16, std::span(a).first(15), -1), std::length_error);
    EXPECT_THROW(transform::Plan(16, -1).run(std::span(a).first(15)), std::length_error);
    EXPECT_THROW(transform::first(a, 17), std::length_error);
    EXPECT_EQ(a[1].re, 1.0) << "nothing transformed";
}

}  // namespace
