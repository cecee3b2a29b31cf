// Files by name: opening with status "unknown", making a connection
// writable, and closing with the older tail cut after the last line.
#include <array>
#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "platform.h"
#include "textio.h"
#include "units.h"

namespace textio {
namespace {

bool same_identity(const sys::FileInfo& a, const sys::FileInfo& b) { return a.device == b.device && a.file == b.file; }

// The files connected in this run that one writer has at a time, by name
// and identity: a file reached again by another name or link must not be
// written over. An identity counts only while the earlier name still leads
// to it, and while the run holds or has written the file: a file removed
// meanwhile may hand its number on to a new one, even to the one the same
// unit connects to next.
class RunFiles {
public:
    // 1 held, 0 not, -1 with errno set when it cannot be told (which
    // must refuse, not allow).
    int holds(const sys::FileInfo& f) const {
        for (const Entry& e : files_) {
            if (!same_identity(e.info, f)) continue;
            sys::FileInfo now;
            const int told = sys::name_info(e.name.c_str(), now);
            if (told < 0) return -1;
            if (told == 1 && same_identity(now, f)) return 1;
        }
        return 0;
    }
    // May throw std::bad_alloc.
    void add(std::string_view name, const sys::FileInfo& f) { files_.push_back({std::string(name), f}); }
    // A file the run connected to and lets go of before writing it.
    void let_go(const sys::FileInfo& f) {
        std::erase_if(files_, [&](const Entry& e) { return same_identity(e.info, f); });
    }

private:
    struct Entry {
        std::string name;
        sys::FileInfo info;
    };
    // On the heap as files are added: a run of two files touches no more.
    std::vector<Entry> files_;
};
RunFiles run_files;

// 1 when fd leads to the file f, which one writer has at a time, 0 when
// not, -1 with errno set when it cannot be told (which must refuse, not
// allow).
int same_file(const sys::FileInfo& f, int fd) {
    sys::FileInfo other;
    if (!sys::file_info(fd, other)) return -1;
    return other.one_writer() && same_identity(other, f) ? 1 : 0;
}

// Ends the run with a report when the newly opened file may not be written:
// a regular file or FIFO that is the console's output or error stream, or
// that this run has connected already, or where the system cannot tell. A
// device (/dev/null, a terminal) may be shared.
void refuse_a_shared_file(int fd, const sys::FileInfo& f) {
    if (!f.one_writer()) return;
    RuntimeError refused{};
    int told = same_file(f, 1);
    if (told == 1) {
        refused = RuntimeError::file_is_standard_output;
    } else if (told == 0 && (told = same_file(f, 2)) == 1) {
        refused = RuntimeError::file_is_standard_error;
    } else if (told == 0 && (told = run_files.holds(f)) == 1) {
        refused = RuntimeError::file_of_another_unit;
    } else if (told == 0) {
        return;
    }
    const int failure = errno;
    (void)sys::close_file(fd);
    if (told < 0) system_failure_report(failure, "open");
    failure_report(refused, "open");
}

// The unit's file opened for update, or read-only where it may not be
// written, or made anew; the run ends with the report where none can be.
int open_by_name(detail::Unit& u) {
    int fd = sys::open_file(u.name.c_str(), sys::OpenMode::update);
    u.read_only = false;
    if (fd < 0) {
        fd = sys::open_file(u.name.c_str(), sys::OpenMode::read_only);
        u.read_only = true;
    }
    if (fd < 0) {
        fd = sys::open_file(u.name.c_str(), sys::OpenMode::create);
        u.read_only = false;
    }
    if (fd < 0) system_failure_report(errno, "open");
    return fd;
}

// The unit's FIFO opened for writing, once it has a reader (a wait of more
// than a moment is said); an ending signal or a failure while waiting ends
// the run.
int open_fifo(detail::Unit& u) {
    const auto say_waiting = [](const void* unit) {
        detail::BoundedText<512> line;
        line << static_cast<const detail::Unit*>(unit)->name.view() << ": waiting for a program to read it\n";
        detail::write_stderr(line.text());
    };
    const int fd = sys::open_fifo_for_writing(u.name.c_str(), say_waiting, &u);
    if (fd == -1) detail::act_on_pending_signal();
    if (fd < 0) system_failure_report(errno, "open");
    u.read_only = false;
    return fd;
}

sys::FileInfo info_of(int fd) {
    sys::FileInfo info;
    if (!sys::file_info(fd, info)) {
        const int failure = errno;
        (void)sys::close_file(fd);
        system_failure_report(failure, "open");
    }
    return info;
}

// Connects the unit to what its name leads to now.
void connect_by_name(detail::Unit& u) {
    // A FIFO is opened for writing only, never for update first: opened for
    // update the run would also be its own reader and never see the real
    // one leave, and even a moment's update opening lets a reader waiting
    // in its open go on and meet the end of its data when it is closed. (A
    // name that cannot be looked up is opened as any other; a FIFO made
    // under it since the look is met after the opening.)
    sys::FileInfo info;
    const bool named_fifo = sys::name_info(u.name.c_str(), info) == 1 && info.fifo;
    int fd = named_fifo ? open_fifo(u) : open_by_name(u);
    info = info_of(fd);
    if (info.fifo && !named_fifo) {
        (void)sys::close_file(fd);
        fd = open_fifo(u);
        info = info_of(fd);
    }
    refuse_a_shared_file(fd, info);
    if (info.one_writer()) detail::or_out_of_free_space("no space", [&] { run_files.add(u.name.view(), info); });
    u.fd = fd;
    u.regular = info.regular;
    u.locked = info.one_writer();
    u.connected = true;
}

// 1 when the unit's name leads to the file it holds, 0 when it leads
// elsewhere or nowhere, -1 when that cannot be told.
int name_leads_to_its_file(const detail::Unit& u) {
    sys::FileInfo named;
    const int told = sys::name_info(u.name.c_str(), named);
    if (told <= 0) return told;
    sys::FileInfo held;
    if (!sys::file_info(u.fd, held)) return -1;
    return same_identity(named, held) ? 1 : 0;
}

}  // namespace

void open_unit(int unit, std::string_view name) {
    // A file is not even opened once an interrupt has been recorded.
    detail::act_on_pending_signal();
    detail::report_context.current_unit = unit;
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    detail::Unit& u = detail::unit_at(unit);
    // Connected still: its waiting lines, its descriptor and its lock would
    // be lost without a word.
    if (u.connected) failure_report(RuntimeError::unit_already_connected, "open");
    u.disconnect();
    detail::or_out_of_free_space("no space", [&] { u.name.assign(name); });
    connect_by_name(u);
}

namespace {

// How the cut after the last line went.
enum class Cut { done, length_unknown, cut_short, failed };

// Cuts a written regular file after the last complete line that reached it,
// if anything lies beyond; errno set where the length could not be told or
// the cut failed. A file shorter than that was cut by another program and is
// left as it is. Signal-safe.
Cut cut_after_last_line(const detail::Unit& u) {
    // Written, for a regular file, means locked and emptied by this run.
    if (!u.written || !u.regular) return Cut::done;
    const long long length = sys::file_length(u.fd);
    if (length < 0) return Cut::length_unknown;
    if (length < u.complete_end) return Cut::cut_short;
    return u.complete_end == length || sys::cut_file(u.fd, u.complete_end) ? Cut::done : Cut::failed;
}

// The report of a write-out that failed (errno, or sys::cut_by_another), for
// the unit being closed.
[[noreturn]] void write_failure_report(int unit, int error) {
    detail::report_context.current_unit = unit;
    if (error == sys::cut_by_another) failure_report(RuntimeError::file_cut_by_another, "close");
    system_failure_report(error, "close");
}

}  // namespace

void close_unit(int unit) {
    detail::Unit& u = detail::unit_at(unit);
    if (!u.connected) return;
    detail::write_out_held(u);
    switch (cut_after_last_line(u)) {
        case Cut::done: break;
        case Cut::length_unknown: write_failure_report(unit, errno);
        case Cut::cut_short: write_failure_report(unit, sys::cut_by_another);
        case Cut::failed:
            detail::report_context.current_unit = unit;
            failure_report(RuntimeError::truncation_failed, "endfile");
    }
    // A file whose bytes did not all reach it must not end the run as a
    // success: report the failed write-out, naming the unit and file.
    if (u.error != 0 && !u.standard) write_failure_report(unit, u.error);
    // Nor one no longer under its name: the bytes went where the user will
    // not look for them. (A name that cannot be looked up is let be, as at
    // the lock.)
    if (u.written && u.regular && name_leads_to_its_file(u) == 0) {
        detail::report_context.current_unit = unit;
        failure_report(RuntimeError::file_moved_by_another, "close");
    }
    if (!u.standard) {
        const int fd = u.fd;
        sys::hold_closing_signals();
        u.connected = false;
        sys::release_closing_signals();
        // A file system may report lost writes only here.
        if (!sys::close_file(fd)) {
            const int failure = errno;
            detail::report_context.current_unit = unit;
            system_failure_report(failure, "close");
        }
    }
    detail::release_buffer(u);
    u.disconnect();
}

namespace detail {

void prepare_for_writing(Unit& u, std::string_view context) {
    // Another run writing this file finishes it first: its bytes and this
    // run's never mix, and neither cuts the other's. A wait of more than a
    // moment is said, so that it does not pass for a slow computation.
    const auto say_waiting = [](const void* unit, long holder) {
        BoundedText<512> line;
        line << static_cast<const Unit*>(unit)->name.view() << ": waiting for the lock ";
        if (holder > 0) {
            line << "that process " << static_cast<int>(holder) << " holds\n";
        } else {
            line << "another program holds\n";
        }
        write_stderr(line.text());
    };
    int reconnects = 0;
    for (;;) {
        if (u.read_only) {
            // Only reading was allowed at the open; try once more for update.
            // The unit is without a stream while it has none.
            const int old = u.fd;
            u.connected = false;
            (void)sys::close_file(old);
            const int fd = sys::open_file(u.name.c_str(), sys::OpenMode::update);
            if (fd < 0) failure_report(RuntimeError::cant_write_file, context);
            u.fd = fd;
            u.read_only = false;
            u.connected = true;
        }
        if (!u.locked) break;
        const int locked = sys::lock_file(u.fd, say_waiting, &u);
        if (locked == -1) act_on_pending_signal();
        if (locked == -2) system_failure_report(errno, context);
        // While the run waited, another program may have removed or moved
        // the file, or put another in its place (an editor's save): the file
        // written is the one the name leads to once it is locked, never one
        // the user no longer has under that name.
        // A name that cannot be looked up is written as opened, as at the
        // open.
        if (name_leads_to_its_file(u) != 0) break;
        // A program that moves the file away after every lock must not keep
        // the run opening names for good.
        if (!sys::may_try_again(reconnects)) failure_report(RuntimeError::file_moved_by_another, context);
        const int old = u.fd;
        sys::FileInfo unwritten;
        if (sys::file_info(old, unwritten)) run_files.let_go(unwritten);
        u.connected = false;
        (void)sys::close_file(old);
        connect_by_name(u);
    }
    if (u.regular) {
        // The older content goes as this run begins to write, so that no
        // ending, not even one that cannot be caught, leaves an older tail
        // after the lines of this run. A file just created is empty already.
        if (sys::file_length(u.fd) != 0 && !sys::cut_file(u.fd, 0)) system_failure_report(errno, context);
    }
    u.written = true;
}

void finish(Unit& u) {
    if (!u.connected) return;
    write_out(u, false);
    // After a failed write-out too, the file ends with its last complete line.
    (void)cut_after_last_line(u);
    if (u.standard) return;
    const int fd = u.fd;
    u.connected = false;
    (void)sys::close_file(fd);
}

}  // namespace detail
}  // namespace textio
