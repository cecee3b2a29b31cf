// One normal run of the program, made once per test process, and the parts
// of its output the tests compare against.
#pragma once

#include <string>
#include <vector>

#include "process.h"

namespace testing_support {

// Everything a normal run prints on the console.
extern const std::string console_transcript;
// Console records 1 to 8: what is printed before the slip file is opened.
extern const std::string introduction;

// The output files' names, from the program's own description of them.
extern const std::string slip_name;
extern const std::string amp_name;

// The failure report's bytes; `format_line` adds "last format: list io".
std::string report(const std::string& first_line, int unit, const std::string& name, bool format_line,
                   const char* direction = "writing");

// A file of the pinned reference run (console.txt and every output file),
// checked in under tests/golden; one not pinned throws, naming tools/repin.
std::string golden(const std::string& name);
// What to do when a run's bytes differ from the pinned reference.
extern const char* const repin_advice;
std::string golden_dir();

// Said with every row or value a test pins by hand: those are this run's
// parameters' (dt 0.01 s, nt 8192, mu 3.8 s), set anew after an intended
// change of them.
extern const char* const pinned_by_hand;

// Empty when the texts are equal; otherwise where they first differ, by line.
std::string first_difference(const std::string& expected, const std::string& got);

struct NormalRun {
    RunResult result;
    std::vector<std::string> files;  // each output file, in the order of slip::output_files
    std::string slip;
    std::string amp;
};

const NormalRun& normal_run();
// The output file of that name as the normal run wrote it: what the other
// tests compare with, so that only NormalRun holds the pinned bytes.
const std::string& normal_file(const std::string& name);

// Where the output files in `dir` first differ from a normal run's, naming
// the file; empty when every one is the same.
std::string files_differ_from_normal(const std::string& dir);

// Puts an older file of every output file's name into `dir`.
void write_older_files(const std::string& dir, const std::string& content);

// Every signal the program handles, and how a run it ends looks from outside.
struct HandledSignal {
    enum class Ends {
        notice_then_exit_1,      // recorded: the notice, exit status 1
        notice_then_abort,       // the notice, abnormal end through abort
        by_itself_without_word,  // the closing, then the signal's own default action
        not_at_all,              // ignored: the run goes on
    };
    int sig;
    const char* name;
    Ends ends;
    const char* notice;  // standard error's bytes
};
const std::vector<HandledSignal>& handled_signals();

// The lines of a file without their CR LF ends.
std::vector<std::string> lines_of(const std::string& text);

// The comma-separated fields of a row, as numbers (a field of the form
// 0.dddd-100 is read as 0.dddd times ten to the -100).
std::vector<long double> numbers_of(const std::string& row);

}  // namespace testing_support
