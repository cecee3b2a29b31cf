// The slip-function driver: the run parameters, the slip-velocity series with
// its file, and the spectrum with its file.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <type_traits>

#include "transform.h"

namespace slip {

// Capacity of both sample buffers.
inline constexpr std::int32_t buffer_capacity = 16400;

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

// A reference to a caller's function of one row, cheap to call once per row.
// It refers to the function object, which must outlive the call it is given to.
template <typename Row>
class RowSink {
public:
    template <typename F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, RowSink>)
        RowSink(F&& f)  // NOLINT(bugprone-forwarding-reference-overload): constrained above
        : object_(static_cast<const void*>(&f)), call_([](const void* o, const Row& r) {
              (*static_cast<std::remove_reference_t<F>*>(const_cast<void*>(o)))(r);
          }) {}
    void operator()(const Row& r) const { call_(object_, r); }

private:
    const void* object_;
    void (*call_)(const void*, const Row&);
};

// The values of one row of each file, in column order.
using SlipRow = std::array<double, 4>;  // time, velocity, displacement, acceleration
using AmpRow = std::array<double, 5>;   // frequency, |vel|, |acc|, theory(vel), theory(acc)

// Samples the pulse into svwave and hands each row's values to `row`, in order.
void slip_rows(const RunParameters& p, std::span<double> svwave, RowSink<SlipRow> row);

// Fills svamp from svwave and transforms it in place.
void spectrum(const RunParameters& p, std::span<const double> svwave, std::span<transform::Complex> svamp);

// Hands the values of each line of the transformed spectrum to `row`, in
// order; rewrites the lines of svamp it uses.
void amp_rows(const RunParameters& p, std::span<transform::Complex> svamp, RowSink<AmpRow> row);

// Samples the pulse into svwave (entry i at svwave[i - 1]) and writes
// Gauss_Slip.csv: time, velocity, displacement, acceleration.
void gauss_slip(const RunParameters& p, std::span<double> svwave);

// Prints the spectral parameters, transforms the series in svamp and writes
// Gauss_Amp.csv beside the closed-form spectrum.
void gauss_amp(const RunParameters& p, std::span<const double> svwave, std::span<transform::Complex> svamp);

// The whole run: introduction, both phases, prompt, pause, stop.
[[noreturn]] void run_driver();

}  // namespace slip
