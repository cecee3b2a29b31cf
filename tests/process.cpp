#include "process.h"

#include <elf.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <pty.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace testing_support {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool file_exists(const std::string& path) { return std::filesystem::exists(path); }

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "gsv-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

std::string program_path() { return GSV_PROGRAM; }

std::string program_copy_for_any_user(const TempDir& holder) {
    std::string copy = holder / "Gauss-SlipV";
    std::filesystem::copy_file(program_path(), copy, std::filesystem::copy_options::overwrite_existing);
    ::chmod(holder.path().c_str(), 0755);
    ::chmod(copy.c_str(), 0755);
    return copy;
}

void drop_privileges() {
    if (::geteuid() != 0) return;
    constexpr uid_t nobody = 65534;
    if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(120);
}

bool wait_for_size(const std::string& path, long long size) {
    for (int i = 0; i < 1000; ++i) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && st.st_size == size) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

namespace {

// A child's memory, read (and, where it is stopped, written) in place.
class ChildMemory {
public:
    explicit ChildMemory(pid_t pid) : fd_(::open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDWR)) {}
    ~ChildMemory() {
        if (fd_ >= 0) ::close(fd_);
    }
    ChildMemory(const ChildMemory&) = delete;
    ChildMemory& operator=(const ChildMemory&) = delete;
    // The bytes read at `address`, up to `count`; -1 when none can be.
    ssize_t read_some(std::uint64_t address, void* to, std::size_t count) const {
        return fd_ < 0 ? -1 : ::pread(fd_, to, count, static_cast<off_t>(address));
    }
    template <typename T>
    bool read(std::uint64_t address, T& value) const {
        return read_some(address, &value, sizeof value) == static_cast<ssize_t>(sizeof value);
    }
    template <typename T>
    bool write(std::uint64_t address, const T& value) const {
        return fd_ >= 0 &&
               ::pwrite(fd_, &value, sizeof value, static_cast<off_t>(address)) == static_cast<ssize_t>(sizeof value);
    }

private:
    int fd_;
};

// Waits until the process is inside a system call of which `seen` (given
// its number and its first two arguments) approves; false after a few
// seconds.
template <typename Seen>
bool wait_until_in(pid_t pid, Seen seen) {
    const std::string syscall_path = "/proc/" + std::to_string(pid) + "/syscall";
    for (int i = 0; i < 1000; ++i) {
        // "NR FIRST SECOND ...", the arguments in hexadecimal.
        std::istringstream now(read_file(syscall_path));
        long nr = -1;
        std::string first;
        std::string second;
        now >> nr >> first >> second;
        if (nr >= 0 && !second.empty() && seen(nr, std::stoull(first, nullptr, 16), std::stoull(second, nullptr, 16))) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace

bool wait_until_polling(pid_t pid, short events) {
    return wait_until_in(pid, [&](long nr, std::uint64_t fds, std::uint64_t count) {
        if (nr != SYS_ppoll) return false;
        if (events == 0 && count == 0) return true;
        pollfd watched{};
        const bool read_it = count == 1 && ChildMemory(pid).read(fds, watched);
        return events != 0 && read_it && (watched.events & events) != 0;
    });
}

bool wait_until_in_call(pid_t pid, long nr) {
    return wait_until_in(pid, [nr](long now, std::uint64_t, std::uint64_t) { return now == nr; });
}

bool make_call_fail(const FailingCall& call) {
#if defined(__x86_64__)
    constexpr unsigned arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr unsigned arch = AUDIT_ARCH_AARCH64;
#else
    return false;
#endif
    const auto arg_offset = static_cast<unsigned>(
        offsetof(seccomp_data, args) + sizeof(std::uint64_t) * static_cast<std::size_t>(call.arg));  // its low half
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(call.nr), 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, arg_offset),
        BPF_JUMP(BPF_JMP | (call.any_bit ? BPF_JSET : BPF_JGE) | BPF_K, call.value, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(call.errnum) & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

namespace {

// The name of the file behind a descriptor of the traced child.
std::string file_of_descriptor(pid_t pid, std::uint64_t fd) {
    char target[4096];
    const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

// The zero-terminated path at `address` in the traced child's memory.
std::string path_in_child(pid_t pid, std::uint64_t address) {
    char path[4096] = {};
    const ssize_t n = ChildMemory(pid).read_some(address, path, sizeof path - 1);
    return n > 0 ? std::string(path) : std::string();
}

#if defined(__x86_64__)
// The child is stopped as it enters a system call: the call is skipped (an
// invalid number) and, at its exit, returns -errnum. False if the child
// ended meanwhile.
bool fail_this_call(pid_t pid, int errnum, int& wstatus) {
    user_regs_struct regs{};
    ::ptrace(PTRACE_GETREGS, pid, nullptr, &regs);
    regs.orig_rax = static_cast<unsigned long long>(-1);
    ::ptrace(PTRACE_SETREGS, pid, nullptr, &regs);
    ::ptrace(PTRACE_SYSCALL, pid, nullptr, 0);
    if (::waitpid(pid, &wstatus, 0) != pid || !WIFSTOPPED(wstatus)) return false;
    ::ptrace(PTRACE_GETREGS, pid, nullptr, &regs);
    regs.rax = static_cast<unsigned long long>(-static_cast<long long>(errnum));
    ::ptrace(PTRACE_SETREGS, pid, nullptr, &regs);
    return true;
}

// The child, stopped at its exec, finds no shortcut for reading clocks in
// its auxiliary vector (AT_SYSINFO_EHDR made AT_IGNORE): the C library then
// reads each clock by a system call, which the tracer sees. False if the
// vector could not be changed.
bool hide_clock_shortcut(pid_t pid) {
    user_regs_struct regs{};
    if (::ptrace(PTRACE_GETREGS, pid, nullptr, &regs) != 0) return false;
    const ChildMemory mem(pid);
    // The stack at exec: argc, the arguments, 0, the environment, 0, then
    // the vector's (type, value) pairs up to AT_NULL.
    const auto word_at = [&mem](std::uint64_t address) {
        std::uint64_t w = 0;
        return mem.read(address, w) ? w : AT_NULL;
    };
    std::uint64_t at = regs.rsp + 8 * (word_at(regs.rsp) + 2);
    while (word_at(at) != 0) at += 8;
    bool hidden = false;
    for (at += 8; !hidden && word_at(at) != AT_NULL; at += 16) {
        const std::uint64_t ignore = AT_IGNORE;
        hidden = word_at(at) == AT_SYSINFO_EHDR && mem.write(at, ignore);
    }
    return hidden;
}
#else
bool fail_this_call(pid_t /*pid*/, int /*errnum*/, int& /*wstatus*/) { return false; }
bool hide_clock_shortcut(pid_t /*pid*/) { return false; }
#endif

// The clocks that follow the time of day, which may be set at any moment.
bool follows_time_of_day(std::uint64_t clock) {
    return clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE || clock == CLOCK_TAI;
}

// At the exit of a read of the time of day into `address`: the time read
// is moved on by `seconds`.
void step_time_read(pid_t pid, std::uint64_t address, long long seconds) {
    const ChildMemory mem(pid);
    timespec t{};
    if (mem.read(address, t)) {
        t.tv_sec += static_cast<time_t>(seconds);
        (void)mem.write(address, t);
    }
}

// Steps the traced child (stopped at a system call, or at its exec) from
// system call to system call until the moment comes, and each later one;
// false if the child ended first (its wait status is then in `wstatus`).
struct TraceCounts {
    int waits = 0;
    int calls = 0;
    int failed = 0;  // the calls the moment failed (fail_with, each_time), the first among them
    int clock_reads = 0;
    bool ended = false;  // the child ended while traced (its status is known)
};

bool trace_from(pid_t pid, const RunOptions::Moment& m, int& wstatus, TraceCounts& counts) {
    using Call = RunOptions::Moment::Call;
    const long wanted = m.call == Call::open    ? SYS_openat
                        : m.call == Call::wait  ? SYS_ppoll
                        : m.call == Call::exit  ? SYS_exit_group
                        : m.call == Call::cut   ? SYS_ftruncate
                        : m.call == Call::unmap ? SYS_munmap
                        : m.call == Call::stat  ? SYS_newfstatat
                        : m.call == Call::lock  ? SYS_fcntl
                        : m.call == Call::close ? SYS_close
                                                : SYS_write;
    int deliver = 0;
    int calls = 0;
    int stalled = 0;
    long long time_of_day_moved = 0;
    std::uint64_t stepped_read = 0;  // where a read of the time of day being made goes, or 0
    for (;;) {
        ::ptrace(PTRACE_SYSCALL, pid, nullptr, deliver);
        deliver = 0;
        if (::waitpid(pid, &wstatus, 0) != pid || !WIFSTOPPED(wstatus)) {
            // Ended: the moment came if the calls after it were being failed.
            counts.ended = true;
            return stalled > 0;
        }
        if (WSTOPSIG(wstatus) != (SIGTRAP | 0x80)) {
            deliver = WSTOPSIG(wstatus);  // a signal of the child's own: pass it on
            continue;
        }
        __ptrace_syscall_info info{};
        ::ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info);
        if (info.op == PTRACE_SYSCALL_INFO_EXIT && stepped_read != 0 && info.exit.rval == 0) {
            time_of_day_moved += m.time_of_day_step_s;
            step_time_read(pid, stepped_read, time_of_day_moved);
        }
        stepped_read = 0;
        if (info.op != PTRACE_SYSCALL_INFO_ENTRY) continue;
        if (info.entry.nr == SYS_clock_gettime && m.time_of_day_step_s != 0 && calls < m.nth) {
            ++counts.clock_reads;
            if (follows_time_of_day(info.entry.args[0])) stepped_read = info.entry.args[1];
        }
        if (info.entry.nr == SYS_ppoll && stalled == 0 && calls < m.nth) {
            ++counts.waits;
            if (m.slow_waits_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(m.slow_waits_ms));
        }
        if (info.entry.nr != static_cast<std::uint64_t>(wanted)) continue;
        bool matches = true;
        if (m.call == Call::lock) {
            const std::string name = file_of_descriptor(pid, info.entry.args[0]);
            matches = info.entry.args[1] == F_SETLK && (m.file.empty() || name.ends_with("/" + m.file));
        } else if ((m.call == Call::write || m.call == Call::stat) && m.fd >= 0) {
            matches = info.entry.args[0] == static_cast<std::uint64_t>(m.fd);
        } else if (m.call == Call::write || m.call == Call::open || m.call == Call::cut || m.call == Call::stat ||
                   m.call == Call::close) {
            const std::string name = m.call == Call::open ? path_in_child(pid, info.entry.args[1])
                                                          : file_of_descriptor(pid, info.entry.args[0]);
            matches = name == m.file || name.ends_with("/" + m.file);
        }
        if (stalled > 0) {
            // Each such call takes nothing, until one goes elsewhere (for
            // a lock: an attempt at another file's; a look at who holds
            // one is no attempt).
            if (!matches && m.call == Call::lock && info.entry.args[1] != F_SETLK) continue;
            if (matches && stalled < 100000) {
                counts.failed = ++stalled;
                if (!fail_this_call(pid, m.each_time ? m.fail_with : 0, wstatus)) {
                    counts.ended = true;
                    return true;
                }
                continue;
            }
            ::ptrace(PTRACE_DETACH, pid, nullptr, 0);
            return true;
        }
        if (!matches) continue;
        counts.calls = ++calls;
        if (calls < m.nth) continue;
        if (m.at_moment) m.at_moment(pid);
        if (m.fail_with != 0 && !fail_this_call(pid, m.fail_with, wstatus)) return false;
        if (m.fail_with != 0 && m.each_time) {
            counts.failed = stalled = 1;
            continue;
        }
        if (m.takes_nothing) {
            if (!fail_this_call(pid, 0, wstatus)) return false;
            stalled = 1;
            continue;
        }
        if (m.then) {
            TraceCounts later;
            const bool reached = trace_from(pid, *m.then, wstatus, later);
            counts.ended = later.ended;
            return reached;
        }
        ::ptrace(PTRACE_DETACH, pid, nullptr, 0);
        return true;
    }
}

bool trace_to_moment(pid_t pid, const RunOptions::Moment& m, int& wstatus, TraceCounts& counts) {
    if (::waitpid(pid, &wstatus, 0) != pid || !WIFSTOPPED(wstatus)) return false;
    ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    if (m.time_of_day_step_s != 0 && !hide_clock_shortcut(pid)) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &wstatus, 0);
        throw std::runtime_error("the child's clock reads cannot be seen here: run where moments_can_fail_calls");
    }
    return trace_from(pid, m, wstatus, counts);
}

// What the terminal shows now: everything the child wrote to it so far
// (the child is stopped), once the terminal has passed it all on.
std::string shown_now(int terminal) {
    std::string text;
    char bytes[4096];
    pollfd p{terminal, POLLIN, 0};
    while (::poll(&p, 1, 200) == 1 && (p.revents & POLLIN) != 0) {
        const ssize_t n = ::read(terminal, bytes, sizeof bytes);
        if (n <= 0) break;
        text.append(bytes, static_cast<std::size_t>(n));
    }
    return text;
}

// What a terminal holds once its other side is closed.
std::string drain(int terminal) {
    std::string text;
    char bytes[4096];
    for (;;) {
        const ssize_t n = ::read(terminal, bytes, sizeof bytes);
        if (n <= 0) break;
        text.append(bytes, static_cast<std::size_t>(n));
    }
    ::close(terminal);
    return text;
}

}  // namespace

bool moments_can_fail_calls() {
#if defined(__x86_64__)
    return true;
#else
    return false;
#endif
}

RunResult run(const RunOptions& o) {
    TempDir capture;
    const std::string out_path = capture / "stdout";
    const std::string err_path = capture / "stderr";
    const std::string in_path = capture / "stdin";
    write_file(in_path, o.input);
    int input_pipe[2] = {-1, -1};
    if (o.keep_input_open && ::pipe(input_pipe) != 0) throw std::runtime_error("pipe failed");
    int terminal = -1;
    int terminal_side = -1;
    if (o.console_terminal) {
        if (::openpty(&terminal, &terminal_side, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("no pty");
        termios t{};
        ::tcgetattr(terminal_side, &t);
        t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        ::tcsetattr(terminal_side, TCSANOW, &t);
    }

    std::vector<std::string> argv_text{o.program};
    argv_text.insert(argv_text.end(), o.args.begin(), o.args.end());
    std::vector<char*> argv;
    argv.reserve(argv_text.size() + 1);
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid == 0) {
        const int in = o.keep_input_open ? input_pipe[0] : ::open(in_path.c_str(), O_RDONLY);
        const int out =
            o.console_terminal ? terminal_side : ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        if (o.keep_input_open) ::close(input_pipe[1]);
        if (o.console_terminal) ::close(terminal);
        if (::chdir(o.dir.c_str()) != 0) ::_exit(121);
        // Every signal at its default, as from an interactive shell: a test
        // run as a background job would hand on interrupt and quit ignored.
        for (int sig = 1; sig < NSIG; ++sig) (void)::signal(sig, SIG_DFL);
        if (o.in_child) o.in_child();
        if (o.moment) {
            // A sanitized program's leak check cannot run while it is traced
            // (at its exit, say).
            const char* asan = std::getenv("ASAN_OPTIONS");
            const std::string options = std::string(asan != nullptr ? asan : "") + ":detect_leaks=0";
            ::setenv("ASAN_OPTIONS", options.c_str(), 1);
            ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        }
        ::execv(argv[0], argv.data());
        ::_exit(122);
    }
    if (o.keep_input_open) ::close(input_pipe[0]);
    if (o.console_terminal) ::close(terminal_side);
    int wstatus = 0;
    std::string out_at_moment;
    std::optional<RunOptions::Moment> moment = o.moment;
    if (moment && o.console_terminal) {
        moment->at_moment = [&out_at_moment, terminal, then = o.moment->at_moment](pid_t child) {
            out_at_moment = shown_now(terminal);
            if (then) then(child);
        };
    }
    TraceCounts counts;
    const bool moment_reached = moment && trace_to_moment(pid, *moment, wstatus, counts);
    const bool ended_while_traced = o.moment && (!moment_reached || counts.ended);
    if (o.while_running) o.while_running(pid, o.keep_input_open ? input_pipe[1] : -1);
    if (o.keep_input_open) ::close(input_pipe[1]);
    // A run that does not end within its time bound is ended and fails.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ended_while_traced && ::waitpid(pid, &wstatus, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &wstatus, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    RunResult r;
    r.out = o.console_terminal ? out_at_moment + drain(terminal) : read_file(out_path);
    r.out_at_moment = out_at_moment;
    r.err = read_file(err_path);
    r.exited = WIFEXITED(wstatus);
    r.status = r.exited ? WEXITSTATUS(wstatus) : WTERMSIG(wstatus);
    r.moment_reached = moment_reached;
    r.waits_before_moment = counts.waits;
    r.calls_of_moment = counts.calls;
    r.calls_failed = counts.failed;
    r.clock_reads = counts.clock_reads;
    return r;
}

}  // namespace testing_support
