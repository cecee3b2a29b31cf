// Gauss_Amp.csv of a normal run: its shape, named rows, and the numeric
// spectrum against the closed form where the two must agree.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "collected_tables.h"
#include "normal_run.h"
#include "slip.h"

namespace {

using testing_support::lines_of;
using testing_support::normal_run;
using testing_support::numbers_of;

// The spectrum's lines as the run's parameters give them: nt / 2 - 1 rows.
const slip::RunParameters run = slip::run_parameters();
const auto lines_of_spectrum = static_cast<std::size_t>(run.nt / 2);

TEST(AmpFile, ShapeHeaderAndColumns) {
    const auto lines = lines_of(normal_run().amp);
    ASSERT_EQ(lines.size(), lines_of_spectrum);
    EXPECT_EQ(lines[0], " freq(Hz),abs(vel),abs(acc),theory(vel),theory(acc)");
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string& row = lines[i];
        ASSERT_EQ(row.size(), 60U) << "row " << i;
        ASSERT_TRUE(row[8] == ',' && row[21] == ',' && row[34] == ',' && row[47] == ',') << row;
    }
}

TEST(AmpFile, NamedRows) {
    SCOPED_TRACE(testing_support::pinned_by_hand);
    const auto lines = lines_of(normal_run().amp);
    ASSERT_EQ(lines.size(), 4096U);
    EXPECT_EQ(lines[1], "  0.0122,  0.9923E+00,  0.7611E-01,  0.9983E+00,  0.7657E-01");
    EXPECT_EQ(lines[4095].substr(0, 21), " 49.9878,  0.1134E-03");
    EXPECT_EQ(lines[4095].substr(34), ",  0.0000E+00,  0.0000E+00");
    // Line io is file line io; frequencies on a tie at the fourth decimal.
    EXPECT_EQ(lines[64].substr(0, 8), "  0.7812");   // just below the tie
    EXPECT_EQ(lines[192].substr(0, 8), "  2.3438");  // exactly 2.34375: to even
    // Three-digit exponents: theory(vel) from line 370, theory(acc) from 372,
    // both exactly zero from line 664 (file line L is lines[L - 1]).
    EXPECT_EQ(lines[368][43], 'E');
    EXPECT_EQ(lines[369].substr(35, 12), "  0.3429-100");
    EXPECT_EQ(lines[370][56], 'E');
    EXPECT_NE(lines[371][56], 'E');
    EXPECT_NE(lines[662].substr(35), "  0.0000E+00,  0.0000E+00");
    for (std::size_t line = 664; line <= 4096; ++line) {
        ASSERT_EQ(lines[line - 1].substr(35), "  0.0000E+00,  0.0000E+00") << line;
    }
}

TEST(AmpFile, NumericSpectrumFollowsTheClosedFormAtLowFrequencies) {
    const auto lines = lines_of(normal_run().amp);
    ASSERT_EQ(lines.size(), lines_of_spectrum);
    constexpr long double pi = 3.14159265358979323846L;
    const long double sigma = static_cast<long double>(run.rmu) / 5;
    const long double record = static_cast<long double>(run.nt) * static_cast<long double>(run.dt);
    for (std::size_t io = 2; io <= lines_of_spectrum; ++io) {
        const auto v = numbers_of(lines[io - 1]);
        ASSERT_EQ(v.size(), 5U);
        const long double f = (io - 1) / record;
        const long double om = 2 * pi * f;
        const long double theory = std::exp(-sigma * sigma * om * om / 2);
        ASSERT_LE(std::fabs(v[0] - f), 0.0000501L) << io;  // ties at the fourth decimal
        // Four significant digits: half a unit is at most 5e-4 of the value.
        if (theory > 1e-300L) {
            ASSERT_LE(std::fabs(v[3] - theory), 5.1e-4L * theory) << io;
        }
        // Both printed to four significant digits.
        ASSERT_LE(std::fabs(v[2] - (v[1] * om)), 1.1e-3L * v[1] * om) << io;
        // The sampled pulse lacks the 0.6 % of its area before time 0, and
        // its cut at time 0 (a step of 0.023) adds about 0.023 / om.
        if (theory > 0.05L) {
            ASSERT_LE(std::fabs(v[1] - theory), 0.0062L + 0.0231L / om) << io;
        }
        for (const long double x : v) ASSERT_GE(x, 0.0L) << io;
    }
}

}  // namespace

namespace {

// The series and the spectrum share one block, handed from phase to phase
// as a value: a series handed on to the spectrum cannot be read again, nor
// handed on twice, in any build (the type system keeps the order; this is
// what is left for a use after a move).
TEST(SampleMemory, ASeriesHandedOnToTheSpectrumIsGone) {
    const slip::RunParameters p = slip::run_parameters();
    testing_support::CollectedTables tables;
    slip::FilledSeries series = slip::gauss_slip(p, slip::SampleMemory(8192), tables);
    ASSERT_EQ(series.svwave()[379], tables.values_of("Gauss_Slip.csv")[4 * 379 + 1]);  // before: the series is there
    const void* const series_at = series.svwave().data();
    slip::Spectrum spectrum(p, std::move(series));
    // What the shared block buys: the spectrum in the pages the series has
    // touched already, not in pages of its own.
    EXPECT_EQ(static_cast<const void*>(spectrum.svamp().data()), series_at);
    // NOLINTBEGIN(bugprone-use-after-move): the use after the move is the case
    EXPECT_THROW((void)series.svwave(), std::logic_error);
    EXPECT_THROW(slip::Spectrum(p, std::move(series)), std::logic_error);
    // NOLINTEND(bugprone-use-after-move)
}

// A transform longer than the memory it runs in (nfast past svamp's
// size, as a finer spectrum would ask) is refused before the zero padding
// writes a byte past the memory, in every build.
TEST(AmpFile, ASpectrumLongerThanItsMemoryIsRefusedBeforeAByteIsWritten) {
    slip::RunParameters p = slip::run_parameters();
    p.nt = 16;
    const std::vector<double> svwave(16, 0.5);
    std::vector<transform::Complex> memory(24, transform::Complex{7.0, 7.0});
    const std::span<transform::Complex> svamp = std::span(memory).first(8);  // holds half the transform
    EXPECT_THROW(slip::spectrum(p, svwave, svamp), std::length_error);
    for (const transform::Complex& c : memory) ASSERT_EQ(c.re, 7.0) << "written before the refusal";
    slip::spectrum(p, svwave, std::span(memory).first(16));  // one that fits runs
    EXPECT_EQ(memory[0].re, 8.0);                            // the sum of the sixteen samples
    EXPECT_EQ(memory[16].re, 7.0);                           // and writes nothing past its length
}

// What make_resident buys: the pages of the entries the run fills are
// there before the first is written, in one call, not one fault at a time.
// Seen with mincore, where the system can populate pages on request.
TEST(SampleMemory, ThePagesTheRunFillsAreThereBeforeItWrites) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    void* probe = ::mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(probe, MAP_FAILED);
#ifdef MADV_POPULATE_WRITE
    const bool can_populate = ::madvise(probe, page, MADV_POPULATE_WRITE) == 0;
#else
    const bool can_populate = false;
#endif
    ::munmap(probe, page);
    if (!can_populate) GTEST_SKIP() << "this system populates no pages on request";
    // A block of fresh pages, as a run's first one is: the allocator maps
    // it, whatever an earlier test gave back.
    if (::mallopt(M_MMAP_THRESHOLD, 128 * 1024) != 1) GTEST_SKIP() << "an allocator of its own";
    slip::SampleMemory samples(8192);
    const std::span<double> svwave = samples.svwave();
    // The 8192 filled entries of 16 bytes: the whole pages among them.
    auto* const first = reinterpret_cast<unsigned char*>(svwave.data());
    const std::size_t lead = (page - reinterpret_cast<std::uintptr_t>(first) % page) % page;
    const std::size_t pages = (8192 * sizeof(transform::Complex) - lead) / page;
    std::vector<unsigned char> resident(pages);
    ASSERT_EQ(::mincore(first + lead, pages * page, resident.data()), 0);
    EXPECT_EQ(std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return (r & 1) != 0; }),
              static_cast<std::ptrdiff_t>(pages));
}

// The phases run in the described order, and each writes its file's rows.
TEST(Phases, RunInTheDescribedOrder) {
    testing_support::CollectedTables tables;
    (void)slip::run_phases(slip::run_parameters(), tables);
    std::vector<std::string> described(slip::output_files.size());
    std::transform(slip::output_files.begin(), slip::output_files.end(), described.begin(),
                   [](const slip::OutputFileView& f) { return std::string(f.name); });
    EXPECT_EQ(tables.order(), described);
}

}  // namespace
