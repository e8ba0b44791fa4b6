// The console's terminal: the controlling terminal the keystroke waits read and the display
// services write, its settings during a wait, and the signal handlers that put those
// settings back on every way the process ends.
#pragma once

namespace kelvoran::host {

/// How long the console waits for the rest of an escape sequence before it takes an Esc on
/// its own, in milliseconds.
inline constexpr int kLoneEscapeMilliseconds = 100;
/// How long one keyboard test sleeps when it follows another with nothing found and no delay
/// between them (a wait without a time limit), in milliseconds.
inline constexpr int kIdleTestMilliseconds = 10;

/// Opens the controlling terminal (/dev/tty) as the console; with none there is no
/// terminal. It is the keyboard only when standard input is a terminal: otherwise the waits
/// never read it.
void OpenConsoleTerminal();
/// Makes an open terminal descriptor the console (the console owns and closes it), or -1 for
/// no terminal; the waits read it only when it `isKeyboard`. Any earlier terminal is restored
/// and closed; held keys are dropped.
void UseConsoleTerminal(int fd, bool isKeyboard = true);
/// True while the console has a terminal (it loses it when the terminal goes away).
bool HasConsoleTerminal();
/// Ends a keystroke wait: the terminal gets back the settings it had before the wait.
/// Nothing happens outside a wait.
void EndKeyboardWait();
/// The same, safe to call from a signal handler.
void RestoreConsoleTerminal();
/// Handlers for the signals that end the process (kEndingSignals and the real-time signals:
/// status 255, SIGINT with the break echo "^C" on the terminal), each putting the terminal's
/// settings back first; for the stops (kStopSignals), which put the settings back and then
/// stop; for SIGCONT, which gives a wait still going its settings again; and for the signals
/// that dump core (kFaultSignals) where no other handler is set, which put the settings back
/// and then take their default action (signals.h lists them). A signal other than SIGTERM that
/// is ignored when the process starts stays ignored.
void InstallConsoleSignalHandlers();

}  // namespace kelvoran::host
