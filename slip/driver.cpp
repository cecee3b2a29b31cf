// The run driver: fixes the parameters, writes the introduction, runs the two
// phases, prompts and waits for one line before it stops.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <span>

#include "output.h"
#include "slip.h"
#include "textio.h"

namespace slip {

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

    // Both buffers live for the rest of the run, asked for only now: the C
    // library starts the program under a memory limit too low for them, and
    // the run ends with its report (std::bad_alloc reaches the runtime's
    // start-up) rather than by a fault before it began. No entry is read
    // before it is written, so none is cleared.
    const std::unique_ptr<SampleBuffers> buffers(new SampleBuffers);
    const std::span<double> svwave(buffers->svwave);
    const std::span<transform::Complex> svamp(buffers->svamp);
    // The run fills the first nt entries of svamp's memory (svwave's samples
    // lie inside them): their pages asked for in one step.
    const auto filled = std::min(static_cast<std::size_t>(p.nt), svamp.size());
    textio::make_resident(std::as_writable_bytes(svamp.first(filled)));

    gauss_slip(p, svwave);
    gauss_amp(p, svwave, svamp);

    detail::empty_record();
    detail::text_record("Hit any key to stop");
    textio::pause_read(textio::unit_input);
    textio::stop();
}

}  // namespace slip
