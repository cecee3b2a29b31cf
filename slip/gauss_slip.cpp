// The slip phase: the pulse sampled every dt, its running trapezoid integral
// and its backward difference, one row of Gauss_Slip.csv per sample.
#include "output.h"
#include "slip.h"

namespace slip {

void gauss_slip(const RunParameters& p, std::span<double> svwave) {
    constexpr int slip_unit = 11;
    detail::write_table_file(slip_unit, "Gauss_Slip.csv", "time(s),velocity,displacement,acceleration",
                             textio::Layout::slip_row, [&](auto&& row) { slip_rows(p, svwave, row); });
}

}  // namespace slip
