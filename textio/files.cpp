// Files by name: opening with status "unknown", making a connection
// writable, and closing with the older tail cut after the last line.
#include <cerrno>
#include <new>
#include <string_view>

#include "platform.h"
#include "textio.h"
#include "units.h"

namespace textio {

void open_unit(int unit, std::string_view name) {
    // A file is not even opened once an interrupt has been recorded.
    detail::act_on_pending_signal();
    detail::report_context.current_unit = unit;
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    detail::Unit& u = detail::unit_at(unit);
    u.disconnect();
    try {
        u.name.assign(name);
    } catch (const std::bad_alloc&) {
        failure_report(RuntimeError::out_of_free_space, "no space");
    }
    int fd = sys::open_file(u.name, sys::OpenMode::update);
    if (fd < 0) {
        fd = sys::open_file(u.name, sys::OpenMode::read_only);
        u.read_only = true;
    }
    if (fd < 0) {
        fd = sys::open_file(u.name, sys::OpenMode::create);
        u.read_only = false;
        u.written = true;
    }
    if (fd < 0) system_failure_report(errno, "open");
    // Console output redirected onto this very file: writing both would
    // overwrite one with the other.
    if (sys::same_file(fd, 1)) {
        sys::close_file(fd);
        failure_report(RuntimeError::file_is_standard_output, "open");
    }
    u.fd = fd;
    u.cut_allowed = sys::is_regular_file(fd);
    u.connected = true;
}

namespace {

// Cuts a written regular file after the last complete line that reached it,
// if anything lies beyond; false if the cut failed. Signal-safe.
bool cut_after_last_line(const detail::Unit& u) {
    if (!u.written || !u.cut_allowed || u.complete_end >= sys::file_length(u.fd)) return true;
    return sys::cut_file(u.fd, u.complete_end);
}

}  // namespace

void close_unit(int unit) {
    detail::Unit& u = detail::unit_at(unit);
    if (!u.connected) return;
    detail::write_out_held(u);
    if (!cut_after_last_line(u)) {
        detail::report_context.current_unit = unit;
        failure_report(RuntimeError::truncation_failed, "endfile");
    }
    // A file whose bytes did not all reach it must not end the run as a
    // success: report the failed write-out, naming the unit and file.
    if (u.error != 0 && !u.standard) {
        detail::report_context.current_unit = unit;
        system_failure_report(u.error, "close");
    }
    detail::finish(u);
    detail::release_buffer(u);
    u.disconnect();
}

namespace detail {

void prepare_for_writing(Unit& u, std::string_view context) {
    if (u.read_only) {
        // Only reading was allowed at the open; try once more for update.
        // The unit is without a stream while it has none.
        const int old = u.fd;
        u.connected = false;
        sys::close_file(old);
        const int fd = sys::open_file(u.name, sys::OpenMode::update);
        if (fd < 0) failure_report(RuntimeError::cant_write_file, context);
        u.fd = fd;
        u.read_only = false;
        u.connected = true;
    }
    u.written = true;
}

void finish(Unit& u) {
    if (!u.connected) return;
    write_out(u);
    // After a failed write-out too, the file ends with its last complete line.
    (void)cut_after_last_line(u);
    if (u.standard) return;
    const int fd = u.fd;
    u.connected = false;
    sys::close_file(fd);
}

}  // namespace detail
}  // namespace textio
