// The spectrum: the sampled pulse through the radix-2 transform, beside the
// closed-form amplitude of a unit-area Gaussian and its acceleration.
#include <cmath>

#include "slip.h"
#include "table_file.h"
#include "textio.h"

namespace slip {
namespace {

constexpr int amp_unit = 12;

struct SpectralValues {
    double dur;        // length of the record, s
    double dom;        // spacing of the frequency lines, rad/s
    std::int32_t nom;  // lines up to the folding frequency
    double eom;        // highest angular frequency, rad/s
};

SpectralValues spectral_values(const RunParameters& p) {
    SpectralValues s{};
    s.dur = static_cast<double>(p.nt) * p.dt;
    s.dom = (p.pai + p.pai) / s.dur;
    s.nom = p.nt / 2;
    s.eom = static_cast<double>(s.nom) * s.dom;
    return s;
}

transform::Complex& entry(std::span<transform::Complex> svamp, std::int32_t i) {
    return svamp[static_cast<std::size_t>(i - 1)];
}

}  // namespace

void spectrum(const RunParameters& p, std::span<const double> svwave, std::span<transform::Complex> svamp) {
    const std::int32_t nfast = p.nt;
    for (std::int32_t i = 1; i <= p.nt; ++i) entry(svamp, i) = {svwave[static_cast<std::size_t>(i - 1)], 0.0};
    for (std::int32_t i = p.nt + 1; i <= nfast; ++i) entry(svamp, i) = {0.0, 0.0};
    transform::dwvfast(nfast, svamp.data(), buffer_capacity, -1);
}

void amp_rows(const RunParameters& p, std::span<transform::Complex> svamp, RowSink<AmpRow> row) {
    const double dt = p.dt;
    const double sigma = p.sigma;
    const double pai = p.pai;
    const SpectralValues s = spectral_values(p);
    for (std::int32_t io = 2; io <= s.nom; ++io) {
        const double om = static_cast<double>(io - 1) * s.dom;
        const double freq = om / (pai + pai);
        // Conjugate times dt, the product spelled out with (dt, 0).
        transform::Complex& a = entry(svamp, io);
        const transform::Complex c{a.re, -a.im};
        a = {c.re * dt - c.im * 0.0, c.re * 0.0 + c.im * dt};
        const double ga = std::exp(-((((sigma * sigma) * om) * om) / 2.0));
        const double magnitude = transform::complex_abs(a);
        row({freq, magnitude, magnitude * om, ga, ga * om});
    }
}

void gauss_amp(const RunParameters& p, std::span<const double> svwave, std::span<transform::Complex> svamp) {
    const SpectralValues s = spectral_values(p);

    textio::begin_record(textio::unit_output);
    textio::end_record();
    textio::begin_record(textio::unit_output);
    textio::text_item(" DUR,DOM,NOM,EOM=");
    textio::real_item(s.dur);
    textio::real_item(s.dom);
    textio::integer_item(s.nom);
    textio::real_item(s.eom);
    textio::end_record();
    textio::begin_record(textio::unit_output);
    textio::text_item(" Highest Frequency (hz)=");
    // This record's own divisor, a little below two pi.
    textio::real_item(s.eom / 6.283185307);
    textio::end_record();

    const std::int32_t nfast = p.nt;
    // The check only reports; the run goes on either way.
    if (nfast > buffer_capacity - 1) {
        textio::begin_record(textio::unit_output);
        textio::text_item("from Triangle: nfast > MOM !");
        textio::integer_item(nfast);
        textio::integer_item(buffer_capacity);
        textio::end_record();
    }

    spectrum(p, svwave, svamp);

    detail::write_table_file<AmpRow>(amp_unit, "Gauss_Amp.csv", "freq(Hz),abs(vel),abs(acc),theory(vel),theory(acc)",
                                     textio::Layout::amp_row, [&](RowSink<AmpRow> row) { amp_rows(p, svamp, row); });
}

}  // namespace slip
