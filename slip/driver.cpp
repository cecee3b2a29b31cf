// The run driver: fixes the parameters, writes the introduction, runs the two
// phases, prompts and waits for one line before it stops.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <span>

#include "output.h"
#include "slip.h"
#include "textio.h"

namespace slip {

SampleMemory::SampleMemory(std::size_t filled) : block_(new Block) {
    // No entry is read before it is written, so none is cleared.
    const std::span<transform::Complex> entries(block_->svamp);
    textio::make_resident(std::as_writable_bytes(entries.first(std::min(filled, entries.size()))));
}

std::span<double> SampleMemory::series() {
    assert(!spectrum_taken_ && "the spectrum has taken the series' memory over");
    return block_->svwave;
}

SampleMemory::Handover SampleMemory::hand_over_to_spectrum() {
    assert(!spectrum_taken_ && "the series is handed over once");
    spectrum_taken_ = true;
    return {block_->svwave, block_->svamp};
}

RunParameters run_parameters() {
    RunParameters p{};
    p.dt = 0.01;
    p.nt = 8192;
    p.rmu = 3.8;
    p.sigma = p.rmu / 5.0;
    p.dtime = p.rmu / 2.0;
    p.sig2 = p.sigma * p.sigma;
    p.pai = pai;
    p.amp0 = 1 / std::sqrt((p.pai + p.pai) * p.sig2);
    return p;
}

void run_driver() {
    const RunParameters p = run_parameters();

    detail::empty_record();
    detail::text_record("Slip Velocity Function using Gaussian Distribution");
    detail::empty_record();
    textio::begin_record(textio::unit_output);
    textio::text_item(" dt,nt=");
    textio::real_item(p.dt);
    textio::integer_item(p.nt);
    textio::end_record();
    textio::begin_record(textio::unit_output);
    textio::text_item(" mu=(1/fc).sigma(=1/5mu),delay Time =");
    textio::real_item(p.rmu);
    textio::real_item(p.sigma);
    textio::real_item(p.dtime);
    textio::end_record();
    detail::empty_record();
    detail::text_record(" Slip functions are stored in Gauss_Slip.csv");
    detail::text_record(" Fourier spectrum is stored in Gauss_Amp.csv");

    // The sample memory is asked for only now: the C library starts the
    // program under a memory limit too low for it, and the run ends with
    // its report (std::bad_alloc reaches the runtime's start-up) rather
    // than by a fault before it began. The run fills its first nt spectrum
    // entries (the series lies inside them).
    SampleMemory samples(static_cast<std::size_t>(p.nt));
    for (const OutputFileView& file : output_files) file.phase(p, samples);

    detail::empty_record();
    detail::text_record("Hit any key to stop");
    textio::pause_read(textio::unit_input);
    textio::stop();
}

}  // namespace slip
