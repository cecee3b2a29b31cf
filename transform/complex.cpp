// The complex exponential and the complex magnitude.
#include <cmath>

#include "transform.h"

namespace transform {

Complex complex_exp(Complex z) {
    const double y = z.im;
    const double e = std::exp(z.re);
    return {std::cos(y) * e, e * std::sin(y)};
}

double complex_abs(Complex z) {
    double p = z.re < 0 ? -z.re : z.re;
    double q = z.im < 0 ? -z.im : z.im;
    if (q > p) {
        const double larger = q;
        q = p;
        p = larger;
    }
    // Covers zero (no division) and a part too small to matter.
    if (p + q == p) return p;
    const double r = q / p;
    return p * std::sqrt(1 + r * r);
}

}  // namespace transform
