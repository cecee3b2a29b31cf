// The unit table and the record statements: which unit a record goes to,
// the report context it leaves, and the console units connected at start.
#include <cstring>
#include <string_view>

#include "platform.h"
#include "textio.h"
#include "units.h"

namespace textio::detail {

constinit Unit unit_table[unit_count];

void UnitName::assign(std::string_view text) {
    char* to = kept_.data();
    if (text.size() >= kept_.size()) {
        if (text.size() >= storage_size_) {
            char* const fresh = new char[text.size() + 1];
            delete[] storage_;
            storage_ = fresh;
            storage_size_ = text.size() + 1;
        }
        to = storage_;
    }
    if (!text.empty()) std::memcpy(to, text.data(), text.size());
    to[text.size()] = '\0';
    in_storage_ = to == storage_;
    length_ = text.size();
}

constinit ReportContext report_context;

void Unit::disconnect() {
    connected = false;
    standard = false;
    fd = -1;
    name.clear();
    read_only = false;
    written = false;
    regular = false;
    locked = false;
    line_flush = false;
    pending = 0;
    reached = 0;
    complete_end = 0;
    error = 0;
}

void connect_standard(int unit, int fd, bool written, std::string_view stream_name) {
    Unit& u = unit_at(unit);
    u.disconnect();
    u.name.assign(stream_name);  // for reports only: a console stream is never cut or closed
    u.standard = true;
    u.fd = fd;
    u.written = written;
    // Reports and notices reach standard error at once (write_stderr),
    // never through a buffer; console output is shown line by line on a
    // terminal and collected when redirected.
    u.line_flush = unit == unit_stderr || sys::is_terminal(fd);
    u.connected = true;
}

void begin_statement(int unit, bool writing, std::string_view format, std::string_view context) {
    // One record at a time in the whole process: a record begun inside
    // another would drop the other's unfinished line.
    const bool nested = report_context.in_record;
    report_context.current_unit = unit;
    if (nested) failure_report(RuntimeError::record_in_progress, context);
    report_context.set_format(format);
    report_context.writing = writing;
    if (writing) {
        Unit& u = unit_at(unit);
        if (!u.connected) failure_report(RuntimeError::cant_write_file, context);
        // A recorded interrupt ends the run before a file is marked written,
        // so that a file the run has not begun is not cut.
        if (!u.written) {
            act_on_pending_signal();
            prepare_for_writing(u, context);
        }
    }
    report_context.in_record = true;
}

void end_statement() { report_context.in_record = false; }

int read_byte(int unit, char& c) {
    const Unit& u = unit_at(unit);
    if (!u.connected) return 0;
    return sys::read_byte(u.fd, c);
}

void write_line(int unit, std::string_view line) {
    act_on_pending_signal();
    hand_to_stream(unit_at(unit), line);
}

}  // namespace textio::detail
