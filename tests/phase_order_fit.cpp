// Compiled, not run: the phases' order is kept by their types. As it stands
// (a phase that reads the series, given the one the slip phase returned) it
// must compile; a series made from sample memory no phase filled
// (GSV_SERIES_UNFILLED), or a spectrum from a series it would share
// (GSV_SERIES_COPIED), must not.
#include <utility>

#include "slip.h"

namespace {

// A third file's phase, as a newcomer would add one: it reads the series.
double reads_the_series(const slip::FilledSeries& series) { return series.svwave()[0]; }

[[maybe_unused]] double run(const slip::RunParameters& p, slip::Tables& tables) {
#if defined(GSV_SERIES_UNFILLED)
    slip::SampleMemory samples(8192);
    const slip::FilledSeries series(std::move(samples));
    return reads_the_series(series);
#elif defined(GSV_SERIES_COPIED)
    const slip::FilledSeries series = slip::gauss_slip(p, slip::SampleMemory(8192), tables);
    slip::gauss_amp(p, series, tables);
    return reads_the_series(series);
#else
    slip::FilledSeries series = slip::gauss_slip(p, slip::SampleMemory(8192), tables);
    const double first = reads_the_series(series);
    slip::gauss_amp(p, std::move(series), tables);
    return first;
#endif
}

}  // namespace

int main() { return 0; }
