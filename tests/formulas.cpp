// The run's values the plainest way, as the formulas read (see formulas.h).
// Samples and lines are numbered from 1, as in the formulas; x[0] is unused.
#include "formulas.h"

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace formulas {
namespace {

// A complex number as its real part and its imaginary part.
struct Cx {
    double re;
    double im;
};

// Orders the absolute parts so that p is the larger. If q is too small to change p + q, it returns
// p (this also covers (0, 0) without dividing by zero). Otherwise it returns p·sqrt(1 + (q/p)²),
// which never squares p itself. For (3, 4): p = 4, r = 0.75, 4·sqrt(1.5625) = 5.
double magnitude(Cx z) {
    double p = z.re;
    double q = z.im;
    if (p < 0) p = -p;
    if (q < 0) q = -q;
    if (q > p) std::swap(p, q);
    if (p + q == p) return p;
    const double r = q / p;
    return p * std::sqrt(1 + r * r);
}

// Position k (from 1) with the log2(n) bits of k - 1 in reverse order.
int mirrored(int k, int n) {
    // For n = 8 and k = 2: from = 1, and three passes give to = 1, 2, 4, so the result is 5. The
    // loop runs while bit < n, which gives n's bit count only when n is a power of two.
    int from = k - 1;
    int to = 0;
    for (int bit = 1; bit < n; bit *= 2) {
        to = to * 2 + from % 2;
        from /= 2;
    }
    return to + 1;
}

// The radix-2 transform, twiddle by twiddle: every butterfly forms its own
// exponential of (0, angle).
void transform(std::vector<Cx>& a, int n, int ind, double pai) {
    // Swapping only when k < m moves each pair once, since a second swap would undo the first.
    for (int k = 1; k <= n; ++k) {
        const int m = mirrored(k, n);
        if (k < m) std::swap(a[static_cast<std::size_t>(k)], a[static_cast<std::size_t>(m)]);
    }
    // Spans of 1, 2, 4 and so on up to n/2. With ind = -1, the angle runs from 0 down toward -pai
    // in steps of pai/kmax.
    for (int kmax = 1; kmax < n; kmax *= 2) {
        const int istep = 2 * kmax;
        for (int k = 1; k <= kmax; ++k) {
            const double angle = static_cast<double>((k - 1) * ind) * pai / static_cast<double>(kmax);
            for (int i = k; i <= n; i += istep) {
                const int j = i + kmax;
                // e is 1, so w is (cos angle, sin angle).
                const double e = std::exp(0.0);
                const Cx w{std::cos(angle) * e, e * std::sin(angle)};
                Cx& ai = a[static_cast<std::size_t>(i)];
                Cx& aj = a[static_cast<std::size_t>(j)];
                const Cx temp{aj.re * w.re - aj.im * w.im, aj.re * w.im + aj.im * w.re};
                // aj takes ai − temp before ai is overwritten, because both need the old ai.
                aj = Cx{ai.re - temp.re, ai.im - temp.im};
                ai = Cx{ai.re + temp.re, ai.im + temp.im};
            }
        }
    }
}

}  // namespace

Values evaluate(double dt, int nt, double rmu, double pai) {
    Values v;
    // amp0 scales the Gaussian pulse to unit area: 1/sqrt(2·pai·sig2).
    const double sigma = rmu / 5.0;
    const double dtime = rmu / 2.0;
    const double sig2 = sigma * sigma;
    const double amp0 = 1 / std::sqrt((pai + pai) * sig2);
    v.parameters = {dt, static_cast<double>(nt), rmu, sigma, dtime, sig2, pai, amp0};

    std::vector<double> sv(static_cast<std::size_t>(nt) + 1);
    // The first sample is at t = 0. Its row has zero displacement and zero acceleration.
    sv[1] = amp0 / std::exp(((dtime * 0.5) * dtime) / sig2);
    double svs = 0;
    v.slip_rows = {0, sv[1], svs, 0};
    for (int i = 2; i <= nt; ++i) {
        const auto at = static_cast<std::size_t>(i);
        const double t = static_cast<double>(i - 1) * dt;
        sv[at] = amp0 / std::exp((((t - dtime) * 0.5) * (t - dtime)) / sig2);
        // Displacement grows by the trapezoid rule, and acceleration is the backward difference of
        // neighbouring samples.
        svs = ((sv[at] + sv[at - 1]) * dt) / 2.0 + svs;
        const double sva = (sv[at] - sv[at - 1]) / dt;
        v.slip_rows.insert(v.slip_rows.end(), {t, sv[at], svs, sva});
    }

    const double dur = static_cast<double>(nt) * dt;
    const double dom = (pai + pai) / dur;
    const int nom = nt / 2;
    std::vector<Cx> a(static_cast<std::size_t>(nt) + 1);
    for (int i = 1; i <= nt; ++i) a[static_cast<std::size_t>(i)] = Cx{sv[static_cast<std::size_t>(i)], 0.0};
    transform(a, nt, -1, pai);
    for (int i = 1; i <= nt; ++i)
        v.transformed.insert(v.transformed.end(),
                             {a[static_cast<std::size_t>(i)].re, a[static_cast<std::size_t>(i)].im});

    for (int io = 2; io <= nom; ++io) {
        const double om = static_cast<double>(io - 1) * dom;
        const double freq = om / (pai + pai);
        Cx& line = a[static_cast<std::size_t>(io)];
        // The conjugate times (dt, 0), as the complex product.
        const double re = line.re;
        const double im = -line.im;
        // The zero terms are kept so that the rounding is that of a full complex product.
        line = Cx{re * dt - im * 0.0, re * 0.0 + im * dt};
        const double ga = std::exp(-((((sigma * sigma) * om) * om) / 2.0));
        const double abs_vel = magnitude(line);
        v.amp_rows.insert(v.amp_rows.end(), {freq, abs_vel, abs_vel * om, ga, ga * om});
    }
    return v;
}

}  // namespace formulas
