// In-place radix-2 decimation-in-time transform: a bit-reversal permutation,
// then log2(n) stages of butterflies, without scaling.
#include <algorithm>
#include <bit>
#include <cassert>
#include <cstddef>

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

// Each stage's twiddles are those of a later stage taken at a stride: the
// twiddle of k in the stage of half-length kmax has the angle
// ((k - 1) ind) pai / kmax, and with s a power of two, ((k - 1) s ind) pai /
// (kmax s) rounds to the very same double (scaling by s is exact). So the
// twiddles of the stage of half-length n / 4 are formed once, into a table
// that serves every stage up to it; the last stage takes the even ones from
// the table and forms the odd ones itself. Each twiddle is formed once.
constexpr std::int32_t largest_table = 4096;  // n / 4 for the largest n a buffer of 16400 holds
Complex twiddle_table[largest_table];

// The stage of half-length kmax: the butterflies i = k, k + istep, ... up
// to n, each with a(i + kmax), twiddle k taken from the table at `stride`.
// The butterflies of a stage touch disjoint elements, so their order
// changes no value: the short early stages run twiddle by twiddle down the
// whole buffer, the later ones block by block.
void table_stage(std::int32_t n, Complex* a, std::int32_t kmax, std::int32_t stride) {
    const auto half = static_cast<std::ptrdiff_t>(kmax);
    if (half < 16) {
        for (std::ptrdiff_t j = 0; j < half; ++j) {
            const Complex w = twiddle_table[j * stride];
            for (Complex* i = a + j; i < a + n; i += 2 * half) butterfly(i[0], i[half], w);
        }
        return;
    }
    for (Complex* block = a; block < a + n; block += 2 * half) {
        for (std::ptrdiff_t j = 0; j < half; ++j) butterfly(block[j], block[j + half], twiddle_table[j * stride]);
    }
}

// A stage past the table (the last one, or more for a very long n): each
// twiddle k formed once, or taken from the table where it holds it.
void formed_stage(std::int32_t n, Complex* a, std::int32_t kmax, std::int32_t tabled, std::int32_t ind) {
    const std::int32_t ratio = tabled > 0 ? kmax / tabled : 0;
    for (std::int32_t k = 1; k <= kmax; ++k) {
        const Complex w = ratio > 0 && (k - 1) % ratio == 0 ? twiddle_table[(k - 1) / ratio] : twiddle(k, kmax, ind);
        for (std::int32_t i = k; i <= n; i += 2 * kmax) butterfly(at(a, i), at(a, i + kmax), w);
    }
}

void stages(std::int32_t n, Complex* a, std::int32_t ind) {
    const std::int32_t tabled = std::min(n / 4, largest_table);  // the stages up to this one read the table
    for (std::int32_t k = 1; k <= tabled; ++k) twiddle_table[k - 1] = twiddle(k, tabled, ind);
    std::int32_t kmax = 1;
    for (; kmax <= tabled; kmax *= 2) table_stage(n, a, kmax, tabled / kmax);
    for (; kmax < n; kmax *= 2) formed_stage(n, a, kmax, tabled, ind);
}

}  // namespace

void dwvfast(std::int32_t n, Complex* a, [[maybe_unused]] std::int32_t mom, std::int32_t ind) {
    assert(n >= 1 && n <= mom && std::has_single_bit(static_cast<std::uint32_t>(n)) && "n a power of two, at most mom");
    assert((ind == -1 || ind == 1) && "ind is the sign of the kernel's exponent");
    bit_reverse_permute(n, a);
    stages(n, a, ind);
}

}  // namespace transform
