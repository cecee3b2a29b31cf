// The whole program as a process: console transcript, pause read, endings,
// failure reports and signal notices, with exact bytes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "normal_run.h"
#include "process.h"

namespace {

using namespace testing_support;

TEST(NormalRun, PrintsTheTranscriptWritesBothFilesAndExitsZero) {
    const NormalRun& n = normal_run();
    EXPECT_EQ(n.result.out, console_transcript);
    EXPECT_EQ(n.result.err, "");
    EXPECT_TRUE(n.result.exited);
    EXPECT_EQ(n.result.status, 0);
    EXPECT_EQ(static_cast<long long>(n.slip.size()), slip_file_size);
    EXPECT_EQ(static_cast<long long>(n.amp.size()), amp_file_size);
}

TEST(NormalRun, EveryLineEndsInCarriageReturnLineFeedAndNoOtherCarriageReturn) {
    const NormalRun& n = normal_run();
    for (const std::string* text : {&n.result.out, &n.slip, &n.amp}) {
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
        EXPECT_EQ(read_file(dir / "Gauss_Slip.csv"), n.slip);
        EXPECT_EQ(read_file(dir / "Gauss_Amp.csv"), n.amp);
    }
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
        write_file(dir / "Gauss_Slip.csv", old);
        write_file(dir / "Gauss_Amp.csv", old);
        const RunResult r = run({.program = program_path(), .dir = dir.path()});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(read_file(dir / "Gauss_Slip.csv"), n.slip);
        EXPECT_EQ(read_file(dir / "Gauss_Amp.csv"), n.amp);
    }
}

// ---- Failure reports ---------------------------------------------------

TEST(FailureReport, DirectoryThatCannotBeWrittenEndsTheRunAtTheOpen) {
    TempDir bin;
    TempDir dir;
    ::chmod(dir.path().c_str(), 0555);
    const RunResult r =
        run({.program = program_copy_for_any_user(bin), .dir = dir.path(), .in_child = drop_privileges});
    EXPECT_EQ(r.out, introduction);
    EXPECT_EQ(r.err, report("open: Permission denied", 11, "Gauss_Slip.csv", true));
    EXPECT_FALSE(r.exited);
    EXPECT_EQ(r.status, SIGABRT);
    EXPECT_FALSE(file_exists(dir / "Gauss_Slip.csv"));
}

TEST(FailureReport, ReadOnlySlipFileEndsTheRunAtItsHeaderAndStaysUnchanged) {
    TempDir bin;
    TempDir dir;
    ::chmod(dir.path().c_str(), 0777);
    write_file(dir / "Gauss_Slip.csv", "old content\r\n");
    ::chmod((dir / "Gauss_Slip.csv").c_str(), 0444);
    const RunResult r =
        run({.program = program_copy_for_any_user(bin), .dir = dir.path(), .in_child = drop_privileges});
    EXPECT_EQ(r.out, introduction);
    EXPECT_EQ(r.err, report("list output start: can't write file", 11, "Gauss_Slip.csv", true));
    EXPECT_EQ(r.status, SIGABRT);
    EXPECT_EQ(read_file(dir / "Gauss_Slip.csv"), "old content\r\n");
    EXPECT_FALSE(file_exists(dir / "Gauss_Amp.csv"));
}

TEST(FailureReport, ReadOnlyAmpFileLeavesTheSlipFileComplete) {
    TempDir bin;
    TempDir dir;
    ::chmod(dir.path().c_str(), 0777);
    write_file(dir / "Gauss_Amp.csv", "old\r\n");
    ::chmod((dir / "Gauss_Amp.csv").c_str(), 0444);
    const RunResult r =
        run({.program = program_copy_for_any_user(bin), .dir = dir.path(), .in_child = drop_privileges});
    EXPECT_EQ(r.err, report("list output start: can't write file", 12, "Gauss_Amp.csv", true));
    EXPECT_EQ(r.status, SIGABRT);
    EXPECT_EQ(read_file(dir / "Gauss_Slip.csv"), normal_run().slip);
    EXPECT_EQ(read_file(dir / "Gauss_Amp.csv"), "old\r\n");
}

TEST(FailureReport, FileSizeLimitIsNeverReportedAsSuccess) {
    TempDir dir;
    constexpr rlim_t limit = 100000;
    RunOptions o{.program = program_path(), .dir = dir.path()};
    o.in_child = [] {
        (void)::signal(SIGXFSZ, SIG_IGN);
        const rlimit rl{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &rl);
    };
    const RunResult r = run(o);
    EXPECT_EQ(r.err, report("close: File too large", 11, "Gauss_Slip.csv", false));
    EXPECT_FALSE(r.exited);
    EXPECT_EQ(r.status, SIGABRT);
    EXPECT_EQ(r.out, introduction);
    // What reached the file stays, and is the start of a normal run's file.
    const std::string slip = read_file(dir / "Gauss_Slip.csv");
    EXPECT_EQ(slip.size(), limit);
    EXPECT_EQ(slip, normal_run().slip.substr(0, limit));
    EXPECT_FALSE(file_exists(dir / "Gauss_Amp.csv"));
}

// ---- Signal notices --------------------------------------------------------

TEST(SignalNotice, InterruptOrTerminationDuringTheWaitEndWithStatusOne) {
    const struct {
        int sig;
        const char* notice;
    } cases[] = {{SIGINT, "Interrupt\r\n"}, {SIGTERM, "Killed\r\n"}};
    for (const auto& c : cases) {
        TempDir dir;
        const RunResult r = signal_while_waiting(dir.path(), c.sig);
        EXPECT_EQ(r.err, c.notice);
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, console_transcript);
        EXPECT_EQ(read_file(dir / "Gauss_Slip.csv"), normal_run().slip);
        EXPECT_EQ(read_file(dir / "Gauss_Amp.csv"), normal_run().amp);
    }
}

TEST(SignalNotice, InterruptIgnoredAtStartStaysIgnored) {
    TempDir dir;
    const RunResult r = signal_while_waiting(dir.path(), SIGINT, true);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, console_transcript);
}

}  // namespace
