// The spectrum phase: the sampled pulse through the radix-2 transform, one
// row of Gauss_Amp.csv per frequency line beside the closed-form amplitude
// of a unit-area Gaussian and its acceleration.
#include <cstddef>
#include <span>

#include "output.h"
#include "slip.h"

namespace slip {

SpectralValues spectral_values(const RunParameters& p) {
    SpectralValues s{};
    s.dur = static_cast<double>(p.nt) * p.dt;
    s.dom = (p.pai + p.pai) / s.dur;
    s.nom = p.nt / 2;
    s.eom = static_cast<double>(s.nom) * s.dom;
    return s;
}

void spectrum(const RunParameters& p, std::span<const double> svwave, std::span<transform::Complex> svamp) {
    const std::int32_t nfast = p.nt;  // the transform's length
    auto entry = [&svamp](std::int32_t i) -> transform::Complex& { return svamp[static_cast<std::size_t>(i - 1)]; };
    // The zero padding up to nfast: none while nfast is nt, as here, but the
    // transform's length may be any power of two from nt up.
    for (std::int32_t i = nfast; i > p.nt; --i) entry(i) = {0.0, 0.0};
    // From the top: entry i covers samples 2i - 1 and 2i, both read already.
    for (std::int32_t i = p.nt; i >= 1; --i) {
        const double sample = svwave[static_cast<std::size_t>(i - 1)];
        entry(i) = {sample, 0.0};
    }
    transform::dwvfast(nfast, svamp.data(), buffer_capacity, -1);
}

void gauss_amp(const RunParameters& p, SampleMemory& samples) {
    const SpectralValues s = spectral_values(p);

    detail::empty_record();
    textio::begin_record(textio::unit_output);
    textio::text_item(" DUR,DOM,NOM,EOM=");
    textio::real_item(s.dur);
    textio::real_item(s.dom);
    textio::integer_item(s.nom);
    textio::real_item(s.eom);
    textio::end_record();
    textio::begin_record(textio::unit_output);
    textio::text_item(" Highest Frequency (hz)=");
    textio::real_item(s.eom / console_two_pi);
    textio::end_record();

    const std::int32_t nfast = p.nt;  // the transform's length
    // The check only reports; the run goes on either way. Its text is the
    // record's own: "Triangle" names the routine that made the check in the
    // program this one grew from, "MOM" the buffers' capacity (mom).
    if (nfast > buffer_capacity - 1) {
        textio::begin_record(textio::unit_output);
        textio::text_item("from Triangle: nfast > MOM !");
        textio::integer_item(nfast);
        textio::integer_item(buffer_capacity);
        textio::end_record();
    }

    const SampleMemory::Handover handed = samples.hand_over_to_spectrum();
    spectrum(p, handed.svwave, handed.svamp);
    const std::span<transform::Complex> svamp = handed.svamp;
    detail::write_table_file(amp_file, [&](auto&& row) { amp_rows(p, s, svamp, row); });
}

}  // namespace slip
