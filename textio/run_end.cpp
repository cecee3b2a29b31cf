// How a run starts and ends: start-up, the stop, the exit-time closing, the
// failure report and the signal notices.
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "platform.h"
#include "textio.h"
#include "units.h"

namespace textio {
namespace {

std::string_view message_for(RuntimeError error) {
    switch (error) {
        case RuntimeError::truncation_failed: return "truncation failed in endfile";
        case RuntimeError::out_of_free_space: return "out of free space";
        case RuntimeError::cant_write_file: return "can't write file";
        case RuntimeError::file_is_standard_output: return "file is connected to standard output";
    }
    return "unknown error";
}

// Abnormal end, without the abort notice.
[[noreturn]] void abort_now() {
    (void)std::signal(SIGABRT, SIG_DFL);
    std::abort();
}

// Arithmetic fault and abort: the notice, the closing and abnormal end, at
// once. Runs inside the signal handler: signal-safe work only.
void immediate_notice(int sig) {
    static constexpr char fpe_text[] = "Floating Exception\r\n";
    static constexpr char abrt_text[] = "IOT Trap\r\n";
    std::size_t done = 0;
    if (sig == SIGFPE) {
        (void)sys::write_all(2, fpe_text, sizeof fpe_text - 1, done);
    } else {
        (void)sys::write_all(2, abrt_text, sizeof abrt_text - 1, done);
    }
    detail::close_all_units();
    abort_now();
}

extern "C" void exit_time_closing() {
    sys::hold_immediate_signals();
    detail::close_all_units();
    sys::release_immediate_signals();
}

// The report's lines, built without asking for memory: the report may be
// about memory running out.
class ReportText {
public:
    ReportText& operator<<(std::string_view s) {
        for (const char c : s) {
            if (length_ < sizeof text_) text_[length_++] = c;
        }
        return *this;
    }
    ReportText& operator<<(int n) {
        char digits[16];
        const auto result = std::to_chars(digits, digits + sizeof digits, n);
        return *this << std::string_view(digits, static_cast<std::size_t>(result.ptr - digits));
    }
    std::string_view text() const { return {text_, length_}; }

private:
    char text_[2048];
    std::size_t length_ = 0;
};

[[noreturn]] void report_and_abort(std::string_view context, std::string_view message) {
    // A recorded interrupt or termination takes precedence.
    detail::act_on_pending_signal();
    const int unit = detail::report_context.current_unit;
    ReportText r;
    r << context << ": " << message << "\n";
    r << "apparent state: unit " << unit << " "
      << "named " << detail::unit_at(unit).name << "\n";
    if (!detail::report_context.format.empty()) r << "last format: " << detail::report_context.format << "\n";
    r << "lately " << (detail::report_context.writing ? "writing" : "reading") << " sequential formatted external";
    r << " IO\n";
    detail::write_stderr(r.text());
    exit_time_closing();
    abort_now();
}

}  // namespace

void startup(void (*driver)()) {
    sys::guard_standard_descriptors();
    sys::install_signal_notices(immediate_notice);
    detail::connect_standard(unit_stderr, 2, true, "stderr");
    detail::connect_standard(unit_input, 0, false, "stdin");
    detail::connect_standard(unit_output, 1, true, "stdout");
    (void)std::atexit(exit_time_closing);
    try {
        driver();
    } catch (const std::bad_alloc&) {
        failure_report(RuntimeError::out_of_free_space, "malloc failure");
    }
    std::exit(0);
}

void stop() {
    detail::act_on_pending_signal();
    // The console report is part of the run's output: if it could not be
    // written, the run must not end as a success.
    detail::Unit& out = detail::unit_at(unit_output);
    if (out.connected) {
        detail::write_out_held(out);
        detail::act_on_pending_signal();
        if (out.error != 0) {
            detail::report_context.current_unit = unit_output;
            system_failure_report(out.error, "close");
        }
    }
    std::exit(0);
}

void failure_report(RuntimeError error, std::string_view context) { report_and_abort(context, message_for(error)); }

void system_failure_report(int errnum, std::string_view context) { report_and_abort(context, std::strerror(errnum)); }

namespace detail {

void close_all_units() {
    for (int n = 0; n < unit_count; ++n) finish(unit_at(n));
}

void act_on_pending_signal() {
    const int sig = sys::deferred_signal;
    if (sig == 0) return;
    write_stderr(sig == SIGINT ? "Interrupt\n" : "Killed\n");
    std::exit(1);
}

}  // namespace detail
}  // namespace textio
