// POSIX services of the text runtime.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform.h"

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

void close_file(int fd) { ::close(fd); }

bool is_terminal(int fd) { return ::isatty(fd) == 1; }

bool is_regular_file(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

bool same_file(int fd_a, int fd_b) {
    struct stat a {};
    struct stat b {};
    return ::fstat(fd_a, &a) == 0 && ::fstat(fd_b, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

long long file_length(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return -1;
    return static_cast<long long>(st.st_size);
}

bool cut_file(int fd, long long length) {
    while (::ftruncate(fd, static_cast<off_t>(length)) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

volatile std::sig_atomic_t deferred_signal = 0;

int write_all(int fd, const char* bytes, std::size_t count, std::size_t& done) {
    done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd, bytes + done, count - done);
        if (n < 0) {
            if (errno == EINTR && deferred_signal == 0) continue;
            return errno;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

namespace {

sigset_t immediate_signals() {
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGFPE);
    sigaddset(&s, SIGABRT);
    return s;
}

void (*act_at_once)(int) = nullptr;

extern "C" void on_deferred_signal(int sig) { deferred_signal = sig; }
extern "C" void on_immediate_signal(int sig) { act_at_once(sig); }

// No SA_RESTART: a blocking read or write must return so that a recorded
// interrupt is acted on at once. `held` are held back while the handler runs.
void install(int sig, void (*handler)(int), const sigset_t& held) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sa.sa_mask = held;
    sa.sa_flags = 0;
    ::sigaction(sig, &sa, nullptr);
}

bool ignored_at_start(int sig) {
    struct sigaction old {};
    return ::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN;
}

}  // namespace

void hold_immediate_signals() {
    const sigset_t s = immediate_signals();
    ::sigprocmask(SIG_BLOCK, &s, nullptr);
}

void release_immediate_signals() {
    const sigset_t s = immediate_signals();
    ::sigprocmask(SIG_UNBLOCK, &s, nullptr);
}

void install_signal_notices(void (*at_once)(int sig)) {
    act_at_once = at_once;
    sigset_t none;
    sigemptyset(&none);
    install(SIGFPE, on_immediate_signal, immediate_signals());
    install(SIGABRT, on_immediate_signal, immediate_signals());
    // A run started with interrupts ignored (a background job) keeps them ignored.
    if (!ignored_at_start(SIGINT)) install(SIGINT, on_deferred_signal, none);
    install(SIGTERM, on_deferred_signal, none);
    // Past a file-size limit a write fails and is reported, instead of the
    // signal ending the run without a word.
    (void)::signal(SIGXFSZ, SIG_IGN);
}

int read_byte(int fd, char& c) {
    // Interrupt and termination are held back between the check for a
    // recorded signal and the wait, and let through only while waiting, so
    // that a signal arriving just before the wait cannot be missed.
    sigset_t held;
    sigset_t previous;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGTERM);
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
