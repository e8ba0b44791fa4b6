// The console on the host's controlling terminal. A keystroke wait switches the terminal to
// non-canonical input without echo and without signal keys, so Ctrl-C reaches the program as
// the break key; the next write, display service, key taken or end of the process puts the
// settings back, and so does a stop, after which the wait takes its settings up again. Escape
// sequences become two-code keys whose second code is held. A wait blocks in one poll until a
// key comes or its time is up, and a stop does not use up its time. A wait takes the bytes of
// one key from the terminal and no more, read a byte at a time: what was typed after that key
// stays in the terminal's queue, for the next wait or for the shell after the run. With no
// terminal, once it has gone away, or when standard input is not a terminal (a run from a
// script with its input elsewhere has no keyboard), every wait finds a key (Enter) at once and
// the terminal is never read.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <ctime>
#include <deque>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/host/terminal/console_services.h"
#include "platform/host/terminal/signals.h"
#include "platform/host/terminal/terminal.h"
#include "platform/host/terminal/terminal_keys.h"

namespace kelvoran {
namespace {

constexpr std::uint8_t kEnterCode = 0x0D;
constexpr int kExitStatusBreak = 255;
// A timed wait makes 900 passes a second: its time limit is its passes / 900 seconds.
constexpr std::int64_t kPassesPerSecond = 900;
constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

// The signals that end the run, stop it and dump core (signals.h).
using host::kEndingSignals;
using host::kFaultSignals;
using host::kStopSignals;

// Calls `use` with each signal that ends the run: the listed ones and the real-time ones.
template <typename Use>
void ForEachEndingSignal(Use use) {
  for (int signal : kEndingSignals) use(signal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) use(signal);
}

// Read by the signal handlers: changed only with the ending signals and SIGCONT blocked. The
// stop signals stay open, so that a run in the background is still stopped by the terminal;
// the stop handler only puts settings back and takes them up again. `waitWanted`: a wait has
// switched the terminal and not yet ended; `inWaitMode`: the terminal has the wait's settings
// now.
volatile std::sig_atomic_t terminalFd = -1;
// Whether the terminal is also the keyboard: the waits read it only then.
bool keyboard = false;
volatile std::sig_atomic_t waitWanted = 0;
volatile std::sig_atomic_t inWaitMode = 0;
struct termios savedSettings {};

// The time the process has spent stopped by a stop signal, added by the stop handler as the
// process goes on: a timed wait makes no passes while it is stopped.
std::atomic<std::int64_t> stoppedNanoseconds{0};
static_assert(std::atomic<std::int64_t>::is_always_lock_free, "the stop handler adds to it");

std::vector<std::uint8_t> unreadBytes;  // from the terminal, not yet decoded
std::deque<std::uint8_t> keyCodes;      // decoded, not yet taken; at most two
bool droppingSequence = false;          // the rest of an overlong escape sequence may still come
bool lastTestFoundNothing = false;

class SignalBlock {
 public:
  SignalBlock() {
    sigset_t set;
    sigemptyset(&set);
    ForEachEndingSignal([&set](int signal) { sigaddset(&set, signal); });
    sigaddset(&set, SIGCONT);
    sigprocmask(SIG_BLOCK, &set, &previous_);
  }
  ~SignalBlock() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  SignalBlock(const SignalBlock&) = delete;
  SignalBlock& operator=(const SignalBlock&) = delete;

 private:
  sigset_t previous_{};
};

// The settings of a wait, made from those the terminal had: non-canonical input without
// echo and without signal keys, one byte at a time.
struct termios WaitSettings(struct termios settings) {
  settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  settings.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  return settings;
}

// Whether the waits have a keyboard to read: a terminal that standard input is on.
bool HasKeyboard() {
  return terminalFd >= 0 && keyboard;
}

// The terminal has gone away (hangup, closed, unreadable): from now on there is none.
void LoseTerminal() {
  if (terminalFd < 0) return;
  SignalBlock block;
  if (inWaitMode) ::tcsetattr(terminalFd, TCSANOW, &savedSettings);
  inWaitMode = 0;
  waitWanted = 0;
  ::close(terminalFd);
  terminalFd = -1;
  unreadBytes.clear();
}

void BeginKeyboardWait() {
  if (!HasKeyboard() || inWaitMode) return;
  SignalBlock block;
  struct termios settings {};
  if (::tcgetattr(terminalFd, &settings) != 0) {
    LoseTerminal();
    return;
  }
  savedSettings = settings;
  const struct termios wait = WaitSettings(settings);
  // Marked first: a stop that comes while the settings change puts back the saved ones.
  waitWanted = 1;
  inWaitMode = 1;
  int result = 0;
  do {
    result = ::tcsetattr(terminalFd, TCSANOW, &wait);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    LoseTerminal();
    return;
  }
}

// Reads one byte of what the terminal has; the caller knows that something is there. One byte,
// never more: the bytes after a key belong to whoever reads the terminal next.
bool ReadByte() {
  std::uint8_t byte = 0;
  const ssize_t n = ::read(terminalFd, &byte, 1);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return false;
  if (n <= 0) {
    LoseTerminal();
    return false;
  }
  unreadBytes.push_back(byte);
  return true;
}

// Reads what the terminal has within `timeout` (null: until something comes). False when
// nothing came.
bool ReadTerminalWithin(const struct timespec* timeout) {
  if (!HasKeyboard()) return false;
  struct pollfd poller {};
  poller.fd = terminalFd;
  poller.events = POLLIN;
  const int ready = ::ppoll(&poller, 1, timeout, nullptr);
  if (ready < 0) {
    if (errno != EINTR) LoseTerminal();
    return false;
  }
  if (ready == 0) return false;
  if ((poller.revents & POLLIN) == 0) {
    LoseTerminal();  // POLLHUP, POLLERR or POLLNVAL without data
    return false;
  }
  return ReadByte();
}

// The same within `timeoutMs` (-1: until something comes).
bool ReadTerminal(int timeoutMs) {
  if (timeoutMs < 0) return ReadTerminalWithin(nullptr);
  struct timespec timeout {};
  timeout.tv_sec = timeoutMs / 1000;
  timeout.tv_nsec = static_cast<long>(timeoutMs % 1000) * 1'000'000L;
  return ReadTerminalWithin(&timeout);
}

std::int64_t MonotonicNanoseconds() {
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
}

// The time `passes` passes of a timed wait take, in nanoseconds; no count overflows it.
std::int64_t PassesNanoseconds(std::int64_t passes) {
  return passes / kPassesPerSecond * kNanosecondsPerSecond +
         passes % kPassesPerSecond * kNanosecondsPerSecond / kPassesPerSecond;
}

// Reads what the terminal has now, without waiting for more: a test that makes one system
// call when nothing is there. False when nothing came.
bool TestTerminal() {
  if (!HasKeyboard()) return false;
  int count = 0;
  if (::ioctl(terminalFd, FIONREAD, &count) != 0) {
    LoseTerminal();  // a hung-up terminal refuses the request
    return false;
  }
  return count > 0 && ReadByte();
}

// Turns the front of the unread bytes into key codes when no codes are left.
// Drops the bytes at the front of the unread ones that go on with an overlong escape sequence,
// which was taken as one Esc; each byte is looked at once, however long the sequence.
void DropSequenceRest() {
  if (!droppingSequence || unreadBytes.empty()) return;
  bool ended = false;
  const std::size_t rest = host::SequenceRestLength(unreadBytes, ended);
  unreadBytes.erase(unreadBytes.begin(), unreadBytes.begin() + static_cast<std::ptrdiff_t>(rest));
  droppingSequence = !ended;
}

void DecodeNextKey() {
  DropSequenceRest();
  // What of the rest is there already goes in one go, each byte read only once the one before
  // it was found to be of the sequence.
  while (droppingSequence && unreadBytes.empty() && TestTerminal()) DropSequenceRest();
  if (!keyCodes.empty() || unreadBytes.empty()) return;
  host::DecodedKey key = host::DecodeKey(unreadBytes, true);
  while (!key.complete) {
    const bool more = ReadTerminal(host::kLoneEscapeMilliseconds);
    if (unreadBytes.empty()) return;  // the terminal went away
    key = host::DecodeKey(unreadBytes, more);
  }
  unreadBytes.erase(unreadBytes.begin(),
                    unreadBytes.begin() + static_cast<std::ptrdiff_t>(key.used));
  droppingSequence = key.restToDrop;
  if (key.twoCode) keyCodes.push_back(0);
  keyCodes.push_back(key.code);
}

void WriteToTerminal(std::string_view text) {
  while (!text.empty() && terminalFd >= 0) {
    const ssize_t n = ::write(terminalFd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      LoseTerminal();
      return;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

void WriteFromHandler(int fd, const char* text, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, text, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    size -= static_cast<std::size_t>(n);
  }
}

// After a stop, a wait that is still going takes up its settings again, made from those the
// terminal has now (the shell may have changed them); only in the foreground, where the
// terminal is the run's.
void ResumeWait() {
  const int fd = terminalFd;
  if (fd < 0 || !waitWanted || inWaitMode || ::tcgetpgrp(fd) != ::getpgrp()) return;
  struct termios settings {};
  if (::tcgetattr(fd, &settings) != 0) return;
  savedSettings = settings;
  const struct termios wait = WaitSettings(settings);
  inWaitMode = 1;
  while (::tcsetattr(fd, TCSANOW, &wait) != 0) {
    if (errno != EINTR) {
      ::tcsetattr(fd, TCSANOW, &savedSettings);
      inWaitMode = 0;
      return;
    }
  }
}

void OnContinue(int) {
  const int saved = errno;
  ResumeWait();
  errno = saved;
}

void OnStopSignal(int signal) {
  const int saved = errno;
  const std::int64_t stoppedAt = MonotonicNanoseconds();
  host::RestoreConsoleTerminal();
  // Stopped as the signal's own action would stop the process; the handler comes back for
  // the next stop once the process goes on.
  struct sigaction previous {};
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(signal, &stop, &previous);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  sigprocmask(SIG_BLOCK, &only, nullptr);
  sigaction(signal, &previous, nullptr);
  stoppedNanoseconds.fetch_add(MonotonicNanoseconds() - stoppedAt);
  ResumeWait();
  errno = saved;
}

// Installed with the default action put back as it runs (SA_RESETHAND) and the signal left
// open (SA_NODEFER): raised again, it ends the process as it would have without the handler,
// a fault and a signal sent by another process alike.
void OnFaultSignal(int signal) {
  host::RestoreConsoleTerminal();
  ::raise(signal);
}

void OnEndingSignal(int signal, siginfo_t* info, void*) {
  const bool wasWaiting = inWaitMode != 0;
  host::RestoreConsoleTerminal();
  const int fd = terminalFd;
  if (signal == SIGINT && fd >= 0) {
    // A Ctrl-C that the terminal turned into SIGINT has already been echoed as "^C" when
    // the terminal echoes control characters; only the line end is missing then.
    struct termios settings {};
    const bool echoed = !wasWaiting && info != nullptr && info->si_code == SI_KERNEL &&
                        ::tcgetattr(fd, &settings) == 0 && (settings.c_lflag & ECHO) != 0 &&
                        (settings.c_lflag & ECHOCTL) != 0;
    if (echoed) {
      WriteFromHandler(fd, "\r\n", 2);
    } else {
      WriteFromHandler(fd, "^C\r\n", 4);
    }
  }
  ::_exit(kExitStatusBreak);
}

}  // namespace

namespace host {

void OpenConsoleTerminal() {
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0 && !::isatty(fd)) {
    ::close(fd);
    UseConsoleTerminal(-1);
    return;
  }
  UseConsoleTerminal(fd, ::isatty(STDIN_FILENO) == 1);
}

void UseConsoleTerminal(int fd, bool isKeyboard) {
  LoseTerminal();
  // No wait is going now, so the descriptor is all that the signal handlers read of it.
  terminalFd = fd;
  keyboard = isKeyboard;
  unreadBytes.clear();
  keyCodes.clear();
  droppingSequence = false;
  lastTestFoundNothing = false;
}

bool HasConsoleTerminal() {
  return terminalFd >= 0;
}

void EndKeyboardWait() {
  lastTestFoundNothing = false;
  if (!inWaitMode && !waitWanted) return;
  SignalBlock block;
  waitWanted = 0;
  RestoreConsoleTerminal();
}

void RestoreConsoleTerminal() {
  if (!inWaitMode) return;
  if (terminalFd >= 0) {
    while (::tcsetattr(terminalFd, TCSANOW, &savedSettings) != 0 && errno == EINTR) {
    }
  }
  inWaitMode = 0;
}

void InstallConsoleSignalHandlers() {
  // One call per signal: each handler is set and the action it replaces read in the same call.
  // A signal that the caller chose to ignore (a job started in the background by a script,
  // nohup) stays ignored, and a handler that was already there for a fault (a sanitizer's
  // report of it) stays: for those the old action is put back. The signals that can be held
  // back are held meanwhile, so that none is taken by a handler that is about to go.
  struct sigaction ending {};
  ending.sa_sigaction = OnEndingSignal;
  ending.sa_flags = SA_SIGINFO;
  sigemptyset(&ending.sa_mask);
  ForEachEndingSignal([&ending](int signal) { sigaddset(&ending.sa_mask, signal); });
  sigaddset(&ending.sa_mask, SIGCONT);
  sigset_t held = ending.sa_mask;
  for (int signal : kStopSignals) sigaddset(&held, signal);
  sigset_t previousMask;
  sigprocmask(SIG_BLOCK, &held, &previousMask);
  const auto install = [](int signal, const struct sigaction& action) {
    struct sigaction previous {};
    sigaction(signal, &action, &previous);
    if (signal != SIGTERM && previous.sa_handler == SIG_IGN) sigaction(signal, &previous, nullptr);
  };
  ForEachEndingSignal([&](int signal) { install(signal, ending); });
  // A stop or a continue does not break the system call it comes in.
  struct sigaction stop {};
  stop.sa_handler = OnStopSignal;
  stop.sa_flags = SA_RESTART;
  stop.sa_mask = ending.sa_mask;
  for (int signal : kStopSignals) install(signal, stop);
  struct sigaction resume {};
  resume.sa_handler = OnContinue;
  resume.sa_flags = SA_RESTART;
  resume.sa_mask = ending.sa_mask;
  sigaction(SIGCONT, &resume, nullptr);
  // Only over the default action.
  struct sigaction fault {};
  fault.sa_handler = OnFaultSignal;
  fault.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER);
  fault.sa_mask = ending.sa_mask;
  for (int signal : kFaultSignals) {
    struct sigaction previous {};
    sigaction(signal, &fault, &previous);
    if ((previous.sa_flags & SA_SIGINFO) != 0 || previous.sa_handler != SIG_DFL) {
      sigaction(signal, &previous, nullptr);
    }
  }
  sigprocmask(SIG_SETMASK, &previousMask, nullptr);
}

}  // namespace host

namespace host::untraced {

bool KeyWaiting() {
  if (!keyCodes.empty()) return true;
  if (!HasKeyboard()) return true;
  BeginKeyboardWait();
  if (unreadBytes.empty()) {
    if (lastTestFoundNothing) {
      ReadTerminal(host::kIdleTestMilliseconds);
    } else {
      TestTerminal();
    }
  }
  DecodeNextKey();
  if (!HasKeyboard()) return true;
  lastTestFoundNothing = keyCodes.empty();
  return !keyCodes.empty();
}

void AwaitKey() {
  lastTestFoundNothing = false;
  if (!keyCodes.empty() || !HasKeyboard()) return;
  BeginKeyboardWait();
  // One poll without a time limit: it returns when a byte comes, the terminal goes away or a
  // signal arrives.
  if (unreadBytes.empty()) ReadTerminal(-1);
}

bool AwaitKeyForPasses(std::int64_t passes) {
  lastTestFoundNothing = false;
  // A key already waiting ends the wait at its first pass, and with no terminal there is
  // nobody to wait for: neither is worth a delay.
  if (!keyCodes.empty() || !HasKeyboard()) return true;
  BeginKeyboardWait();
  std::int64_t stopped = stoppedNanoseconds.load();
  std::int64_t end = MonotonicNanoseconds() + PassesNanoseconds(std::max<std::int64_t>(passes, 1));
  for (;;) {
    DecodeNextKey();
    if (!keyCodes.empty() || !HasKeyboard()) return true;
    // The time spent stopped is not the wait's: its end moves on by as much.
    const std::int64_t stoppedNow = stoppedNanoseconds.load();
    end += stoppedNow - stopped;
    stopped = stoppedNow;
    const std::int64_t left = end - MonotonicNanoseconds();
    if (left <= 0) return false;
    // One poll for the rest of the time: it returns when a byte comes, the time is up, the
    // terminal goes away or a signal arrives.
    struct timespec timeout {};
    timeout.tv_sec = static_cast<time_t>(left / kNanosecondsPerSecond);
    timeout.tv_nsec = static_cast<long>(left % kNanosecondsPerSecond);
    ReadTerminalWithin(&timeout);
  }
}

std::uint8_t TakeKeyCode() {
  if (keyCodes.empty() && HasKeyboard()) {
    BeginKeyboardWait();
    while (keyCodes.empty() && HasKeyboard()) {
      if (unreadBytes.empty()) ReadTerminal(-1);
      DecodeNextKey();
    }
  }
  host::EndKeyboardWait();
  if (keyCodes.empty()) return kEnterCode;  // no terminal: nobody to press a key
  const std::uint8_t code = keyCodes.front();
  keyCodes.pop_front();
  return code;
}

void ClearScreen() {
  host::EndKeyboardWait();
  WriteToTerminal("\x1b[H\x1b[2J");
}

void ShowBreakEcho() {
  host::EndKeyboardWait();
  WriteToTerminal("^C\r\n");
}

void DelayMilliseconds(std::uint16_t ms) {
  lastTestFoundNothing = false;
  if (ms == 0) return;
  struct timespec remaining {};
  remaining.tv_sec = ms / 1000;
  remaining.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  while (::clock_nanosleep(CLOCK_MONOTONIC, 0, &remaining, &remaining) == EINTR) {
  }
}

}  // namespace host::untraced
}  // namespace kelvoran
