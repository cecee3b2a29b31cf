// Every way a run ends, as one table: how the ending is caused, the exit
// status, the exact bytes of standard error and of the console, and what each
// file holds afterwards. The rows are those of the README's table of endings.
// A moment inside the run (a signal while a file is written) is made to
// happen by tracing the program's system calls, and each row asserts that it
// came.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "normal_run.h"
#include "platform.h"
#include "process.h"
#include "slip.h"

namespace {

using namespace testing_support;
using Moment = RunOptions::Moment;

// What a data file holds after the run.
enum class Holds {
    complete,      // a normal run's file
    older,         // the older file of that name, untouched
    absent,        // no file of that name
    lines,         // complete lines of a normal run's file, fewer than all, and nothing after them
    torn,          // the start of a normal run's file, shorter, its last line perhaps torn; nothing after it
    text,          // exactly the row's `text` (what standard error wrote into it, say)
    slip_file,     // a normal run's slip file: its name led to the slip file
    special,       // not a regular file (a device, a FIFO): nothing to check
    introduction,  // the console's introduction: console output was redirected onto it
    directory,     // a directory of that name, still there
    untouched,     // as before the run: the same content, or still absent
    sound,         // untouched, or complete lines of a normal run's file and nothing after them
    later_lines,   // complete lines of a normal run's file, a run of them from past its start, no NUL byte
};

// What each file a row names holds at the run's end: the slip file and the
// amplitude file. Any other described file keeps the rule every ending keeps
// (untouched, or complete lines of a normal run's file and nothing after
// them), and is complete where a named file after it in the run's order was
// begun.
struct Files {
    Holds slip;
    Holds amp;
    std::optional<Holds> of(const std::string& name) const {
        if (name == slip_name) return slip;
        if (name == amp_name) return amp;
        return std::nullopt;
    }
};

const std::string older_content(std::size_t{2} * 1024 * 1024, 'x');

// The circumstances of one run, made before it starts.
struct Cause {
    TempDir dir;
    TempDir bin;  // holds a copy of the program that any user may run
    RunOptions options{.program = program_path(), .dir = dir.path()};
    bool expect_moment = false;
    std::string skip;  // why the machine cannot cause this ending
    bool mounted = false;
    int full_pipe[2] = {-1, -1};
    int lock_holder = -1;

    // A signal that ends the run may leave a core file: none is wanted here.
    Cause() {
        options.in_child = [] {
            const rlimit none{0, 0};
            ::setrlimit(RLIMIT_CORE, &none);
        };
    }
    Cause(const Cause&) = delete;
    Cause& operator=(const Cause&) = delete;
    ~Cause() {
        if (mounted) ::umount2(dir.path().c_str(), MNT_DETACH);
        for (const int fd : full_pipe) {
            if (fd >= 0) ::close(fd);
        }
        if (lock_holder >= 0) ::close(lock_holder);
    }

    void older(const std::string& name) { write_file(dir / name, older_content); }
    void both_older() { write_older_files(dir.path(), older_content); }
    // Runs as an unprivileged user: root may write any file.
    void as_nobody() {
        options.program = program_copy_for_any_user(bin);
        ::chmod(dir.path().c_str(), 0777);
        add_in_child(drop_privileges);
    }
    void add_in_child(const std::function<void()>& f) {
        options.in_child = [before = options.in_child, f] {
            if (before) before();
            f();
        };
    }
    // The test holds the lock of the file `name` for the whole run, as
    // another run would. A lock of the open file, not of the process: the
    // test's own looks at the file close other descriptors of it.
    void lock_held(const std::string& name) {
        lock_holder = ::open((dir / name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        ASSERT_GE(lock_holder, 0);
        struct flock whole {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        ASSERT_EQ(::fcntl(lock_holder, F_OFD_SETLK, &whole), 0);
    }
    // The moment `look` (its kind and target set here) is the look at the
    // file `name` at its close, the one after the last write to it: the
    // writes are counted in a normal run made first, which leaves both files
    // complete.
    void at_the_close_look(const std::string& name, Moment look) {
        RunOptions counting = options;
        counting.moment = Moment{.call = Moment::Call::write, .file = name, .nth = 1000};
        const int writes = run(counting).calls_of_moment;
        ASSERT_GT(writes, 0);
        look.call = Moment::Call::stat;
        look.file = name;
        Moment last{.call = Moment::Call::write, .file = name, .nth = writes};
        last.then = std::make_shared<const Moment>(look);
        options.moment = last;
        expect_moment = true;
    }
    // The moment `m`, whose call it fails (fail_with or takes_nothing),
    // where calls can be made to fail here; the row is skipped elsewhere.
    void failing_at(const Moment& m) {
        if (!moments_can_fail_calls()) skip = "no way here to make one call fail";
        options.moment = m;
        expect_moment = true;
    }
    // The moment `failing` comes after `first` and a pause (a wait) since.
    void fails_after_a_pause(Moment first, const Moment& failing) {
        first.then = std::make_shared<const Moment>(
            Moment{.call = Moment::Call::wait, .then = std::make_shared<const Moment>(failing)});
        options.moment = first;
        expect_moment = true;
    }
    // Sends `sig` as the program enters its nth write to `file`.
    void signal_at_write(const std::string& file, int nth, int sig) {
        signal_at(Moment{.call = Moment::Call::write, .file = file, .nth = nth}, sig);
    }
    // Sends `first` at the moment `m`, then `second` at the moment `later`.
    void signals_at(Moment m, int first, Moment later, int second) {
        later.at_moment = [second](pid_t pid) { (void)::kill(pid, second); };
        m.then = std::make_shared<const Moment>(later);
        signal_at(m, first);
    }
    void signal_at(Moment m, int sig) {
        m.at_moment = [sig](pid_t pid) { (void)::kill(pid, sig); };
        options.moment = m;
        expect_moment = true;
        // A test run as a background job starts its children with interrupts ignored.
        add_in_child([] { (void)::signal(SIGINT, SIG_DFL); });
    }
    // A file-size limit of `bytes`; the signal for it left as the test has it.
    void file_size_limit(rlim_t bytes) {
        add_in_child([bytes] {
            const rlimit limit{bytes, bytes};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
    }
    // From now on the system call fails as `call` says.
    void failing(FailingCall call) {
#if defined(__SANITIZE_ADDRESS__)
        if (call.nr == SYS_newfstatat || call.nr == SYS_close || call.nr == SYS_rt_sigprocmask) {
            skip = "the address sanitizer's own start-up needs fstat, close and the signal mask";
            return;
        }
#endif
        add_in_child([call] {
            if (!make_call_fail(call)) ::_exit(123);
        });
    }
    // Sends `sig` once the program waits for room to write.
    void signal_when_blocked_in_write(int sig) {
        add_in_child([] { (void)::signal(SIGINT, SIG_DFL); });
        options.while_running = [sig](pid_t pid, int) {
            EXPECT_TRUE(wait_until_polling(pid, POLLOUT)) << "the program never waited to write";
            (void)::kill(pid, sig);
        };
    }
    // Sends `sig` once the program waits for a reader to open a FIFO (it
    // pauses in ppoll between its attempts).
    void signal_while_waiting_for_a_reader(int sig) {
        add_in_child([] { (void)::signal(SIGINT, SIG_DFL); });
        options.while_running = [sig](pid_t pid, int) {
            EXPECT_TRUE(wait_until_polling(pid, 0)) << "the program never waited for a reader";
            (void)::kill(pid, sig);
        };
    }
    // The console output goes into a pipe that is full and that nobody reads.
    void console_into_a_full_pipe() {
        ASSERT_EQ(::pipe(full_pipe), 0);
        const int writing = full_pipe[1];
        ::fcntl(writing, F_SETFL, O_NONBLOCK);
        const std::string filler(4096, 'f');
        while (::write(writing, filler.data(), filler.size()) > 0) {
        }
        ::fcntl(writing, F_SETFL, 0);
        add_in_child([writing] { ::dup2(writing, 1); });
    }
    // The console output goes into a pipe whose reader is gone.
    void console_into_a_dead_pipe() {
        ASSERT_EQ(::pipe(full_pipe), 0);
        ::close(full_pipe[0]);
        full_pipe[0] = -1;
        add_in_child([writing = full_pipe[1]] { ::dup2(writing, 1); });
    }
    // Standard error redirected onto a file of the directory (2> or 2>>).
    void stderr_onto(const std::string& name, bool append) {
        add_in_child([path = dir / name, append] {
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC), 0666);
            ::dup2(fd, 2);
        });
    }
    // The directory on a small file system of its own, so that it fills up.
    void small_file_system(const char* size) {
        const std::string options_text = std::string("size=") + size;
        if (::mount("tmpfs", dir.path().c_str(), "tmpfs", 0, options_text.c_str()) != 0) {
            skip = std::string("cannot mount a file system here: ") + std::strerror(errno);
            return;
        }
        mounted = true;
    }
    // Starts the program with interrupt, termination and hangup blocked.
    void ending_signals_blocked() {
        add_in_child([] {
            sigset_t s;
            sigemptyset(&s);
            for (const int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&s, sig);
            ::sigprocmask(SIG_BLOCK, &s, nullptr);
        });
    }
    // Sends `sig` while the program waits for its line of input.
    void signal_while_waiting(int sig, bool interrupt_ignored = false) {
        options.keep_input_open = true;
        add_in_child([interrupt_ignored] { (void)::signal(SIGINT, interrupt_ignored ? SIG_IGN : SIG_DFL); });
        const std::string amp = dir / amp_name;
        options.while_running = [amp, sig, interrupt_ignored](pid_t pid, int input) {
            EXPECT_TRUE(wait_for_size(amp, static_cast<long long>(normal_file(amp_name).size())));
            ::usleep(50000);
            (void)::kill(pid, sig);
            if (interrupt_ignored) {
                // Ignored: the program goes on waiting until its line comes.
                ::usleep(100000);
                EXPECT_EQ(::write(input, "\n", 1), 1);
            }
            ::usleep(100000);
        };
    }
};

struct Ending {
    std::string ending;
    std::function<void(Cause&)> cause;
    bool exited;      // false: ended by the signal in `status`
    int status;       // exit status, or the signal that ended the run
    std::string err;  // standard error, exact
    std::string out;  // the console, exact
    // What the slip file and the amplitude file hold.
    Files files;
    std::string text = {};  // what a file of Holds::text holds
};

// The console of a run that ends before its prompt, after the spectral report.
std::string up_to_spectrum() { return console_transcript.substr(0, console_transcript.find("\r\n Hit")); }

std::string check_file(const std::string& path, Holds holds, const std::string& normal, const std::string& text = "",
                       const std::optional<std::string>& before = std::nullopt) {
    const bool exists = std::filesystem::exists(path) || std::filesystem::is_symlink(path);
    if (holds == Holds::untouched || holds == Holds::sound) {
        const bool as_before = before ? exists && read_file(path) == *before : !exists;
        if (as_before) return "";
        if (holds == Holds::untouched) return "is not as it was";
        const std::string lines = check_file(path, Holds::lines, normal);
        return lines.empty() || check_file(path, Holds::complete, normal).empty() ? "" : lines;
    }
    if (holds == Holds::special) return "";
    if (holds == Holds::introduction) return first_difference(introduction, read_file(path));
    if (holds == Holds::directory) return std::filesystem::is_directory(path) ? "" : "is no longer a directory";
    if (holds == Holds::absent) return exists ? "exists" : "";
    if (!exists) return "is missing";
    const std::string got = read_file(path);
    switch (holds) {
        case Holds::complete: return first_difference(normal, got);
        case Holds::older: return got == older_content ? "" : "is not the older file";
        case Holds::lines:
            if (got.size() >= normal.size()) return "is complete, not cut short";
            if (!got.empty() && !got.ends_with("\r\n")) return "ends inside a line";
            return first_difference(normal.substr(0, got.size()), got);
        case Holds::torn:
            if (got.size() >= normal.size()) return "is complete, not cut short";
            return first_difference(normal.substr(0, got.size()), got);
        case Holds::text: return first_difference(text, got);
        case Holds::later_lines: {
            if (got.find('\0') != std::string::npos) return "holds NUL bytes";
            const std::size_t at = normal.find(got);
            if (got.empty() || at == std::string::npos || at == 0 || normal[at - 1] != '\n' || !got.ends_with("\r\n"))
                return "is not whole lines from past the start of a normal run's file";
            return "";
        }
        case Holds::slip_file: return first_difference(normal_file(slip_name), got);
        case Holds::absent:
        case Holds::untouched:
        case Holds::sound:
        case Holds::special:
        case Holds::introduction:
        case Holds::directory: break;
    }
    return "";
}

void expect_ending(const Ending& e, Cause& s) {
    std::vector<std::optional<std::string>> before;
    for (const slip::OutputFileView& f : slip::output_files) {
        const std::string path = s.dir / std::string(f.name);
        before.push_back(std::filesystem::is_regular_file(path) ? std::optional(read_file(path)) : std::nullopt);
    }
    const RunResult r = run(s.options);
    if (s.expect_moment) {
        EXPECT_TRUE(r.moment_reached) << "the moment never came";
    }
    EXPECT_EQ(r.exited, e.exited);
    EXPECT_EQ(r.status, e.status);
    EXPECT_EQ(r.err, e.err);
    EXPECT_EQ(first_difference(e.out, r.out), "") << "console";
    const auto begun = [](Holds h) {
        return h != Holds::older && h != Holds::absent && h != Holds::untouched && h != Holds::directory;
    };
    for (std::size_t i = 0; i < slip::output_files.size(); ++i) {
        const std::string name(slip::output_files[i].name);
        Holds holds = Holds::sound;
        if (const std::optional<Holds> named = e.files.of(name)) {
            holds = *named;
        } else {
            for (std::size_t later = i + 1; later < slip::output_files.size(); ++later) {
                const std::optional<Holds> k = e.files.of(std::string(slip::output_files[later].name));
                if (k && begun(*k)) holds = Holds::complete;
            }
        }
        EXPECT_EQ(check_file(s.dir / name, holds, normal_file(name), e.text, before[i]), "") << name;
    }
}

// The report of a failure as the file `name` is opened or begun. Its format
// line is the latest record statement's: as the file is begun, its header
// line's (list io); as it is opened, the one before: a console line before
// the first file (the introduction) and before the amplitude file (the
// spectral records), a completed data row (no format) before any other.
std::string open_report(const std::string& name, const std::string& first) {
    const auto* const f = std::find_if(slip::output_files.begin(), slip::output_files.end(),
                                       [&](const slip::OutputFileView& v) { return v.name == name; });
    EXPECT_NE(f, slip::output_files.end()) << name << " is no described file";
    const bool begun = first.starts_with("list output start:");
    const bool after_a_console_line = f == slip::output_files.begin() || name == amp_name;
    return report(first, f->unit, name, begun || after_a_console_line);
}

// The first file a run writes: a cause that meets every data file alike (a
// directory that cannot be written, a quota on new files) meets it first.
const std::string first_name(slip::output_files.front().name);

// Built when the tests are registered, after the shared texts exist.
std::vector<Ending> endings() {
    return {
        {"normal run, older longer files", [](Cause& s) { s.both_older(); }, true, 0, "", console_transcript,
         Files{.slip = Holds::complete, .amp = Holds::complete}},
        {"interrupt while the slip file is written",
         [](Cause& s) {
             s.both_older();
             s.signal_at_write(slip_name, 3, SIGINT);
         },
         true, 1, "Interrupt\r\n", introduction, Files{.slip = Holds::lines, .amp = Holds::older}},
        {"termination request while the amplitude file is written",
         [](Cause& s) {
             s.both_older();
             s.signal_at_write(amp_name, 2, SIGTERM);
         },
         true, 1, "Killed\r\n", up_to_spectrum(), Files{.slip = Holds::complete, .amp = Holds::lines}},
        {"interrupt while waiting", [](Cause& s) { s.signal_while_waiting(SIGINT); }, true, 1, "Interrupt\r\n",
         console_transcript, Files{.slip = Holds::complete, .amp = Holds::complete}},
        {"termination request while waiting", [](Cause& s) { s.signal_while_waiting(SIGTERM); }, true, 1, "Killed\r\n",
         console_transcript, Files{.slip = Holds::complete, .amp = Holds::complete}},
        {"interrupt while started with interrupts ignored", [](Cause& s) { s.signal_while_waiting(SIGINT, true); },
         true, 0, "", console_transcript, Files{.slip = Holds::complete, .amp = Holds::complete}},
        // Started with the ending signals blocked (a mask a parent thread
        // left): let through all the same, each ends the wait as it would.
        {"interrupt while waiting, started with the ending signals blocked",
         [](Cause& s) {
             s.ending_signals_blocked();
             s.signal_while_waiting(SIGINT);
         },
         true, 1, "Interrupt\r\n", console_transcript, Files{.slip = Holds::complete, .amp = Holds::complete}},
        {"termination request while waiting, started with the ending signals blocked",
         [](Cause& s) {
             s.ending_signals_blocked();
             s.signal_while_waiting(SIGTERM);
         },
         true, 1, "Killed\r\n", console_transcript, Files{.slip = Holds::complete, .amp = Holds::complete}},
        {"hangup while waiting, started with the ending signals blocked",
         [](Cause& s) {
             s.ending_signals_blocked();
             s.signal_while_waiting(SIGHUP);
         },
         false, SIGHUP, "", console_transcript, Files{.slip = Holds::complete, .amp = Holds::complete}},
        {"abort signal while the slip file is written",
         [](Cause& s) {
             s.both_older();
             s.signal_at_write(slip_name, 2, SIGABRT);
         },
         false, SIGABRT, "IOT Trap\r\n", introduction, Files{.slip = Holds::lines, .amp = Holds::older}},
        {"arithmetic-fault signal while the amplitude file is written",
         [](Cause& s) {
             s.both_older();
             s.signal_at_write(amp_name, 3, SIGFPE);
         },
         false, SIGABRT, "Floating Exception\r\n", up_to_spectrum(),
         Files{.slip = Holds::complete, .amp = Holds::lines}},
        {"abort signal while waiting", [](Cause& s) { s.signal_while_waiting(SIGABRT); }, false, SIGABRT,
         "IOT Trap\r\n", console_transcript, Files{.slip = Holds::complete, .amp = Holds::complete}},
        {"the directory cannot be written",
         [](Cause& s) {
             s.as_nobody();
             ::chmod(s.dir.path().c_str(), 0555);
         },
         false, SIGABRT, open_report(first_name, "open: Permission denied"), introduction,
         Files{.slip = Holds::absent, .amp = Holds::absent}},
        {"Gauss_Slip.csv exists but cannot be written",
         [](Cause& s) {
             s.as_nobody();
             s.older(slip_name);
             ::chmod((s.dir / slip_name).c_str(), 0444);
         },
         false, SIGABRT, open_report(slip_name, "list output start: can't write file"), introduction,
         Files{.slip = Holds::older, .amp = Holds::absent}},
        {"Gauss_Slip.csv is a directory", [](Cause& s) { std::filesystem::create_directory(s.dir / slip_name); }, false,
         SIGABRT, open_report(slip_name, "list output start: can't write file"), introduction,
         Files{.slip = Holds::directory, .amp = Holds::absent}},
        {"Gauss_Amp.csv cannot be written",
         [](Cause& s) {
             s.as_nobody();
             s.older(amp_name);
             ::chmod((s.dir / amp_name).c_str(), 0444);
         },
         false, SIGABRT, open_report(amp_name, "list output start: can't write file"), up_to_spectrum(),
         Files{.slip = Holds::complete, .amp = Holds::older}},
        {"a file-size limit stops the slip file",
         [](Cause& s) {
             s.add_in_child([] { (void)::signal(SIGXFSZ, SIG_IGN); });
             s.file_size_limit(100000);
         },
         false, SIGABRT, report("close: File too large", 11, slip_name, false), introduction,
         Files{.slip = Holds::lines, .amp = Holds::absent}},
        {"a file-size limit, its signal at the default, stops an older longer slip file",
         [](Cause& s) {
             s.both_older();
             s.add_in_child([] { (void)::signal(SIGXFSZ, SIG_DFL); });
             s.file_size_limit(409600);
         },
         false, SIGABRT, report("close: File too large", 11, slip_name, false), introduction,
         Files{.slip = Holds::lines, .amp = Holds::older}},
        {"the disk fills up over an older sparse slip file",
         [](Cause& s) {
             s.small_file_system("256k");
             if (!s.skip.empty()) return;
             write_file(s.dir / slip_name, "");
             std::filesystem::resize_file(s.dir / slip_name, 2000000);  // a hole: takes no room
         },
         false, SIGABRT, report("close: No space left on device", 11, slip_name, false), introduction,
         Files{.slip = Holds::lines, .amp = Holds::absent}},
        {"a disk quota is exceeded while the slip file is written",
         [](Cause& s) { s.failing_at(Moment{.call = Moment::Call::write, .file = slip_name, .fail_with = EDQUOT}); },
         false, SIGABRT, report("close: Disk quota exceeded", 11, slip_name, false), introduction,
         Files{.slip = Holds::lines, .amp = Holds::absent}},
        {"a disk quota stops the creation of the slip file",
         [](Cause& s) { s.failing({.nr = SYS_openat, .arg = 2, .value = O_CREAT, .any_bit = true, .errnum = EDQUOT}); },
         false, SIGABRT, open_report(first_name, "open: Disk quota exceeded"), introduction,
         Files{.slip = Holds::absent, .amp = Holds::absent}},
        {"interrupt as the amplitude file is opened",
         [](Cause& s) {
             s.both_older();
             s.signal_at(Moment{.call = Moment::Call::open, .file = amp_name}, SIGINT);
         },
         true, 1, "Interrupt\r\n", up_to_spectrum(), Files{.slip = Holds::complete, .amp = Holds::older}},
        {"termination request as the slip file is opened",
         [](Cause& s) {
             s.both_older();
             s.signal_at(Moment{.call = Moment::Call::open, .file = slip_name}, SIGTERM);
         },
         true, 1, "Killed\r\n", introduction, Files{.slip = Holds::older, .amp = Holds::older}},
        {"termination request while console output into a full pipe blocks",
         [](Cause& s) {
             s.console_into_a_full_pipe();
             s.options.keep_input_open = true;
             s.signal_when_blocked_in_write(SIGTERM);
         },
         true, 1, "Killed\r\n", "", Files{.slip = Holds::complete, .amp = Holds::complete}},
        {"console output redirected onto Gauss_Slip.csv",
         [](Cause& s) {
             const std::string slip = s.dir / slip_name;
             s.add_in_child([slip] {
                 const int fd = ::open(slip.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
                 ::dup2(fd, 1);
             });
         },
         false, SIGABRT, open_report(slip_name, "open: file is connected to standard output"), "",
         Files{.slip = Holds::introduction, .amp = Holds::absent}},
        {"the amplitude file's device is full",
         [](Cause& s) { std::filesystem::create_symlink("/dev/full", s.dir / amp_name); }, false, SIGABRT,
         report("close: No space left on device", 12, amp_name, false), up_to_spectrum(),
         Files{.slip = Holds::complete, .amp = Holds::special}},
        {"console output cannot be written",
         [](Cause& s) {
             s.add_in_child([] {
                 const int full = ::open("/dev/full", O_WRONLY);
                 ::dup2(full, 1);
             });
         },
         false, SIGABRT, report("close: No space left on device", 6, "stdout", true, "reading"), "",
         Files{.slip = Holds::complete, .amp = Holds::complete}},
        {"console streams closed at start",
         [](Cause& s) {
             s.add_in_child([] {
                 ::close(0);
                 ::close(1);
                 ::close(2);
             });
         },
         true, 0, "", "", Files{.slip = Holds::complete, .amp = Holds::complete}},
    };
}

std::vector<Ending> more_endings() {
    std::vector<Ending> rows;
    using Ends = HandledSignal::Ends;
    for (const HandledSignal& h : handled_signals()) {
        if (h.ends == Ends::by_itself_without_word) {
            rows.push_back({std::string(h.name) + " while the slip file is written",
                            [sig = h.sig](Cause& s) {
                                s.both_older();
                                s.signal_at_write(slip_name, 3, sig);
                            },
                            false, h.sig, "", introduction, Files{.slip = Holds::lines, .amp = Holds::older}});
            rows.push_back({std::string(h.name) + " while the amplitude file is written",
                            [sig = h.sig](Cause& s) {
                                s.both_older();
                                s.signal_at_write(amp_name, 2, sig);
                            },
                            false, h.sig, "", up_to_spectrum(), Files{.slip = Holds::complete, .amp = Holds::lines}});
        }
        if (h.ends == Ends::not_at_all) {
            rows.push_back({std::string(h.name) + " while the slip file is written is ignored",
                            [sig = h.sig](Cause& s) {
                                s.both_older();
                                s.signal_at_write(slip_name, 3, sig);
                            },
                            true, 0, "", console_transcript, Files{.slip = Holds::complete, .amp = Holds::complete}});
        }
    }
    // Started with them ignored (nohup, or a parent that keeps termination
    // requests out): ignored still, even in the moment the handlers go in.
    for (const auto& [sig, name] : {std::pair{SIGHUP, "hangup"}, std::pair{SIGRTMIN, "first real-time signal"},
                                    std::pair{SIGTERM, "termination request"}}) {
        rows.push_back({std::string(name) + " while the slip file is written, started with it ignored",
                        [sig = sig](Cause& s) {
                            s.both_older();
                            s.add_in_child([sig] { (void)::signal(sig, SIG_IGN); });
                            s.signal_at_write(slip_name, 3, sig);
                        },
                        true, 0, "", console_transcript, Files{.slip = Holds::complete, .amp = Holds::complete}});
    }
    rows.push_back({"kill while the slip file is written",
                    [](Cause& s) {
                        s.both_older();
                        s.signal_at_write(slip_name, 3, SIGKILL);
                    },
                    false, SIGKILL, "", "", Files{.slip = Holds::torn, .amp = Holds::older}});
    // The signals below the first real-time one that the C library keeps for
    // itself (32 and 33 on Linux): no program can handle them, so they end
    // a run as a kill does.
    for (int sig = SIGSYS + 1; sig < SIGRTMIN; ++sig) {
        rows.push_back({"signal " + std::to_string(sig) + ", kept by the C library, while the slip file is written",
                        [sig](Cause& s) {
                            s.both_older();
                            s.signal_at_write(slip_name, 3, sig);
                        },
                        false, sig, "", "", Files{.slip = Holds::torn, .amp = Holds::older}});
    }
    rows.push_back({"kill while the amplitude file is written",
                    [](Cause& s) {
                        s.both_older();
                        s.signal_at_write(amp_name, 2, SIGKILL);
                    },
                    false, SIGKILL, "", "", Files{.slip = Holds::complete, .amp = Holds::torn}});
    for (const HandledSignal& n : handled_signals()) {
        if (n.ends != Ends::notice_then_exit_1 && n.ends != Ends::notice_then_abort) continue;
        const bool exited = n.ends == Ends::notice_then_exit_1;
        const int status = exited ? 1 : SIGABRT;
        const std::pair<const char*, void (Cause::*)()> consoles[] = {
            {"console reader gone", &Cause::console_into_a_dead_pipe},
            {"console pipe full", &Cause::console_into_a_full_pipe}};
        for (const auto& console : consoles) {
            rows.push_back({std::string(n.name) + " while the slip file is written, " + console.first,
                            [sig = n.sig, make_console = console.second](Cause& s) {
                                s.both_older();
                                (s.*make_console)();
                                s.signal_at_write(slip_name, 3, sig);
                            },
                            exited, status, n.notice, "", Files{.slip = Holds::lines, .amp = Holds::older}});
        }
    }
    // A second signal while the run ends by a first: the first decides the
    // notice and the status; only a kill, which nothing can catch, ends the
    // run at once, keeping what the closing had done.
    const Moment slip_write{.call = Moment::Call::write, .file = slip_name, .nth = 3};
    const Moment notice_write{.call = Moment::Call::write, .nth = 1, .fd = 2};
    const Moment console_write{.call = Moment::Call::write, .nth = 1, .fd = 1};
    rows.push_back({"termination request, then a hangup as its notice is written",
                    [=](Cause& s) {
                        s.both_older();
                        s.signals_at(slip_write, SIGTERM, notice_write, SIGHUP);
                    },
                    true, 1, "Killed\r\n", introduction, Files{.slip = Holds::lines, .amp = Holds::older}});
    rows.push_back({"interrupt, then an alarm as its notice is written",
                    [=](Cause& s) {
                        s.both_older();
                        s.signals_at(slip_write, SIGINT, notice_write, SIGALRM);
                    },
                    true, 1, "Interrupt\r\n", introduction, Files{.slip = Holds::lines, .amp = Holds::older}});
    rows.push_back({"hangup, then a termination request as the console is written out",
                    [=](Cause& s) {
                        s.both_older();
                        s.signals_at(slip_write, SIGHUP, console_write, SIGTERM);
                    },
                    false, SIGHUP, "", introduction, Files{.slip = Holds::lines, .amp = Holds::older}});
    // Every real-time signal, the highest too, is held while the closing runs.
    rows.push_back({"hangup, then the last real-time signal as the console is written out",
                    [=](Cause& s) {
                        s.both_older();
                        s.signals_at(slip_write, SIGHUP, console_write, SIGRTMAX);
                    },
                    false, SIGHUP, "", introduction, Files{.slip = Holds::lines, .amp = Holds::older}});
    rows.push_back({"abort signal, then a hangup as its notice is written",
                    [=](Cause& s) {
                        s.both_older();
                        s.signals_at(slip_write, SIGABRT, notice_write, SIGHUP);
                    },
                    false, SIGABRT, "IOT Trap\r\n", introduction, Files{.slip = Holds::lines, .amp = Holds::older}});
    rows.push_back({"interrupt, then a kill as its notice is written",
                    [=](Cause& s) {
                        s.both_older();
                        s.signals_at(slip_write, SIGINT, notice_write, SIGKILL);
                    },
                    false, SIGKILL, "", "", Files{.slip = Holds::lines, .amp = Holds::older}});
    // A signal that comes as the console is written out waits for the write
    // to be accounted: the closing then writes out nothing twice.
    rows.push_back({"hangup as the console is written out",
                    [](Cause& s) { s.signal_at(Moment{.call = Moment::Call::write, .nth = 1, .fd = 1}, SIGHUP); },
                    false, SIGHUP, "", console_transcript, Files{.slip = Holds::complete, .amp = Holds::complete}});
    // A wait for a reader who never comes, or for room on a console nobody
    // reads, gives way to every signal that ends the run: the run ends as
    // that signal says.
    for (const HandledSignal& h : handled_signals()) {
        if (h.ends == Ends::not_at_all) continue;
        const bool exited = h.ends == Ends::notice_then_exit_1;
        const int status = exited ? 1 : h.ends == Ends::notice_then_abort ? SIGABRT : h.sig;
        rows.push_back({std::string(h.name) + " while the run waits for a reader of a FIFO named Gauss_Slip.csv",
                        [sig = h.sig](Cause& s) {
                            ASSERT_EQ(::mkfifo((s.dir / slip_name).c_str(), 0666), 0);
                            s.signal_while_waiting_for_a_reader(sig);
                        },
                        exited, status, h.notice, introduction, Files{.slip = Holds::special, .amp = Holds::absent}});
        rows.push_back({std::string(h.name) + " while console output into a full pipe blocks",
                        [sig = h.sig](Cause& s) {
                            s.console_into_a_full_pipe();
                            s.options.keep_input_open = true;
                            s.signal_when_blocked_in_write(sig);
                        },
                        exited, status, h.notice, "", Files{.slip = Holds::complete, .amp = Holds::complete}});
    }
    // A data file that is a FIFO whose reader leaves: the run ends as the
    // console's does in that case, not by waiting for good. (An alarm ends
    // a run that would.)
    rows.push_back({"a FIFO named Gauss_Slip.csv whose reader leaves",
                    [](Cause& s) {
                        const std::string fifo = s.dir / slip_name;
                        ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
                        s.add_in_child([] { ::alarm(30); });
                        s.options.while_running = [fifo](pid_t, int) {
                            // Read the first bytes, then leave.
                            const int reader = ::open(fifo.c_str(), O_RDONLY);
                            char bytes[100];
                            EXPECT_GT(::read(reader, bytes, sizeof bytes), 0);
                            ::close(reader);
                        };
                    },
                    false, SIGABRT, report("close: Broken pipe", 11, slip_name, false), introduction,
                    Files{.slip = Holds::special, .amp = Holds::absent}});
    rows.push_back({"console output into a pipe whose reader is gone", [](Cause& s) { s.console_into_a_dead_pipe(); },
                    false, SIGABRT, report("close: Broken pipe", 6, "stdout", true, "reading"), "",
                    Files{.slip = Holds::complete, .amp = Holds::complete}});
    rows.push_back({"standard error onto Gauss_Slip.csv", [](Cause& s) { s.stderr_onto(slip_name, false); }, false,
                    SIGABRT, "", introduction, Files{.slip = Holds::text, .amp = Holds::absent},
                    open_report(slip_name, "open: file is connected to standard error")});
    rows.push_back({"standard error appended onto an older Gauss_Amp.csv",
                    [](Cause& s) {
                        s.older(amp_name);
                        s.stderr_onto(amp_name, true);
                    },
                    false, SIGABRT, "", up_to_spectrum(), Files{.slip = Holds::complete, .amp = Holds::text},
                    older_content + open_report(amp_name, "open: file is connected to standard error")});
    const std::string amp_is_slip = open_report(amp_name, "open: file was written by another unit");
    rows.push_back({"Gauss_Amp.csv a symbolic link to Gauss_Slip.csv",
                    [](Cause& s) { std::filesystem::create_symlink(slip_name, s.dir / amp_name); }, false, SIGABRT,
                    amp_is_slip, up_to_spectrum(), Files{.slip = Holds::complete, .amp = Holds::slip_file}});
    rows.push_back({"Gauss_Amp.csv a hard link to an older Gauss_Slip.csv",
                    [](Cause& s) {
                        s.older(slip_name);
                        std::filesystem::create_hard_link(s.dir / slip_name, s.dir / amp_name);
                    },
                    false, SIGABRT, amp_is_slip, up_to_spectrum(),
                    Files{.slip = Holds::complete, .amp = Holds::slip_file}});
    // The check that tells the link needs no descriptor of its own, and one
    // that cannot tell refuses.
    const auto four_open_files = [](Cause& s) {
        s.add_in_child([] {
            // As from a shell: the console streams and nothing else open.
            for (int fd = 3; fd < 1024; ++fd) ::close(fd);
            const rlimit four{4, 4};
            ::setrlimit(RLIMIT_NOFILE, &four);
        });
    };
    rows.push_back({"Gauss_Amp.csv a symbolic link to Gauss_Slip.csv, at most four open files",
                    [=](Cause& s) {
                        four_open_files(s);
                        std::filesystem::create_symlink(slip_name, s.dir / amp_name);
                    },
                    false, SIGABRT, amp_is_slip, up_to_spectrum(),
                    Files{.slip = Holds::complete, .amp = Holds::slip_file}});
    rows.push_back({"Gauss_Amp.csv a hard link to an older Gauss_Slip.csv, at most four open files",
                    [=](Cause& s) {
                        four_open_files(s);
                        s.older(slip_name);
                        std::filesystem::create_hard_link(s.dir / slip_name, s.dir / amp_name);
                    },
                    false, SIGABRT, amp_is_slip, up_to_spectrum(),
                    Files{.slip = Holds::complete, .amp = Holds::slip_file}});
    rows.push_back({"Gauss_Amp.csv a symbolic link to Gauss_Slip.csv, which the system cannot look up again",
                    [](Cause& s) {
                        std::filesystem::create_symlink(slip_name, s.dir / amp_name);
                        // Only a look-up by name, relative to the working directory (AT_FDCWD).
                        s.failing(
                            {.nr = SYS_newfstatat, .arg = 0, .value = 0xFFFFFF00U, .any_bit = false, .errnum = EACCES});
                    },
                    false, SIGABRT, open_report(amp_name, "open: Permission denied"), up_to_spectrum(),
                    Files{.slip = Holds::complete, .amp = Holds::slip_file}});
    rows.push_back({"Gauss_Slip.csv a link to /dev/null, the console output too",
                    [](Cause& s) {
                        std::filesystem::create_symlink("/dev/null", s.dir / slip_name);
                        s.add_in_child([] { ::dup2(::open("/dev/null", O_WRONLY), 1); });
                    },
                    true, 0, "", "", Files{.slip = Holds::special, .amp = Holds::complete}});
    rows.push_back({"fstat fails on the slip file",
                    [](Cause& s) {
                        s.both_older();
                        s.failing_at(Moment{.call = Moment::Call::stat, .file = slip_name, .fail_with = EIO});
                    },
                    false, SIGABRT, open_report(slip_name, "open: Input/output error"), introduction,
                    Files{.slip = Holds::older, .amp = Holds::older}});
    rows.push_back(
        {"close fails on the slip file",
         [](Cause& s) { s.failing_at(Moment{.call = Moment::Call::close, .file = slip_name, .fail_with = EIO}); },
         false, SIGABRT, report("close: Input/output error", 11, slip_name, false), introduction,
         Files{.slip = Holds::complete, .amp = Holds::absent}});
    rows.push_back({"ftruncate fails over an older slip file",
                    [](Cause& s) {
                        s.both_older();
                        s.failing_at(Moment{.call = Moment::Call::cut, .file = slip_name, .fail_with = EIO});
                    },
                    false, SIGABRT, open_report(slip_name, "list output start: Input/output error"), introduction,
                    Files{.slip = Holds::older, .amp = Holds::older}});
    rows.push_back(
        {"ftruncate is interrupted every time over an older slip file",
         [](Cause& s) {
             s.both_older();
             s.failing_at(Moment{.call = Moment::Call::cut, .file = slip_name, .fail_with = EINTR, .each_time = true});
         },
         false, SIGABRT, open_report(slip_name, "list output start: Interrupted system call"), introduction,
         Files{.slip = Holds::older, .amp = Holds::older}});
    // One interrupted cut is tried again; none once an interrupt is recorded.
    rows.push_back({"ftruncate interrupted once over older files",
                    [](Cause& s) {
                        s.both_older();
                        s.failing_at(Moment{.call = Moment::Call::cut, .file = slip_name, .fail_with = EINTR});
                    },
                    true, 0, "", console_transcript, Files{.slip = Holds::complete, .amp = Holds::complete}});
    rows.push_back({"ftruncate of the slip file interrupted, an interrupt recorded at it",
                    [](Cause& s) {
                        if (!moments_can_fail_calls()) s.skip = "no way here to make one call fail";
                        s.both_older();
                        // A second try would meet a kill.
                        s.signals_at(Moment{.call = Moment::Call::cut, .file = slip_name, .fail_with = EINTR}, SIGINT,
                                     Moment{.call = Moment::Call::cut, .file = slip_name}, SIGKILL);
                        s.expect_moment = false;
                    },
                    true, 1, "Interrupt\r\n", introduction, Files{.slip = Holds::older, .amp = Holds::older}});
    // The emptying succeeds; the cut after a line torn by a file-size limit
    // fails.
    rows.push_back({"the cut after a failed write-out fails",
                    [](Cause& s) {
                        s.add_in_child([] { (void)::signal(SIGXFSZ, SIG_IGN); });
                        s.file_size_limit(100000);
                        s.failing({.nr = SYS_ftruncate, .arg = 1, .value = 1, .any_bit = false, .errnum = EIO});
                    },
                    false, SIGABRT, report("endfile: truncation failed in endfile", 11, slip_name, false), introduction,
                    Files{.slip = Holds::torn, .amp = Holds::absent}});
    rows.push_back(
        {"ftruncate fails, files created by the run",
         [](Cause& s) { s.failing({.nr = SYS_ftruncate, .arg = 0, .value = 0, .any_bit = false, .errnum = EIO}); },
         true, 0, "", console_transcript, Files{.slip = Holds::complete, .amp = Holds::complete}});
    // The last write-out of the slip file is cut short by a file-size limit
    // while a termination request arrives: the request is acted on, not the
    // report of the failed write-out.
    rows.push_back({"termination request as a failed write-out would be reported",
                    [](Cause& s) {
                        s.add_in_child([] { (void)::signal(SIGXFSZ, SIG_IGN); });
                        s.file_size_limit(470000);
                        s.signal_at_write(slip_name, 8, SIGTERM);
                    },
                    true, 1, "Killed\r\n", introduction, Files{.slip = Holds::lines, .amp = Holds::absent}});
    // Record 8 on a terminal is the last write before the slip file is
    // opened: an interrupt then keeps the file from being created at all.
    // The terminal had room for the line, so the write that had begun
    // shows it whole before the interrupt is acted on.
    rows.push_back({"interrupt as the introduction's last line shows on a terminal",
                    [](Cause& s) {
                        s.options.console_terminal = true;
                        s.signal_at(Moment{.call = Moment::Call::write, .nth = 8, .fd = 1}, SIGINT);
                    },
                    true, 1, "Interrupt\r\n", introduction, Files{.slip = Holds::absent, .amp = Holds::absent}});
    // An interrupt as the slip file's last bytes go out, before the
    // spectrum's console lines: each console line acts on a recorded signal
    // before it is written, so none of them reaches the console.
    rows.push_back({"interrupt as the slip file's last bytes go out",
                    [](Cause& s) {
                        s.both_older();
                        s.signal_at_write(slip_name, 8, SIGINT);
                    },
                    true, 1, "Interrupt\r\n", introduction, Files{.slip = Holds::complete, .amp = Holds::older}});
    // Where no lock can be had, the file is not written: unlocked, another
    // run could empty and cut it under this one.
    rows.push_back({"no lock can be had on the slip file",
                    [](Cause& s) {
                        s.both_older();
                        s.failing_at(Moment{.call = Moment::Call::lock, .file = slip_name, .fail_with = ENOLCK});
                    },
                    false, SIGABRT, open_report(slip_name, "list output start: No locks available"), introduction,
                    Files{.slip = Holds::older, .amp = Holds::older}});
    // An attempt at the lock interrupted once is made again.
    rows.push_back({"an attempt at the slip file's lock interrupted once",
                    [](Cause& s) {
                        s.both_older();
                        s.failing_at(Moment{.call = Moment::Call::lock, .fail_with = EINTR});
                    },
                    true, 0, "", console_transcript, Files{.slip = Holds::complete, .amp = Holds::complete}});
    // The same when the failure comes only after some waiting: for the
    // lock another run holds, or for a FIFO's reader.
    rows.push_back({"the slip file's lock, waited for, can no longer be had",
                    [](Cause& s) {
                        if (!moments_can_fail_calls()) s.skip = "no way here to make one call fail";
                        s.both_older();
                        s.lock_held(slip_name);
                        s.fails_after_a_pause(
                            Moment{.call = Moment::Call::lock, .file = slip_name},
                            Moment{.call = Moment::Call::lock, .file = slip_name, .fail_with = ENOLCK});
                    },
                    false, SIGABRT, open_report(slip_name, "list output start: No locks available"), introduction,
                    Files{.slip = Holds::older, .amp = Holds::older}});
    rows.push_back({"a FIFO named Gauss_Slip.csv that, waited on for a reader, can no longer be opened",
                    [](Cause& s) {
                        if (!moments_can_fail_calls()) s.skip = "no way here to make one call fail";
                        ASSERT_EQ(::mkfifo((s.dir / slip_name).c_str(), 0666), 0);
                        // Its second opening finds no reader; the next one, after a pause, fails.
                        s.fails_after_a_pause(
                            Moment{.call = Moment::Call::open, .file = slip_name, .nth = 2},
                            Moment{.call = Moment::Call::open, .file = slip_name, .fail_with = EACCES});
                    },
                    false, SIGABRT, open_report(slip_name, "open: Permission denied"), introduction,
                    Files{.slip = Holds::special, .amp = Holds::absent}});
    // A wait that fails leads to no call that could block with the signals
    // held back: the run ends with the report.
    rows.push_back({"the wait for console input fails",
                    [](Cause& s) {
                        s.options.keep_input_open = true;
                        s.failing_at(Moment{.call = Moment::Call::wait, .fail_with = ENOMEM});
                    },
                    false, SIGABRT, report("list read start: Cannot allocate memory", 5, "stdin", true, "reading"),
                    console_transcript, Files{.slip = Holds::complete, .amp = Holds::complete}});
    // Whether the slip file is the console's output cannot be told: refused,
    // as the check between the two data files refuses. (The first look at
    // the console output's descriptor is that check's.)
    rows.push_back({"whether the slip file is the console output cannot be told",
                    [](Cause& s) {
                        const std::string slip = s.dir / slip_name;
                        s.add_in_child([slip] {
                            const int fd = ::open(slip.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
                            ::dup2(fd, 1);
                        });
                        // The look at the console output's descriptor as the slip file is opened.
                        s.failing_at(Moment{.call = Moment::Call::open,
                                            .file = slip_name,
                                            .then = std::make_shared<const Moment>(
                                                Moment{.call = Moment::Call::stat, .fd = 1, .fail_with = EIO})});
                    },
                    false, SIGABRT, open_report(slip_name, "open: Input/output error"), "",
                    Files{.slip = Holds::introduction, .amp = Holds::absent}});
    // An interrupted write to a regular file is made again; an interrupted
    // close has closed the descriptor (Linux): neither is a failure.
    rows.push_back({"a write to the slip file interrupted once",
                    [](Cause& s) {
                        s.both_older();
                        s.failing_at(
                            Moment{.call = Moment::Call::write, .file = slip_name, .nth = 2, .fail_with = EINTR});
                    },
                    true, 0, "", console_transcript, Files{.slip = Holds::complete, .amp = Holds::complete}});
    rows.push_back(
        {"every close of a data file interrupted",
         [](Cause& s) { s.failing({.nr = SYS_close, .arg = 0, .value = 3, .any_bit = false, .errnum = EINTR}); }, true,
         0, "", console_transcript, Files{.slip = Holds::complete, .amp = Holds::complete}});
    // A write that takes no byte and reports nothing is not tried for good.
    rows.push_back({"every write to the slip file takes nothing from its second on",
                    [](Cause& s) {
                        s.both_older();
                        s.failing_at(
                            Moment{.call = Moment::Call::write, .file = slip_name, .nth = 2, .takes_nothing = true});
                    },
                    false, SIGABRT, report("close: Input/output error", 11, slip_name, false), introduction,
                    Files{.slip = Holds::lines, .amp = Holds::older}});
    // Once an interrupt is recorded, an interrupted write is not made again.
    rows.push_back(
        {"every write to the slip file interrupted, an interrupt recorded at the first",
         [](Cause& s) {
             if (!moments_can_fail_calls()) s.skip = "no way here to make one call fail";
             s.both_older();
             s.signal_at(Moment{.call = Moment::Call::write, .file = slip_name, .fail_with = EINTR, .each_time = true},
                         SIGINT);
         },
         true, 1, "Interrupt\r\n", introduction, Files{.slip = Holds::lines, .amp = Holds::older}});
    // A call interrupted every time, no signal recorded (a system that
    // fails it so): tried again a bounded number of times, then reported.
    // (An alarm ends a run that would try for good.)
    rows.push_back({"every write to the slip file interrupted, no signal recorded",
                    [](Cause& s) {
                        s.add_in_child([] { ::alarm(30); });
                        s.failing_at(Moment{
                            .call = Moment::Call::write, .file = slip_name, .fail_with = EINTR, .each_time = true});
                    },
                    false, SIGABRT, report("close: Interrupted system call", 11, slip_name, false), introduction,
                    Files{.slip = Holds::text, .amp = Holds::absent}});
    // The signal mask cannot be set at start: the run could not let the
    // ending signals through, and ends before it begins, with the report.
    rows.push_back({"the signal mask cannot be set at start",
                    [](Cause& s) {
                        s.failing({.nr = SYS_rt_sigprocmask, .arg = 0, .value = 0, .any_bit = false, .errnum = EINVAL});
                    },
                    false, SIGABRT,
                    "signal mask: Invalid argument\r\napparent state: unit 0 named stderr\r\n"
                    "lately writing sequential formatted external IO\r\n",
                    "", Files{.slip = Holds::absent, .amp = Holds::absent}});
    rows.push_back({"every wait interrupted, no signal recorded",
                    [](Cause& s) {
                        s.add_in_child([] { ::alarm(30); });
                        s.failing({.nr = SYS_ppoll, .arg = 0, .value = 0, .any_bit = false, .errnum = EINTR});
                    },
                    false, SIGABRT, report("list read start: Interrupted system call", 5, "stdin", true, "reading"),
                    console_transcript, Files{.slip = Holds::complete, .amp = Holds::complete}});
    rows.push_back(
        {"every attempt at the slip file's lock interrupted, no signal recorded",
         [](Cause& s) {
             s.both_older();
             s.add_in_child([] { ::alarm(30); });
             s.failing_at(Moment{.call = Moment::Call::lock, .file = slip_name, .fail_with = EINTR, .each_time = true});
         },
         // The interrupted tries take the clock's second too: the wait is said.
         false, SIGABRT,
         slip_name + ": waiting for the lock another program holds\r\n" +
             open_report(slip_name, "list output start: Interrupted system call"),
         introduction, Files{.slip = Holds::older, .amp = Holds::older}});
    // Another program empties the slip file while the run writes it (a
    // shell's `>Gauss_Slip.csv`), here just before the run's second write:
    // nothing more is written, which would land past the file's end behind
    // NUL bytes, and the run does not end as a success.
    rows.push_back(
        {"another program empties the slip file while the run writes it",
         [](Cause& s) {
             s.both_older();
             Moment emptied{.call = Moment::Call::stat, .file = slip_name};
             emptied.at_moment = [path = s.dir / slip_name](pid_t) { EXPECT_EQ(::truncate(path.c_str(), 0), 0); };
             s.options.moment = Moment{
                 .call = Moment::Call::write, .file = slip_name, .then = std::make_shared<const Moment>(emptied)};
             s.expect_moment = true;
         },
         false, SIGABRT, report("close: file was cut short by another program", 11, slip_name, false), introduction,
         Files{.slip = Holds::text, .amp = Holds::older}});
    // An interrupt comes as the slip file's second write goes out, and
    // another program empties the file before the run, acting on it,
    // writes out the lines it holds: that last write-out looks at the
    // length too, and writes nothing into the emptied file.
    rows.push_back({"another program empties the slip file before the write-out an interrupt makes",
                    [](Cause& s) {
                        Moment emptied{.call = Moment::Call::stat, .file = slip_name};
                        emptied.at_moment = [path = s.dir / slip_name](pid_t) {
                            EXPECT_EQ(::truncate(path.c_str(), 0), 0);
                        };
                        Moment second{.call = Moment::Call::write, .file = slip_name, .nth = 2};
                        second.then = std::make_shared<const Moment>(emptied);
                        s.signal_at(second, SIGINT);
                    },
                    true, 1, "Interrupt\r\n", introduction, Files{.slip = Holds::text, .amp = Holds::absent}});
    // Emptied between the run's look and its write (the look and the
    // write are two calls): the write goes to the file's end, never past
    // it behind NUL bytes, and the file comes out short at the close.
    rows.push_back({"another program empties the slip file between the run's look and its write",
                    [](Cause& s) {
                        s.both_older();
                        Moment emptied{.call = Moment::Call::write, .file = slip_name, .nth = 2};
                        emptied.at_moment = [path = s.dir / slip_name](pid_t) {
                            EXPECT_EQ(::truncate(path.c_str(), 0), 0);
                        };
                        s.options.moment = emptied;
                        s.expect_moment = true;
                    },
                    false, SIGABRT, report("close: file was cut short by another program", 11, slip_name, false),
                    introduction, Files{.slip = Holds::later_lines, .amp = Holds::older}});
    // After the run's last write to it, the slip file is moved away, or
    // another renamed over it (an editor's save): the name no longer leads
    // to the run's bytes, and the run does not end as a success.
    rows.push_back({"another program moves the slip file away after the run's last write to it",
                    [](Cause& s) {
                        Moment moved;
                        moved.at_moment = [&dir = s.dir](pid_t) {
                            EXPECT_EQ(::rename((dir / slip_name).c_str(), (dir / "keep.csv").c_str()), 0);
                        };
                        s.at_the_close_look(slip_name, moved);
                    },
                    false, SIGABRT, report("close: file was moved or removed by another program", 11, slip_name, false),
                    introduction, Files{.slip = Holds::absent, .amp = Holds::untouched}});
    rows.push_back({"another program renames a file over the slip file after the run's last write to it",
                    [](Cause& s) {
                        Moment replaced;
                        replaced.at_moment = [&dir = s.dir](pid_t) {
                            write_file(dir / "saved.csv", "the editor's text\n");
                            EXPECT_EQ(::rename((dir / "saved.csv").c_str(), (dir / slip_name).c_str()), 0);
                        };
                        s.at_the_close_look(slip_name, replaced);
                    },
                    false, SIGABRT, report("close: file was moved or removed by another program", 11, slip_name, false),
                    introduction, Files{.slip = Holds::text, .amp = Holds::untouched}, "the editor's text\n"});
    // The slip file's length cannot be told at its close (the look that
    // follows its last write): a failed close, not a failed cut.
    rows.push_back({"the slip file's length cannot be told at its close",
                    [](Cause& s) {
                        if (!moments_can_fail_calls()) s.skip = "no way here to make one call fail";
                        s.at_the_close_look(slip_name, Moment{.fail_with = EIO});
                    },
                    false, SIGABRT, report("close: Input/output error", 11, slip_name, false), introduction,
                    Files{.slip = Holds::complete, .amp = Holds::untouched}});
    // Emptied after the run's last write to it: found at the close.
    rows.push_back({"another program empties the slip file after the run's last write to it",
                    [](Cause& s) {
                        Moment emptied;
                        emptied.at_moment = [path = s.dir / slip_name](pid_t) {
                            EXPECT_EQ(::truncate(path.c_str(), 0), 0);
                        };
                        s.at_the_close_look(slip_name, emptied);
                    },
                    false, SIGABRT, report("close: file was cut short by another program", 11, slip_name, false),
                    introduction, Files{.slip = Holds::text, .amp = Holds::untouched}});
    // The console output into the FIFO that is the slip file: refused as
    // for a regular file, the console's text alone in the FIFO.
    rows.push_back({"console output into a FIFO named Gauss_Slip.csv",
                    [](Cause& s) {
                        ASSERT_EQ(::mkfifo((s.dir / slip_name).c_str(), 0666), 0);
                        // Opened for update: the FIFO has a reader and never blocks the test.
                        s.add_in_child([fifo = s.dir / slip_name] { ::dup2(::open(fifo.c_str(), O_RDWR), 1); });
                    },
                    false, SIGABRT, open_report(slip_name, "open: file is connected to standard output"), "",
                    Files{.slip = Holds::special, .amp = Holds::absent}});
    return rows;
}

void PrintTo(const Ending& e, std::ostream* os) { *os << e.ending; }

class Endings : public ::testing::TestWithParam<Ending> {};

TEST_P(Endings, StatusStandardErrorConsoleAndFiles) {
    Cause s;
    GetParam().cause(s);
    if (!s.skip.empty()) GTEST_SKIP() << s.skip;
    expect_ending(GetParam(), s);
}

// Each row is a test of its own, named after its ending.
std::string row_name(const ::testing::TestParamInfo<Ending>& info) {
    std::string name;
    bool upper = true;
    for (const char* p = info.param.ending.c_str(); *p != '\0'; ++p) {
        if (std::isalnum(static_cast<unsigned char>(*p)) == 0) {
            upper = true;
        } else {
            name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*p))) : *p;
            upper = false;
        }
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Run, Endings, ::testing::ValuesIn(endings()), row_name);
INSTANTIATE_TEST_SUITE_P(Every, Endings, ::testing::ValuesIn(more_endings()), row_name);

}  // namespace

namespace {

// Too little memory, at every limit from plenty down to where the C library
// cannot even start the program: each run ends normally or with the
// runtime's report, never with a message of the C++ library.
TEST(Memory, TooLittleEndsWithTheRuntimesReport) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer asks for memory of its own before the program starts";
#endif
    int normal = 0;
    int reports = 0;
    for (rlim_t kib = 1024; kib >= 128; kib -= 16) {
        SCOPED_TRACE("data limit " + std::to_string(kib) + " KiB");
        TempDir dir;
        RunOptions o{.program = program_path(), .dir = dir.path()};
        o.in_child = [kib] {
            const rlimit limit{kib * 1024, kib * 1024};
            ::setrlimit(RLIMIT_DATA, &limit);
        };
        const RunResult r = run(o);
        const std::string slip = dir / slip_name;
        if (r.exited && r.status == 0) {
            ++normal;
            EXPECT_EQ(r.out, console_transcript);
            EXPECT_EQ(check_file(slip, Holds::complete, normal_file(slip_name)), "");
            continue;
        }
        const std::string first = "malloc failure: out of free space";
        if (!r.err.starts_with(first)) {
            // The C library could not start the program: the sweep is over.
            EXPECT_EQ(r.out, "");
            EXPECT_FALSE(file_exists(slip));
            break;
        }
        ++reports;
        // Memory asked for once the introduction is printed is a data
        // file's (the slip file's samples, a file's stream); before, the
        // console's.
        bool named = r.err == report(first, 6, "stdout", true);
        if (r.out == introduction) {
            named = std::any_of(slip::output_files.begin(), slip::output_files.end(), [&](const auto& f) {
                return r.err == report(first, f.unit, std::string(f.name), true) ||
                       r.err == report(first, f.unit, std::string(f.name), false);
            });
        }
        EXPECT_TRUE(named) << r.err;
        EXPECT_FALSE(r.exited);
        EXPECT_EQ(r.status, SIGABRT);
        EXPECT_EQ(r.out, console_transcript.substr(0, r.out.size()));
        if (file_exists(slip)) {
            EXPECT_EQ(check_file(slip, Holds::lines, normal_file(slip_name)), "");
        }
    }
    EXPECT_GT(normal, 0);
    EXPECT_GT(reports, 0);
}

}  // namespace

namespace {

// Two runs at once in one directory: the first is held as it enters its 5th
// write to the slip file, the file's lock in its hands; the second starts
// then and must wait for the lock. One of them is ended by a signal; the
// other must go on to its normal end, and every file must end as from one
// run: no NUL bytes, no mixed or older bytes.
struct SharedDirectoryCase {
    const char* name;
    int sig;
    bool end_first;  // end the run that writes, not the one that waits
    bool exited;     // how the ended run ends: exit status or signal
    int status;
    const char* err;
    bool console_introduction;  // its console shows the introduction, else nothing
};

void PrintTo(const SharedDirectoryCase& c, std::ostream* os) { *os << c.name; }

class SharedDirectory : public ::testing::TestWithParam<SharedDirectoryCase> {};

TEST_P(SharedDirectory, TheRunThatGoesOnWritesWholeFiles) {
    const SharedDirectoryCase& c = GetParam();
    TempDir dir;
    write_older_files(dir.path(), older_content);
    RunOptions first{.program = program_path(), .dir = dir.path()};
    RunOptions second{.program = program_path(), .dir = dir.path()};
    for (RunOptions* o : {&first, &second}) {
        o->in_child = [] {
            const rlimit none{0, 0};
            ::setrlimit(RLIMIT_CORE, &none);
        };
    }
    RunResult second_result;
    bool second_waited = false;
    std::thread second_thread;
    std::promise<void> waiting;
    first.moment = Moment{.call = Moment::Call::write, .file = slip_name, .nth = 5, .at_moment = [&](pid_t first_pid) {
                              second.while_running = [&](pid_t pid, int) {
                                  second_waited = wait_until_polling(pid, 0);
                                  if (c.end_first) {
                                      waiting.set_value();
                                  } else {
                                      (void)::kill(pid, c.sig);
                                  }
                              };
                              if (!c.end_first) {
                                  second_result = run(second);
                                  return;
                              }
                              second_thread = std::thread([&] { second_result = run(second); });
                              waiting.get_future().wait();
                              (void)::kill(first_pid, c.sig);
                          }};
    const RunResult first_result = run(first);
    if (second_thread.joinable()) second_thread.join();
    ASSERT_TRUE(first_result.moment_reached) << "the first run never reached its 5th write";
    EXPECT_TRUE(second_waited) << "the second run never waited for the first";
    const RunResult& ended = c.end_first ? first_result : second_result;
    const RunResult& went_on = c.end_first ? second_result : first_result;
    EXPECT_EQ(ended.exited, c.exited);
    EXPECT_EQ(ended.status, c.status);
    EXPECT_EQ(ended.err, c.err);
    EXPECT_EQ(ended.out, c.console_introduction ? introduction : "");
    EXPECT_TRUE(went_on.exited);
    EXPECT_EQ(went_on.status, 0);
    EXPECT_EQ(went_on.err, "");
    EXPECT_EQ(went_on.out, console_transcript);
    EXPECT_EQ(files_differ_from_normal(dir.path()), "");
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SharedDirectory,
    ::testing::Values(SharedDirectoryCase{"TerminationOfTheWaitingRun", SIGTERM, false, true, 1, "Killed\r\n", true},
                      SharedDirectoryCase{"HangupOfTheWaitingRun", SIGHUP, false, false, SIGHUP, "", true},
                      SharedDirectoryCase{"KillOfTheWaitingRun", SIGKILL, false, false, SIGKILL, "", false},
                      SharedDirectoryCase{"TerminationOfTheWritingRun", SIGTERM, true, true, 1, "Killed\r\n", true},
                      SharedDirectoryCase{"UserSignalToTheWritingRun", SIGUSR1, true, false, SIGUSR1, "", true},
                      SharedDirectoryCase{"KillOfTheWritingRun", SIGKILL, true, false, SIGKILL, "", false}),
    [](const ::testing::TestParamInfo<SharedDirectoryCase>& row) { return std::string(row.param.name); });

}  // namespace

namespace {

// How many of the process's descriptors lead to the file at `path`.
int descriptors_on(pid_t pid, const std::string& path) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        std::error_code ignored;
        if (std::filesystem::read_symlink(entry.path(), ignored) == path) ++count;
    }
    return count;
}

// Every notice comes after the data files are finished and closed: whoever
// reads the notice finds the files as they will stay.
TEST(Notices, ComeOnceTheDataFilesAreClosed) {
    for (const HandledSignal& h : handled_signals()) {
        if (std::string(h.notice).empty()) continue;
        SCOPED_TRACE(h.name);
        Cause s;
        s.both_older();
        const std::string slip = s.dir / slip_name;
        int open_at_notice = -1;
        // As the notice's write begins.
        Moment notice{.call = Moment::Call::write, .nth = 1, .fd = 2};
        notice.at_moment = [&](pid_t pid) { open_at_notice = descriptors_on(pid, slip); };
        Moment signalled{.call = Moment::Call::write, .file = slip_name, .nth = 3};
        signalled.then = std::make_shared<const Moment>(notice);
        s.signal_at(signalled, h.sig);
        const RunResult r = run(s.options);
        EXPECT_TRUE(r.moment_reached);
        EXPECT_EQ(r.err, h.notice);
        EXPECT_EQ(check_file(slip, Holds::lines, normal_file(slip_name)), "");
        EXPECT_EQ(open_at_notice, 0);
    }
}

// A recorded interrupt ends the run before the next row, even inside a
// block of rows the phase hands over together. It comes at a write that
// makes room for a row in the middle of a block; that row still goes in,
// and nothing after it: the closing's write adds one row of the slip file.
TEST(Interrupt, EndsTheRunBetweenTwoRowsOfOneBlock) {
    Cause s;
    s.both_older();
    const std::string slip = s.dir / slip_name;
    long long before_closing = -1;
    Moment closing_write{.call = Moment::Call::write, .file = slip_name, .nth = 1};
    closing_write.at_moment = [&](pid_t) { before_closing = static_cast<long long>(std::filesystem::file_size(slip)); };
    Moment interrupted{.call = Moment::Call::write, .file = slip_name, .nth = 3};
    interrupted.then = std::make_shared<const Moment>(closing_write);
    s.signal_at(interrupted, SIGINT);
    const RunResult r = run(s.options);
    EXPECT_TRUE(r.moment_reached);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Interrupt\r\n");
    EXPECT_EQ(check_file(slip, Holds::lines, normal_file(slip_name)), "");
    const auto row = static_cast<long long>(slip::slip_file.row.width()) + 2;
    EXPECT_EQ(static_cast<long long>(std::filesystem::file_size(slip)) - before_closing, row);
}

// A slip file that could only be read at the open, and may be written by
// the time of its first line, is reopened for update; the descriptor read
// from is closed, not left to the end of the process.
TEST(ReadOnlyAtTheOpen, ReopenedForUpdateLeavesNoDescriptorBehind) {
    Cause s;
    s.as_nobody();
    s.older(slip_name);
    const std::string slip = s.dir / slip_name;
    ::chmod(slip.c_str(), 0444);
    int left_open = -1;
    Moment exit{.call = Moment::Call::exit};
    exit.at_moment = [&](pid_t pid) { left_open = descriptors_on(pid, slip); };
    // The read-only open (the second): from now on the file may be written.
    Moment read_only_open{.call = Moment::Call::open, .file = slip_name, .nth = 2};
    read_only_open.at_moment = [slip](pid_t) { ::chmod(slip.c_str(), 0666); };
    read_only_open.then = std::make_shared<const Moment>(exit);
    s.options.moment = read_only_open;
    const RunResult r = run(s.options);
    EXPECT_TRUE(r.moment_reached);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(files_differ_from_normal(s.dir.path()), "");
    EXPECT_EQ(left_open, 0);
}

}  // namespace

namespace {

// The flags of the running process's descriptor for the file at `path`
// (its /proc fdinfo), or -1 where it has none.
int open_flags(pid_t pid, const std::string& path) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto& entry : std::filesystem::directory_iterator(fds)) {
        std::error_code ec;
        if (std::filesystem::read_symlink(entry.path(), ec) != path) continue;
        const std::string info =
            read_file("/proc/" + std::to_string(pid) + "/fdinfo/" + entry.path().filename().string());
        const std::size_t at = info.find("flags:");
        if (at != std::string::npos) return static_cast<int>(std::stol(info.substr(at + 6), nullptr, 8));
    }
    return -1;
}

// A reader of a FIFO, in a process of its own: opens it (waiting there for
// a writer) and copies all it reads into a file until the end of its data.
class FifoReader {
public:
    FifoReader(const std::string& fifo, std::string copy) : copy_(std::move(copy)) {
        pid_ = ::fork();
        if (pid_ != 0) return;
        const int in = ::open(fifo.c_str(), O_RDONLY);
        const int out = ::open(copy_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        char bytes[65536];
        ssize_t n = 0;
        while ((n = ::read(in, bytes, sizeof bytes)) > 0) {
            if (::write(out, bytes, static_cast<std::size_t>(n)) != n) ::_exit(2);
        }
        ::_exit(n == 0 ? 0 : 1);
    }
    FifoReader(const FifoReader&) = delete;
    FifoReader& operator=(const FifoReader&) = delete;
    ~FifoReader() {
        if (pid_ > 0 && !gone_) {
            (void)::kill(pid_, SIGKILL);
            (void)::waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }
    // Whether it met the end of its data (waited for up to `tenths` tenths
    // of a second).
    bool gone(int tenths = 100) {
        for (int i = 0; i < tenths * 10 && !gone_; ++i) {
            gone_ = ::waitpid(pid_, nullptr, WNOHANG) == pid_;
            if (!gone_) ::usleep(10000);
        }
        return gone_;
    }
    // What it read, once gone.
    std::string read() {
        EXPECT_TRUE(gone()) << "the FIFO's reader never met the end of its data";
        return file_exists(copy_) ? read_file(copy_) : std::string();
    }

private:
    std::string copy_;
    pid_t pid_ = -1;
    bool gone_ = false;
};

// A reader already waiting on a FIFO named Gauss_Slip.csv when the run
// opens it reads the whole file: the run opens a FIFO once, for writing.
// (Opened for update first, the reader's open would go on, and with that
// opening closed before the writing one the reader would meet the end of
// its data; the moment between the two openings is held here until the
// reader is gone. An alarm ends a run that would then wait for good.)
TEST(Fifo, AReaderWaitingBeforeTheRunReadsTheWholeFile) {
    TempDir dir;
    const std::string fifo = dir / slip_name;
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    FifoReader reader(fifo, dir / "read.csv");
    ASSERT_TRUE(wait_until_in_call(reader.pid(), SYS_openat)) << "the reader never waited in its open";
    RunOptions o{.program = program_path(), .dir = dir.path()};
    o.in_child = [] { ::alarm(10); };
    // A second opening of the FIFO: the reader has gone by then.
    o.moment = Moment{.call = Moment::Call::open, .file = slip_name, .nth = 2, .at_moment = [&reader](pid_t) {
                          (void)reader.gone(30);
                      }};
    const RunResult r = run(o);
    EXPECT_FALSE(r.moment_reached) << "the FIFO was opened twice";
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, console_transcript);
    EXPECT_EQ(reader.read(), normal_file(slip_name));
}

// Two runs whose slip file is one FIFO: the second, started while the first
// writes it (held at its second write until the second has said it waits),
// waits for the FIFO's lock; the reader gets the two files one after the
// other, each whole, never interleaved.
TEST(Fifo, TwoRunsWriteOneFifoOneAfterTheOther) {
    TempDir dir;
    const std::string fifo = dir / slip_name;
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    FifoReader reader(fifo, dir / "read.csv");
    std::atomic<bool> second_said{false};
    RunOptions second{.program = program_path(), .dir = dir.path()};
    second.in_child = [] { ::alarm(30); };
    second.moment =
        Moment{.call = Moment::Call::write, .at_moment = [&second_said](pid_t) { second_said = true; }, .fd = 2};
    std::future<RunResult> second_run;
    RunOptions first{.program = program_path(), .dir = dir.path()};
    first.in_child = [] { ::alarm(30); };
    first.moment = Moment{.call = Moment::Call::write, .file = slip_name, .nth = 2, .at_moment = [&](pid_t) {
                              second_run = std::async(std::launch::async, [&second] { return run(second); });
                              for (int i = 0; i < 2000 && !second_said; ++i) ::usleep(10000);
                          }};
    const RunResult r = run(first);
    ASSERT_TRUE(r.moment_reached);
    const RunResult other = second_run.get();
    EXPECT_TRUE(other.moment_reached) << "the second run never said it waits";
    for (const RunResult* each : {&r, &other}) {
        EXPECT_TRUE(each->exited);
        EXPECT_EQ(each->status, 0);
        EXPECT_EQ(each->out, console_transcript);
    }
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(other.err.starts_with(slip_name + ": waiting for the lock that process ")) << other.err;
    EXPECT_EQ(first_difference(normal_file(slip_name) + normal_file(slip_name), reader.read()), "");
    EXPECT_EQ(read_file(dir / amp_name), normal_file(amp_name));
}

// A signal that ends the run while it writes a FIFO whose reader is slow
// (here it reads nothing until the run has ended, so the FIFO fills and the
// run waits for room in the middle of a write-out): what the reader gets ends with a whole line (the run
// writes a FIFO in pieces that end at line ends).
TEST(Fifo, AnEndingSignalLeavesASlowReaderWholeLines) {
    const struct {
        int sig;
        bool exited;
        int status;
        const char* err;
    } cases[] = {{SIGINT, true, 1, "Interrupt\r\n"}, {SIGTERM, true, 1, "Killed\r\n"}, {SIGUSR1, false, SIGUSR1, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::strsignal(c.sig));
        TempDir dir;
        const std::string fifo = dir / slip_name;
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        // Room for a few pieces only: the FIFO fills in the middle of the
        // run's first write-out.
        ASSERT_GE(::fcntl(reader, F_SETPIPE_SZ, 4 * PIPE_BUF), 0);
        RunOptions o{.program = program_path(), .dir = dir.path()};
        o.in_child = [] { ::alarm(30); };
        o.while_running = [sig = c.sig, &fifo](pid_t pid, int) {
            EXPECT_TRUE(wait_until_polling(pid, POLLOUT)) << "the run never waited for room in the FIFO";
            // Its writes wait for room (in ppoll) rather than fail for want of it.
            EXPECT_EQ(open_flags(pid, fifo) & O_NONBLOCK, 0) << "the FIFO is written without blocking";
            (void)::kill(pid, sig);
        };
        const RunResult r = run(o);
        std::string got;
        char bytes[65536];
        ssize_t n = 0;
        while ((n = ::read(reader, bytes, sizeof bytes)) > 0) got.append(bytes, static_cast<std::size_t>(n));
        ::close(reader);
        EXPECT_EQ(r.exited, c.exited);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        EXPECT_GT(got.size(), std::size_t{0});
        EXPECT_LT(got.size(), normal_file(slip_name).size());
        EXPECT_TRUE(got.ends_with("\r\n")) << "the reader's data ends inside a line";
        EXPECT_EQ(first_difference(normal_file(slip_name).substr(0, got.size()), got), "");
    }
}

// A FIFO whose writes take no byte and report nothing (made so from the
// run's second write on): tried a bounded number of times, then a failed
// write, and the reader has whole lines.
TEST(Fifo, WritesThatTakeNothingAreNotTriedForGood) {
    if (!moments_can_fail_calls()) GTEST_SKIP() << "no way here to make one call fail";
    TempDir dir;
    const std::string fifo = dir / slip_name;
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    FifoReader reader(fifo, dir / "read.csv");
    RunOptions o{.program = program_path(), .dir = dir.path()};
    o.in_child = [] { ::alarm(30); };
    o.moment = Moment{.call = Moment::Call::write, .file = slip_name, .nth = 2, .takes_nothing = true};
    const RunResult r = run(o);
    EXPECT_TRUE(r.moment_reached);
    EXPECT_FALSE(r.exited);
    EXPECT_EQ(r.status, SIGABRT);
    EXPECT_EQ(r.err, report("close: Input/output error", 11, slip_name, false));
    const std::string got = reader.read();
    EXPECT_TRUE(got.ends_with("\r\n"));
    EXPECT_EQ(first_difference(normal_file(slip_name).substr(0, got.size()), got), "");
}

// A FIFO nobody reads yet: after about a second by the clock (the pauses of
// the wait made slow here, as on a busy machine) the run says it waits for
// a reader, once; the reader then comes and gets the whole file.
TEST(Fifo, TheWaitForAReaderIsSaidByTheClock) {
    TempDir dir;
    const std::string fifo = dir / slip_name;
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    std::optional<FifoReader> reader;
    RunOptions o{.program = program_path(), .dir = dir.path()};
    o.in_child = [] { ::alarm(30); };
    o.moment = Moment{.call = Moment::Call::write,
                      .at_moment = [&](pid_t) { reader.emplace(fifo, dir / "read.csv"); },
                      .fd = 2,
                      .slow_waits_ms = 250};
    const RunResult r = run(o);
    ASSERT_TRUE(r.moment_reached) << "the wait for a reader was never said";
    EXPECT_GE(r.waits_before_moment, 3) << "said before about a second: three slow pauses take 750 ms";
    EXPECT_LE(r.waits_before_moment, 5) << "said after a count of pauses, not after about a second";
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, slip_name + ": waiting for a program to read it\r\n");
    EXPECT_EQ(r.out, console_transcript);
    EXPECT_EQ(reader->read(), normal_file(slip_name));
}

// A script that serialises runs with `flock Gauss_Slip.csv Gauss-SlipV`
// holds a lock of another kind than the run's own: the run does not wait
// for its parent. (An alarm ends a run that would wait for good.)
TEST(Lock, AWrappersFlockIsNoLockTheRunWaitsFor) {
    TempDir dir;
    write_older_files(dir.path(), older_content);
    std::vector<int> held;
    for (const std::string& name : {slip_name, amp_name}) {
        const int fd = ::open((dir / name).c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        held.push_back(fd);
    }
    RunOptions o{.program = program_path(), .dir = dir.path()};
    o.in_child = [] { ::alarm(30); };
    const RunResult r = run(o);
    for (const int fd : held) ::close(fd);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(files_differ_from_normal(dir.path()), "");
}

// Runs the program in `dir` (older files there) while this process holds
// the slip file's lock; at the moment the run says it waits, `meanwhile`
// runs and the lock is let go. The run's result; `said` whether that
// moment came. With `time_of_day_step_s`, the time of day is set on by so
// many seconds at each read while the run waits.
RunResult run_behind_a_held_lock(const TempDir& dir, const std::function<void()>& meanwhile, bool& said,
                                 int time_of_day_step_s = 0) {
    write_older_files(dir.path(), older_content);
    int fd = ::open((dir / slip_name).c_str(), O_RDWR);
    EXPECT_GE(fd, 0);
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    EXPECT_EQ(::fcntl(fd, F_SETLK, &whole), 0);
    RunOptions o{.program = program_path(), .dir = dir.path()};
    // The pauses of the wait made slow, as on a busy machine: the wait is
    // said after about a second by the clock, not after a count of pauses.
    Moment waiting_said{
        .call = Moment::Call::write, .nth = 1, .fd = 2, .slow_waits_ms = 250, .time_of_day_step_s = time_of_day_step_s};
    waiting_said.at_moment = [&said](pid_t) { said = true; };
    // A few pauses later the run still waits, the file untouched.
    Moment still_waiting{.call = Moment::Call::wait, .nth = 3};
    still_waiting.at_moment = [&](pid_t) {
        EXPECT_EQ(read_file(dir / slip_name), older_content) << "written while another held its lock";
        meanwhile();
        ::close(fd);
        fd = -1;
    };
    waiting_said.then = std::make_shared<const Moment>(still_waiting);
    o.moment = waiting_said;
    o.in_child = [] { ::alarm(30); };  // a run that would wait for good
    RunResult r = run(o);
    if (fd >= 0) ::close(fd);
    EXPECT_TRUE(r.moment_reached) << "the run did not wait after it said so";
    EXPECT_GE(r.waits_before_moment, 3) << "said before about a second: three slow pauses take 750 ms";
    EXPECT_LE(r.waits_before_moment, 5) << "said after a count of pauses, not after about a second";
    return r;
}

// A lock whose holder the system does not tell (a lock of an open file,
// which no process owns): the run says another program holds it, never
// "process 0".
TEST(Lock, AHolderTheSystemDoesNotTellIsAnotherProgram) {
    TempDir dir;
    write_older_files(dir.path(), older_content);
    int fd = ::open((dir / slip_name).c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &whole), 0);
    RunOptions o{.program = program_path(), .dir = dir.path()};
    o.moment = Moment{.call = Moment::Call::write,
                      .at_moment =
                          [&fd](pid_t) {
                              ::close(fd);
                              fd = -1;
                          },
                      .fd = 2};
    o.in_child = [] { ::alarm(30); };
    const RunResult r = run(o);
    if (fd >= 0) ::close(fd);
    EXPECT_TRUE(r.moment_reached);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, slip_name + ": waiting for the lock another program holds\r\n");
    EXPECT_EQ(files_differ_from_normal(dir.path()), "");
}

// Another process holds the slip file's lock: after a moment the run says
// whose lock it waits for, once, and goes on when it is let go (here as
// that line is written).
TEST(Lock, AWaitForAnotherHolderIsSaid) {
    TempDir dir;
    bool said = false;
    const RunResult r = run_behind_a_held_lock(
        dir, [] {}, said);
    EXPECT_TRUE(said) << "nothing was said while the run waited";
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, slip_name + ": waiting for the lock that process " + std::to_string(::getpid()) + " holds\r\n");
    EXPECT_EQ(r.out, console_transcript);
    EXPECT_EQ(files_differ_from_normal(dir.path()), "");
}

// The time of day set an hour on, or an hour back, at each read while the
// run waits for the lock (a clock set by hand or by a time service): the
// wait is said after about a second all the same, neither at once nor
// never.
TEST(Lock, AWaitIsSaidByAClockThatSettingTheTimeOfDayLeavesAlone) {
    if (!moments_can_fail_calls()) GTEST_SKIP() << "the child's clock reads cannot be seen on this machine";
    for (const int step : {3600, -3600}) {
        SCOPED_TRACE("the time of day set on by " + std::to_string(step) + " s at each read");
        TempDir dir;
        bool said = false;
        const RunResult r = run_behind_a_held_lock(
            dir, [] {}, said, step);
        EXPECT_GT(r.clock_reads, 0) << "the wait read no clock through the tracer: the time of day was never set";
        EXPECT_TRUE(said) << "nothing was said while the run waited";
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err,
                  slip_name + ": waiting for the lock that process " + std::to_string(::getpid()) + " holds\r\n");
        EXPECT_EQ(files_differ_from_normal(dir.path()), "");
    }
}

// While the run waits for the slip file's lock, its holder removes the
// file, puts another in its place by a rename (an editor's save) or moves
// it away, then lets go (made to happen as the run says it waits): the run
// writes the file its name leads to once locked, whole, and never the one
// moved away.
TEST(Lock, TheFileWrittenIsTheOneTheNameLeadsToOnceLocked) {
    const std::string moved = "keep.csv";
    const struct {
        const char* what;
        void (*act)(const TempDir& dir);
    } cases[] = {
        {"removed", [](const TempDir& dir) { EXPECT_EQ(::unlink((dir / slip_name).c_str()), 0); }},
        {"replaced by a rename",
         [](const TempDir& dir) {
             write_file(dir / "saved.csv", "the editor's text\n");
             EXPECT_EQ(::rename((dir / "saved.csv").c_str(), (dir / slip_name).c_str()), 0);
         }},
        {"moved away",
         [](const TempDir& dir) { EXPECT_EQ(::rename((dir / slip_name).c_str(), (dir / "keep.csv").c_str()), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        bool said = false;
        const RunResult r = run_behind_a_held_lock(
            dir, [&] { c.act(dir); }, said);
        EXPECT_TRUE(said) << "nothing was said while the run waited";
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err,
                  slip_name + ": waiting for the lock that process " + std::to_string(::getpid()) + " holds\r\n");
        EXPECT_EQ(r.out, console_transcript);
        EXPECT_EQ(files_differ_from_normal(dir.path()), "");
        if (std::string(c.what) == "moved away") {
            EXPECT_EQ(read_file(dir / moved), older_content);
        }
    }
}

// Every restore of the signal mask after a wait fails (a system that fails
// rt_sigprocmask's SIG_SETMASK), the console a terminal, whose writes wait:
// the ending signals stay blocked after each wait, and the next wait must
// still let them through. An interrupt while the run waits for its line
// ends it; a deaf run is killed after five seconds.
TEST(Signals, AWaitAfterAFailedMaskRestoreStillHearsTheEndingSignals) {
    TempDir dir;
    RunOptions o{.program = program_path(), .dir = dir.path()};
    o.console_terminal = true;
    o.keep_input_open = true;
    o.in_child = [] {
        (void)::signal(SIGINT, SIG_DFL);
        if (!make_call_fail(
                {.nr = SYS_rt_sigprocmask, .arg = 0, .value = SIG_SETMASK, .any_bit = false, .errnum = EINVAL}))
            ::_exit(123);
    };
    bool deaf = false;
    o.while_running = [&deaf](pid_t pid, int) {
        EXPECT_TRUE(wait_until_polling(pid, POLLIN)) << "the program never waited for its line";
        (void)::kill(pid, SIGINT);
        for (int tenth = 0; tenth < 50; ++tenth) {
            siginfo_t info{};
            if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
                return;
            ::usleep(100000);
        }
        deaf = true;
        (void)::kill(pid, SIGKILL);
    };
    const RunResult r = run(o);
    if (r.exited && r.status == 123) GTEST_SKIP() << "no way here to make a call fail";
    EXPECT_FALSE(deaf) << "the run did not hear the interrupt while it waited for its line";
    EXPECT_TRUE(r.exited) << "ended by " << r.status;
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Interrupt\r\n");
}

// Each kind of call interrupted every time (no signal come) is made once
// and tried again `retries` times, as platform.h and docs/endings.md say:
// a write, a cut, a lock attempt, a FIFO's opening.
TEST(Retries, AnInterruptedCallIsTriedAgainRetriesTimes) {
    if (!moments_can_fail_calls()) GTEST_SKIP() << "no way here to make one call fail";
    const struct {
        const char* what;
        Moment::Call call;
        bool fifo;
    } cases[] = {
        {"a write", Moment::Call::write, false},
        {"the emptying cut", Moment::Call::cut, false},
        {"a lock attempt", Moment::Call::lock, false},
        {"a FIFO's opening", Moment::Call::open, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_older_files(dir.path(), older_content);
        if (c.fifo) {
            ASSERT_EQ(::unlink((dir / slip_name).c_str()), 0);
            ASSERT_EQ(::mkfifo((dir / slip_name).c_str(), 0666), 0);
        }
        RunOptions o{.program = program_path(), .dir = dir.path()};
        o.in_child = [] { ::alarm(60); };
        o.moment = Moment{.call = c.call, .file = slip_name, .fail_with = EINTR, .each_time = true};
        const RunResult r = run(o);
        EXPECT_TRUE(r.moment_reached);
        EXPECT_FALSE(r.exited) << "ended by " << r.status;
        EXPECT_EQ(r.status, SIGABRT);
        EXPECT_EQ(r.calls_failed, 1 + textio::sys::retries);
        EXPECT_TRUE(r.err.find("Interrupted system call") != std::string::npos) << r.err;
    }
}

// A program that moves the slip file away each time the run has its lock:
// the run opens the name anew `retries` times, then ends with a report,
// never opening names for good.
TEST(Lock, TheReconnectAfterTheLockIsBounded) {
    TempDir dir;
    std::shared_ptr<const Moment> each_lock;
    for (int i = 0; i <= textio::sys::retries; ++i) {
        Moment moved{.call = Moment::Call::lock, .file = slip_name};
        moved.at_moment = [&dir](pid_t) {
            EXPECT_EQ(::rename((dir / slip_name).c_str(), (dir / "keep.csv").c_str()), 0);
        };
        moved.then = each_lock;
        each_lock = std::make_shared<const Moment>(moved);
    }
    RunOptions o{.program = program_path(), .dir = dir.path()};
    o.in_child = [] { ::alarm(60); };
    o.moment = *each_lock;
    const RunResult r = run(o);
    EXPECT_TRUE(r.moment_reached) << "fewer lock attempts than one and a try again for each bound's turn";
    EXPECT_FALSE(r.exited) << "ended by " << r.status;
    EXPECT_EQ(r.status, SIGABRT);
    EXPECT_EQ(r.err, open_report(slip_name, "list output start: file was moved or removed by another program"));
}

// The file the run let go of to reconnect no longer counts as held: here
// the name leads, at the reconnect, to that very file again (moved away as
// the run locks it, a file put in its place, then moved back as the run
// opens the name anew), as a file system that hands a freed number on to
// the next new file would make it. The run writes it, status 0.
TEST(Lock, AFileLetGoOfToReconnectIsNoOtherUnits) {
    TempDir dir;
    write_older_files(dir.path(), older_content);
    const std::string moved = dir / "keep.csv";
    Moment locking{.call = Moment::Call::lock, .file = slip_name, .nth = 1};
    locking.at_moment = [&](pid_t) {
        EXPECT_EQ(::rename((dir / slip_name).c_str(), moved.c_str()), 0);
        write_file(dir / slip_name, "another program's file\n");
    };
    Moment reopening{.call = Moment::Call::open, .file = slip_name, .nth = 1};
    reopening.at_moment = [&](pid_t) { EXPECT_EQ(::rename(moved.c_str(), (dir / slip_name).c_str()), 0); };
    locking.then = std::make_shared<const Moment>(reopening);
    RunOptions o{.program = program_path(), .dir = dir.path()};
    o.moment = locking;
    const RunResult r = run(o);
    EXPECT_TRUE(r.moment_reached) << "the run did not open the name anew after the lock";
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, console_transcript);
    EXPECT_EQ(files_differ_from_normal(dir.path()), "");
    EXPECT_FALSE(file_exists(moved));
}

}  // namespace
