// In-place radix-2 decimation-in-time transform: a bit-reversal permutation,
// then log2(n) stages of butterflies, without scaling.
#include <algorithm>
#include <bit>
#include <cassert>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>

#include "transform.h"

namespace transform {
namespace {

// Element k of the buffer, counting from 1.
Complex& at(Complex* a, std::int32_t k) { return a[k - 1]; }

// Swaps each element with the one at its bit-reversed place, two places
// at a time: j is the reverse of the even i, and i + 1 reversed is j with
// the top bit set. j goes on to the reverse of i + 2 by adding one at the
// second bit from the top and carrying downwards.
void bit_reverse_permute(std::int32_t n, Complex* a) {
    const std::int32_t half = n / 2;
    std::int32_t j = 0;
    for (std::int32_t i = 0; i + 1 < n; i += 2) {
        if (i < j) std::swap(a[i], a[j]);
        if (i + 1 < j + half) std::swap(a[i + 1], a[j + half]);
        std::int32_t bit = half / 2;
        for (; bit > 0 && (j & bit) != 0; bit /= 2) j ^= bit;
        j |= bit;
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
// twiddles of the stage of half-length n / 8 are formed once, into a table
// that serves every stage up to it; the last two stages go as one pass
// that takes what it can from the table and forms the rest once each
// (last_stage_pair). Each twiddle is formed once. The table belongs to the
// plan, sized from its n.

// The stage of half-length kmax: the butterflies i = k, k + istep, ... up
// to n, each with a(i + kmax), twiddle k taken from the table at `stride`.
// The butterflies of a stage touch disjoint elements, so their order
// changes no value: the short early stages run twiddle by twiddle down the
// whole buffer, the later ones block by block.
void table_stage(const Complex* table, std::int32_t n, Complex* a, std::int32_t kmax, std::int32_t stride) {
    const auto half = static_cast<std::ptrdiff_t>(kmax);
    if (half < 16) {
        for (std::ptrdiff_t j = 0; j < half; ++j) {
            const Complex w = table[j * stride];
            for (Complex* i = a + j; i < a + n; i += 2 * half) butterfly(i[0], i[half], w);
        }
        return;
    }
    for (Complex* block = a; block < a + n; block += 2 * half) {
        for (std::ptrdiff_t j = 0; j < half; ++j) butterfly(block[j], block[j + half], table[j * stride]);
    }
}

// The four elements p[0], p[h], p[2h], p[3h] through the stage of
// half-length h (twiddle w) and then the next (twiddles w0 and wh): the
// same butterflies on the same values as two passes, each element read
// and written once.
inline void two_butterflies_deep(Complex* p, std::ptrdiff_t h, Complex w, Complex w0, Complex wh) {
    Complex x0 = p[0];
    Complex x1 = p[h];
    Complex x2 = p[2 * h];
    Complex x3 = p[3 * h];
    butterfly(x0, x1, w);
    butterfly(x2, x3, w);
    butterfly(x0, x2, w0);
    butterfly(x1, x3, wh);
    p[0] = x0;
    p[h] = x1;
    p[2 * h] = x2;
    p[3 * h] = x3;
}

// The stages of half-length kmax and 2 kmax as one pass: twiddle j of the
// first from the table at `stride`, twiddles j and j + kmax of the second at
// stride / 2. Ordered as table_stage orders its butterflies.
void table_stage_pair(const Complex* table, std::int32_t n, Complex* a, std::int32_t kmax, std::int32_t stride) {
    const auto h = static_cast<std::ptrdiff_t>(kmax);
    const std::ptrdiff_t s = stride;
    const std::ptrdiff_t s2 = stride / 2;
    const Complex* const second_half = table + h * s2;
    if (h < 16) {
        for (std::ptrdiff_t j = 0; j < h; ++j) {
            const Complex w = table[j * s];
            const Complex w0 = table[j * s2];
            const Complex wh = second_half[j * s2];
            for (Complex* p = a + j; p < a + n; p += 4 * h) two_butterflies_deep(p, h, w, w0, wh);
        }
        return;
    }
    for (Complex* block = a; block < a + n; block += 4 * h) {
        for (std::ptrdiff_t j = 0; j < h; ++j) {
            two_butterflies_deep(block + j, h, table[j * s], table[j * s2], second_half[j * s2]);
        }
    }
}

// A stage past the table where the last two cannot go as one pass (n below
// 16): each twiddle k formed once, or taken from the table where it holds
// it.
void formed_stage(const Complex* table, std::int32_t n, Complex* a, std::int32_t kmax, std::int32_t tabled,
                  std::int32_t ind) {
    // The table holds twiddle k where (k - 1) is a multiple of kmax / tabled,
    // a power of two: at (k - 1) / (kmax / tabled).
    const bool any_tabled = tabled > 0;
    const auto ratio = static_cast<std::uint32_t>(any_tabled ? kmax / tabled : 1);
    const int shift = std::countr_zero(ratio);
    for (std::int32_t k = 1; k <= kmax; ++k) {
        const auto k0 = static_cast<std::uint32_t>(k - 1);
        const Complex w = any_tabled && (k0 & (ratio - 1)) == 0 ? table[k0 >> shift] : twiddle(k, kmax, ind);
        for (std::int32_t i = k; i <= n; i += 2 * kmax) butterfly(at(a, i), at(a, i + kmax), w);
    }
}

// The last two stages, of half-lengths h = n / 4 and n / 2, as one pass.
// L[m] is the last stage's twiddle m; the table holds L[4k] (stage n / 8).
// Group g (0 <= g < h) takes a[g], a[g + h], a[g + 2h], a[g + 3h] through
// the stage of half-length h (its twiddle g is L[2g]) and then the last
// (L[g] and L[g + h]). The groups with g a multiple of 4 find all three in
// the table. The others go in threes, q / 2, q / 2 + h / 2 and q for each
// q = 2 (mod 4): L[q] and L[q + h] serve two of the three each, and every
// other twiddle they need is formed for its one use. With the table, each
// of the last stage's n / 2 twiddles is formed or read once. Needs n >= 16
// (h / 2 even) and the table of stage n / 8 whole.
void last_stage_pair(const Complex* table, std::int32_t n, Complex* a, std::int32_t ind) {
    const std::ptrdiff_t h = n / 4;
    const auto formed = [n, ind](std::ptrdiff_t m) { return twiddle(static_cast<std::int32_t>(m) + 1, n / 2, ind); };
    const auto from_table = [table](std::ptrdiff_t m) { return table[m / 4]; };
    for (std::ptrdiff_t g = 0; g < h; g += 4)
        two_butterflies_deep(a + g, h, from_table(2 * g), from_table(g), from_table(g + h));
    for (std::ptrdiff_t q = 2; q < h; q += 4) {
        const Complex lq = formed(q);
        const Complex lqh = formed(q + h);
        const std::ptrdiff_t low = q / 2;
        const std::ptrdiff_t high = q / 2 + h / 2;
        two_butterflies_deep(a + low, h, lq, formed(low), formed(low + h));
        two_butterflies_deep(a + high, h, lqh, formed(high), formed(high + h));
        two_butterflies_deep(a + q, h, from_table(2 * q), lq, lqh);
    }
}

}  // namespace

namespace {

// Checked in every build: a length that is no power of two would make the
// stages read and write outside the buffer and the table.
std::int32_t checked_length(std::int32_t n, std::int32_t ind) {
    if (n < 1 || !std::has_single_bit(static_cast<std::uint32_t>(n))) {
        throw std::invalid_argument("transform: the length " + std::to_string(n) + " is not a power of two");
    }
    if (ind != -1 && ind != 1) {
        throw std::invalid_argument("transform: the direction " + std::to_string(ind) + " is neither -1 nor +1");
    }
    return n;
}

}  // namespace

Plan::Plan(std::int32_t n, std::int32_t ind)
    : n_(checked_length(n, ind)), ind_(ind), table_(static_cast<std::size_t>(n / 8)) {
    const auto tabled = static_cast<std::int32_t>(table_.size());
    for (std::int32_t k = 1; k <= tabled; ++k) table_[static_cast<std::size_t>(k - 1)] = twiddle(k, tabled, ind);
}

void Plan::run(std::span<Complex> memory) const {
    Complex* const a = first(memory, n_).data();
    bit_reverse_permute(n_, a);
    const Complex* const table = table_.data();
    const auto tabled = static_cast<std::int32_t>(table_.size());  // the stages up to this one read the table
    std::int32_t kmax = 1;
    // The stages that read the table go two at a time, the first alone
    // where their number (kmax = 1, 2, ... tabled) is odd.
    if (std::bit_width(static_cast<std::uint32_t>(tabled)) % 2 == 1) {
        table_stage(table, n_, a, kmax, tabled);
        kmax *= 2;
    }
    for (; kmax < tabled; kmax *= 4) table_stage_pair(table, n_, a, kmax, tabled / kmax);
    if (n_ >= 16) {
        assert(kmax == n_ / 4 && "the stages up to n / 8 are done");
        last_stage_pair(table, n_, a, ind_);
        return;
    }
    for (; kmax < n_; kmax *= 2) formed_stage(table, n_, a, kmax, tabled, ind_);
}

std::span<Complex> first(std::span<Complex> memory, std::int32_t n) {
    if (n < 0 || static_cast<std::size_t>(n) > memory.size()) {
        throw std::length_error("dwvfast: the length " + std::to_string(n) + " passes the memory's " +
                                std::to_string(memory.size()));
    }
    return memory.first(static_cast<std::size_t>(n));
}

void dwvfast(std::int32_t n, std::span<Complex> a, std::int32_t ind) { Plan(n, ind).run(a); }

}  // namespace transform
