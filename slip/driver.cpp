// The run driver: fixes the parameters, writes the introduction, runs the two
// phases with the run's tables, prompts and waits for one line before it
// stops.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <span>
#include <utility>

#include "output.h"
#include "slip.h"
#include "textio.h"

namespace slip {

SampleMemory::SampleMemory(std::size_t filled) : block_(new detail::SampleBlock) {
    // No entry is read before it is written, so none is cleared.
    const std::span<transform::Complex> entries(block_->svamp);
    textio::make_resident(std::as_writable_bytes(entries.first(std::min(filled, entries.size()))));
}

void FileTables::begin(const OutputFileView& file) {
    unit_ = file.unit;
    textio::open_unit(unit_, file.name);
    detail::text_record_on(unit_, file.header);
    rows_.emplace(unit_, file.row);
}

void FileTables::rows(std::span<const double> values) { rows_->write(values); }

void FileTables::end() {
    rows_.reset();
    textio::close_unit(unit_);
}

void FileTables::spectral_records(const SpectralValues& s, std::int32_t nfast) {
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
    // The check only reports; the run goes on either way. "MOM" is the
    // buffers' capacity, printed after the transform's length.
    if (nfast > buffer_capacity - 1) {
        textio::begin_record(textio::unit_output);
        textio::text_item("from Triangle: nfast > MOM !");
        textio::integer_item(nfast);
        textio::integer_item(buffer_capacity);
        textio::end_record();
    }
}

namespace {

// The run fills its first nt spectrum entries (the series lies inside
// them). Memory that cannot be had ends the run with the report for the
// slip file, whose samples it was to hold.
SampleMemory sample_memory(const RunParameters& p) {
    try {
        return SampleMemory(static_cast<std::size_t>(p.nt));
    } catch (const std::bad_alloc&) {
        textio::out_of_memory_for(slip_file.unit, slip_file.name);
    }
}

}  // namespace

Spectrum run_phases(const RunParameters& p, Tables& tables) {
    FilledSeries series = gauss_slip(p, sample_memory(p), tables);
    return gauss_amp(p, std::move(series), tables);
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
    // than by a fault before it began.
    FileTables files;
    const Spectrum kept = run_phases(p, files);

    detail::empty_record();
    detail::text_record("Hit any key to stop");
    textio::pause_read(textio::unit_input);
    textio::stop();
}

}  // namespace slip
