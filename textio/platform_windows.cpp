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
#include "signals.h"

namespace textio::sys {

int open_file(const char* name, OpenMode mode) {
    switch (mode) {
        case OpenMode::update: return ::_open(name, _O_RDWR | _O_APPEND | _O_BINARY | _O_NOINHERIT);
        case OpenMode::read_only: return ::_open(name, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
        case OpenMode::create:
            return ::_open(name, _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    }
    errno = EINVAL;
    return -1;
}

bool close_file(int fd) { return ::_close(fd) == 0; }

bool is_terminal(int fd) { return ::_isatty(fd) != 0; }

bool file_info(int fd, FileInfo& info) {
    struct _stat64 st {};
    if (::_fstat64(fd, &st) != 0) return false;
    info.regular = (st.st_mode & _S_IFMT) == _S_IFREG;
    info.device = 0;
    info.file = 0;
    if (!info.regular) return true;
    // The C runtime hands the system handle over as an integer.
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));  // NOLINT(performance-no-int-to-ptr)
    BY_HANDLE_FILE_INFORMATION id{};
    if (GetFileInformationByHandle(handle, &id) == 0) {
        // A console stream redirected to a file whose identity the system
        // does not give (Wine hands such a handle over): it is described as
        // no file of the run's, as before identities were asked for.
        if (fd <= 2) {
            info.regular = false;
            return true;
        }
        errno = EIO;
        return false;
    }
    info.device = id.dwVolumeSerialNumber;
    info.file = (static_cast<std::uint64_t>(id.nFileIndexHigh) << 32) | id.nFileIndexLow;
    return true;
}

int name_info(const char* name, FileInfo& info) {
    const int fd = ::_open(name, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) return errno == ENOENT ? 0 : -1;
    const bool told = file_info(fd, info);
    const int failure = errno;
    (void)::_close(fd);
    errno = failure;
    return told ? 1 : -1;
}

long long file_length(int fd) { return ::_filelengthi64(fd); }

bool cut_file(int fd, long long length) {
    const errno_t failure = ::_chsize_s(fd, length);
    if (failure != 0) errno = failure;
    return failure == 0;
}

volatile std::sig_atomic_t deferred_signal = 0;

// Console and pipe writes here wait as the system lets them; `may_wait`
// changes nothing on Windows.
int write_all(int fd, const char* bytes, std::size_t count, std::size_t& done, bool /*may_wait*/, long long written) {
    done = 0;
    // A regular file cut by another program meanwhile: writing would leave
    // NUL bytes before these.
    struct _stat64 st {};
    if (::_fstat64(fd, &st) == 0 && (st.st_mode & _S_IFREG) != 0 && st.st_size < written) return cut_by_another;
    int interruptions = 0;
    while (done < count) {
        const std::size_t left = count - done;
        const unsigned chunk = left > 0x40000000U ? 0x40000000U : static_cast<unsigned>(left);
        const int n = ::_write(fd, bytes + done, chunk);
        if (n < 0) {
            if (errno == EINTR && deferred_signal == 0 && may_try_again(interruptions)) continue;
            return errno;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// Windows gives the pages on first use only.
void make_resident(void* /*start*/, std::size_t /*bytes*/) {}

// An abort or arithmetic-fault signal arises only from the program's own
// thread on Windows, never from outside: there is nothing to hold back.
void hold_closing_signals() {}
void release_closing_signals() {}

namespace {

using detail::SignalAction;

void (*act_at_once)(int) = nullptr;

// The C runtime resets a handler to the default action before it runs it.
// A recorded signal is acted on only later, so a second Ctrl-C before then
// (pressed twice while a write blocks) must find the handler again.
extern "C" void on_deferred_signal(int sig) {
    (void)std::signal(sig, on_deferred_signal);
    deferred_signal = sig;
}
extern "C" void on_immediate_signal(int sig) { act_at_once(sig); }

}  // namespace

bool install_signal_handlers(void (*at_once)(int sig)) {
    act_at_once = at_once;
    for (const detail::HandledSignal& h : detail::handled_signals) {
        switch (h.action) {
            case SignalAction::recorded:
                // A run started with interrupts ignored keeps them ignored.
                if (std::signal(h.number, on_deferred_signal) == SIG_IGN && h.number == SIGINT) {
                    (void)std::signal(SIGINT, SIG_IGN);
                }
                break;
            case SignalAction::immediate:
            case SignalAction::closing: (void)std::signal(h.number, on_immediate_signal); break;
            case SignalAction::ignored: (void)std::signal(h.number, SIG_IGN); break;
        }
    }
    return true;  // no signal mask to set here
}

// Only the recorded signals come from outside on Windows.
void keep_out_further_signals() {
    for (const detail::HandledSignal& h : detail::handled_signals) {
        if (h.action == detail::SignalAction::recorded) (void)std::signal(h.number, SIG_IGN);
    }
}

void end_by_signal(int sig) {
    (void)std::signal(sig, SIG_DFL);
    (void)std::raise(sig);
    std::_Exit(3);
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

int lock_file(int fd, LockWaiting waiting, const void* context) {
    // A lock on one byte far past any end, so that it bars no one's reads or
    // writes of the content, only another run's lock. Ctrl-C is recorded by
    // a thread of its own, so the wait is a pause between attempts.
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));  // NOLINT(performance-no-int-to-ptr)
    // Said after about a second by the clock, however slowly the pauses go.
    const ULONGLONG start = GetTickCount64();
    for (bool said = false;;) {
        if (deferred_signal != 0) return -1;
        OVERLAPPED far_byte{};
        far_byte.Offset = 0xFFFFFFFEU;
        far_byte.OffsetHigh = 0x7FFFFFFFU;
        if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &far_byte) != 0) return 0;
        const DWORD failure = GetLastError();
        if (failure != ERROR_LOCK_VIOLATION && failure != ERROR_SHARING_VIOLATION && failure != ERROR_IO_PENDING) {
            // No lock to be had: unlocked, another run could cut this one's
            // bytes, so the file is not written.
            errno = ENOLCK;
            return -2;
        }
        if (!said && GetTickCount64() - start >= 1000) {
            waiting(context, 0);
            said = true;
        }
        Sleep(10);
    }
}

// No named pipes among the files a name opens here.
int open_fifo_for_writing(const char* /*name*/, ReaderWaiting /*waiting*/, const void* /*context*/) {
    errno = ENOSYS;
    return -2;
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
