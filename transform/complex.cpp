// The complex magnitude.
#include <cmath>

#include "transform.h"

namespace transform {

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
