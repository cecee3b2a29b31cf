// Windows services of the text runtime. Every stream, the console's
// included, is switched to binary mode: the runtime writes carriage return
// and line feed itself, and a text-mode stream would add a second carriage
// return.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform.h"

namespace textio::sys {

int open_file(const std::string& name, OpenMode mode) {
    switch (mode) {
        case OpenMode::update: return ::_open(name.c_str(), _O_RDWR | _O_BINARY | _O_NOINHERIT);
        case OpenMode::read_only: return ::_open(name.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
        case OpenMode::create:
            return ::_open(name.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                           _S_IREAD | _S_IWRITE);
    }
    errno = EINVAL;
    return -1;
}

void close_file(int fd) { ::_close(fd); }

bool is_terminal(int fd) { return ::_isatty(fd) != 0; }

bool is_regular_file(int fd) {
    struct _stat64 st {};
    return ::_fstat64(fd, &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG;
}

bool same_file(int fd_a, int fd_b) {
    BY_HANDLE_FILE_INFORMATION a{};
    BY_HANDLE_FILE_INFORMATION b{};
    // The C runtime hands the system handle over as an integer.
    const auto handle = [](int fd) {
        return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));  // NOLINT(performance-no-int-to-ptr)
    };
    return GetFileInformationByHandle(handle(fd_a), &a) != 0 && GetFileInformationByHandle(handle(fd_b), &b) != 0 &&
           a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

long long file_length(int fd) { return ::_filelengthi64(fd); }

bool cut_file(int fd, long long length) {
    const errno_t failure = ::_chsize_s(fd, length);
    if (failure != 0) errno = failure;
    return failure == 0;
}

volatile std::sig_atomic_t deferred_signal = 0;

int write_all(int fd, const char* bytes, std::size_t count, std::size_t& done) {
    done = 0;
    while (done < count) {
        const std::size_t left = count - done;
        const unsigned chunk = left > 0x40000000U ? 0x40000000U : static_cast<unsigned>(left);
        const int n = ::_write(fd, bytes + done, chunk);
        if (n < 0) {
            if (errno == EINTR && deferred_signal == 0) continue;
            return errno;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// An abort or arithmetic-fault signal arises only from the program's own
// thread on Windows, never from outside: there is nothing to hold back.
void hold_immediate_signals() {}
void release_immediate_signals() {}

namespace {

void (*act_at_once)(int) = nullptr;

// The C runtime resets a handler to the default action when it runs; each
// notice ends the run, so once is enough.
extern "C" void on_deferred_signal(int sig) { deferred_signal = sig == SIGBREAK ? SIGINT : sig; }
extern "C" void on_immediate_signal(int sig) { act_at_once(sig); }

}  // namespace

void install_signal_notices(void (*at_once)(int sig)) {
    act_at_once = at_once;
    (void)std::signal(SIGFPE, on_immediate_signal);
    (void)std::signal(SIGABRT, on_immediate_signal);
    // A run started with interrupts ignored keeps them ignored. Ctrl-C and
    // Ctrl-Break on the console both arrive as an interrupt.
    if (std::signal(SIGINT, on_deferred_signal) == SIG_IGN) {
        (void)std::signal(SIGINT, SIG_IGN);
    } else {
        (void)std::signal(SIGBREAK, on_deferred_signal);
    }
    (void)std::signal(SIGTERM, on_deferred_signal);
}

int read_byte(int fd, char& c) {
    // The console's control handler runs on a thread of its own. On a
    // console, Ctrl-C ends the pending read; a read from a pipe or file goes
    // on until its data or its end comes. Either way the recorded signal is
    // acted on as soon as the read returns.
    if (deferred_signal != 0) return -1;
    const int got = ::_read(fd, &c, 1);
    if (deferred_signal != 0) return -1;
    return got == 1 ? 1 : 0;
}

void guard_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::_get_osfhandle(fd) == -1) {
            const int opened = ::_open("NUL", _O_RDWR | _O_BINARY);
            if (opened >= 0 && opened != fd) {
                ::_dup2(opened, fd);
                ::_close(opened);
            }
        }
        (void)::_setmode(fd, _O_BINARY);
    }
}

}  // namespace textio::sys
