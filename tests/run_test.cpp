// The whole program as a process: console transcript, pause read, endings,
// failure reports and signal notices, with exact bytes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "normal_run.h"
#include "process.h"
#include "slip.h"

namespace {

using namespace testing_support;

TEST(NormalRun, PrintsTheTranscriptWritesBothFilesAndExitsZero) {
    const NormalRun& n = normal_run();
    EXPECT_EQ(n.result.out, console_transcript);
    EXPECT_EQ(n.result.err, "");
    EXPECT_TRUE(n.result.exited);
    EXPECT_EQ(n.result.status, 0);
}

// Every output file as its description says: the header line, then data
// rows of the layout's width, each field where the layout puts it.
TEST(NormalRun, EveryFileIsLaidOutAsDescribed) {
    const NormalRun& n = normal_run();
    for (std::size_t i = 0; i < slip::output_files.size(); ++i) {
        const slip::OutputFileView& f = slip::output_files[i];
        SCOPED_TRACE(std::string(f.name));
        const std::vector<std::string> lines = lines_of(n.files[i]);
        ASSERT_GT(lines.size(), 1U);
        EXPECT_EQ(lines[0], " " + std::string(f.header));
        for (std::size_t l = 1; l < lines.size(); ++l) {
            ASSERT_EQ(lines[l].size(), static_cast<std::size_t>(f.row.width())) << "line " << l + 1;
            std::size_t at = 0;
            for (const textio::Field& field : f.row.fields()) {
                if (at > 0) {
                    ASSERT_EQ(lines[l][at++], ',') << "line " << l + 1;
                }
                ASSERT_EQ(lines[l][at + static_cast<std::size_t>(field.width - field.decimals) - 1 -
                                   (field.kind == textio::FieldKind::scientific ? 4 : 0)],
                          '.')
                    << "line " << l + 1 << ", column " << at + 1;
                at += static_cast<std::size_t>(field.width);
            }
        }
    }
}

// The pinned reference holds the console transcript, the computed values'
// bits and exactly the files the program describes.
TEST(NormalRun, ThePinnedReferenceHoldsEveryDescribedFile) {
    std::vector<std::string> pinned;
    for (const auto& entry : std::filesystem::directory_iterator(golden_dir())) {
        pinned.push_back(entry.path().filename().string());
    }
    std::vector<std::string> described{"console.txt", "internals.f64"};
    for (const slip::OutputFileView& f : slip::output_files) described.emplace_back(f.name);
    std::sort(pinned.begin(), pinned.end());
    std::sort(described.begin(), described.end());
    EXPECT_EQ(pinned, described) << "tests/golden holds what a run writes: " << repin_advice;
}

TEST(NormalRun, WritesThePinnedReferenceBytes) {
    const NormalRun& n = normal_run();
    EXPECT_EQ(first_difference(golden("console.txt"), n.result.out), "") << "console transcript; " << repin_advice;
    for (std::size_t i = 0; i < slip::output_files.size(); ++i) {
        const std::string name(slip::output_files[i].name);
        EXPECT_EQ(first_difference(golden(name), n.files[i]), "") << name << "; " << repin_advice;
    }
}

TEST(NormalRun, EveryLineEndsInCarriageReturnLineFeedAndNoOtherCarriageReturn) {
    const NormalRun& n = normal_run();
    std::vector<const std::string*> texts{&n.result.out};
    for (const std::string& file : n.files) texts.push_back(&file);
    for (const std::string* text : texts) {
        ASSERT_FALSE(text->empty());
        EXPECT_EQ(text->back(), '\n');
        for (std::size_t i = 0; i < text->size(); ++i) {
            if ((*text)[i] == '\n') {
                ASSERT_TRUE(i > 0 && (*text)[i - 1] == '\r') << "bare line feed at byte " << i;
            }
            if ((*text)[i] == '\r') {
                ASSERT_TRUE(i + 1 < text->size() && (*text)[i + 1] == '\n') << "stray carriage return at " << i;
            }
        }
    }
}

TEST(NormalRun, ArgumentsAndInputChangeNothingAndRunsRepeatExactly) {
    const NormalRun& n = normal_run();
    struct Case {
        std::vector<std::string> args;
        std::string input;
    };
    const Case cases[] = {
        {{"-h", "--version", "x y", ""}, ""},
        {{}, "typed text\r\n"},
        {{}, "\n"},
        {{}, "no line feed at the end"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const RunResult r = run({.program = program_path(), .dir = dir.path(), .input = c.input, .args = c.args});
        EXPECT_EQ(r.out, n.result.out);
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(r.exited && r.status == 0);
        EXPECT_EQ(files_differ_from_normal(dir.path()), "");
    }
}

// Each data file goes out in writes of a full stream buffer, 64 KiB (the
// size measured to pay its way), and the rest at the close: as many writes
// as that implies, no more. A buffer flushes once the next line (at most a
// whole row and its line break) no longer fits, so each full write carries
// between 64 KiB less that much and 64 KiB.
TEST(NormalRun, EachDataFileTakesTheWritesItsBufferImplies) {
    constexpr long long buffer = 64LL * 1024;
    constexpr long long most_line = textio::row_capacity + 2;
    for (const slip::OutputFileView& f : slip::output_files) {
        SCOPED_TRACE(std::string(f.name));
        const auto size = static_cast<long long>(normal_file(std::string(f.name)).size());
        const long long fewest = (size + buffer - 1) / buffer;
        const long long most = (size + buffer - most_line - 1) / (buffer - most_line);
        for (const auto& [nth, reached] : {std::pair{fewest, true}, std::pair{most + 1, false}}) {
            TempDir dir;
            RunOptions o{.program = program_path(), .dir = dir.path()};
            o.moment = RunOptions::Moment{
                .call = RunOptions::Moment::Call::write, .file = std::string(f.name), .nth = static_cast<int>(nth)};
            const RunResult r = run(o);
            EXPECT_EQ(r.moment_reached, reached) << "write " << nth << ", of " << fewest << " to " << most;
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(files_differ_from_normal(dir.path()), "");
        }
    }
}

// The sample block lives to the end of the run: giving its pages back
// costs more than the exit, which takes them anyway.
// From the slip file's open on: before it, a dynamically linked program's
// loader gives memory back of its own. (AddressSanitizer's allocator keeps
// memory by rules of its own.)
TEST(NormalRun, GivesNoMemoryBackBeforeItsEnd) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's allocator";
#endif
    TempDir dir;
    RunOptions o{.program = program_path(), .dir = dir.path()};
    o.moment = RunOptions::Moment{.call = RunOptions::Moment::Call::open, .file = std::string(slip::slip_file.name)};
    o.moment->then =
        std::make_shared<const RunOptions::Moment>(RunOptions::Moment{.call = RunOptions::Moment::Call::unmap});
    const RunResult r = run(o);
    EXPECT_FALSE(r.moment_reached) << "memory given back (munmap) during the run";
    EXPECT_EQ(r.status, 0);
}

TEST(PauseRead, ConsumesOneLineAndLeavesTheRest) {
    TempDir dir;
    const std::string in_path = dir / "input";
    write_file(in_path, "abc\nsecond line\n");
    RunOptions o{.program = program_path(), .dir = dir.path()};
    // Standard input shares its file offset with the test, which can then
    // see how far the program read.
    const int fd = ::open(in_path.c_str(), O_RDONLY);
    o.in_child = [fd] { ::dup2(fd, 0); };
    const RunResult r = run(o);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 4);
    ::close(fd);
}

TEST(OlderFiles, LongerFilesAreCutShorterOnesOverwritten) {
    const NormalRun& n = normal_run();
    const std::string cases[] = {
        std::string(std::size_t{3} * 1024 * 1024, 'x'),  // much longer: the tail must go
        "short old content\r\n",
        "",
        n.slip,
    };
    for (const std::string& old : cases) {
        TempDir dir;
        write_older_files(dir.path(), old);
        const RunResult r = run({.program = program_path(), .dir = dir.path()});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(files_differ_from_normal(dir.path()), "");
    }
}

// Reads what the program shows until the whole transcript is there (or a
// deadline passes), then checks that it still waits, types one line and
// checks that the run ends with status 0.
void expect_transcript_before_input(pid_t pid, int shown_fd, int typed_fd) {
    std::string shown;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (shown.size() < console_transcript.size() && std::chrono::steady_clock::now() < deadline) {
        pollfd p{shown_fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char bytes[512];
        const ssize_t n = ::read(shown_fd, bytes, sizeof bytes);
        if (n <= 0) break;
        shown.append(bytes, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(shown, console_transcript);
    int wstatus = 0;
    EXPECT_EQ(::waitpid(pid, &wstatus, WNOHANG), 0) << "the program did not wait for its line";
    EXPECT_EQ(::write(typed_fd, "\n", 1), 1);
    ASSERT_EQ(::waitpid(pid, &wstatus, 0), pid);
    EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0);
}

[[noreturn]] void exec_program_in(const TempDir& dir) {
    (void)::signal(SIGINT, SIG_DFL);
    if (::chdir(dir.path().c_str()) != 0) ::_exit(121);
    ::execl(program_path().c_str(), program_path().c_str(), static_cast<char*>(nullptr));
    ::_exit(122);
}

// On a terminal each line is shown as it is written: the whole transcript,
// prompt included, is there before any input is typed.
TEST(ShownBeforeInput, OnATerminal) {
    TempDir dir;
    int terminal = -1;
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The terminal passes the program's bytes unchanged and echoes nothing.
        termios t{};
        ::tcgetattr(0, &t);
        t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(0, TCSANOW, &t);
        exec_program_in(dir);
    }
    expect_transcript_before_input(pid, terminal, terminal);
    ::close(terminal);
}

// On a terminal each line shows as it is written: the introduction is all
// on the terminal when the slip file is opened.
TEST(ShownBeforeInput, EachLineAsItIsWrittenOnATerminal) {
    TempDir dir;
    RunOptions o{.program = program_path(), .dir = dir.path(), .console_terminal = true};
    o.moment = RunOptions::Moment{.call = RunOptions::Moment::Call::open, .file = slip_name};
    const RunResult r = run(o);
    EXPECT_TRUE(r.moment_reached);
    EXPECT_EQ(first_difference(introduction, r.out_at_moment), "");
    EXPECT_EQ(first_difference(console_transcript, r.out), "");
    EXPECT_EQ(r.status, 0);
}

// Through a pipe (Gauss-SlipV | tee run.log) the transcript is written out
// before the program waits, so the user sees the prompt.
TEST(ShownBeforeInput, ThroughAPipe) {
    TempDir dir;
    int output[2];
    int input[2];
    ASSERT_EQ(::pipe(output), 0);
    ASSERT_EQ(::pipe(input), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(output[1], 1);
        ::dup2(input[0], 0);
        for (const int fd : {output[0], output[1], input[0], input[1]}) ::close(fd);
        exec_program_in(dir);
    }
    ::close(output[1]);
    ::close(input[0]);
    expect_transcript_before_input(pid, output[0], input[1]);
    ::close(output[0]);
    ::close(input[1]);
}

}  // namespace
