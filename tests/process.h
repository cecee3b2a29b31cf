// Runs the built program as a real process in a directory of its own and
// captures everything it writes.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
bool file_exists(const std::string& path);

// A fresh empty directory, removed with its content at the end of the scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

struct RunResult {
    std::string out;
    std::string err;
    bool exited = false;          // false: ended by a signal
    int status = -1;              // exit status, or the ending signal
    bool moment_reached = false;  // the call of RunOptions::moment came
    int waits_before_moment = 0;  // the waits (ppoll) the child entered before the first moment
    int calls_of_moment = 0;      // the calls of the first moment's kind and target it entered (up to nth)
    int calls_failed = 0;         // the calls the first moment failed, with each_time: the first and each again
    int clock_reads = 0;          // with Moment::time_of_day_step_s: the clocks the child read before the moment
    std::string out_at_moment;    // with a console terminal: what it showed at the moment
};

struct RunOptions {
    std::string program;
    std::string dir;
    std::string input;  // standard input, unless keep_input_open
    std::vector<std::string> args;
    bool keep_input_open = false;    // stdin a pipe that stays open until the end
    bool console_terminal = false;   // stdout a terminal (OPOST off, so bytes pass unchanged)
    std::function<void()> in_child;  // runs in the child just before exec
    // Called in the parent while the child runs, with the write end of its
    // input pipe (or -1); may signal it.
    std::function<void(pid_t, int)> while_running;
    // A moment inside the run: the child is traced from system call to
    // system call until it enters the `nth` call of the kind: a write to (or
    // open, cut, look at, close or attempt at the lock (fcntl F_SETLK) of) a
    // file whose name ends in `file` (or, with `fd` set, a write to or look
    // at that descriptor; a lock attempt without `file`: of any file), a
    // wait (ppoll), memory given back (munmap), or the process's exit.
    // There `at_moment` runs (it may signal the child) and the child goes on
    // untraced, finishing that call first.
    struct Moment {
        enum class Call { write, open, wait, exit, cut, unmap, stat, lock, close } call = Call::write;
        std::string file;
        int nth = 1;
        std::function<void(pid_t)> at_moment;
        int fd = -1;
        // A later moment, traced to from this one on (its count starts
        // afresh): a second signal at a second moment.
        std::shared_ptr<const Moment> then;
        // Not 0: the call is not made and fails with this errno instead,
        // this once (where moments_can_fail_calls).
        int fail_with = 0;
        // The call, and each such call after it, is not made and returns 0
        // (a write that takes no byte), until the child makes a call of the
        // kind to another target, or 100,000 times (where
        // moments_can_fail_calls).
        bool takes_nothing = false;
        // With fail_with: each such call after it fails so too, as with
        // takes_nothing (a system that fails the call every time).
        bool each_time = false;
        // Not 0: each wait (ppoll) before this moment is held so many
        // milliseconds as it begins: the run's pauses made slow, as on a
        // machine busy with other work, while its clock goes on.
        int slow_waits_ms = 0;
        // Not 0: the child reads every clock by a system call (the system's
        // shortcut for clock reads is hidden from it at its start), and
        // each read of the time of day before the moment comes back this
        // many seconds further on than the one before: a clock set again
        // and again while the run waits (where moments_can_fail_calls).
        int time_of_day_step_s = 0;
    };
    std::optional<Moment> moment;
};

RunResult run(const RunOptions& options);

// Whether a moment's call can be made to fail here (Moment::fail_with).
bool moments_can_fail_calls();

// The program under test, and a copy of it that any user may run.
std::string program_path();
std::string program_copy_for_any_user(const TempDir& holder);

// In a child process: gives up root for the unprivileged user, so that file
// permissions hold.
void drop_privileges();

// Waits until the file has the given size, or gives up after a few seconds.
bool wait_for_size(const std::string& path, long long size);

// Waits until the process waits in ppoll for `events` (POLLOUT: for room to
// write; POLLIN: for input) on one descriptor, or, with `events` 0, pauses
// in ppoll with no descriptor at all (as while waiting for a file's lock);
// gives up after a few seconds.
bool wait_until_polling(pid_t pid, short events);

// Waits until the process is inside the system call `nr`; gives up after a
// few seconds.
bool wait_until_in_call(pid_t pid, long nr);

// In a child process: from now on the system call `nr` fails with `errnum`
// whenever its argument `arg` is at least `at_least` (or, with `any_bit`,
// has one of its bits). A seccomp filter; false where the machine has none.
struct FailingCall {
    long nr;
    int arg;
    unsigned value;
    bool any_bit;  // false: the argument is at least `value`
    int errnum;
};
bool make_call_fail(const FailingCall& call);

}  // namespace testing_support
