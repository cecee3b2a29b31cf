// The spectrum: the sampled pulse through the radix-2 transform, beside the
// closed-form amplitude of a unit-area Gaussian and its acceleration.
#include <cmath>

#include "slip.h"
#include "textio.h"

namespace slip {
namespace {
constexpr int amp_unit = 12;
}

void gauss_amp(const RunParameters& p, const std::vector<double>& svwave, std::vector<transform::Complex>& svamp) {
    const double dt = p.dt;
    const double sigma = p.sigma;
    const double pai = p.pai;
    const std::int32_t nt = p.nt;
    auto amp = [&svamp](std::int32_t i) -> transform::Complex& { return svamp[static_cast<std::size_t>(i - 1)]; };

    const double dur = static_cast<double>(nt) * dt;
    const double dom = (pai + pai) / dur;
    const std::int32_t nom = nt / 2;
    const double eom = static_cast<double>(nom) * dom;

    textio::begin_record(textio::unit_output);
    textio::end_record();
    textio::begin_record(textio::unit_output);
    textio::text_item(" DUR,DOM,NOM,EOM=");
    textio::real_item(dur);
    textio::real_item(dom);
    textio::integer_item(nom);
    textio::real_item(eom);
    textio::end_record();
    textio::begin_record(textio::unit_output);
    textio::text_item(" Highest Frequency (hz)=");
    // This record's own divisor, a little below two pi.
    textio::real_item(eom / 6.283185307);
    textio::end_record();

    const std::int32_t nfast = nt;
    // The check only reports; the run goes on either way.
    if (nfast > buffer_capacity - 1) {
        textio::begin_record(textio::unit_output);
        textio::text_item("from Triangle: nfast > MOM !");
        textio::integer_item(nfast);
        textio::integer_item(buffer_capacity);
        textio::end_record();
    }

    for (std::int32_t i = 1; i <= nt; ++i) amp(i) = {svwave[static_cast<std::size_t>(i - 1)], 0.0};
    for (std::int32_t i = nt + 1; i <= nfast; ++i) amp(i) = {0.0, 0.0};
    transform::dwvfast(nfast, svamp.data(), buffer_capacity, -1);

    textio::open_unit(amp_unit, "Gauss_Amp.csv");
    textio::begin_record(amp_unit);
    textio::text_item("freq(Hz),abs(vel),abs(acc),theory(vel),theory(acc)");
    textio::end_record();
    for (std::int32_t io = 2; io <= nom; ++io) {
        const double om = static_cast<double>(io - 1) * dom;
        const double freq = om / (pai + pai);
        // Conjugate times dt, the product spelled out with (dt, 0).
        const transform::Complex c{amp(io).re, -amp(io).im};
        amp(io) = {c.re * dt - c.im * 0.0, c.re * 0.0 + c.im * dt};
        const double ga = std::exp(-((((sigma * sigma) * om) * om) / 2.0));
        const double magnitude = transform::complex_abs(amp(io));
        textio::begin_row(amp_unit, textio::Layout::amp_row);
        textio::put_value(freq);
        textio::put_value(magnitude);
        textio::put_value(magnitude * om);
        textio::put_value(ga);
        textio::put_value(ga * om);
        textio::end_row();
    }
    textio::close_unit(amp_unit);
}

}  // namespace slip
