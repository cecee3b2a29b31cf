// Inside the text runtime: every signal the runtime handles and what it does
// with it, in one table. The installer, the holds and the handlers all read
// it, on POSIX and on Windows alike.
#pragma once

#include <csignal>
#include <string_view>

namespace textio::detail {

enum class SignalAction {
    // Noted by the handler and acted on at the next safe point (between
    // lines, at an open, while waiting): the notice, then exit status 1.
    // One ignored at start stays ignored, as a closing one does.
    recorded,
    // Acted on in the handler: the notice, the closing, abnormal end.
    immediate,
    // Acted on in the handler without a notice: the closing, then the
    // signal's own default action, so the exit status still names it.
    closing,
    // Ignored: what it would report comes back as a failed write instead
    // (a console reader gone, a file-size limit), and is reported as such.
    ignored,
};

struct HandledSignal {
    int number;
    SignalAction action;
    std::string_view notice;  // without its line break; empty for none
};

// In the order they are installed. On POSIX every real-time signal is
// handled as `closing` too (their numbers are known only at run time).
inline constexpr HandledSignal handled_signals[] = {
    {SIGFPE, SignalAction::immediate, "Floating Exception"},
    {SIGABRT, SignalAction::immediate, "IOT Trap"},
    {SIGINT, SignalAction::recorded, "Interrupt"},
    {SIGTERM, SignalAction::recorded, "Killed"},
#ifdef SIGBREAK
    {SIGBREAK, SignalAction::recorded, "Interrupt"},  // Ctrl-Break on a Windows console
#endif
    {SIGILL, SignalAction::closing, ""},
    {SIGSEGV, SignalAction::closing, ""},
#ifdef SIGHUP
    {SIGHUP, SignalAction::closing, ""},
    {SIGQUIT, SignalAction::closing, ""},
    {SIGTRAP, SignalAction::closing, ""},
    {SIGBUS, SignalAction::closing, ""},
    {SIGUSR1, SignalAction::closing, ""},
    {SIGUSR2, SignalAction::closing, ""},
    {SIGALRM, SignalAction::closing, ""},
    {SIGVTALRM, SignalAction::closing, ""},
    {SIGPROF, SignalAction::closing, ""},
    {SIGXCPU, SignalAction::closing, ""},
    {SIGSYS, SignalAction::closing, ""},
    {SIGPIPE, SignalAction::ignored, ""},
    {SIGXFSZ, SignalAction::ignored, ""},
#endif
#ifdef SIGPOLL
    {SIGPOLL, SignalAction::closing, ""},
#endif
#ifdef SIGPWR
    {SIGPWR, SignalAction::closing, ""},
#endif
#ifdef SIGSTKFLT
    {SIGSTKFLT, SignalAction::closing, ""},
#endif
};

// The table's entry for a signal; a real-time signal (absent) is `closing`.
constexpr HandledSignal handled_signal(int number) {
    for (const HandledSignal& s : handled_signals) {
        if (s.number == number) return s;
    }
    return {number, SignalAction::closing, ""};
}

// The signals whose handler runs the closing: held back while a unit's
// state changes in more than one step.
constexpr bool runs_closing(SignalAction a) { return a == SignalAction::immediate || a == SignalAction::closing; }

}  // namespace textio::detail
