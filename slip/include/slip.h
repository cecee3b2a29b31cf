// The slip-function driver: the run parameters, the rows of both files as
// computed values (the slip-velocity series with its integral and
// derivative, the spectrum beside its closed form), the two phases that
// write them, and the whole run.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "textio.h"
#include "transform.h"

namespace slip {

struct RunParameters;
class Tables;
class FilledSeries;

// ---- The output files, each described once ------------------------------
// Its unit, its name, its header line and the fields of its data rows. The
// row writer lays a row out by this description; the driver, the tests and
// the tools take the list from here.

template <std::size_t N>
struct OutputFile {
    int unit;
    std::string_view name;
    std::string_view header;  // the header line's one text item
    textio::RowLayout<N> row;
    using Row = std::array<double, N>;  // one row's values, in column order
};

namespace field {
constexpr textio::Field fixed(int width, int decimals) { return {textio::FieldKind::fixed, width, decimals}; }
constexpr textio::Field scientific(int width, int decimals) { return {textio::FieldKind::scientific, width, decimals}; }
}  // namespace field

// time, velocity, displacement, acceleration
inline constexpr OutputFile<4> slip_file{
    11, "Gauss_Slip.csv", "time(s),velocity,displacement,acceleration",
    textio::RowLayout<4>({field::fixed(8, 4), field::fixed(15, 7), field::fixed(15, 7), field::fixed(15, 7)})};

// frequency, |vel|, |acc|, theory(vel), theory(acc)
inline constexpr OutputFile<5> amp_file{
    12, "Gauss_Amp.csv", "freq(Hz),abs(vel),abs(acc),theory(vel),theory(acc)",
    textio::RowLayout<5>({field::fixed(8, 4), field::scientific(12, 4), field::scientific(12, 4),
                          field::scientific(12, 4), field::scientific(12, 4)})};

// Any output file, whatever its number of fields: what the tests, the tools
// and the row writers take.
struct OutputFileView {
    int unit;
    std::string_view name;
    std::string_view header;
    textio::AnyRowLayout row;
};

template <std::size_t N>
constexpr OutputFileView view_of(const OutputFile<N>& f) {
    return {f.unit, f.name, f.header, f.row};
}

// In the order a run writes them (run_phases).
inline constexpr std::array output_files{view_of(slip_file), view_of(amp_file)};

// ---- The run --------------------------------------------------------------

// The two angle constants of the program. They fix the output bytes: do not
// tidy them into the full-precision pi or into 2 * pai.
using transform::pai;                                  // 3.141592654, the program's pi
inline constexpr double console_two_pi = 6.283185307;  // the one console record's divisor

// Capacity of both sample buffers, svwave and svamp (mom), which record 12
// holds a transform to; a run asks only for the pages of its nt entries.
inline constexpr std::int32_t buffer_capacity = 16400;

// The run's sample memory: the slip-velocity series (svwave) and then its
// spectrum (svamp) in one block, the series in the first half of the
// spectrum's place, so that the run touches the pages of one buffer, not
// two. The block goes from phase to phase as a value, each stage a type of
// its own: SampleMemory (asked for, not filled), FilledSeries (the slip
// phase's result, which the phases after it read) and Spectrum (the
// transformed series, made from a FilledSeries that it takes whole). So a
// phase that reads the series cannot run before the series exists, and a
// series handed on to the spectrum is gone: reading it (a use after move)
// fails in every build.
namespace detail {
union SampleBlock {
    double svwave[buffer_capacity];
    transform::Complex svamp[buffer_capacity];
};
}  // namespace detail

class SampleMemory {
public:
    // Asks for the block (std::bad_alloc where it cannot be had) and for the
    // pages of its first `filled` spectrum entries at once.
    explicit SampleMemory(std::size_t filled);
    // The series' place, to be filled.
    std::span<double> svwave() { return block_->svwave; }
    // The memory, its series written, for the phases after the slip phase.
    FilledSeries filled() &&;

private:
    std::unique_ptr<detail::SampleBlock> block_;
};

class FilledSeries {
public:
    // The series, sample i at [i - 1]. Throws std::logic_error once the
    // series has been handed on.
    std::span<const double> svwave() const;

private:
    friend class SampleMemory;
    friend class Spectrum;
    explicit FilledSeries(std::unique_ptr<detail::SampleBlock> block) : block_(std::move(block)) {}
    std::unique_ptr<detail::SampleBlock> block_;
};

inline FilledSeries SampleMemory::filled() && { return FilledSeries(std::move(block_)); }

class Spectrum {
public:
    // The series read into the spectrum's place (from its last entry down,
    // each sample read before its place is written) and transformed there.
    Spectrum(const RunParameters& p, FilledSeries series);
    std::span<transform::Complex> svamp() { return block_->svamp; }

private:
    std::unique_ptr<detail::SampleBlock> block_;
};

// Set once at the start of a run, in this order, and never changed.
struct RunParameters {
    double dt;        // sampling interval, s
    std::int32_t nt;  // number of samples
    double rmu;       // the slip function's time parameter mu, s
    double sigma;     // standard deviation of the pulse, s
    double dtime;     // delay: time of the pulse's peak, s
    double sig2;      // variance of the pulse, s^2
    double pai;       // the program's pi
    double amp0;      // peak height that gives the pulse unit area
};

RunParameters run_parameters();

// The spectral values of a record, computed once.
struct SpectralValues {
    double dur;        // length of the record, s
    double dom;        // spacing of the frequency lines, rad/s
    std::int32_t nom;  // lines up to the folding frequency
    double eom;        // highest angular frequency, rad/s
};

SpectralValues spectral_values(const RunParameters& p);

// The values of one row of each file, in column order.
using SlipRow = decltype(slip_file)::Row;  // time, velocity, displacement, acceleration
using AmpRow = decltype(amp_file)::Row;    // frequency, |vel|, |acc|, theory(vel), theory(acc)

// exp(x) where the math library decides, and its certain result without
// the call where no library can round otherwise: e^800 is about 10^347,
// far past the largest double (so +infinity), and e^-800 about 10^-348, far
// below half the smallest subnormal (so +0). The true boundaries are near
// 709.78 and -745.13; the margin leaves no room for a last-bit difference.
// tests/formulas.cpp calls exp itself, so golden_internals checks that the
// shortcut changes no bit.
inline constexpr double exp_certainly_infinite_from = 800.0;
inline constexpr double exp_certainly_zero_below = -800.0;

inline double exp_unless_certain(double x) {
    if (x >= exp_certainly_infinite_from) return std::numeric_limits<double>::infinity();
    if (x < exp_certainly_zero_below) return 0.0;
    return std::exp(x);
}

// Samples the pulse into svwave (entry i at svwave[i - 1]) and hands each
// row's values to `row`, in order. Every operation is rounded as written.
template <typename Sink>
void slip_rows(const RunParameters& p, std::span<double> svwave, Sink&& row) {
    const double dt = p.dt;
    const double dtime = p.dtime;
    const double sig2 = p.sig2;
    const double amp0 = p.amp0;
    auto sv = [&svwave](std::int32_t i) -> double& { return svwave[static_cast<std::size_t>(i - 1)]; };

    // The pulse is amp0 divided by exp of a non-negative exponent; far from
    // the peak the exponential overflows to infinity and the sample is 0.
    sv(1) = amp0 / exp_unless_certain(((dtime * 0.5) * dtime) / sig2);
    double svs = 0;  // slip velocity summed: the running displacement (trapezoid rule)
    row(SlipRow{0, sv(1), svs, 0});
    for (std::int32_t i = 2; i <= p.nt; ++i) {
        const double t = static_cast<double>(i - 1) * dt;
        sv(i) = amp0 / exp_unless_certain((((t - dtime) * 0.5) * (t - dtime)) / sig2);
        svs = ((sv(i) + sv(i - 1)) * dt) / 2.0 + svs;
        const double sva = (sv(i) - sv(i - 1)) / dt;  // slip velocity differenced: the acceleration
        row(SlipRow{t, sv(i), svs, sva});
    }
}

// The transform's length, nfast: the samples, nt, here. It may be any power
// of two from nt up that svamp holds; spectrum() pads svamp with zeros from
// nt up to it.
inline std::int32_t nfast(const RunParameters& p) { return p.nt; }

// Fills svamp from svwave (zero past nt, up to nfast) and transforms it in
// place. svwave may lie in the first half of svamp's memory
// (SampleMemory): the fill runs from the last entry down, so each sample is
// read before its place is written. An nfast that svamp does not hold is
// refused (std::length_error) before anything is written.
void spectrum(const RunParameters& p, std::span<const double> svwave, std::span<transform::Complex> svamp);

// Hands the values of each line of the transformed spectrum to `row`, in
// order; rewrites the lines of svamp it uses. `s` is spectral_values(p).
template <typename Sink>
void amp_rows(const RunParameters& p, const SpectralValues& s, std::span<transform::Complex> svamp, Sink&& row) {
    const double dt = p.dt;
    const double sigma = p.sigma;
    const double two_pi = p.pai + p.pai;
    // io: the frequency line, numbered from 1 (line 1 is zero frequency).
    for (std::int32_t io = 2; io <= s.nom; ++io) {
        const double om = static_cast<double>(io - 1) * s.dom;
        const double freq = om / two_pi;
        // The conjugate times dt, as the complex product with (dt, 0).
        transform::Complex& a = svamp[static_cast<std::size_t>(io - 1)];
        a = transform::multiply({a.re, -a.im}, {dt, 0.0});
        // ga: the Gaussian's amplitude, the closed-form spectrum of a
        // unit-area pulse at om.
        const double ga = exp_unless_certain(-((((sigma * sigma) * om) * om) / 2.0));
        const double magnitude = transform::complex_abs(a);
        row(AmpRow{freq, magnitude, magnitude * om, ga, ga * om});
    }
}

// ---- The phases ------------------------------------------------------------

// Where the phases' tables go: in a run, each file's header line and rows to
// its file and the spectral records to the console; elsewhere (the checks
// of every computed value) wherever the caller keeps them.
class Tables {
public:
    // A table begins: its header line.
    virtual void begin(const OutputFileView& file) = 0;
    // Whole rows of the table begun, their values in column order.
    virtual void rows(std::span<const double> values) = 0;
    virtual void end() = 0;
    // The spectrum's parameters and the transform's length, before its table.
    virtual void spectral_records(const SpectralValues& s, std::int32_t nfast) = 0;

protected:
    ~Tables() = default;
};

// A run's tables: each file through its unit (opened at its header line,
// closed after its last row), the spectral records on the console.
class FileTables final : public Tables {
public:
    void begin(const OutputFileView& file) override;
    void rows(std::span<const double> values) override;
    void end() override;
    void spectral_records(const SpectralValues& s, std::int32_t nfast) override;

private:
    int unit_ = -1;
    std::optional<textio::RowWriter> rows_;
};

// gauss_slip samples the pulse into the series and writes Gauss_Slip.csv
// (time, velocity, displacement, acceleration); gauss_amp gives the spectral
// parameters, transforms the series into the spectrum and writes
// Gauss_Amp.csv beside the closed form. Each takes what the phase before it
// leaves, as a value.
FilledSeries gauss_slip(const RunParameters& p, SampleMemory samples, Tables& tables);
Spectrum gauss_amp(const RunParameters& p, FilledSeries series, Tables& tables);

// The phases in the order of output_files, on the sample memory asked for
// now. A phase that reads the series goes between the two. Returns the
// block, as the spectrum: a run keeps it to its end, since giving its pages
// back to the system costs more than the exit, which takes them anyway
// (3.5 % of a run's wall time).
[[nodiscard]] Spectrum run_phases(const RunParameters& p, Tables& tables);

// The whole run: introduction, both phases, prompt, pause, stop.
[[noreturn]] void run_driver();

}  // namespace slip
