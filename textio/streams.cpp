// A unit's stream: complete lines collected in its buffer, each line feed
// stored as carriage return and line feed, and written out when the buffer
// is full, on a terminal at each line, and at close.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <string_view>

#include "platform.h"
#include "textio.h"
#include "units.h"

namespace textio::detail {
namespace {

// File streams and redirected console output collect this much before
// writing it out.
constexpr std::size_t stream_buffer_size = std::size_t{64} * 1024;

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

// A buffer of at least `most` bytes for the unit, in place of a smaller one
// (the lines in it are written out already).
void give_buffer(Unit& u, std::size_t most) {
    const std::size_t capacity = std::max(stream_buffer_size, most);
    char* fresh = new (std::nothrow) char[capacity];
    if (fresh == nullptr) failure_report(RuntimeError::out_of_free_space, "malloc failure");
    release_buffer(u);
    u.buffer = fresh;
    u.capacity = capacity;
}

}  // namespace

void write_out(Unit& u, bool may_wait) {
    const std::size_t count = u.pending;
    if (count == 0) return;
    if (u.error == 0) {
        std::size_t done = 0;
        // A data file's length is checked against the bytes it has had.
        u.error = sys::write_all(u.fd, u.buffer, count, done, may_wait, u.regular ? u.reached : 0);
        if (u.error == 0) {
            u.complete_end = u.reached + static_cast<long long>(count);
        } else {
            // Only the lines that reached the file whole count.
            const char* start = u.buffer;
            const char* end = start + done;
            while (end != start && end[-1] != '\n') --end;
            u.complete_end = u.reached + (end - start);
        }
        u.reached += static_cast<long long>(done);
    }
    u.pending = 0;
}

void write_out_held(Unit& u) {
    sys::hold_closing_signals();
    write_out(u);
    sys::release_closing_signals();
}

void write_out_unit(int unit) { write_out_held(unit_at(unit)); }

char* make_line_space(Unit& u, std::size_t most) {
    write_out_held(u);
    if (u.capacity < most) give_buffer(u, most);
    return u.buffer + u.pending;
}

void hand_to_stream(Unit& u, std::string_view line) {
    // At most every byte doubled by its carriage return, and the line break.
    commit_line(u, copy_translated(line_space(u, 2 * line.size() + line_break.size()), line));
}

void release_buffer(Unit& u) {
    delete[] u.buffer;
    u.buffer = nullptr;
    u.capacity = 0;
}

void write_stderr(std::string_view text, bool notice) {
    // A few short lines: translated on the stack, no memory asked for.
    char bytes[4096];
    char* end = copy_translated(bytes, text.substr(0, sizeof bytes / 2 - 2));
    if (notice) {
        *end++ = '\r';
        *end++ = '\n';
    }
    std::size_t done = 0;
    (void)sys::write_all(2, bytes, static_cast<std::size_t>(end - bytes), done, !notice);
}

}  // namespace textio::detail
