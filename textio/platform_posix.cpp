// POSIX services of the text runtime.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>

#include "platform.h"
#include "signals.h"

namespace textio::sys {

int open_file(const std::string& name, OpenMode mode) {
    switch (mode) {
        case OpenMode::update: return ::open(name.c_str(), O_RDWR | O_CLOEXEC);
        case OpenMode::read_only: return ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        case OpenMode::create: return ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    }
    errno = EINVAL;
    return -1;
}

bool close_file(int fd) {
    // After an interrupted close the descriptor is gone all the same (Linux).
    return ::close(fd) == 0 || errno == EINTR;
}

bool is_terminal(int fd) { return ::isatty(fd) == 1; }

bool file_info(int fd, FileInfo& info) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    info.regular = S_ISREG(st.st_mode);
    info.device = static_cast<std::uint64_t>(st.st_dev);
    info.file = static_cast<std::uint64_t>(st.st_ino);
    return true;
}

long long file_length(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return -1;
    return static_cast<long long>(st.st_size);
}

volatile std::sig_atomic_t deferred_signal = 0;

// How often an interrupted cut is tried again before it counts as failed.
constexpr int cut_attempts = 1000;

bool cut_file(int fd, long long length) {
    for (int attempt = 1; ::ftruncate(fd, static_cast<off_t>(length)) != 0; ++attempt) {
        if (errno != EINTR || deferred_signal != 0 || attempt == cut_attempts) return false;
    }
    return true;
}

namespace {

// The destination takes bytes at once (or has failed, which the write
// will tell).
bool takes_bytes_now(int fd) {
    struct pollfd pfd {
        fd, POLLOUT, 0
    };
    return ::poll(&pfd, 1, 0) == 1 && (pfd.revents & (POLLOUT | POLLERR | POLLHUP)) != 0;
}

}  // namespace

int write_all(int fd, const char* bytes, std::size_t count, std::size_t& done, bool may_wait) {
    done = 0;
    while (done < count) {
        std::size_t chunk = count - done;
        if (!may_wait) {
            if (!takes_bytes_now(fd)) return EAGAIN;
            // A pipe that takes bytes has room for PIPE_BUF of them.
            chunk = std::min(chunk, std::size_t{PIPE_BUF});
        }
        const ssize_t n = ::write(fd, bytes + done, chunk);
        if (n < 0) {
            if (errno == EINTR && deferred_signal == 0) continue;
            return errno;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

namespace {

using detail::SignalAction;

sigset_t make_closing_signals() {
    sigset_t s;
    sigemptyset(&s);
    for (const detail::HandledSignal& h : detail::handled_signals) {
        if (detail::runs_closing(h.action)) sigaddset(&s, h.number);
    }
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&s, sig);
    return s;
}

// The signals whose handler runs the closing, made from the table once (at
// installation, before any handler can run) and only read after that: the
// holds around every write-out and the handlers' masks use it.
const sigset_t& closing_signals() {
    static const sigset_t s = make_closing_signals();
    return s;
}

sigset_t recorded_signals() {
    sigset_t s;
    sigemptyset(&s);
    for (const detail::HandledSignal& h : detail::handled_signals) {
        if (h.action == SignalAction::recorded) sigaddset(&s, h.number);
    }
    return s;
}

void (*act_at_once)(int) = nullptr;

extern "C" void on_deferred_signal(int sig) { deferred_signal = sig; }
extern "C" void on_immediate_signal(int sig) { act_at_once(sig); }

bool ignored_at_start(int sig) {
    struct sigaction old {};
    return ::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN;
}

// No SA_RESTART: a blocking read or write must return so that a recorded
// interrupt is acted on at once. The closing signals are held back while a
// handler that runs the closing runs.
void install(int sig, SignalAction action) {
    struct sigaction sa {};
    sa.sa_flags = 0;
    switch (action) {
        case SignalAction::recorded:
            // A run started with interrupts ignored (a background job) keeps them ignored.
            if (sig == SIGINT && ignored_at_start(sig)) return;
            sa.sa_handler = on_deferred_signal;
            sigemptyset(&sa.sa_mask);
            break;
        case SignalAction::closing:
            // Ignored at start (nohup): the run was never to end by it.
            if (ignored_at_start(sig)) return;
            [[fallthrough]];
        case SignalAction::immediate:
            sa.sa_handler = on_immediate_signal;
            sa.sa_mask = closing_signals();
            break;
        case SignalAction::ignored: sa.sa_handler = SIG_IGN; break;
    }
    ::sigaction(sig, &sa, nullptr);
}

}  // namespace

void hold_closing_signals() { ::sigprocmask(SIG_BLOCK, &closing_signals(), nullptr); }

void release_closing_signals() { ::sigprocmask(SIG_UNBLOCK, &closing_signals(), nullptr); }

void install_signal_notices(void (*at_once)(int sig)) {
    act_at_once = at_once;
    for (const detail::HandledSignal& h : detail::handled_signals) install(h.number, h.action);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) install(sig, SignalAction::closing);
}

void end_by_signal(int sig) {
    (void)::signal(sig, SIG_DFL);
    (void)::raise(sig);
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, sig);
    ::sigprocmask(SIG_UNBLOCK, &s, nullptr);
    // A signal whose default action does not end the process: end it all the same.
    ::_exit(128 + sig);
}

int read_byte(int fd, char& c) {
    // Interrupt and termination are held back between the check for a
    // recorded signal and the wait, and let through only while waiting, so
    // that a signal arriving just before the wait cannot be missed.
    const sigset_t held = recorded_signals();
    sigset_t previous;
    ::sigprocmask(SIG_BLOCK, &held, &previous);
    int result = 0;
    for (;;) {
        if (deferred_signal != 0) {
            result = -1;
            break;
        }
        struct pollfd pfd {
            fd, POLLIN, 0
        };
        if (::ppoll(&pfd, 1, nullptr, &previous) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        const ssize_t got = ::read(fd, &c, 1);
        if (got == 1) {
            result = 1;
            break;
        }
        if (got < 0 && errno == EINTR) continue;
        break;
    }
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    return result;
}

void guard_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            const int opened = ::open("/dev/null", O_RDWR);
            if (opened >= 0 && opened != fd) ::close(opened);
        }
    }
}

}  // namespace textio::sys
