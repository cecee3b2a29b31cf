// POSIX services of the text runtime.
#include "platform.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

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

int write_all(int fd, const char* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t done = ::write(fd, bytes, count);
        if (done < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes += done;
        count -= static_cast<std::size_t>(done);
    }
    return 0;
}

volatile std::sig_atomic_t deferred_signal = 0;

namespace {

void (*act_at_once)(int) = nullptr;

extern "C" void on_deferred_signal(int sig) { deferred_signal = sig; }
extern "C" void on_immediate_signal(int sig) { act_at_once(sig); }

void install(int sig, void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    // No SA_RESTART: a blocking console read must return so that an
    // interrupt during the final wait is acted on at once.
    sa.sa_flags = 0;
    ::sigaction(sig, &sa, nullptr);
}

bool ignored_at_start(int sig) {
    struct sigaction old {};
    return ::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN;
}

}  // namespace

void install_signal_notices(void (*at_once)(int sig)) {
    act_at_once = at_once;
    install(SIGFPE, on_immediate_signal);
    install(SIGABRT, on_immediate_signal);
    // A run started with interrupts ignored (a background job) keeps them ignored.
    if (!ignored_at_start(SIGINT)) install(SIGINT, on_deferred_signal);
    install(SIGTERM, on_deferred_signal);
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

std::string error_text(int errnum) { return std::strerror(errnum); }

void guard_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            const int opened = ::open("/dev/null", O_RDWR);
            if (opened >= 0 && opened != fd) ::close(opened);
        }
    }
}

[[noreturn]] void abort_now() {
    (void)::signal(SIGABRT, SIG_DFL);
    std::abort();
}

}  // namespace textio::sys
