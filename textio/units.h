// Inside the text runtime: the unit table, the report context, and what the
// files, streams and run-end parts ask of one another.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <cstddef>
#include <string_view>
#include <type_traits>

#include "statements.h"
#include "textio.h"

namespace textio::detail {

inline constexpr int unit_count = 100;

// A unit's name: kept in the unit up to 31 characters, in storage of its
// own beyond, which a later longer name replaces and nothing gives back
// (the unit table lives as long as the process). So a unit is constant-
// initialized and trivially destructible: the table of 100 needs no work at
// start-up or at exit, and the pages of units never used are never touched.
class UnitName {
public:
    // Throws std::bad_alloc where a long name finds no memory.
    void assign(std::string_view text);
    void clear() { assign({}); }
    const char* c_str() const { return in_storage_ ? storage_ : kept_.data(); }
    std::string_view view() const { return {c_str(), length_}; }

private:
    std::array<char, 32> kept_{};
    char* storage_ = nullptr;
    std::size_t storage_size_ = 0;
    std::size_t length_ = 0;
    bool in_storage_ = false;
};

// One numbered connection. Process-wide, like the table that holds it: the
// signal notices must find every stream, whatever the run was doing.
struct Unit {
    bool connected = false;
    bool standard = false;  // a console stream: never closed or cut, opened by no name
    int fd = -1;
    UnitName name;            // the file name; for a console stream, its name in reports
    bool read_only = false;   // only reading was allowed at the open
    bool written = false;     // the written mark: this connection has begun output
    bool regular = false;     // a regular file opened by name: emptied as writing begins, cut at close
    bool locked = false;      // a regular file or FIFO opened by name: locked as writing begins, to its close
    bool line_flush = false;  // an interactive terminal: each line is shown at once

    // The stream. Complete lines wait in buffer[0, pending) until written
    // out; `pending` grows only once a line is wholly in the buffer, so a
    // signal notice never writes out half a line.
    char* buffer = nullptr;
    std::size_t capacity = 0;
    std::atomic<std::size_t> pending{0};
    long long reached = 0;       // bytes of this connection that reached the file
    long long complete_end = 0;  // where the last complete line that reached the file ends
    int error = 0;  // errno of the first failed write-out, or sys::cut_by_another; nothing is written after it

    // Back to "not connected"; keeps a buffer of its own for the next
    // connection.
    void disconnect();
};

// The signal notices read `pending`: it must be a lock-free atomic.
static_assert(std::atomic<std::size_t>::is_always_lock_free);

static_assert(std::is_trivially_destructible_v<Unit>, "the unit table needs no work at exit");
extern Unit unit_table[unit_count];
inline Unit& unit_at(int unit) {
    assert(unit >= 0 && unit < unit_count && "a unit number is 0 to 99");
    return unit_table[unit];
}

// The longest format text a report names: a row layout's.
inline constexpr std::size_t format_capacity = RowWriter::format_capacity;

// What a failure report describes: the latest open or record statement. It
// keeps a copy of the format text, so that nothing it names belongs to an
// object that may be gone by the time of the report.
struct ReportContext {
    int current_unit = 0;
    bool writing = true;
    bool in_record = false;  // a record statement has begun and not yet ended

    std::string_view format() const { return {format_text_.data(), format_length_}; }
    // Empty: no format text.
    void set_format(std::string_view text) { format_length_ = text.copy(format_text_.data(), format_text_.size()); }

private:
    std::array<char, format_capacity> format_text_{};
    std::size_t format_length_ = 0;
};
extern ReportContext report_context;

// ---- Streams (streams.cpp) ----
// Room for a line of at most `most` bytes (its line break included) at the
// end of the unit's buffer, writing out the lines before it if needed.
char* make_line_space(Unit& u, std::size_t most);
inline char* line_space(Unit& u, std::size_t most) {
    if (u.capacity - u.pending < most) return make_line_space(u, most);
    return u.buffer + u.pending;
}
// Writes out the complete lines waiting in the buffer; without `may_wait`
// only what the destination takes at once. Signal-safe; the caller holds
// the closing signals back, unless it is their handler.
void write_out(Unit& u, bool may_wait = true);
// The same for the run's own code: holds the closing signals back meanwhile.
void write_out_held(Unit& u);
// What ends every line in a file and on the console.
inline constexpr std::string_view line_break = "\r\n";
// The line written into line_space ends at `end`: its line break follows,
// and only then does it count as waiting in the buffer.
inline void commit_line(Unit& u, char* end) {
    end = std::copy(line_break.begin(), line_break.end(), end);
    // The line is now whole in the buffer. Release: its bytes are stored
    // before the count that shows them to a notice (no locked instruction
    // per line, as a sequentially consistent store would be).
    u.pending.store(static_cast<std::size_t>(end - u.buffer), std::memory_order_release);
    if (u.line_flush) write_out_held(u);
}
// Hands one complete line and its line break to the unit's stream.
void hand_to_stream(Unit& u, std::string_view line);
// Gives a closed stream's buffer back to the allocator.
void release_buffer(Unit& u);
// Writes text to standard error at once, each line feed as CR LF. A
// `notice` is one line, its CR LF added, and goes as far as standard error
// takes it at once: it is part of the closing, which never waits on a full
// pipe. Signal-safe.
void write_stderr(std::string_view text, bool notice = false);

// Connects a console stream at start-up.
void connect_standard(int unit, int fd, bool written, std::string_view stream_name);

// ---- Files (files.cpp) ----
// Makes the unit writable and sets its written mark (Prepare for writing).
void prepare_for_writing(Unit& u, std::string_view context);
// Writes out what the destination takes at once, cuts an older tail after
// the last complete line and, for a file, closes the stream and disconnects
// the unit; reports nothing. Signal-safe, and safe to repeat on a unit it
// has already finished.
void finish(Unit& u);

// ---- Run end (run_end.cpp) ----
// Finishes every file unit, 0 to 99: the first part of every closing, so
// that a console that takes no more bytes never keeps a file from being
// cut. Signal-safe.
void finish_files();
// The exit-time closing: the file units, then the console units. Signal-safe.
void close_all_units();

}  // namespace textio::detail
