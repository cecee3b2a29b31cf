// The slip phase: the pulse sampled every dt, its running trapezoid integral
// and its backward difference, one row of Gauss_Slip.csv per sample.
#include <span>
#include <utility>

#include "output.h"
#include "slip.h"

namespace slip {

FilledSeries gauss_slip(const RunParameters& p, SampleMemory samples, Tables& tables) {
    const std::span<double> svwave = samples.svwave();
    detail::write_table(slip_file, tables, [&](auto&& row) { slip_rows(p, svwave, row); });
    return std::move(samples).filled();
}

}  // namespace slip
