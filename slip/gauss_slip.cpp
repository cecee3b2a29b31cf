// The slip-velocity series: the pulse sampled every dt, its running
// trapezoid integral and its backward difference, one row per sample.
#include <cmath>

#include "slip.h"
#include "table_file.h"
#include "textio.h"

namespace slip {
namespace {
constexpr int slip_unit = 11;
}

void slip_rows(const RunParameters& p, std::span<double> svwave, RowSink<SlipRow> row) {
    const double dt = p.dt;
    const double dtime = p.dtime;
    const double sig2 = p.sig2;
    const double amp0 = p.amp0;
    // Entry i of the series, counting from 1.
    auto sv = [&svwave](std::int32_t i) -> double& { return svwave[static_cast<std::size_t>(i - 1)]; };

    // The pulse is amp0 divided by exp of a non-negative exponent; far from
    // the peak the exponential overflows to infinity and the sample is 0.
    sv(1) = amp0 / std::exp(((dtime * 0.5) * dtime) / sig2);
    double svs = 0;
    row({0, sv(1), svs, 0});
    for (std::int32_t i = 2; i <= p.nt; ++i) {
        const double t = static_cast<double>(i - 1) * dt;
        sv(i) = amp0 / std::exp((((t - dtime) * 0.5) * (t - dtime)) / sig2);
        svs = ((sv(i) + sv(i - 1)) * dt) / 2.0 + svs;
        const double sva = (sv(i) - sv(i - 1)) / dt;
        row({t, sv(i), svs, sva});
    }
}

void gauss_slip(const RunParameters& p, std::span<double> svwave) {
    detail::write_table_file<SlipRow>(slip_unit, "Gauss_Slip.csv", "time(s),velocity,displacement,acceleration",
                                      textio::Layout::slip_row,
                                      [&](RowSink<SlipRow> row) { slip_rows(p, svwave, row); });
}

}  // namespace slip
