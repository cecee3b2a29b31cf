// In-place radix-2 decimation-in-time transform: a bit-reversal permutation,
// then log2(n) stages of butterflies. No twiddle table and no scaling.
#include <algorithm>
#include <bit>
#include <cassert>

#include "transform.h"

namespace transform {
namespace {

// Element k of the buffer, counting from 1.
Complex& at(Complex* a, std::int32_t k) { return a[k - 1]; }

void bit_reverse_permute(std::int32_t n, Complex* a) {
    std::int32_t j = 1;
    for (std::int32_t i = 1; i <= n; ++i) {
        if (i < j) {
            const Complex swapped = at(a, i);
            at(a, i) = at(a, j);
            at(a, j) = swapped;
        }
        std::int32_t m = n / 2;
        while (j > m) {
            j = j - m;
            m = m / 2;
            if (m < 2) break;
        }
        j = j + m;
    }
}

// a(i), a(j) <- a(i) + w a(j), a(i) - w a(j).
void butterfly(Complex& ai, Complex& aj, Complex w) {
    const Complex temp = multiply(aj, w);
    aj.re = ai.re - temp.re;
    aj.im = ai.im - temp.im;
    ai.re = ai.re + temp.re;
    ai.im = ai.im + temp.im;
}

Complex twiddle(std::int32_t k, std::int32_t kmax, std::int32_t ind) {
    const double angle = static_cast<double>((k - 1) * ind) * pai / static_cast<double>(kmax);
    const Complex theta{0.0, angle};
    return complex_exp(theta);
}

// A stage's twiddles are formed once per k, a group of them at a time, and
// each group is applied block by block, so the buffer is walked in order
// rather than once per k. The butterflies of a stage touch disjoint
// elements, so their order changes no value.
constexpr std::int32_t twiddle_group = 512;

void stages(std::int32_t n, Complex* a, std::int32_t ind) {
    Complex w[twiddle_group];
    for (std::int32_t kmax = 1; kmax < n; kmax = 2 * kmax) {
        const std::int32_t istep = 2 * kmax;
        for (std::int32_t first = 1; first <= kmax; first += twiddle_group) {
            const std::int32_t count = std::min(twiddle_group, kmax - first + 1);
            for (std::int32_t j = 0; j < count; ++j) w[j] = twiddle(first + j, kmax, ind);
            // The butterflies i = k, k + istep, ... up to n, each with a(i + kmax).
            for (Complex* block = &at(a, first); block <= &at(a, n); block += istep) {
                for (std::int32_t j = 0; j < count; ++j) butterfly(block[j], block[j + kmax], w[j]);
            }
        }
    }
}

}  // namespace

void dwvfast(std::int32_t n, Complex* a, [[maybe_unused]] std::int32_t mom, std::int32_t ind) {
    assert(n >= 1 && n <= mom && std::has_single_bit(static_cast<std::uint32_t>(n)) && "n a power of two, at most mom");
    assert((ind == -1 || ind == 1) && "ind is the sign of the kernel's exponent");
    bit_reverse_permute(n, a);
    stages(n, a, ind);
}

}  // namespace transform
