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
#include <string>

namespace textio::sys {

enum class OpenMode { update, read_only, create };

// A file descriptor, or -1 with errno set.
int open_file(const std::string& name, OpenMode mode);
void close_file(int fd);  // signal-safe
bool is_terminal(int fd);
// A regular file: the only kind whose older tail is cut.
bool is_regular_file(int fd);
// Both descriptors lead to the same file (device and file number).
bool same_file(int fd_a, int fd_b);
// Length of the file behind fd, or -1 if it cannot be told. Signal-safe.
long long file_length(int fd);
// Cuts the file to its first `length` bytes; false with errno set on
// failure. Signal-safe.
bool cut_file(int fd, long long length);

// Writes the bytes; `done` counts those that reached the file. 0, or the
// errno of the failure. Retries after an interruption unless an interrupt or
// termination has been recorded: then EINTR, so that a write that blocks
// (a pipe nobody reads) cannot hold the run. Signal-safe.
int write_all(int fd, const char* bytes, std::size_t count, std::size_t& done);

// Hold back and let through the arithmetic-fault and abort signals, around
// a change of a unit's state in more than one step, so that their notice
// always finds the state whole. Their notice runs with both held already.
// Signal-safe. (Where no such signal arrives from outside, no-ops.)
void hold_immediate_signals();
void release_immediate_signals();

// One byte of console input: 1 read, 0 end of input or failure, -1 a signal
// arrived while waiting (the caller acts on it and calls again).
int read_byte(int fd, char& c);

// Makes sure descriptors 0 to 2 are open, so that no file opened later can
// take the place of a console stream closed at start.
void guard_standard_descriptors();

// Installs the signal notices in the order arithmetic fault, abort, interrupt,
// termination. `at_once` runs inside the handler for arithmetic fault and
// abort (it must be signal-safe); interrupt and termination are only
// recorded (see deferred_signal). An exceeded file-size limit becomes a
// write failure instead of ending the process.
void install_signal_notices(void (*at_once)(int sig));
// The signal recorded for a deferred notice, or 0; written only by the
// signal handler.
extern volatile std::sig_atomic_t deferred_signal;

}  // namespace textio::sys
