// Inside the text runtime: what the record writers ask of the units.
#pragma once

#include <new>
#include <string_view>

#include "platform.h"
#include "textio.h"

namespace textio::detail {

// Starts a record statement on `unit` in the given direction: the unit
// becomes the report's current unit, the record is marked in progress and,
// for writing, the unit is made ready (a failure ends the run with the report
// under `context`). `format` is the format text a report names, empty for none; it must
// last until the statement ends.
void begin_statement(int unit, bool writing, std::string_view format, std::string_view context);

// Ends the record statement; `keep_format` false clears the format text.
void end_statement(bool keep_format);

// Hands one complete line to the unit's stream, followed by a line break.
// A recorded interrupt or termination is acted on first, so the line is
// then dropped. `plain` says the line holds no line feed of its own (a data
// row), so it needs no scan for one.
void write_line(int unit, std::string_view line, bool plain = false);

// Writes out the complete lines waiting in the unit's stream, so that they
// are seen before the program waits.
void write_out_unit(int unit);

// One byte of input from the unit: 1 read, 0 end of input or failure, -1 a
// signal was recorded while waiting.
int read_byte(int unit, char& c);

// Runs `allocate`; memory that cannot be had ends the run with the report
// "out of free space" under `context` (the one place that says so).
template <typename Allocate>
void or_out_of_free_space(std::string_view context, Allocate&& allocate) {
    try {
        allocate();
    } catch (const std::bad_alloc&) {
        failure_report(RuntimeError::out_of_free_space, context);
    }
}

// Acts on a recorded interrupt or termination, if there is one: the data
// files finished, the notice, exit status 1.
[[noreturn]] void act_on_recorded_signal(int sig);
inline void act_on_pending_signal() {
    const int sig = sys::deferred_signal;
    if (sig != 0) act_on_recorded_signal(sig);
}

}  // namespace textio::detail
