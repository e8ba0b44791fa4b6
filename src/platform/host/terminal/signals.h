// The signals the console handles, listed once: those that end the run, those that stop it and
// those that dump core. The tests and the user's documentation are checked against these lists
// (tests/host/console_test.cpp).
#pragma once

#include <csignal>

namespace kelvoran::host {

/// The signals that end the run with status 255, each putting the terminal's settings back
/// first (SIGINT with the break echo "^C"). Besides these, every real-time signal (SIGRTMIN to
/// SIGRTMAX) ends the run, as its default action would.
inline constexpr int kEndingSignals[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT,  SIGUSR1,
                                         SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,  SIGXCPU,
                                         SIGXFSZ, SIGPWR,  SIGIO,     SIGSTKFLT};
/// The signals that put the settings back and then stop the run; SIGCONT resumes a wait.
inline constexpr int kStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};
/// The signals whose default action ends the process with a core dump, the faults of the
/// process among them: the terminal is put back, then the signal takes its default action.
inline constexpr int kFaultSignals[] = {SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSEGV, SIGSYS, SIGTRAP};

}  // namespace kelvoran::host
