// The program under bad conditions beyond the table of endings: signals at
// random moments, a linked older file and concurrent runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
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

// The parts of a run a signal can meet, each made to happen by stopping the
// program at a system call of its own.
enum Phase { before_a_file, slip_file, amplitude_file, waiting, stopping, phase_count };
constexpr const char* phase_names[] = {"before a file is begun", "while the slip file is written",
                                       "while the amplitude file is written", "while waiting", "as the run stops"};

using Moment = RunOptions::Moment;

// A moment of the phase, chosen at random within it: the open of the slip
// file, one of the writes of either file (8 of the slip file, 4 of the
// amplitude file), the wait for input, the exit.
Moment moment_in(Phase phase, std::mt19937& gen) {
    const auto nth = [&gen](int most) { return std::uniform_int_distribution<int>(1, most)(gen); };
    switch (phase) {
        case before_a_file: return {.call = Moment::Call::open, .file = slip_name};
        case slip_file: return {.call = Moment::Call::write, .file = slip_name, .nth = nth(8)};
        case amplitude_file: return {.call = Moment::Call::write, .file = amp_name, .nth = nth(4)};
        case waiting: return {.call = Moment::Call::wait};
        case stopping:
        case phase_count: break;
    }
    return {.call = Moment::Call::exit};
}

// Every signal the program handles, at a random moment of every part of a
// run, with older, longer files present: every ending is sound. The phases
// take turns, and each run asserts that its moment came.
// GSV_SIGNAL_RUNS sets the number of runs (50 by default).
TEST(Faults, AnySignalAtAnyMomentLeavesOnlyCompleteLines) {
    const NormalRun& normal = normal_run();
    const char* runs_text = std::getenv("GSV_SIGNAL_RUNS");
    const int runs = runs_text != nullptr ? static_cast<int>(std::strtol(runs_text, nullptr, 10)) : 50;
    const std::vector<HandledSignal>& signals = handled_signals();
    using Ends = HandledSignal::Ends;
    int met[phase_count] = {};
    std::mt19937 gen(20261214);
    for (int i = 0; i < runs; ++i) {
        const auto phase = static_cast<Phase>(i % phase_count);
        const HandledSignal& h = signals[std::uniform_int_distribution<std::size_t>(0, signals.size() - 1)(gen)];
        Moment m = moment_in(phase, gen);
        SCOPED_TRACE("run " + std::to_string(i) + ": " + h.name + " " + phase_names[phase] + " (call " +
                     std::to_string(m.nth) + ")");
        m.at_moment = [sig = h.sig](pid_t pid) { (void)::kill(pid, sig); };
        TempDir dir;
        write_older_files(dir.path(), old_long_content);
        RunOptions o{.program = program_path(), .dir = dir.path(), .keep_input_open = phase == waiting};
        o.in_child = [] {
            (void)::signal(SIGINT, SIG_DFL);
            const rlimit none{0, 0};
            ::setrlimit(RLIMIT_CORE, &none);
        };
        o.moment = m;
        const RunResult r = run(o);
        ASSERT_TRUE(r.moment_reached);
        ++met[phase];
        const std::string slip = read_file(dir / slip_name);
        const std::string amp = read_file(dir / amp_name);
        // At the exit the run has ended already; an ignored signal changes nothing.
        if (phase == stopping || h.ends == Ends::not_at_all) {
            EXPECT_TRUE(r.exited);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.out, console_transcript);
            EXPECT_EQ(slip, normal.slip);
            EXPECT_EQ(amp, normal.amp);
            continue;
        }
        switch (h.ends) {
            case Ends::notice_then_exit_1:
                EXPECT_TRUE(r.exited);
                EXPECT_EQ(r.status, 1);
                break;
            case Ends::notice_then_abort:
                EXPECT_FALSE(r.exited);
                EXPECT_EQ(r.status, SIGABRT);
                break;
            case Ends::by_itself_without_word:
            case Ends::not_at_all:
                EXPECT_FALSE(r.exited);
                EXPECT_EQ(r.status, h.sig);
                break;
        }
        EXPECT_EQ(r.err, h.notice);
        // Every console line printed before the moment is shown.
        const std::size_t printed = phase == waiting          ? console_transcript.size()
                                    : phase == amplitude_file ? console_transcript.find("\r\n Hit")
                                                              : introduction.size();
        EXPECT_EQ(r.out, console_transcript.substr(0, std::max(printed, r.out.size())));
        EXPECT_TRUE(ends_at_line_end(r.out));
        expect_untouched_or_prefix(dir / slip_name, normal.slip, old_long_content);
        expect_untouched_or_prefix(dir / amp_name, normal.amp, old_long_content);
        if (phase == before_a_file) {
            EXPECT_EQ(slip, old_long_content) << "the slip file was begun";
        }
        if (phase == waiting) {
            EXPECT_EQ(amp, normal.amp) << "the amplitude file is not complete";
        }
    }
    for (int p = 0; p < phase_count; ++p) {
        std::printf("signals met %s: %d of %d runs\n", phase_names[p], met[p], runs);
        RecordProperty(phase_names[p], met[p]);
        EXPECT_GE(met[p], runs / phase_count) << phase_names[p];
    }
}

TEST(Faults, OlderSlipFileThatIsALinkIsFollowed) {
    {
        // The link is followed: its target is rewritten and cut.
        TempDir dir;
        TempDir elsewhere;
        write_file(elsewhere / "target.csv", old_long_content);
        std::filesystem::create_symlink(elsewhere / "target.csv", dir / slip_name);
        const RunResult r = run({.program = program_path(), .dir = dir.path()});
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(std::filesystem::is_symlink(dir / slip_name));
        EXPECT_EQ(read_file(elsewhere / "target.csv"), normal_run().slip);
    }
}

TEST(Faults, TwoRunsAtOnceInOneDirectoryBothWriteTheNormalFiles) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        TempDir dir;
        if (attempt % 2 == 1) {
            write_older_files(dir.path(), old_long_content);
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
        EXPECT_EQ(files_differ_from_normal(dir.path()), "");
    }
}

}  // namespace
