// Inside the text runtime: the record statements, what they ask of the
// units, and the helpers every record writer shares.
#pragma once

#include <array>
#include <charconv>
#include <cstddef>
#include <new>
#include <string_view>

#include "platform.h"
#include "textio.h"

namespace textio::detail {

// Starts a record statement on `unit` in the given direction: the unit
// becomes the report's current unit and, for writing, is made ready (a
// failure ends the run with the report under `context`). `format` is the
// format text a report names, empty for none; the report keeps a copy. A
// statement begun before the last one ended, or for writing to a unit that
// is not connected, ends the run with the report.
void begin_statement(int unit, bool writing, std::string_view format, std::string_view context);
// The statement has ended: another may begin.
void end_statement();

// Hands one complete line to the unit's stream, followed by a line break.
// A recorded interrupt or termination is acted on first, so the line is
// then dropped.
void write_line(int unit, std::string_view line);

// Writes out the complete lines waiting in the unit's stream, so that they
// are seen before the program waits.
void write_out_unit(int unit);

// One byte of input from the unit: 1 read, 0 end of input or failure, -1 a
// signal was recorded while waiting, -2 with errno set when the wait failed.
int read_byte(int unit, char& c);

// Text built in storage of its own of `Size` characters, without asking for
// memory; what does not fit is left out.
template <std::size_t Size>
class BoundedText {
public:
    BoundedText& operator<<(std::string_view s) {
        for (const char c : s) {
            if (length_ < Size) text_[length_++] = c;
        }
        return *this;
    }
    BoundedText& operator<<(int n) {
        char digits[16];
        const auto result = std::to_chars(digits, digits + sizeof digits, n);
        return *this << std::string_view(digits, static_cast<std::size_t>(result.ptr - digits));
    }
    std::string_view text() const { return {text_.data(), length_}; }

private:
    std::array<char, Size> text_;
    std::size_t length_ = 0;
};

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
