// The hold around a change of a unit's state in more than one step: a
// closing signal that comes while it is held is acted on at the release,
// and not before; a fault of the processor's own while held ends the
// process by its default action instead of meeting the fault again.
// Each case runs in a child of its own, with the program's handlers.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "platform.h"

namespace {

volatile std::sig_atomic_t acted_on = 0;

void note(int sig) { acted_on = sig; }

// 0 when the signal was acted on only at the last release, else the step
// that went wrong.
int closing_signal_under_holds() {
    textio::sys::install_signal_handlers(note);
    (void)std::raise(SIGUSR1);
    if (acted_on != SIGUSR1) return 1;  // unheld: at once
    acted_on = 0;
    textio::sys::hold_closing_signals();
    (void)std::raise(SIGUSR1);
    if (acted_on != 0) return 2;
    textio::sys::hold_closing_signals();
    textio::sys::release_closing_signals();
    if (acted_on != 0) return 3;  // the outer hold still stands
    textio::sys::release_closing_signals();
    return acted_on == SIGUSR1 ? 0 : 4;
}

TEST(SignalHold, AClosingSignalWaitsForTheLastRelease) {
    EXPECT_EXIT(::_exit(closing_signal_under_holds()), testing::ExitedWithCode(0), "");
}

TEST(SignalHold, AFaultWhileHeldTakesItsDefaultAction) {
    EXPECT_EXIT(
        {
            // A page that may not be touched: a fault no sanitizer stops first.
            void* const page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (page == MAP_FAILED) ::_exit(1);
            textio::sys::install_signal_handlers(note);
            textio::sys::hold_closing_signals();
            *static_cast<volatile char*>(page) = 1;
            ::_exit(acted_on);
        },
        testing::KilledBySignal(SIGSEGV), "");
}

// The first signal that will end the run decides, from the moment it comes:
// a recorded one is not overtaken by a closing one while held or after,
// nor by another recorded one; a held one by no recorded one.
int first_signal_decides(int first, int second, bool held) {
    textio::sys::install_signal_handlers(note);
    if (held) textio::sys::hold_closing_signals();
    (void)std::raise(first);
    (void)std::raise(second);
    if (held) textio::sys::release_closing_signals();
    const int recorded = textio::sys::deferred_signal;
    if (first == SIGINT || first == SIGTERM) return recorded == first && acted_on == 0 ? 0 : 1;
    return acted_on == first && recorded == 0 ? 0 : 2;
}

TEST(SignalHold, TheFirstSignalDecides) {
    const struct {
        int first;
        int second;
        bool held;
    } cases[] = {
        {SIGINT, SIGHUP, true},   {SIGINT, SIGHUP, false}, {SIGINT, SIGTERM, true}, {SIGTERM, SIGINT, false},
        {SIGTERM, SIGALRM, true}, {SIGHUP, SIGINT, true},  {SIGHUP, SIGUSR1, true},
    };
    for (const auto& c : cases) {
        EXPECT_EXIT(::_exit(first_signal_decides(c.first, c.second, c.held)), testing::ExitedWithCode(0), "")
            << strsignal(c.first) << ", then " << strsignal(c.second) << (c.held ? ", held" : "");
    }
}

}  // namespace
