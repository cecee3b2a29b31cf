// POSIX services of the text runtime.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <ctime>
#include <string_view>

#include "platform.h"
#include "signals.h"

namespace textio::sys {

int open_file(const char* name, OpenMode mode) {
    switch (mode) {
        case OpenMode::update: return ::open(name, O_RDWR | O_APPEND | O_CLOEXEC);
        case OpenMode::read_only: return ::open(name, O_RDONLY | O_CLOEXEC);
        case OpenMode::create: return ::open(name, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    }
    errno = EINVAL;
    return -1;
}

bool close_file(int fd) {
    // After an interrupted close the descriptor is gone all the same (Linux).
    return ::close(fd) == 0 || errno == EINTR;
}

bool is_terminal(int fd) { return ::isatty(fd) == 1; }

namespace {

void fill(FileInfo& info, const struct stat& st) {
    info.regular = S_ISREG(st.st_mode);
    info.fifo = S_ISFIFO(st.st_mode);
    info.device = static_cast<std::uint64_t>(st.st_dev);
    info.file = static_cast<std::uint64_t>(st.st_ino);
}

}  // namespace

bool file_info(int fd, FileInfo& info) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    fill(info, st);
    return true;
}

// By name, without a descriptor: it must answer under an open-file limit too.
int name_info(const char* name, FileInfo& info) {
    struct stat st {};
    if (::stat(name, &st) == 0) {
        fill(info, st);
        return 1;
    }
    return errno == ENOENT || errno == ENOTDIR ? 0 : -1;
}

long long file_length(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return -1;
    return static_cast<long long>(st.st_size);
}

void make_resident(void* start, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    // Only whole pages: the pages at either end may hold memory of others.
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    auto* const first = static_cast<char*>(start);
    const std::size_t lead = (page - reinterpret_cast<std::uintptr_t>(first) % page) % page;
    if (bytes <= lead) return;
    const std::size_t whole = (bytes - lead) / page * page;
    if (whole > 0) (void)::madvise(first + lead, whole, MADV_POPULATE_WRITE);
#else
    (void)start;
    (void)bytes;
#endif
}

volatile std::sig_atomic_t deferred_signal = 0;

bool cut_file(int fd, long long length) {
    for (int again = 0; ::ftruncate(fd, static_cast<off_t>(length)) != 0;) {
        if (errno != EINTR || deferred_signal != 0 || !may_try_again(again)) return false;
    }
    return true;
}

namespace {

using detail::SignalAction;

// The table's signals whose action `wanted` accepts; the realtime ones,
// all closing, with them where `wanted` accepts closing.
sigset_t signals_where(bool (*wanted)(SignalAction)) {
    sigset_t s;
    sigemptyset(&s);
    for (const detail::HandledSignal& h : detail::handled_signals) {
        if (wanted(h.action)) sigaddset(&s, h.number);
    }
    if (wanted(SignalAction::closing)) {
        for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&s, sig);
    }
    return s;
}

// The signals whose handler runs the closing, made from the table once (at
// installation, before any handler can run) and only read after that: the
// handlers' masks use it.
const sigset_t& closing_signals() {
    static const sigset_t s = signals_where(detail::runs_closing);
    return s;
}

// Every signal with a handler: all that can end the run. Made at
// installation, before any handler can run, and only read after that.
const sigset_t& ending_signals() {
    static const sigset_t s = signals_where([](SignalAction a) { return a != SignalAction::ignored; });
    return s;
}

sigset_t recorded_signals() {
    return signals_where([](SignalAction a) { return a == SignalAction::recorded; });
}

// The mask without the signals of `taken` (the table's and the realtime
// ones): what a wait lets them through with, whatever the mask holds, so
// that one left blocked by a restore that failed never makes a wait deaf.
sigset_t without(sigset_t mask, const sigset_t& taken) {
    for (const detail::HandledSignal& h : detail::handled_signals) {
        if (sigismember(&taken, h.number) == 1) sigdelset(&mask, h.number);
    }
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) {
        if (sigismember(&taken, sig) == 1) sigdelset(&mask, sig);
    }
    return mask;
}

void (*act_at_once)(int) = nullptr;

// The run's own code is inside a change of a unit's state in more than one
// step (a write-out, a close) while `holding` is above 0: a closing signal
// that comes meanwhile waits in `held_signal` and is raised again once the
// change is whole: two stores per hold, no system call.
volatile std::sig_atomic_t holding = 0;
volatile std::sig_atomic_t held_signal = 0;

// A fault of the processor's own (an access, an instruction, a division),
// not one sent: returning from its handler would only meet it again.
bool raised_by_fault(int sig, const siginfo_t* info) {
    const bool fault_signal = sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL || sig == SIGTRAP;
#ifdef SI_KERNEL
    // Sent by the kernel for a reason other than a fault (a hangup, say).
    if (info != nullptr && info->si_code == SI_KERNEL) return false;
#endif
    return fault_signal && info != nullptr && info->si_code > 0;
}

// The first signal that will end the run, recorded or held, decides how it
// ends: a later one changes neither the status nor the notice.
bool an_ending_came() { return deferred_signal != 0 || held_signal != 0; }

extern "C" void on_deferred_signal(int sig) {
    if (!an_ending_came()) deferred_signal = sig;
}

extern "C" void on_immediate_signal(int sig, siginfo_t* info, void* /*context*/) {
    if (holding > 0 || deferred_signal != 0) {
        if (raised_by_fault(sig, info)) {
            // As the kernel does with a fault held back: the default
            // action, when the faulting instruction runs again.
            (void)::signal(sig, SIG_DFL);
            return;
        }
        // Held to the release, unless one came first: a recorded one is
        // acted on at the next safe point, a held one at the release.
        if (!an_ending_came()) held_signal = sig;
        return;
    }
    act_at_once(sig);
}

// No SA_RESTART: a blocking read or write must return so that a recorded
// interrupt is acted on at once. The closing signals are held back while a
// handler that runs the closing runs.
struct sigaction action_for(SignalAction action) {
    struct sigaction sa {};
    sa.sa_flags = 0;
    switch (action) {
        case SignalAction::recorded:
            sa.sa_handler = on_deferred_signal;
            sigemptyset(&sa.sa_mask);
            break;
        case SignalAction::closing:
        case SignalAction::immediate:
            sa.sa_sigaction = on_immediate_signal;
            sa.sa_flags = SA_SIGINFO;
            sa.sa_mask = closing_signals();
            break;
        case SignalAction::ignored: sa.sa_handler = SIG_IGN; break;
    }
    return sa;
}

// A signal ignored at start stays ignored: an interrupt in a run started as
// a background job, a termination request its parent keeps out, every
// closing signal under nohup (the run was never to end by it).
constexpr bool kept_if_ignored(SignalAction action) {
    return action == SignalAction::recorded || action == SignalAction::closing;
}

// One call per signal: the handler goes in and the old action comes back,
// and an ignored one is put back. The signals are held meanwhile, and
// putting back "ignored" discards one that came in between, so a signal
// ignored at start is never handled.
void install(int sig, SignalAction action) {
    const struct sigaction sa = action_for(action);
    struct sigaction old {};
    if (::sigaction(sig, &sa, &old) != 0) return;
    if (kept_if_ignored(action) && old.sa_handler == SIG_IGN) ::sigaction(sig, &old, nullptr);
}

}  // namespace

void hold_closing_signals() {
    holding = holding + 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

void release_closing_signals() {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    holding = holding - 1;
    // Raised with the held signal still noted, so that none recorded
    // meanwhile takes its place: it came first.
    if (holding == 0 && held_signal != 0) (void)::raise(held_signal);
}

bool install_signal_handlers(void (*at_once)(int sig)) {
    act_at_once = at_once;
    // Every signal with a handler, held while the table goes in.
    if (::sigprocmask(SIG_BLOCK, &ending_signals(), nullptr) != 0) return false;
    for (const detail::HandledSignal& h : detail::handled_signals) install(h.number, h.action);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) install(sig, SignalAction::closing);
    // Then let through, whatever mask the run was started with (one a
    // parent thread had blocked them in): a run must end by them. One
    // ignored at start stays ignored by its action, not by the mask; the
    // other signals keep the mask they came with.
    return ::sigprocmask(SIG_UNBLOCK, &ending_signals(), nullptr) == 0;
}

// Set once the run has begun to end by a signal: no wait lets another in.
namespace {
volatile std::sig_atomic_t kept_out = 0;
}  // namespace

void keep_out_further_signals() {
    kept_out = 1;
    ::sigprocmask(SIG_BLOCK, &ending_signals(), nullptr);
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

namespace {

// What a wait, or one attempt made inside it, comes to.
struct Outcome {
    enum class Kind {
        done,         // finished: `value` is the result
        again,        // an attempt: not yet, wait and try again
        interrupted,  // an attempt: its call was interrupted
        time_to_say,  // an attempt: not yet, and the wait has lasted long enough to say so
        signal_came,  // a watched signal came: the caller acts on it
        failed,       // the wait or the attempt failed: `error` is its errno
    };
    Kind kind;
    int value = 0, error = 0;
};
constexpr Outcome finished(int value) { return {Outcome::Kind::done, value}; }
constexpr Outcome not_yet{Outcome::Kind::again};
constexpr Outcome interrupted{Outcome::Kind::interrupted};
constexpr Outcome failure(int error) { return {Outcome::Kind::failed, 0, error}; }

// An outcome as the platform's interface says it: the result once done, -1
// once a signal came, -2 with errno set on failure.
int as_result(const Outcome& o) {
    if (o.kind == Outcome::Kind::done) return o.value;
    if (o.kind == Outcome::Kind::signal_came) return -1;
    errno = o.error;
    return -2;
}

// The one way the runtime waits: the signals in `watched` are held back in
// the kernel between the check for one (`came`) and the wait, and let
// through only inside ppoll, so that none arriving just before the wait can
// be missed. Each turn waits for `events` on fd (with fd -1, pauses a
// moment) and then makes one `attempt`, whose outcome ends the wait unless
// it is `again` or `interrupted`. A failed wait is one whose ppoll or mask
// failed, or whose `interruptions` (counted on from the caller's count)
// passed `retries`, with no signal come (a system that fails it so for
// good must not hold the run): no attempt, which might block with the
// signals held back, follows a failed wait.
template <typename Came, typename Attempt>
Outcome wait_watching(const sigset_t& watched, Came came, int fd, short events, int& interruptions, Attempt attempt) {
    sigset_t previous;
    // Without the mask as it was, the wait could not put it back: a failed
    // wait, before anything is held.
    if (::sigprocmask(SIG_BLOCK, &watched, &previous) != 0) return failure(errno);
    const sigset_t letting_through = kept_out != 0 ? previous : without(previous, watched);
    Outcome result = not_yet;
    while (result.kind == Outcome::Kind::again) {
        if (came()) {
            result = {Outcome::Kind::signal_came};
            break;
        }
        struct pollfd pfd {
            fd, events, 0
        };
        const timespec pause{0, 10'000'000};
        if (::ppoll(&pfd, fd < 0 ? 0 : 1, fd < 0 ? &pause : nullptr, &letting_through) < 0) {
            result = errno == EINTR ? interrupted : failure(errno);
        } else {
            result = attempt();
        }
        if (result.kind == Outcome::Kind::interrupted) result = may_try_again(interruptions) ? not_yet : failure(EINTR);
    }
    if (::sigprocmask(SIG_SETMASK, &previous, nullptr) != 0 && result.kind != Outcome::Kind::failed) {
        result = failure(errno);
    }
    return result;
}

// The next piece of bytes for a pipe: at most PIPE_BUF, which a pipe with
// room takes whole or not at all, ending at the last line end inside that
// where there is one.
std::size_t pipe_piece(const char* bytes, std::size_t count) {
    if (count <= PIPE_BUF) return count;
    const std::size_t last = std::string_view(bytes, PIPE_BUF).rfind('\n');
    return last == std::string_view::npos ? std::size_t{PIPE_BUF} : last + 1;
}

// Writes to a destination that may keep the writer waiting for a reader (a
// pipe, a FIFO, a terminal): every signal that ends the run is watched, a
// recorded one or one a hold keeps back, and the write gives way to it
// (EINTR). Once there is room, a piece goes at once. A destination that
// takes no byte and reports nothing, tried again `retries` times, has failed (EIO).
int write_for_reader(int fd, const char* bytes, std::size_t count, std::size_t& done) {
    const auto came = [] { return an_ending_came(); };
    int stalled = 0;
    int interruptions = 0;
    const Outcome result = wait_watching(ending_signals(), came, fd, POLLOUT, interruptions, [&] {
        const ssize_t n = ::write(fd, bytes + done, pipe_piece(bytes + done, count - done));
        if (n < 0) return errno == EINTR ? interrupted : finished(errno);
        if (n == 0 && !may_try_again(stalled)) return finished(EIO);
        done += static_cast<std::size_t>(n);
        return done < count ? not_yet : finished(0);
    });
    if (result.kind == Outcome::Kind::signal_came) return EINTR;
    return result.kind == Outcome::Kind::done ? result.value : result.error;
}

// The destination takes bytes at once (or has failed, which the write
// will tell).
bool takes_bytes_now(int fd) {
    struct pollfd pfd {
        fd, POLLOUT, 0
    };
    return ::poll(&pfd, 1, 0) == 1 && (pfd.revents & (POLLOUT | POLLERR | POLLHUP)) != 0;
}

}  // namespace

int write_all(int fd, const char* bytes, std::size_t count, std::size_t& done, bool may_wait, long long written) {
    done = 0;
    // The state asked before every write: what the destination is, and for
    // a regular file whether another program has cut it meanwhile (the
    // bytes would land past its end, behind a run of NUL bytes).
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (regular && static_cast<long long>(st.st_size) < written) return cut_by_another;
    if (may_wait && !regular) return write_for_reader(fd, bytes, count, done);
    int stalled = 0;
    int interruptions = 0;
    while (done < count) {
        std::size_t chunk = count - done;
        if (!may_wait) {
            if (!takes_bytes_now(fd)) return EAGAIN;
            // A pipe that takes bytes has room for a piece.
            chunk = pipe_piece(bytes + done, chunk);
        }
        const ssize_t n = ::write(fd, bytes + done, chunk);
        if (n < 0) {
            if (errno == EINTR && deferred_signal == 0 && may_try_again(interruptions)) continue;
            return errno;
        }
        if (n == 0 && !may_try_again(stalled)) return EIO;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

namespace {
bool interrupt_recorded() { return deferred_signal != 0; }
}  // namespace

int read_byte(int fd, char& c) {
    int interruptions = 0;
    return as_result(wait_watching(recorded_signals(), interrupt_recorded, fd, POLLIN, interruptions, [&] {
        const ssize_t got = ::read(fd, &c, 1);
        if (got < 0 && errno == EINTR) return interrupted;
        return finished(got == 1 ? 1 : 0);
    }));
}

namespace {

// How long a wait goes unsaid: by the clock, not by a count of pauses, so
// that a slow machine says it as soon.
constexpr long long nanoseconds_before_saying = 1'000'000'000;

// Since when a wait has lasted, by the clock that no change of the time of
// day moves.
class WaitClock {
public:
    WaitClock() : start_(now()) {}
    bool time_to_say() const { return now() - start_ >= nanoseconds_before_saying; }

private:
    static long long now() {
        timespec t{};
        (void)::clock_gettime(CLOCK_MONOTONIC, &t);
        return static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    }
    long long start_;
};

// Tries `attempt` until it is done or has failed, waiting between tries,
// watching for a recorded interrupt or termination; `say` is called once,
// outside the wait, if it lasts more than a moment, interrupted tries
// among them. The interrupted tries of the whole wait count toward one
// bound.
template <typename Attempt, typename Say>
Outcome try_until_done(Attempt attempt, Say say) {
    Outcome result = attempt();
    int interruptions = 0;
    if (result.kind == Outcome::Kind::interrupted && !may_try_again(interruptions)) return failure(EINTR);
    if (result.kind == Outcome::Kind::again || result.kind == Outcome::Kind::interrupted) {
        const WaitClock clock;
        const auto until_said = [&] {
            const Outcome r = attempt();
            if (r.kind != Outcome::Kind::again && r.kind != Outcome::Kind::interrupted) return r;
            if (!clock.time_to_say()) return r;
            // The wait ends here to be said: an interrupted try counted as the wait would.
            if (r.kind == Outcome::Kind::interrupted && !may_try_again(interruptions)) return failure(EINTR);
            return Outcome{Outcome::Kind::time_to_say};
        };
        result = wait_watching(recorded_signals(), interrupt_recorded, -1, 0, interruptions, until_said);
        if (result.kind == Outcome::Kind::time_to_say) {
            say();
            result = wait_watching(recorded_signals(), interrupt_recorded, -1, 0, interruptions, attempt);
        }
    }
    return result;
}

}  // namespace

int lock_file(int fd, LockWaiting waiting, const void* context) {
    // A record lock on the whole file: of a kind apart from flock's, so a
    // script that serialises runs with `flock FILE Gauss-SlipV` holds no
    // lock this one waits for, while two runs still keep each other out.
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    const auto attempt = [&] {
        if (::fcntl(fd, F_SETLK, &whole) == 0) return finished(0);
        if (errno == EINTR) return interrupted;
        // No lock to be had here (ENOLCK: a network file system without its
        // lock service): unlocked, another run could cut this one's bytes,
        // so the file is not written.
        if (errno != EAGAIN && errno != EACCES) return failure(errno);
        return not_yet;
    };
    const auto say = [&] {
        struct flock who = whole;
        const bool told = ::fcntl(fd, F_GETLK, &who) == 0 && who.l_type != F_UNLCK && who.l_pid > 0;
        waiting(context, told ? static_cast<long>(who.l_pid) : 0);
    };
    return as_result(try_until_done(attempt, say));
}

int open_fifo_for_writing(const char* name, ReaderWaiting waiting, const void* context) {
    const auto attempt = [&] {
        const int fd = ::open(name, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) return finished(fd);
        if (errno == ENXIO) return not_yet;  // no reader yet
        if (errno == EINTR) return interrupted;
        return failure(errno);
    };
    const Outcome opened = try_until_done(attempt, [&] { waiting(context); });
    if (opened.kind != Outcome::Kind::done) return as_result(opened);
    // From here its writes wait for room as on any pipe: in ppoll, giving
    // way to every ending signal.
    const int fd = opened.value;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int failure = errno;
        ::close(fd);
        errno = failure;
        return -2;
    }
    return fd;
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
