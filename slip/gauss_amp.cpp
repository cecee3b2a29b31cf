// The spectrum phase: the sampled pulse through the radix-2 transform, one
// row of Gauss_Amp.csv per frequency line beside the closed-form amplitude
// of a unit-area Gaussian and its acceleration.
#include <cstddef>
#include <span>
#include <stdexcept>
#include <utility>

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
    const std::int32_t n = nfast(p);
    // The transform's memory, refused whole where svamp is too short for it.
    const std::span<transform::Complex> data = transform::first(svamp, n);
    auto entry = [&data](std::int32_t i) -> transform::Complex& { return data[static_cast<std::size_t>(i - 1)]; };
    // The zero padding up to nfast: none while nfast is nt, as here.
    for (std::int32_t i = n; i > p.nt; --i) entry(i) = {0.0, 0.0};
    // From the top: entry i covers samples 2i - 1 and 2i, both read already.
    for (std::int32_t i = p.nt; i >= 1; --i) {
        const double sample = svwave[static_cast<std::size_t>(i - 1)];
        entry(i) = {sample, 0.0};
    }
    transform::dwvfast(n, data, -1);
}

std::span<const double> FilledSeries::svwave() const {
    if (!block_) throw std::logic_error("the series was handed on to the spectrum: its memory is the spectrum's");
    return block_->svwave;
}

Spectrum::Spectrum(const RunParameters& p, FilledSeries series) : block_(std::move(series.block_)) {
    if (!block_) throw std::logic_error("the series was handed on to the spectrum already");
    spectrum(p, block_->svwave, block_->svamp);
}

Spectrum gauss_amp(const RunParameters& p, FilledSeries series, Tables& tables) {
    const SpectralValues s = spectral_values(p);
    tables.spectral_records(s, nfast(p));
    Spectrum transformed(p, std::move(series));
    const std::span<transform::Complex> svamp = transformed.svamp();
    detail::write_table(amp_file, tables, [&](auto&& row) { amp_rows(p, s, svamp, row); });
    return transformed;
}

}  // namespace slip
