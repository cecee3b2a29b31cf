// How a run starts and ends: start-up, the stop, the exit-time closing, the
// failure report and the signal notices.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "platform.h"
#include "signals.h"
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
        case RuntimeError::file_is_standard_error: return "file is connected to standard error";
        case RuntimeError::file_of_another_unit: return "file was written by another unit";
        case RuntimeError::unit_already_connected: return "unit is already connected";
        case RuntimeError::record_in_progress: return "record begun before the last one ended";
        case RuntimeError::no_record_in_progress: return "item outside a record";
        case RuntimeError::file_cut_by_another: return "file was cut short by another program";
        case RuntimeError::file_moved_by_another: return "file was moved or removed by another program";
    }
    return "unknown error";
}

// Abnormal end, without the abort notice.
[[noreturn]] void abort_now() {
    (void)std::signal(SIGABRT, SIG_DFL);
    std::abort();
}

// The signals acted on in their handler: the data files finished first,
// then the notice (if the signal has one), the console, and the end: abnormal
// through abort for the immediate ones, the signal's own default action for
// the others. Signal-safe work only.
void close_by_signal(int sig) {
    const detail::HandledSignal handled = detail::handled_signal(sig);
    detail::finish_files();
    if (!handled.notice.empty()) detail::write_stderr(handled.notice, true);
    detail::close_all_units();
    if (handled.action == detail::SignalAction::immediate) abort_now();
    sys::end_by_signal(sig);
}

extern "C" void exit_time_closing() {
    sys::hold_closing_signals();
    detail::close_all_units();
    sys::release_closing_signals();
}

// The data files, finished before anything is written to the console.
void finish_files_held() {
    sys::hold_closing_signals();
    detail::finish_files();
    sys::release_closing_signals();
}

[[noreturn]] void report_and_abort(std::string_view context, std::string_view message) {
    // A recorded interrupt or termination takes precedence.
    detail::act_on_pending_signal();
    const int unit = detail::report_context.current_unit;
    // Built without asking for memory: the report may be about memory
    // running out.
    detail::BoundedText<2048> r;
    r << context << ": " << message << "\n";
    r << "apparent state: unit " << unit << " "
      << "named " << detail::unit_at(unit).name.view() << "\n";
    if (!detail::report_context.format().empty()) r << "last format: " << detail::report_context.format() << "\n";
    r << "lately " << (detail::report_context.writing ? "writing" : "reading") << " sequential formatted external";
    r << " IO\n";
    finish_files_held();
    detail::write_stderr(r.text());
    exit_time_closing();
    abort_now();
}

}  // namespace

void startup(void (*driver)()) {
    sys::guard_standard_descriptors();
    // Reported once the console is there to say it: a run whose signals
    // could not be set as it needs them could not be ended by them.
    const int signals_failed = sys::install_signal_handlers(close_by_signal) ? 0 : errno;
    detail::connect_standard(unit_stderr, 2, true, "stderr");
    detail::connect_standard(unit_input, 0, false, "stdin");
    detail::connect_standard(unit_output, 1, true, "stdout");
    if (signals_failed != 0) system_failure_report(signals_failed, "signal mask");
    (void)std::atexit(exit_time_closing);
    // Memory the standard library could not get anywhere in the run.
    detail::or_out_of_free_space("malloc failure", driver);
    // A driver that returns ends as a stop does, with its checks.
    stop();
}

void make_resident(std::span<std::byte> memory) { sys::make_resident(memory.data(), memory.size()); }

void out_of_memory_for(int unit, std::string_view name) {
    detail::report_context.current_unit = unit;
    detail::Unit& u = detail::unit_at(unit);
    // Not opened yet: named for the report (a short name needs no memory).
    if (!u.connected) {
        try {
            u.name.assign(name);
        } catch (const std::bad_alloc&) {
            u.name.clear();
        }
    }
    failure_report(RuntimeError::out_of_free_space, "malloc failure");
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

void finish_files() {
    for (int n = 0; n < unit_count; ++n) {
        if (!unit_at(n).standard) finish(unit_at(n));
    }
}

void close_all_units() {
    // A record in progress is not completed: its unfinished line is dropped.
    report_context.in_record = false;
    finish_files();
    for (int n = 0; n < unit_count; ++n) finish(unit_at(n));
}

void act_on_recorded_signal(int sig) {
    sys::keep_out_further_signals();
    finish_files_held();
    write_stderr(handled_signal(sig).notice, true);
    std::exit(1);
}

}  // namespace detail
}  // namespace textio
