// The few operating-system services the text runtime needs, kept in one place
// so that the rest of the runtime is the same on every platform. Files are
// opened in binary mode everywhere: the runtime itself turns each line feed
// into carriage return and line feed, exactly once.
#pragma once

#include <csignal>
#include <cstddef>
#include <string>

namespace textio::sys {

enum class OpenMode { update, read_only, create };

// A file descriptor, or -1 with errno set.
int open_file(const std::string& name, OpenMode mode);
void close_file(int fd);
bool is_terminal(int fd);
// Length of the file behind fd, or -1 if it cannot be told.
long long file_length(int fd);
// Cuts the file to its first `length` bytes; false with errno set on failure.
bool cut_file(int fd, long long length);
// Writes all bytes, retrying after interruptions; 0 or the errno of the failure.
int write_all(int fd, const char* bytes, std::size_t count);

// One byte of console input: 1 read, 0 end of input or failure, -1 a signal
// arrived while waiting (the caller acts on it and calls again).
int read_byte(int fd, char& c);

// The platform's message text for a system error number.
std::string error_text(int errnum);

// Makes sure descriptors 0 to 2 are open, so that no file opened later can
// take the place of a console stream closed at start.
void guard_standard_descriptors();

// Installs the signal notices in the order arithmetic fault, abort, interrupt,
// termination. `at_once` runs inside the handler for arithmetic fault and
// abort; interrupt and termination are only recorded (see pending_stop).
void install_signal_notices(void (*at_once)(int sig));
// The signal recorded for a deferred notice, or 0; written only by the
// signal handler.
extern volatile std::sig_atomic_t deferred_signal;
inline int pending_stop_signal() { return deferred_signal; }
// Restores the default action of the abort signal and aborts.
[[noreturn]] void abort_now();

}  // namespace textio::sys
