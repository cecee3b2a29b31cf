// Units and their streams, opening and closing files, the end of a run, the
// failure report and the signal notices.
#include <algorithm>
#include <array>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "platform.h"
#include "runtime.h"
#include "textio.h"

namespace textio {
namespace {

enum class Access { update, read_only, created };

// File streams and redirected console output collect this much before
// writing it out.
constexpr std::size_t stream_buffer_size = std::size_t{64} * 1024;

struct Unit {
    bool connected = false;
    bool standard = false;  // a console stream: flushed at close, never closed
    int fd = -1;
    bool has_name = false;
    std::string name;
    Access access = Access::update;
    bool written = false;            // this connection has begun output; decides the cut
    bool positionable = false;       // false for an interactive terminal
    bool line_flush = false;         // an interactive console shows each line at once
    std::unique_ptr<char[]> buffer;  // the stream's buffer, allocated at its first line
    std::size_t capacity = 0;
    std::size_t pending = 0;  // bytes in the buffer not yet written out
    long long position = 0;   // bytes handed to the stream since the open
    int error = 0;            // errno of the first failed write-out
};

// The process-wide table of units 0 to 99.
std::array<Unit, 100> unit_table;

// What the failure report describes: the latest open or record statement.
struct ReportContext {
    int current_unit = 0;
    std::string_view format;  // empty: no format text; always a text of the program's own
    bool writing = true;
    bool in_progress = false;
};
ReportContext report_context;

bool exit_closing_done = false;

// The buffer of the latest file closed, kept for the next file opened: the
// amplitude file reuses the slip file's instead of touching fresh memory.
struct SpareBuffer {
    std::unique_ptr<char[]> buffer;
    std::size_t capacity = 0;
};
SpareBuffer spare;

// Copies the bytes to out with every line feed as carriage return, line
// feed; out needs room for twice the bytes. Returns the end of the copy.
char* copy_translated(char* out, std::string_view bytes) {
    for (;;) {
        const auto* lf = static_cast<const char*>(std::memchr(bytes.data(), '\n', bytes.size()));
        const std::size_t n = lf == nullptr ? bytes.size() : static_cast<std::size_t>(lf - bytes.data());
        std::memcpy(out, bytes.data(), n);
        out += n;
        if (lf == nullptr) return out;
        *out++ = '\r';
        *out++ = '\n';
        bytes.remove_prefix(n + 1);
    }
}

void write_out(Unit& u) {
    if (u.pending == 0) return;
    if (u.error == 0) u.error = sys::write_all(u.fd, u.buffer.get(), u.pending);
    u.pending = 0;
}

// One complete line and its line break; the buffer is written out when it
// has no room left for the line.
void hand_to_stream(Unit& u, std::string_view line, bool plain) {
    const std::size_t most = 2 * line.size() + 2;
    if (u.capacity - u.pending < most) {
        write_out(u);
        if (u.capacity < most) {
            if (spare.capacity >= most) {
                std::swap(u.buffer, spare.buffer);
                std::swap(u.capacity, spare.capacity);
            } else {
                u.capacity = std::max(stream_buffer_size, most);
                u.buffer = std::make_unique_for_overwrite<char[]>(u.capacity);
            }
        }
    }
    char* const start = u.buffer.get() + u.pending;
    char* end = start;
    if (plain) {
        std::memcpy(start, line.data(), line.size());
        end += line.size();
    } else {
        end = copy_translated(start, line);
    }
    *end++ = '\r';
    *end++ = '\n';
    const auto added = static_cast<std::size_t>(end - start);
    u.pending += added;
    u.position += static_cast<long long>(added);
    if (u.line_flush) write_out(u);
}

void write_stderr(std::string_view text) {
    std::string bytes(2 * text.size(), '\0');
    const char* end = copy_translated(bytes.data(), text);
    sys::write_all(2, bytes.data(), static_cast<std::size_t>(end - bytes.data()));
}

std::string_view message_for(int n) {
    switch (n) {
        case 111: return "truncation failed in endfile";
        case 113: return "out of free space";
        case 127: return "can't write file";
        default: return "unknown error";
    }
}

// Closes one unit; `report` false is the exit-time closing, which goes on
// past a failed cut and reports nothing.
void close_one(int unit, bool report) {
    Unit& u = unit_table[static_cast<std::size_t>(unit)];
    if (!u.connected) return;
    write_out(u);
    if (u.written && u.positionable && u.has_name) {
        const long long length = sys::file_length(u.fd);
        if (u.position < length && !sys::cut_file(u.fd, u.position) && report) {
            report_context.current_unit = unit;
            failure_report(111, "endfile");
        }
    }
    // A file whose bytes did not all reach it must not end the run as a
    // success: report the failed write-out, naming the unit and file.
    if (report && u.error != 0 && u.has_name) {
        report_context.current_unit = unit;
        failure_report(u.error, "close");
    }
    if (!u.standard) sys::close_file(u.fd);
    if (u.capacity > spare.capacity) {
        spare.buffer = std::move(u.buffer);
        spare.capacity = u.capacity;
    }
    u = Unit{};
}

void exit_time_closing() {
    if (exit_closing_done) return;
    exit_closing_done = true;
    report_context.in_progress = false;
    for (int n = 0; n < static_cast<int>(unit_table.size()); ++n) close_one(n, false);
}

extern "C" void exit_time_closing_handler() { exit_time_closing(); }

// Arithmetic fault and abort: the notice, the closing and abnormal end, at once.
void immediate_notice(int sig) {
    static constexpr char fpe_text[] = "Floating Exception\r\n";
    static constexpr char abrt_text[] = "IOT Trap\r\n";
    if (sig == SIGFPE) {
        sys::write_all(2, fpe_text, sizeof fpe_text - 1);
    } else {
        sys::write_all(2, abrt_text, sizeof abrt_text - 1);
    }
    exit_time_closing();
    sys::abort_now();
}

void connect_standard(int unit, int fd, bool written, const char* stream_name) {
    Unit& u = unit_table[static_cast<std::size_t>(unit)];
    u = Unit{};
    u.name = stream_name;  // for reports only: a standard unit is never cut or closed
    u.connected = true;
    u.standard = true;
    u.fd = fd;
    u.written = written;
    const bool terminal = sys::is_terminal(fd);
    u.positionable = !terminal;
    // Standard error is never held back; console output is shown line by
    // line on a terminal and collected when redirected.
    u.line_flush = (unit == unit_stderr) || terminal;
}

Unit& unit_at(int unit) { return unit_table[static_cast<std::size_t>(unit)]; }

}  // namespace

// ---- Run start and end ----------------------------------------------------

void startup(int argc, char** argv, void (*driver)()) {
    // The arguments are accepted and kept; nothing reads them.
    static struct {
        int count;
        char** values;
    } stored_arguments;
    stored_arguments = {argc, argv};

    sys::guard_standard_descriptors();
    sys::install_signal_notices(immediate_notice);
    connect_standard(unit_stderr, 2, true, "stderr");
    connect_standard(unit_input, 0, false, "stdin");
    connect_standard(unit_output, 1, true, "stdout");
    (void)std::atexit(exit_time_closing_handler);
    driver();
    std::exit(0);
}

void stop() {
    // The console report is part of the run's output: if it could not be
    // written, the run must not end as a success.
    Unit& out = unit_at(unit_output);
    if (out.connected) {
        write_out(out);
        if (out.error != 0) {
            report_context.current_unit = unit_output;
            failure_report(out.error, "close");
        }
    }
    std::exit(0);
}

void failure_report(int n, std::string_view context) {
    const Unit& u = unit_at(report_context.current_unit);
    std::string text;
    text.append(context).append(": ");
    if (n < 100) {
        text.append(sys::error_text(n));
    } else {
        text.append(message_for(n));
    }
    text.append("\n");
    text.append("apparent state: unit ").append(std::to_string(report_context.current_unit)).append(" ");
    text.append("named ").append(u.name).append("\n");
    if (!report_context.format.empty()) text.append("last format: ").append(report_context.format).append("\n");
    text.append("lately ").append(report_context.writing ? "writing" : "reading");
    text.append(" sequential formatted external");
    text.append(" IO\n");
    write_stderr(text);
    report_context.in_progress = false;
    exit_time_closing();
    sys::abort_now();
}

// ---- Files -----------------------------------------------------------------

void open_unit(int unit, std::string_view name) {
    report_context.current_unit = unit;
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    Unit& u = unit_at(unit);
    u = Unit{};
    try {
        u.name.assign(name);
    } catch (const std::bad_alloc&) {
        failure_report(113, "no space");
    }
    u.has_name = true;
    u.access = Access::update;
    int fd = sys::open_file(u.name, sys::OpenMode::update);
    if (fd < 0) {
        fd = sys::open_file(u.name, sys::OpenMode::read_only);
        u.access = Access::read_only;
    }
    if (fd < 0) {
        fd = sys::open_file(u.name, sys::OpenMode::create);
        u.access = Access::created;
        u.written = true;
    }
    if (fd < 0) failure_report(errno, "open");
    u.fd = fd;
    u.connected = true;
    u.positionable = !sys::is_terminal(fd);
}

void close_unit(int unit) { close_one(unit, true); }

// ---- What the record writers ask of the units ------------------------------

namespace detail {

void begin_statement(int unit, bool writing, std::string_view format, std::string_view context) {
    report_context.current_unit = unit;
    report_context.format = format;
    report_context.writing = writing;
    report_context.in_progress = true;
    if (!writing) return;
    Unit& u = unit_at(unit);
    if (!u.connected) failure_report(127, context);
    if (u.written) return;
    if (u.access == Access::read_only && u.has_name) {
        // Only reading was allowed at the open; try once more for update.
        sys::close_file(u.fd);
        u.fd = sys::open_file(u.name, sys::OpenMode::update);
        if (u.fd < 0) {
            u.connected = false;
            failure_report(127, context);
        }
        u.positionable = !sys::is_terminal(u.fd);
        u.access = Access::update;
    }
    u.written = true;
}

void end_statement(bool keep_format) {
    report_context.in_progress = false;
    if (!keep_format) report_context.format = {};
}

void act_on_pending_signal() {
    const int sig = sys::pending_stop_signal();
    if (sig == 0) return;
    write_stderr(sig == SIGINT ? "Interrupt\n" : "Killed\n");
    std::exit(1);
}

int read_byte(int unit, char& c) {
    const Unit& u = unit_at(unit);
    if (!u.connected) return 0;
    return sys::read_byte(u.fd, c);
}

void write_line(int unit, std::string_view line, bool plain) {
    act_on_pending_signal();
    Unit& u = unit_at(unit);
    hand_to_stream(u, line, plain);
}

}  // namespace detail
}  // namespace textio
