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

inline constexpr long long slip_file_size = 43 + 2 + 8192 * 58;
inline constexpr long long amp_file_size = 51 + 2 + 4095 * 62;

// The failure report's bytes; `format_line` adds "last format: list io".
std::string report(const std::string& first_line, int unit, const std::string& name, bool format_line,
                   const char* direction = "writing");

struct NormalRun {
    RunResult result;
    std::string slip;
    std::string amp;
};

const NormalRun& normal_run();

// Runs the program in `dir` until it waits for its line of input, then sends
// it `sig`. The test itself may run as a background job with interrupts
// ignored, so the child starts with the default action unless the case asks
// for interrupts ignored; then a line is typed after the signal.
RunResult signal_while_waiting(const std::string& dir, int sig, bool interrupt_ignored = false);

// The lines of a file without their CR LF ends.
std::vector<std::string> lines_of(const std::string& text);

// The comma-separated fields of a row, as numbers (a field of the form
// 0.dddd-100 is read as 0.dddd times ten to the -100).
std::vector<long double> numbers_of(const std::string& row);

}  // namespace testing_support
