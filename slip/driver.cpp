// The run driver: fixes the parameters, writes the introduction, runs the two
// phases, prompts and waits for one line before it stops.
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

    // The series and its spectrum, each in storage of its own for the rest of
    // the run, asked for only now: the C library starts the program under a
    // memory limit too low for them, and the run ends with its report
    // (std::bad_alloc reaches the runtime's start-up) rather than by a fault
    // before it began. No entry is read before it is written, so none is
    // cleared.
    constexpr auto capacity = static_cast<std::size_t>(buffer_capacity);
    const std::unique_ptr<double[]> series(new double[capacity]);
    const std::unique_ptr<transform::Complex[]> spectrum(new transform::Complex[capacity]);
    const std::span<double> svwave(series.get(), capacity);
    const std::span<transform::Complex> svamp(spectrum.get(), capacity);

    gauss_slip(p, svwave);
    gauss_amp(p, svwave, svamp);

    detail::empty_record();
    detail::text_record("Hit any key to stop");
    textio::pause_read(textio::unit_input);
    textio::stop();
}

}  // namespace slip
