// The slip phase: the pulse sampled every dt, its running trapezoid integral
// and its backward difference, one row of Gauss_Slip.csv per sample.
#include <algorithm>
#include <cstddef>
#include <span>

#include "output.h"
#include "slip.h"

namespace slip {

void gauss_slip(const RunParameters& p, std::span<double> svwave) {
    // The samples take svwave's first nt places; the next nt are the upper
    // half of the spectrum's entries, which only the spectrum fills, later.
    const auto nt = static_cast<std::size_t>(p.nt);
    const std::span<double> unused = svwave.subspan(nt, std::min(nt, svwave.size() - nt));
    detail::write_table_file(slip_file, std::as_writable_bytes(unused), [&](auto&& row) { slip_rows(p, svwave, row); });
}

}  // namespace slip
