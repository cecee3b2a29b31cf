// One normal run of the program, made once per test process, and the parts
// of its output the tests compare against.
#pragma once

#include <string>
#include <vector>

#include "process.h"

namespace testing_support {

struct NormalRun {
    RunResult result;
    std::string slip;
    std::string amp;
};

const NormalRun& normal_run();

// The lines of a file without their CR LF ends.
std::vector<std::string> lines_of(const std::string& text);

// The comma-separated fields of a row, as numbers (a field of the form
// 0.dddd-100 is read as 0.dddd times ten to the -100).
std::vector<long double> numbers_of(const std::string& row);

}  // namespace testing_support
