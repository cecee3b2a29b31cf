// The program under bad conditions beyond the table of endings: signals at
// random moments, a linked older file and concurrent runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "normal_run.h"
#include "process.h"

namespace {

using namespace testing_support;

const std::string old_long_content(std::size_t{2} * 1024 * 1024, 'x');

bool ends_at_line_end(const std::string& text) { return text.empty() || text.ends_with("\r\n"); }

// A file after an interrupted run: never opened (the old content whole), or
// the complete lines of a normal run's file up to some line, and nothing else.
void expect_untouched_or_prefix(const std::string& path, const std::string& normal, const std::string& old) {
    const std::string got = read_file(path);
    if (got == old) return;
    EXPECT_TRUE(ends_at_line_end(got)) << path << " ends inside a line (" << got.size() << " bytes)";
    EXPECT_LE(got.size(), normal.size()) << path;
    EXPECT_EQ(got, normal.substr(0, got.size())) << path << " is not the start of a normal run's file";
}

// Which part of the run a signal met, told from what the files hold.
enum Phase { before_start, slip_file, amplitude_file, waiting, after_the_end, phase_count };
constexpr const char* phase_names[] = {"before start", "slip file", "amplitude file", "waiting", "after the end"};

// Each of the four signals at spread-out moments of a run: every ending is
// sound. GSV_SIGNAL_RUNS sets the number of runs (40 by default).
TEST(Faults, AnySignalAtAnyMomentLeavesOnlyCompleteLines) {
    const NormalRun& normal = normal_run();
    // How long a whole run takes here (the quickest of a few), to spread the
    // signals over it.
    auto run_us = std::chrono::microseconds::max();
    for (int i = 0; i < 5; ++i) {
        TempDir dir;
        const auto start = std::chrono::steady_clock::now();
        run({.program = program_path(), .dir = dir.path()});
        run_us = std::min(
            run_us, std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start));
    }
    const char* runs_text = std::getenv("GSV_SIGNAL_RUNS");
    const int runs = runs_text != nullptr ? static_cast<int>(std::strtol(runs_text, nullptr, 10)) : 40;
    constexpr int signals[] = {SIGINT, SIGTERM, SIGABRT, SIGFPE};
    int met[phase_count] = {};
    std::mt19937 gen(20261214);
    for (int i = 0; i < runs; ++i) {
        const int sig = signals[i % 4];
        // Some land after the end.
        const auto delay = run_us * std::uniform_int_distribution<int>(0, 1100)(gen) / 1000;
        TempDir dir;
        write_file(dir / "Gauss_Slip.csv", old_long_content);
        write_file(dir / "Gauss_Amp.csv", old_long_content);
        RunOptions o{.program = program_path(), .dir = dir.path()};
        o.in_child = [] { (void)::signal(SIGINT, SIG_DFL); };
        o.while_running = [&](pid_t pid, int) {
            std::this_thread::sleep_for(delay);
            (void)::kill(pid, sig);
        };
        const RunResult r = run(o);
        SCOPED_TRACE("run " + std::to_string(i) + ", signal " + std::to_string(sig) + ", delay " +
                     std::to_string(delay.count()) + " us");
        const std::string slip = read_file(dir / "Gauss_Slip.csv");
        const std::string amp = read_file(dir / "Gauss_Amp.csv");
        if (r.exited && r.status == 0) {
            // The run had ended before the signal came.
            ++met[after_the_end];
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(slip, normal.slip);
            EXPECT_EQ(amp, normal.amp);
            continue;
        }
        if (r.err.empty()) {
            // Only before the notices are installed may the signal's default action end the run.
            ++met[before_start];
            EXPECT_FALSE(r.exited);
            EXPECT_EQ(r.status, sig);
            EXPECT_EQ(slip, old_long_content);
            continue;
        }
        const bool deferred = sig == SIGINT || sig == SIGTERM;
        EXPECT_EQ(r.exited, deferred);
        EXPECT_EQ(r.status, deferred ? 1 : SIGABRT);
        const char* notices[] = {"Interrupt\r\n", "Killed\r\n", "IOT Trap\r\n", "Floating Exception\r\n"};
        EXPECT_EQ(r.err, notices[i % 4]);
        EXPECT_EQ(r.out, console_transcript.substr(0, r.out.size()));
        EXPECT_TRUE(ends_at_line_end(r.out));
        expect_untouched_or_prefix(dir / "Gauss_Slip.csv", normal.slip, old_long_content);
        expect_untouched_or_prefix(dir / "Gauss_Amp.csv", normal.amp, old_long_content);
        ++met[slip != normal.slip ? slip_file : amp != normal.amp ? amplitude_file : waiting];
    }
    for (int p = 0; p < phase_count; ++p) {
        std::printf("signals met %s: %d of %d runs\n", phase_names[p], met[p], runs);
        RecordProperty(phase_names[p], met[p]);
    }
}

TEST(Faults, OlderSlipFileThatIsALinkIsFollowed) {
    {
        // The link is followed: its target is rewritten and cut.
        TempDir dir;
        TempDir elsewhere;
        write_file(elsewhere / "target.csv", old_long_content);
        std::filesystem::create_symlink(elsewhere / "target.csv", dir / "Gauss_Slip.csv");
        const RunResult r = run({.program = program_path(), .dir = dir.path()});
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(std::filesystem::is_symlink(dir / "Gauss_Slip.csv"));
        EXPECT_EQ(read_file(elsewhere / "target.csv"), normal_run().slip);
    }
}

TEST(Faults, TwoRunsAtOnceInOneDirectoryBothWriteTheNormalFiles) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        TempDir dir;
        if (attempt % 2 == 1) {
            write_file(dir / "Gauss_Slip.csv", old_long_content);
            write_file(dir / "Gauss_Amp.csv", old_long_content);
        }
        RunOptions second{.program = program_path(), .dir = dir.path()};
        RunResult second_result;
        RunOptions first{.program = program_path(), .dir = dir.path()};
        first.while_running = [&](pid_t, int) { second_result = run(second); };
        const RunResult first_result = run(first);
        for (const RunResult* r : {&first_result, static_cast<const RunResult*>(&second_result)}) {
            EXPECT_TRUE(r->exited);
            EXPECT_EQ(r->status, 0);
            EXPECT_EQ(r->err, "");
            EXPECT_EQ(r->out, console_transcript);
        }
        EXPECT_EQ(read_file(dir / "Gauss_Slip.csv"), normal_run().slip);
        EXPECT_EQ(read_file(dir / "Gauss_Amp.csv"), normal_run().amp);
    }
}

}  // namespace
