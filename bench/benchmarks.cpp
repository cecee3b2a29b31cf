// Google Benchmark: the transform, the field renderers over the values a run
// renders, a free-form record, and whole phases written to memory.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "slip.h"
#include "textio.h"
#include "transform.h"

namespace {

// The run's rendered values, grouped by the field each is written in, so that each renderer
// benchmark formats exactly what a normal run gives that field.
struct RunValues {
    std::vector<double> slip_fixed8;   // the time column
    std::vector<double> slip_fixed15;  // velocity, displacement, acceleration
    std::vector<double> amp_fixed8;    // the frequency column
    std::vector<double> amp_scientific;
};

// Every value a normal run renders into a field.
const RunValues& run_values() {
    // Built once, on the first call, by running the same row functions and transform a run uses,
    // with the rows collected here and not written to files.
    static const RunValues values = [] {
        RunValues v;
        const slip::RunParameters p = slip::run_parameters();
        std::vector<double> svwave(slip::buffer_capacity);
        std::vector<transform::Complex> svamp(slip::buffer_capacity);
        // A slip row's time goes to the fixed 8.4 list and its other three values to the 15.7
        // list, so the 15.7 list grows three times as fast.
        slip::slip_rows(p, svwave, [&](const slip::SlipRow& r) {
            v.slip_fixed8.push_back(r[0]);
            v.slip_fixed15.insert(v.slip_fixed15.end(), r.begin() + 1, r.end());
        });
        // Must follow slip_rows, which fills svwave; amp_rows then rewrites the svamp lines it
        // reads.
        slip::spectrum(p, svwave, svamp);
        slip::amp_rows(p, slip::spectral_values(p), svamp, [&](const slip::AmpRow& r) {
            v.amp_fixed8.push_back(r[0]);
            v.amp_scientific.insert(v.amp_scientific.end(), r.begin() + 1, r.end());
        });
        return v;
    }();
    return values;
}

// Times one in-place transform of n complex values, real parts sin(0.37 i) and imaginary parts
// zero.
void BM_dwvfast(benchmark::State& state) {
    const auto n = static_cast<std::int32_t>(state.range(0));
    std::vector<transform::Complex> input(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i) input[static_cast<std::size_t>(i)] = {std::sin(i * 0.37), 0.0};
    std::vector<transform::Complex> a = input;
    for (auto _ : state) {
        // Restored each pass because dwvfast overwrites its input; without this each pass after
        // the first would transform the previous result.
        a = input;
        transform::dwvfast(n, a, -1);
        benchmark::DoNotOptimize(a.data());
    }
    // The counter divided by the elapsed seconds and then inverted gives nanoseconds per n log2 n;
    // n = 1024, for example, counts 10240 units a pass.
    const double nlogn = n * std::log2(static_cast<double>(n));
    state.counters["ns_per_nlog2n"] = benchmark::Counter(nlogn * static_cast<double>(state.iterations()) / 1e9,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// With multiplier 2 this gives every power of two from 16 to 16384, eleven sizes.
BENCHMARK(BM_dwvfast)->RangeMultiplier(2)->Range(1 << 4, 1 << 14);

// Counts every formatted value as an item, so the report reads as values per second for that
// field.
void render_all(benchmark::State& state, const std::vector<double>& values, const textio::Field& field) {
    for (auto _ : state) {
        for (const double x : values) benchmark::DoNotOptimize(textio::field_text(field, x));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}

void BM_fixed_8_4(benchmark::State& state) {
    // A copy with the frequency column appended, since the time and frequency columns share the
    // fixed 8.4 field.
    std::vector<double> values = run_values().slip_fixed8;
    values.insert(values.end(), run_values().amp_fixed8.begin(), run_values().amp_fixed8.end());
    render_all(state, values, {textio::FieldKind::fixed, 8, 4});
}
BENCHMARK(BM_fixed_8_4);

void BM_fixed_15_7(benchmark::State& state) {
    render_all(state, run_values().slip_fixed15, {textio::FieldKind::fixed, 15, 7});
}
BENCHMARK(BM_fixed_15_7);

void BM_scientific_12_4(benchmark::State& state) {
    render_all(state, run_values().amp_scientific, {textio::FieldKind::scientific, 12, 4});
}
BENCHMARK(BM_scientific_12_4);

// Whole phases, their files on a memory file system and the console to /dev/null.
class InMemory : public benchmark::Fixture {
public:
    // Each benchmark gets a fresh directory in shared memory and works inside it; if the directory
    // cannot be made or entered, the process aborts before anything is timed.
    void SetUp(const benchmark::State&) override {
        std::string pattern = "/dev/shm/gsv-bench-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr || ::chdir(pattern.c_str()) != 0) std::abort();
        dir_ = pattern;
        // The console records are formatted and written, but to a sink.
        textio::open_unit(textio::unit_output, "/dev/null");
    }
    void TearDown(const benchmark::State&) override {
        textio::close_unit(textio::unit_output);
        remove_files();
        (void)::rmdir(dir_.c_str());
    }

protected:
    // A phase refuses a file this process has written already, unless the
    // name now leads to another: each pass writes files made anew.
    void remove_files() const {
        // Deletes every file a run writes from the fixture's directory.
        for (const slip::OutputFileView& f : slip::output_files) {
            (void)std::remove((dir_ + "/" + std::string(f.name)).c_str());
        }
    }

private:
    std::string dir_;
};

BENCHMARK_F(InMemory, free_form_record)(benchmark::State& state) {
    for (auto _ : state) {
        // One record with the same items as the driver's first spectral record, with fixed values.
        textio::begin_record(textio::unit_output);
        textio::text_item(" DUR,DOM,NOM,EOM=");
        textio::real_item(81.92);
        textio::real_item(0.0766990394);
        textio::integer_item(4096);
        textio::real_item(314.159265);
        textio::end_record();
    }
}

BENCHMARK_F(InMemory, gauss_slip)(benchmark::State& state) {
    const slip::RunParameters p = slip::run_parameters();
    slip::FileTables files;
    for (auto _ : state) {
        // Asking for the sample memory is left out of the time; only the phase and its file writes
        // count.
        state.PauseTiming();
        slip::SampleMemory samples(static_cast<std::size_t>(p.nt));
        state.ResumeTiming();
        benchmark::DoNotOptimize(slip::gauss_slip(p, std::move(samples), files));
        state.PauseTiming();
        remove_files();
        state.ResumeTiming();
    }
}

// Each time from a fresh series: the phase takes the series over.
BENCHMARK_F(InMemory, gauss_amp)(benchmark::State& state) {
    const slip::RunParameters p = slip::run_parameters();
    slip::FileTables files;
    for (auto _ : state) {
        state.PauseTiming();
        // Made untimed each pass, since gauss_amp takes the series over and a moved-from series
        // cannot be reused.
        slip::FilledSeries series = slip::gauss_slip(p, slip::SampleMemory(static_cast<std::size_t>(p.nt)), files);
        remove_files();
        state.ResumeTiming();
        {
            // The timing pauses inside this scope, so freeing the block when kept goes out of
            // scope is not timed.
            const slip::Spectrum kept = slip::gauss_amp(p, std::move(series), files);
            state.PauseTiming();
        }
        remove_files();
        state.ResumeTiming();
    }
}

}  // namespace

// Supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
