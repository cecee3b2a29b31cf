// Every way a run ends, as one table: how the ending is caused, the exit
// status, the exact bytes of standard error and of the console, and what each
// file holds afterwards. The rows are those of the README's table of endings.
// A moment inside the run (a signal while a file is written) is made to
// happen by tracing the program's system calls, and each row asserts that it
// came.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "normal_run.h"
#include "process.h"

namespace {

using namespace testing_support;
using Moment = RunOptions::Moment;

// What a data file holds after the run.
enum class Holds {
    complete,   // a normal run's file
    older,      // the older file of that name, untouched
    absent,     // no file of that name
    lines,      // complete lines of a normal run's file, fewer than all, and nothing after them
    device,     // the name leads to a device: nothing to check
    directory,  // a directory of that name, still there
};

const std::string older_content(std::size_t{2} * 1024 * 1024, 'x');

struct Setup {
    TempDir dir;
    TempDir bin;  // holds a copy of the program that any user may run
    RunOptions options{.program = program_path(), .dir = dir.path()};
    bool expect_moment = false;

    void older(const std::string& name) { write_file(dir / name, older_content); }
    void both_older() {
        older("Gauss_Slip.csv");
        older("Gauss_Amp.csv");
    }
    // Runs as an unprivileged user: root may write any file.
    void as_nobody() {
        options.program = program_copy_for_any_user(bin);
        ::chmod(dir.path().c_str(), 0777);
        add_in_child(drop_privileges);
    }
    void add_in_child(std::function<void()> f) {
        options.in_child = [before = options.in_child, f] {
            if (before) before();
            f();
        };
    }
    // Sends `sig` as the program enters its nth write to `file`.
    void signal_at_write(const std::string& file, int nth, int sig) {
        signal_at(Moment{.call = Moment::Call::write, .file = file, .nth = nth}, sig);
    }
    void signal_at(Moment m, int sig) {
        m.at_moment = [sig](pid_t pid) { (void)::kill(pid, sig); };
        options.moment = m;
        expect_moment = true;
        // A test run as a background job starts its children with interrupts ignored.
        add_in_child([] { (void)::signal(SIGINT, SIG_DFL); });
    }
    // Sends `sig` while the program waits for its line of input.
    void signal_while_waiting(int sig, bool interrupt_ignored = false) {
        options.keep_input_open = true;
        add_in_child([interrupt_ignored] { (void)::signal(SIGINT, interrupt_ignored ? SIG_IGN : SIG_DFL); });
        const std::string amp = dir / "Gauss_Amp.csv";
        options.while_running = [amp, sig, interrupt_ignored](pid_t pid, int input) {
            EXPECT_TRUE(wait_for_size(amp, amp_file_size));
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
    const char* ending;
    std::function<void(Setup&)> cause;
    bool exited;      // false: ended by the signal in `status`
    int status;       // exit status, or the signal that ended the run
    std::string err;  // standard error, exact
    std::string out;  // the console, exact
    Holds slip;
    Holds amp;
};

// The console of a run that ends before its prompt, after the spectral report.
std::string up_to_spectrum() { return console_transcript.substr(0, console_transcript.find("\r\n Hit")); }

std::string check_file(const std::string& path, Holds holds, const std::string& normal) {
    const bool exists = std::filesystem::exists(path) || std::filesystem::is_symlink(path);
    if (holds == Holds::device) return "";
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
        case Holds::absent:
        case Holds::device:
        case Holds::directory: break;
    }
    return "";
}

void expect_ending(const Ending& e) {
    Setup s;
    e.cause(s);
    const RunResult r = run(s.options);
    if (s.expect_moment) {
        EXPECT_TRUE(r.moment_reached) << "the moment never came";
    }
    EXPECT_EQ(r.exited, e.exited);
    EXPECT_EQ(r.status, e.status);
    EXPECT_EQ(r.err, e.err);
    EXPECT_EQ(first_difference(e.out, r.out), "") << "console";
    EXPECT_EQ(check_file(s.dir / "Gauss_Slip.csv", e.slip, golden("Gauss_Slip.csv")), "") << "Gauss_Slip.csv";
    EXPECT_EQ(check_file(s.dir / "Gauss_Amp.csv", e.amp, golden("Gauss_Amp.csv")), "") << "Gauss_Amp.csv";
}

std::string open_report(int unit, const std::string& name, const std::string& first) {
    return report(first, unit, name, true);
}

// Built when the tests are registered, after the shared texts exist.
std::vector<Ending> endings() {
    return {
        {"normal run, older longer files", [](Setup& s) { s.both_older(); }, true, 0, "", console_transcript,
         Holds::complete, Holds::complete},
        {"interrupt while the slip file is written",
         [](Setup& s) {
             s.both_older();
             s.signal_at_write("Gauss_Slip.csv", 3, SIGINT);
         },
         true, 1, "Interrupt\r\n", introduction, Holds::lines, Holds::older},
        {"termination request while the amplitude file is written",
         [](Setup& s) {
             s.both_older();
             s.signal_at_write("Gauss_Amp.csv", 2, SIGTERM);
         },
         true, 1, "Killed\r\n", up_to_spectrum(), Holds::complete, Holds::lines},
        {"interrupt while waiting", [](Setup& s) { s.signal_while_waiting(SIGINT); }, true, 1, "Interrupt\r\n",
         console_transcript, Holds::complete, Holds::complete},
        {"termination request while waiting", [](Setup& s) { s.signal_while_waiting(SIGTERM); }, true, 1, "Killed\r\n",
         console_transcript, Holds::complete, Holds::complete},
        {"interrupt while started with interrupts ignored", [](Setup& s) { s.signal_while_waiting(SIGINT, true); },
         true, 0, "", console_transcript, Holds::complete, Holds::complete},
        {"abort signal while the slip file is written",
         [](Setup& s) {
             s.both_older();
             s.signal_at_write("Gauss_Slip.csv", 2, SIGABRT);
         },
         false, SIGABRT, "IOT Trap\r\n", introduction, Holds::lines, Holds::older},
        {"arithmetic-fault signal while the amplitude file is written",
         [](Setup& s) {
             s.both_older();
             s.signal_at_write("Gauss_Amp.csv", 3, SIGFPE);
         },
         false, SIGABRT, "Floating Exception\r\n", up_to_spectrum(), Holds::complete, Holds::lines},
        {"abort signal while waiting", [](Setup& s) { s.signal_while_waiting(SIGABRT); }, false, SIGABRT,
         "IOT Trap\r\n", console_transcript, Holds::complete, Holds::complete},
        {"the directory cannot be written",
         [](Setup& s) {
             s.as_nobody();
             ::chmod(s.dir.path().c_str(), 0555);
         },
         false, SIGABRT, open_report(11, "Gauss_Slip.csv", "open: Permission denied"), introduction, Holds::absent,
         Holds::absent},
        {"Gauss_Slip.csv exists but cannot be written",
         [](Setup& s) {
             s.as_nobody();
             s.older("Gauss_Slip.csv");
             ::chmod((s.dir / "Gauss_Slip.csv").c_str(), 0444);
         },
         false, SIGABRT, open_report(11, "Gauss_Slip.csv", "list output start: can't write file"), introduction,
         Holds::older, Holds::absent},
        {"Gauss_Slip.csv is a directory", [](Setup& s) { std::filesystem::create_directory(s.dir / "Gauss_Slip.csv"); },
         false, SIGABRT, open_report(11, "Gauss_Slip.csv", "list output start: can't write file"), introduction,
         Holds::directory, Holds::absent},
        {"Gauss_Amp.csv cannot be written",
         [](Setup& s) {
             s.as_nobody();
             s.older("Gauss_Amp.csv");
             ::chmod((s.dir / "Gauss_Amp.csv").c_str(), 0444);
         },
         false, SIGABRT, open_report(12, "Gauss_Amp.csv", "list output start: can't write file"), up_to_spectrum(),
         Holds::complete, Holds::older},
        {"the amplitude file's device is full",
         [](Setup& s) { std::filesystem::create_symlink("/dev/full", s.dir / "Gauss_Amp.csv"); }, false, SIGABRT,
         report("close: No space left on device", 12, "Gauss_Amp.csv", false), up_to_spectrum(), Holds::complete,
         Holds::device},
        {"console output cannot be written",
         [](Setup& s) {
             s.add_in_child([] {
                 const int full = ::open("/dev/full", O_WRONLY);
                 ::dup2(full, 1);
             });
         },
         false, SIGABRT, report("close: No space left on device", 6, "stdout", true, "reading"), "", Holds::complete,
         Holds::complete},
        {"console streams closed at start",
         [](Setup& s) {
             s.add_in_child([] {
                 ::close(0);
                 ::close(1);
                 ::close(2);
             });
         },
         true, 0, "", "", Holds::complete, Holds::complete},
    };
}

void PrintTo(const Ending& e, std::ostream* os) { *os << e.ending; }

class Endings : public ::testing::TestWithParam<Ending> {};

TEST_P(Endings, StatusStandardErrorConsoleAndFiles) { expect_ending(GetParam()); }

// Each row is a test of its own, named after its ending.
std::string row_name(const ::testing::TestParamInfo<Ending>& info) {
    std::string name;
    bool upper = true;
    for (const char* p = info.param.ending; *p != '\0'; ++p) {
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

}  // namespace
