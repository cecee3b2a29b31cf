/*
 * Supplies the reference data the tests compare against. It loads the pinned console transcript
 * from the golden directory and runs the program once in a temporary directory to capture each
 * described output file. The first call to normal_run does the run, and later calls reuse the
 * stored result. normal_file and files_differ_from_normal find a file by its position in
 * slip::output_files, which is the order the run stored the files in. Smaller helpers report where
 * two texts first differ, split CR LF lines, read numeric rows and list how each handled signal
 * ends a run.
 */
#include "normal_run.h"

#include "slip.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

namespace testing_support {

std::string golden_dir() { return GSV_GOLDEN_DIR; }

const char* const repin_advice =
    "if the change of the output is intended, re-pin with tools/repin (CONTRIBUTING.md, \"The pinned reference\"; "
    "for a new output file, step 5 of \"Adding an output file\")";

const char* const pinned_by_hand =
    "a row pinned by hand for this run's parameters (dt 0.01 s, nt 8192, mu 3.8 s, in run_parameters, "
    "slip/driver.cpp): after an intended change of them, pin it anew here";

std::string golden(const std::string& name) {
    const std::string path = std::string(GSV_GOLDEN_DIR) + "/" + name;
    // A missing pin throws with the re-pin advice instead of reading as an empty file, which would
    // only show up later as a byte difference.
    if (!file_exists(path)) throw std::runtime_error(path + " is not pinned: " + repin_advice);
    return read_file(path);
}

// The console transcript as pinned: one copy, in tests/golden.
const std::string console_transcript = golden("console.txt");

// The find locates the blank line before the "  DUR" record, and the +2 keeps the first CR LF, so
// the introduction ends with its last line's own line end.
const std::string introduction = console_transcript.substr(0, console_transcript.find("\r\n\r\n  DUR") + 2);

std::string report(const std::string& first_line, int unit, const std::string& name, bool format_line,
                   const char* direction) {
    // Lines end in CR LF to match the program's console bytes, and the optional "last format" line
    // sits between the state line and the direction line.
    std::string text = first_line + "\r\napparent state: unit " + std::to_string(unit) + " named " + name + "\r\n";
    if (format_line) text += "last format: list io\r\n";
    return text + "lately " + direction + " sequential formatted external IO\r\n";
}

std::string first_difference(const std::string& expected, const std::string& got) {
    if (expected == got) return "";
    std::size_t at = 0;
    while (at < expected.size() && at < got.size() && expected[at] == got[at]) ++at;
    const std::size_t line_start = expected.rfind('\n', at == 0 ? 0 : at - 1);
    const std::size_t from = line_start == std::string::npos || at == 0 ? 0 : line_start + 1;
    const auto line_number =
        1 + std::count(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(from), '\n');
    const auto line_at = [from](const std::string& text) {
        // The differing line can lie past the end of the shorter text.
        if (from >= text.size()) return std::string("(end of text)");
        return "\"" + text.substr(from, text.find('\n', from) - from) + "\"";
    };
    return "first difference at byte " + std::to_string(at) + ", line " + std::to_string(line_number) + " (lengths " +
           std::to_string(expected.size()) + " and " + std::to_string(got.size()) + ")\n  expected " +
           line_at(expected) + "\n  got      " + line_at(got);
}

const std::string slip_name(slip::slip_file.name);
const std::string amp_name(slip::amp_file.name);

const NormalRun& normal_run() {
    // The lambda runs on the first call only, and every later caller gets the same run and output
    // directory contents.
    static const NormalRun run = [] {
        TempDir dir;
        NormalRun n;
        n.result = testing_support::run({.program = program_path(), .dir = dir.path()});
        // Files are pushed in slip::output_files order, so files[i] belongs to output_files[i];
        // normal_file and files_differ_from_normal rely on this.
        for (const slip::OutputFileView& f : slip::output_files)
            n.files.push_back(read_file(dir / std::string(f.name)));
        n.slip = read_file(dir / slip_name);
        n.amp = read_file(dir / amp_name);
        return n;
    }();
    return run;
}

const std::string& normal_file(const std::string& name) {
    for (std::size_t i = 0; i < slip::output_files.size(); ++i) {
        // The returned reference points into the function-local static, so it stays valid for the
        // whole process.
        if (slip::output_files[i].name == name) return normal_run().files[i];
    }
    throw std::invalid_argument(name + " is not a described output file (slip::output_files)");
}

std::string files_differ_from_normal(const std::string& dir) {
    for (std::size_t i = 0; i < slip::output_files.size(); ++i) {
        const std::string name(slip::output_files[i].name);
        std::string path = dir;
        path.append("/").append(name);
        // Files are checked in slip::output_files order, and only the first one that differs is
        // reported.
        const std::string difference = first_difference(normal_run().files[i], read_file(path));
        if (!difference.empty()) return std::string(name).append(": ").append(difference);
    }
    return "";
}

void write_older_files(const std::string& dir, const std::string& content) {
    for (const slip::OutputFileView& f : slip::output_files) write_file(dir + "/" + std::string(f.name), content);
}

const std::vector<HandledSignal>& handled_signals() {
    using E = HandledSignal::Ends;
    // Each entry holds the signal, its name in messages, how a run it ends looks, and the exact
    // standard-error notice, which is empty when none is printed.
    static const std::vector<HandledSignal> all = {
        {SIGINT, "interrupt", E::notice_then_exit_1, "Interrupt\r\n"},
        {SIGTERM, "termination request", E::notice_then_exit_1, "Killed\r\n"},
        {SIGABRT, "abort signal", E::notice_then_abort, "IOT Trap\r\n"},
        {SIGFPE, "arithmetic-fault signal", E::notice_then_abort, "Floating Exception\r\n"},
        {SIGHUP, "hangup", E::by_itself_without_word, ""},
        {SIGQUIT, "quit", E::by_itself_without_word, ""},
        {SIGTRAP, "trace trap", E::by_itself_without_word, ""},
        {SIGBUS, "bus error", E::by_itself_without_word, ""},
        {SIGUSR1, "user signal 1", E::by_itself_without_word, ""},
        {SIGUSR2, "user signal 2", E::by_itself_without_word, ""},
        {SIGALRM, "alarm", E::by_itself_without_word, ""},
        {SIGVTALRM, "virtual alarm", E::by_itself_without_word, ""},
        {SIGPROF, "profiling timer", E::by_itself_without_word, ""},
        {SIGXCPU, "processor time limit", E::by_itself_without_word, ""},
        {SIGSYS, "bad system call", E::by_itself_without_word, ""},
        {SIGILL, "illegal instruction", E::by_itself_without_word, ""},
        {SIGSEGV, "segmentation fault", E::by_itself_without_word, ""},
        {SIGPOLL, "pollable event", E::by_itself_without_word, ""},
        {SIGPWR, "power failure", E::by_itself_without_word, ""},
        {SIGSTKFLT, "stack fault", E::by_itself_without_word, ""},
        {SIGRTMIN, "first real-time signal", E::by_itself_without_word, ""},
        {SIGRTMAX, "last real-time signal", E::by_itself_without_word, ""},
        {SIGPIPE, "broken pipe signal", E::not_at_all, ""},
        {SIGXFSZ, "file-size signal", E::not_at_all, ""},
    };
    return all;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // A final CR LF adds no empty line: "a\r\nb" and "a\r\nb\r\n" both give {"a","b"}, and empty
    // text gives no lines.
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

long double number_of_field(std::string field) {
    // A three-digit exponent stands without its letter E.
    const auto sign = field.find_last_of("+-");
    // A sign inserted after a digit gets an E: "0.1234-100" becomes "0.1234E-100". A leading sign,
    // an existing E and a sign after a space are left alone.
    if (sign != std::string::npos && sign > 0 && field[sign - 1] != 'E' && field[sign - 1] != ' ') {
        field = field.substr(0, sign) + "E" + field.substr(sign);
    }
    // A field strtold cannot read gives 0.
    return std::strtold(field.c_str(), nullptr);
}

std::vector<long double> numbers_of(const std::string& row) {
    std::vector<long double> numbers;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = row.find(',', start);
        // When no comma remains, npos - start makes substr take the rest of the row, so "1,2,"
        // gives three numbers, the last of them 0.
        numbers.push_back(number_of_field(row.substr(start, comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return numbers;
}

}  // namespace testing_support
