// The spectral transform: an in-place radix-2 complex transform and the
// complex exponential and magnitude it and the spectrum use.
#pragma once

#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

namespace transform {

// The program's value of pi, 3.141592654, not the full-precision constant:
// the twiddle angles and the program's output are built from it. It fixes
// the output bytes: do not tidy it.
inline constexpr double pai = 3.141592654;

// A complex double as a plain pair.
struct Complex {
    double re;
    double im;
};

// a * b, part by part in this order: (ar br - ai bi, ar bi + ai br). With
// contraction off, every product and sum is rounded as written. The real
// part's difference is written as the sum with the negated product: x - y
// and x + (-y) are the same IEEE operation, and -(ai bi) is ai (-bi)
// exactly, so the bits are those of the difference; both parts then have
// one shape, which a vectorizer takes whole (the transform's butterflies).
inline Complex multiply(Complex a, Complex b) { return {a.re * b.re + a.im * -b.im, a.re * b.im + a.im * b.re}; }

// (e^x cos y, e^x sin y) for z = (x, y). Inline, so that a twiddle's
// exp(0) = 1 is known when compiled (the values are the same).
inline Complex complex_exp(Complex z) {
    const double y = z.im;
    const double e = std::exp(z.re);
    return {std::cos(y) * e, e * std::sin(y)};
}

// |z|, formed without squaring the larger part, so it cannot overflow.
double complex_abs(Complex z);

// The transform of one length n and direction ind, made once: it owns the
// twiddle table its stages read (n / 8 entries, formed when it is made),
// and transforms any buffer of n elements in place, as often as asked: the
// unscaled discrete Fourier transform with kernel exp(ind * 2 pi i t m / n),
// the angles built from the program's pi. Each run still forms the 3 n / 8
// twiddles of the last stage that the table does not hold: a reused plan
// saves the table's n / 8, not every exponential. n must be a power of two
// from 1 to 2^30 and ind -1 or +1, in every build: otherwise the plan is not
// made (std::invalid_argument). Memory for the table that cannot be had
// throws std::bad_alloc. A type so that the table has an owner and a life.
class Plan {
public:
    Plan(std::int32_t n, std::int32_t ind);
    // Transforms memory[0] .. memory[n - 1] in place. Memory that holds
    // fewer than n elements is refused (std::length_error), in every build,
    // before any element is touched.
    void run(std::span<Complex> memory) const;

private:
    std::int32_t n_;
    std::int32_t ind_;
    std::vector<Complex> table_;
};

// The first n elements of the memory, where a transform of length n will
// run: memory that holds fewer is refused (std::length_error) in every
// build, so that nothing is written into it before the transform would
// refuse it (a caller's zero padding, say).
std::span<Complex> first(std::span<Complex> memory, std::int32_t n);

// dwvfast, the program's name for its fast transform: transforms a(1) ..
// a(n) of the memory a in place (a[0] is a(1)) by a plan made for n and
// ind. The plan's checks, and n at most the memory's size (else
// std::length_error): the memory and its size come as one.
void dwvfast(std::int32_t n, std::span<Complex> a, std::int32_t ind);

}  // namespace transform
