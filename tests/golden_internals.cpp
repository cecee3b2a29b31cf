// Pins the IEEE bits of every value a run computes and then writes or
// prints: the run parameters, the slip rows (time, svwave, displacement,
// acceleration), svamp as the transform leaves it, and the amplitude rows.
// A plain program without a test framework, so that it also runs where the
// program is cross-built.
//
//   golden_internals DIR          compares with DIR/internals.f64
//   golden_internals --write DIR  writes DIR/internals.f64 afresh
//
// The file holds the values as little-endian 64-bit patterns, series after
// series in the order below, so it reads the same on every target.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "slip.h"

namespace {

struct Series {
    const char* name;
    int columns;  // values per row, to say where a difference lies
    std::vector<double> values;
};

std::vector<Series> compute() {
    const slip::RunParameters p = slip::run_parameters();
    Series parameters{"parameters (dt, nt, rmu, sigma, dtime, sig2, pai, amp0)", 8, {}};
    parameters.values = {p.dt, static_cast<double>(p.nt), p.rmu, p.sigma, p.dtime, p.sig2, p.pai, p.amp0};

    std::vector<double> svwave(slip::buffer_capacity);
    std::vector<transform::Complex> svamp(slip::buffer_capacity);
    Series slip_rows{"slip rows (time, svwave, displacement, acceleration)", 4, {}};
    slip::slip_rows(p, svwave, [&](const slip::SlipRow& r) {
        slip_rows.values.insert(slip_rows.values.end(), r.begin(), r.end());
    });

    Series transformed{"svamp after dwvfast (re, im)", 2, {}};
    slip::spectrum(p, svwave, svamp);
    for (std::int32_t i = 0; i < p.nt; ++i) {
        transformed.values.push_back(svamp[static_cast<std::size_t>(i)].re);
        transformed.values.push_back(svamp[static_cast<std::size_t>(i)].im);
    }

    Series amp_rows{"amplitude rows (freq, |vel|, |acc|, theory(vel), theory(acc))", 5, {}};
    slip::amp_rows(p, svamp,
                   [&](const slip::AmpRow& r) { amp_rows.values.insert(amp_rows.values.end(), r.begin(), r.end()); });
    return {parameters, slip_rows, transformed, amp_rows};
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

// A few values spelled out, so that a wrong constant is named at once.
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

int compare(const std::vector<Series>& all, const std::string& dir) {
    std::ifstream in(file_of(dir), std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t expected_count = 0;
    for (const Series& s : all) expected_count += s.values.size();
    if (bytes.size() != 8 * expected_count) {
        std::printf("FAIL: %s holds %zu bytes, the run computes %zu values\n", file_of(dir).c_str(), bytes.size(),
                    expected_count);
        return 1;
    }
    for (const Named& n : named) {
        if (bits_of(all[n.series].values[n.index]) != n.bits) {
            std::printf("FAIL: %s: got %016llx, pinned %016llx\n", n.what,
                        static_cast<unsigned long long>(bits_of(all[n.series].values[n.index])),
                        static_cast<unsigned long long>(n.bits));
            return 1;
        }
    }
    // Each series that differs: where first, and in how many values.
    bool same = true;
    std::size_t offset = 0;
    for (const Series& s : all) {
        std::size_t differing = 0;
        for (std::size_t i = 0; i < s.values.size(); ++i, offset += 8) {
            std::uint64_t pinned = 0;
            for (std::size_t byte = 8; byte-- > 0;)
                pinned = pinned << 8 | static_cast<unsigned char>(bytes[offset + byte]);
            const std::uint64_t got = bits_of(s.values[i]);
            if (got == pinned || differing++ > 0) continue;
            std::printf("FAIL: %s first differs at row %zu, column %zu: got %016llx (%.17g), pinned %016llx (%.17g)\n",
                        s.name, i / static_cast<std::size_t>(s.columns) + 1,
                        i % static_cast<std::size_t>(s.columns) + 1, static_cast<unsigned long long>(got), s.values[i],
                        static_cast<unsigned long long>(pinned), std::bit_cast<double>(pinned));
        }
        if (differing > 0) {
            std::printf("      %s: %zu of %zu values differ\n", s.name, differing, s.values.size());
            same = false;
        }
    }
    if (!same) return 1;
    std::printf("golden internals: all %zu values have their pinned bits\n", expected_count);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<Series> all = compute();
    if (argc == 3 && std::strcmp(argv[1], "--write") == 0) return write(all, argv[2]);
    if (argc == 2) return compare(all, argv[1]);
    (void)std::fprintf(stderr, "usage: golden_internals DIR | golden_internals --write DIR\n");
    return 2;
}
