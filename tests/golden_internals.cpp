// Checks the IEEE bits of every value a run computes and then writes or
// prints: the run parameters, svamp as the transform leaves it, and the rows
// of every described file as the phases make them (the slip rows: time,
// svwave, displacement, acceleration; the amplitude rows).
// Every value must equal the formulas evaluated as written on this machine
// (formulas.h); the pinned bits of the reference platform are compared too,
// exact for the run parameters, and said where this machine's math library
// rounds otherwise. A plain program without a test framework, so that it
// also runs where the program is cross-built.
//
//   golden_internals DIR          checks, with DIR/internals.f64
//   golden_internals --write DIR  writes DIR/internals.f64 afresh, only where
//                                 every value equals its formulas
//
// The file holds the values as little-endian 64-bit patterns, series after
// series in the order below, so it reads the same on every target.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "collected_tables.h"
#include "formulas.h"
#include "slip.h"

namespace {

struct Series {
    std::string name;
    int columns;  // values per row, to say where a difference lies
    int exact;    // leading columns that no math function touches: pinned on every platform
    std::vector<double> values;
};

// Each described file's values and the formulas they must equal, with the
// number of leading columns that no math function touches. A file described
// without its formulas here fails the check: its values would be checked
// against nothing.
struct FileFormulas {
    std::string_view name;
    std::vector<double> formulas::Values::*values;
    int exact;
};
const FileFormulas file_formulas[] = {
    {slip::slip_file.name, &formulas::Values::slip_rows, 1},  // time
    {slip::amp_file.name, &formulas::Values::amp_rows, 1},    // frequency
};

struct Computed {
    std::vector<Series> series;
    // Of each series, the formulas' values (null: none known).
    std::vector<const std::vector<double> formulas::Values::*> formulas;
};

// The run parameters, svamp as the transform leaves it, then the rows of
// every described file as the phases make them, in the described order.
Computed compute() {
    const slip::RunParameters p = slip::run_parameters();
    Computed c;
    Series parameters{"parameters (dt, nt, rmu, sigma, dtime, sig2, pai, amp0)", 8, 8, {}};
    parameters.values = {p.dt, static_cast<double>(p.nt), p.rmu, p.sigma, p.dtime, p.sig2, p.pai, p.amp0};
    c.series.push_back(parameters);
    c.formulas.push_back(&formulas::Values::parameters);

    std::vector<double> svwave(slip::buffer_capacity);
    std::vector<transform::Complex> svamp(slip::buffer_capacity);
    slip::slip_rows(p, svwave, [](const slip::SlipRow&) {});
    slip::spectrum(p, svwave, svamp);
    Series transformed{"svamp after dwvfast (re, im)", 2, 0, {}};
    for (std::int32_t i = 0; i < p.nt; ++i) {
        transformed.values.push_back(svamp[static_cast<std::size_t>(i)].re);
        transformed.values.push_back(svamp[static_cast<std::size_t>(i)].im);
    }
    c.series.push_back(transformed);
    c.formulas.push_back(&formulas::Values::transformed);

    testing_support::CollectedTables tables;
    (void)slip::run_phases(p, tables);
    for (const slip::OutputFileView& f : slip::output_files) {
        const std::string name(f.name);
        const auto columns = static_cast<int>(f.row.fields().size());
        const FileFormulas* known = nullptr;
        for (const FileFormulas& ff : file_formulas) {
            if (ff.name == f.name) known = &ff;
        }
        c.series.push_back({name + " rows", columns, known != nullptr ? known->exact : 0, tables.values_of(name)});
        c.formulas.push_back(known != nullptr ? known->values : nullptr);
    }
    return c;
}

std::uint64_t bits_of(double x) { return std::bit_cast<std::uint64_t>(x); }

std::string file_of(const std::string& dir) { return dir + "/internals.f64"; }

int write(const std::vector<Series>& all, const std::string& dir) {
    std::ofstream out(file_of(dir), std::ios::binary | std::ios::trunc);
    for (const Series& s : all) {
        for (const double v : s.values) {
            std::uint64_t b = bits_of(v);
            for (int byte = 0; byte < 8; ++byte, b >>= 8) out.put(static_cast<char>(b & 0xff));
        }
    }
    out.close();
    if (!out) {
        (void)std::fprintf(stderr, "cannot write %s\n", file_of(dir).c_str());
        return 1;
    }
    std::printf("wrote %s\n", file_of(dir).c_str());
    return 0;
}

// A few values spelled out by hand, so that a wrong constant is named at
// once. They are pins of this run's parameters: an intended change of one
// changes its line here too.
struct Named {
    const char* what;
    std::size_t series;
    std::size_t index;
    std::uint64_t bits;
};
constexpr Named named[] = {
    {"pai is 3.141592654, not the full-precision pi", 0, 6, 0x400921FB54524550},
    {"dt", 0, 0, 0x3F847AE147AE147B},
};

std::uint64_t pinned_bits(const std::vector<char>& bytes, std::size_t at) {
    std::uint64_t b = 0;
    for (std::size_t byte = 8; byte-- > 0;) b = b << 8 | static_cast<unsigned char>(bytes[8 * at + byte]);
    return b;
}

struct Difference {
    std::size_t count = 0;
    std::size_t first = 0;
};

// `exact_only`: only the columns that no math function touches.
Difference compare_series(const Series& s, const std::function<std::uint64_t(std::size_t)>& expected,
                          bool exact_only = false) {
    Difference d;
    for (std::size_t i = 0; i < s.values.size(); ++i) {
        if (exact_only && static_cast<int>(i % static_cast<std::size_t>(s.columns)) >= s.exact) continue;
        const std::uint64_t want = expected(i);
        const std::uint64_t got = bits_of(s.values[i]);
        if (got == want) continue;
        if (d.count++ == 0) d.first = i;
    }
    return d;
}

void print_first(const char* what, const Series& s, const Difference& d, std::uint64_t expected) {
    const auto columns = static_cast<std::size_t>(s.columns);
    std::printf(
        "  %s: %zu of %zu values differ, first at row %zu, column %zu: got %016llx (%.17g), %s %016llx (%.17g)\n",
        s.name.c_str(), d.count, s.values.size(), d.first / columns + 1, d.first % columns + 1,
        static_cast<unsigned long long>(bits_of(s.values[d.first])), s.values[d.first], what,
        static_cast<unsigned long long>(expected), std::bit_cast<double>(expected));
}

// First the order of operations, which the program owns on every machine:
// each value must equal the formulas evaluated as written, with this
// machine's exp, sin and cos. Then the pinned bits of the reference
// platform: the run parameters, times and frequencies need no math function
// and must match everywhere; where other values differ, this platform's
// math library rounds some results differently, which is said, not failed.
// The formulas take the run's chosen inputs (dt, nt, rmu and pai, set in
// slip/driver.cpp, run_parameters) and derive everything else themselves
// (tests/formulas.cpp): a change of the inputs is one edit, a change of how a
// value follows from them shows here.
bool as_the_formulas_read(const Computed& computed, std::size_t& total) {
    const std::vector<Series>& all = computed.series;
    const slip::RunParameters p = slip::run_parameters();
    const formulas::Values f = formulas::evaluate(p.dt, p.nt, p.rmu, p.pai);
    bool as_written = true;
    total = 0;
    for (std::size_t k = 0; k < all.size(); ++k) {
        if (computed.formulas[k] == nullptr) {
            std::printf(
                "FAIL: %s: no formulas for its values: add them to tests/formulas.cpp and a line to "
                "`file_formulas` in tests/golden_internals.cpp (CONTRIBUTING.md, \"Adding an output file\", step 4)\n",
                all[k].name.c_str());
            return false;
        }
        const std::vector<double>& want = f.*computed.formulas[k];
        total += all[k].values.size();
        if (want.size() != all[k].values.size()) {
            std::printf("FAIL: %s: the run computes %zu values, the formulas %zu\n", all[k].name.c_str(),
                        all[k].values.size(), want.size());
            return false;
        }
        const Difference d = compare_series(all[k], [&](std::size_t i) { return bits_of(want[i]); });
        if (d.count == 0) continue;
        if (as_written) std::printf("FAIL: the run does not compute what the formulas say, as written:\n");
        as_written = false;
        print_first("the formulas give", all[k], d, bits_of(want[d.first]));
    }
    if (!as_written) {
        std::printf(
            "  the formulas (tests/formulas.cpp) take dt, nt, rmu and pai from run_parameters (slip/driver.cpp): "
            "mend whichever of the two computes otherwise than intended\n");
        return false;
    }
    std::printf("formulas: all %zu values equal the formulas evaluated as written\n", total);
    return true;
}

// Then the pinned bits of the reference platform.
int check(const Computed& computed, const std::string& dir) {
    const std::vector<Series>& all = computed.series;
    std::size_t total = 0;
    if (!as_the_formulas_read(computed, total)) return 1;

    std::ifstream in(file_of(dir), std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() != 8 * total) {
        std::printf(
            "FAIL: %s holds %zu bytes, the run computes %zu values: after an intended change of the run, "
            "re-pin with tools/repin (CONTRIBUTING.md, \"The pinned reference\")\n",
            file_of(dir).c_str(), bytes.size(), total);
        return 1;
    }
    for (const Named& n : named) {
        if (bits_of(all[n.series].values[n.index]) != n.bits) {
            std::printf(
                "FAIL: %s: got %016llx, pinned by hand %016llx (a pin of this run's parameters: after an "
                "intended change, set it in `named`, tests/golden_internals.cpp)\n",
                n.what, static_cast<unsigned long long>(bits_of(all[n.series].values[n.index])),
                static_cast<unsigned long long>(n.bits));
            return 1;
        }
    }
    std::size_t offset = 0;
    std::size_t differing = 0;
    for (std::size_t k = 0; k < all.size(); ++k) {
        const Series& s = all[k];
        const std::size_t base = offset;
        offset += s.values.size();
        const auto pinned = [&](std::size_t i) { return pinned_bits(bytes, base + i); };
        const Difference exact = compare_series(s, pinned, true);
        if (exact.count != 0) {
            std::printf(
                "FAIL: values that no math function touches differ from their pinned bits (after an "
                "intended change of the run, re-pin with tools/repin):\n");
            print_first("pinned", s, exact, pinned(exact.first));
            return 1;
        }
        const Difference d = compare_series(s, pinned);
        if (d.count == 0) continue;
        if (differing == 0) std::printf("reference platform: this platform's exp, sin and cos round differently:\n");
        print_first("pinned", s, d, pinned(d.first));
        differing += d.count;
    }
    std::printf("run parameters: all %zu have their pinned bits, and so have the times and frequencies\n",
                all[0].values.size());
    if (differing == 0) {
        std::printf("reference platform: all %zu values have their pinned bits\n", total);
    } else {
        std::printf("reference platform: %zu of %zu values differ from their pinned bits\n", differing, total);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const Computed computed = compute();
    if (argc == 3 && std::strcmp(argv[1], "--write") == 0) {
        // Bits that disagree with the formulas are never pinned.
        std::size_t total = 0;
        if (!as_the_formulas_read(computed, total)) {
            std::printf("refused: %s not written\n", file_of(argv[2]).c_str());
            return 1;
        }
        return write(computed.series, argv[2]);
    }
    if (argc == 2) return check(computed, argv[1]);
    (void)std::fprintf(stderr, "usage: golden_internals DIR | golden_internals --write DIR\n");
    return 2;
}
