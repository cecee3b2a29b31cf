// The few operating-system services the text runtime needs, kept in one place
// so that the rest of the runtime is the same on every platform. Files are
// opened in binary mode everywhere: the runtime itself turns each line feed
// into carriage return and line feed, exactly once.
//
// Everything marked "signal-safe" may be called from the arithmetic-fault and
// abort notices: it makes only async-signal-safe system calls.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>

namespace textio::sys {

// The most times a call is tried again after it was interrupted (EINTR)
// or took no byte, in every loop of the runtime: a system that fails a
// call so without end must not hold the run, nor keep a signal out.
inline constexpr int retries = 1000;
// Counts one more try of a call after `made` tries again; false once
// `retries` have been made: the call, made 1 + `retries` times, failed.
inline bool may_try_again(int& made) { return ++made <= retries; }

enum class OpenMode { update, read_only, create };

// A file descriptor, or -1 with errno set. `create` makes the file if it
// does not exist but never empties one that does: another run may be
// writing it (the emptying waits for the file's lock). Every write goes to
// the file's end: one that another program empties meanwhile gets no NUL
// bytes before the run's next lines, and comes out short, which the close
// finds.
int open_file(const char* name, OpenMode mode);
// false with errno set when the system reports a failure (on a network or
// quota file system a lost write may show only here). Signal-safe.
bool close_file(int fd);
bool is_terminal(int fd);

// What a descriptor leads to. Only a regular file has its older tail cut,
// and only regular files count as the same file as another.
struct FileInfo {
    bool regular = false;
    bool fifo = false;  // a named pipe
    // A file that one writer has at a time (a device, such as /dev/null,
    // may be shared): locked while written, never the console's too.
    bool one_writer() const { return regular || fifo; }
    std::uint64_t device = 0;  // with `file`: which file it is, by any path or link
    std::uint64_t file = 0;
};
// false with errno set when it cannot be told.
bool file_info(int fd, FileInfo& info);

// Opens a named pipe for writing only, so that the run is not its own
// reader: once the reader leaves, a write fails (broken pipe) rather than
// waiting for good. Until a reader has opened it, waits, watching for a
// recorded interrupt or termination; after about a second (by the clock)
// it calls `waiting` once. The descriptor, blocking; -1 when a recorded
// signal ended the wait (the caller acts on it); -2 with errno set on
// failure.
using ReaderWaiting = void (*)(const void* context);
int open_fifo_for_writing(const char* name, ReaderWaiting waiting, const void* context);

// Takes this process's exclusive lock on a regular file or FIFO, so that
// another run writing the same file waits until this one has closed it;
// the close lets it go. While another process holds it, waits, acting on
// nothing but watching for a recorded interrupt or termination (every
// other ending signal is acted on as always); after about a second (by the
// clock, however slowly the machine runs) it calls `waiting` once, with
// the holder's process number where the system tells it (else 0). 0 once
// held; -1 when a recorded signal ended the wait (the caller acts on it);
// -2 with errno set when no lock can be had (a file system that keeps
// none) or the wait failed: the file must not be written. A call
// tried again `retries` times, interrupted with no signal recorded, is a failed wait.
using LockWaiting = void (*)(const void* context, long holder);
int lock_file(int fd, LockWaiting waiting, const void* context);

// What a name leads to now, links followed. 1 told, 0 the name leads
// nowhere (removed meanwhile), -1 with errno set when it cannot be told.
int name_info(const char* name, FileInfo& info);

// Length of the file behind fd, or -1 with errno set if it cannot be told.
// Signal-safe.
long long file_length(int fd);
// Cuts the file to its first `length` bytes; false with errno set on
// failure. An interrupted cut is tried again, but not once an interrupt or
// termination has been recorded, nor more than `retries` times. Signal-safe.
bool cut_file(int fd, long long length);

// Writes the bytes; `done` counts those that reached the file. 0, or the
// errno of the failure, or `cut_by_another`. A write that waits for a
// reader (a pipe nobody reads) gives way to every signal that ends the run,
// recorded or held: then EINTR, so that it cannot hold the run. Without
// `may_wait` it writes only what the destination takes at once (EAGAIN for
// the rest): the closing at the end of a run never waits on a full pipe.
// Into a pipe or FIFO the bytes go in pieces that end at a line end where
// one fits (each piece whole or not at all), so that a reader left by an
// ending holds whole lines. A regular file shorter than `written` (the
// bytes the caller has put in it) was cut by another program: nothing is
// written, which would leave NUL bytes before these. Signal-safe.
inline constexpr int cut_by_another = -1;
int write_all(int fd, const char* bytes, std::size_t count, std::size_t& done, bool may_wait = true,
              long long written = 0);

// Asks for the pages wholly inside [start, start + bytes) at once, as
// written memory, where the system can: one call in place of a page fault
// per page on first use, which costs several times more per page. A hint:
// where the system cannot, nothing changes and nothing is reported.
void make_resident(void* start, std::size_t bytes);

// Hold back and let through the signals whose handler runs the closing,
// around a change of a unit's state in more than one step, so that the
// closing always finds the state whole: one that arrives meanwhile is acted
// on at the release (a fault of the processor's own takes its default
// action, as when held back by the kernel). Their handlers run with all of
// them held already. Holds may nest. (Where no such signal arrives from
// outside, no-ops.)
void hold_closing_signals();
void release_closing_signals();

// One byte of console input: 1 read, 0 end of input or failure, -1 a signal
// arrived while waiting (the caller acts on it and calls again), -2 with
// errno set when the wait itself failed.
int read_byte(int fd, char& c);

// Makes sure descriptors 0 to 2 are open, so that no file opened later can
// take the place of a console stream closed at start.
void guard_standard_descriptors();

// Installs the handlers of the signal table (signals.h), in its order.
// `at_once` runs inside the handler of every `immediate` and `closing`
// signal (it must be signal-safe); `recorded` ones are only noted (see
// deferred_signal); `ignored` ones are ignored. The ending signals are
// then let through, whatever mask the run was started with. False, errno
// set, where the signal mask could not be set.
bool install_signal_handlers(void (*at_once)(int sig));
// The run has begun to end by a signal: from here on no other signal
// changes how (a kill excepted, which nothing can hold back). Signal-safe.
void keep_out_further_signals();
// Ends the process by the signal's default action. Signal-safe.
[[noreturn]] void end_by_signal(int sig);
// The signal recorded for a deferred notice, or 0; written only by the
// signal handler.
extern volatile std::sig_atomic_t deferred_signal;

}  // namespace textio::sys
