// The slip phase: the pulse sampled every dt, its running trapezoid integral
// and its backward difference, one row of Gauss_Slip.csv per sample.
#include <span>

#include "output.h"
#include "slip.h"

namespace slip {

void gauss_slip(const RunParameters& p, SampleMemory& samples) {
    const std::span<double> svwave = samples.series();
    detail::write_table_file(slip_file, [&](auto&& row) { slip_rows(p, svwave, row); });
}

}  // namespace slip
