// Tests of the console on a pseudo-terminal of the test's own: keys taken during a wait, the
// held second code, the terminal's settings during and after a wait, the display services,
// and the behaviour with no terminal or one that goes away.
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/host/services/host_state.h"
#include "platform/host/terminal/signals.h"
#include "platform/host/terminal/terminal.h"
#include "platform/host/terminal/terminal_keys.h"

namespace kelvoran::host {
namespace {

constexpr std::uint8_t kEnter = 0x0D;

// A pseudo-terminal: the test types on the master side, the console owns the slave side.
class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(::grantpt(master_), 0);
    ASSERT_EQ(::unlockpt(master_), 0);
    const int slave = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    // Output processing off, so the bytes written can be compared as they are.
    struct termios settings {};
    ASSERT_EQ(::tcgetattr(slave, &settings), 0);
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    ASSERT_EQ(::tcsetattr(slave, TCSANOW, &settings), 0);
    observer_ = ::dup(slave);
    ASSERT_EQ(::tcgetattr(observer_, &before_), 0);
    UseConsoleTerminal(slave);
    InstallHost({}, {});
  }
  void TearDown() override {
    UseConsoleTerminal(-1);
    if (observer_ >= 0) ::close(observer_);
    if (master_ >= 0) ::close(master_);
  }

  void Type(std::string_view bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // What the console wrote to the terminal within a short time.
  std::string Shown() {
    std::string shown;
    struct pollfd poller {
      master_, POLLIN, 0
    };
    while (::poll(&poller, 1, 200) > 0) {
      char chunk[256];
      const ssize_t n = ::read(master_, chunk, sizeof chunk);
      if (n <= 0) break;
      shown.append(chunk, static_cast<std::size_t>(n));
    }
    return shown;
  }
  // Begins a wait: keys are pressed while the program waits.
  void BeginWait() { ASSERT_FALSE(KeyWaiting()); }
  // Polls for a key for up to two seconds, as a wait without time limit does.
  bool KeyArrives() {
    for (int pass = 0; pass < 200; ++pass) {
      if (KeyWaiting()) return true;
    }
    return false;
  }
  struct termios Now() {
    struct termios now {};
    ::tcgetattr(observer_, &now);
    return now;
  }
  bool SameAsBefore() {
    const struct termios now = Now();
    return now.c_iflag == before_.c_iflag && now.c_oflag == before_.c_oflag &&
           now.c_cflag == before_.c_cflag && now.c_lflag == before_.c_lflag &&
           std::memcmp(now.c_cc, before_.c_cc, sizeof now.c_cc) == 0;
  }

  // The wait status of a child process that installs the console's signal handlers, enters a
  // keystroke wait and raises `signal` (with no core file written); it ends with 1 when the wait
  // did not switch the terminal, with 2 when the signal did not end it.
  int StatusOfSignalAtWait(int signal) {
    const pid_t child = ::fork();
    if (child == 0) {
      const struct rlimit noCore {};
      ::setrlimit(RLIMIT_CORE, &noCore);
      InstallConsoleSignalHandlers();
      KeyWaiting();
      if ((Now().c_lflag & ICANON) != 0) ::_exit(1);
      ::raise(signal);
      ::_exit(2);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) ADD_FAILURE() << "no child process";
    return status;
  }

  int master_ = -1;
  int observer_ = -1;
  struct termios before_ {};
};

TEST_F(ConsoleTest, WaitTurnsOffLineInputEchoAndSignalKeysUntilTheKeyIsTaken) {
  EXPECT_FALSE(KeyWaiting());
  const tcflag_t lflag = Now().c_lflag;
  EXPECT_EQ(lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(Now().c_iflag & ICRNL, 0u);
  Type("x");
  ASSERT_TRUE(KeyArrives());
  EXPECT_EQ(TakeKeyCode(), 'x');
  EXPECT_TRUE(SameAsBefore());
  EXPECT_EQ(Shown(), "");  // nothing echoed
}

TEST_F(ConsoleTest, WaitThatEndsByTimeIsOverAtTheNextWrite) {
  EXPECT_FALSE(KeyWaiting());
  DelayMilliseconds(1);
  EXPECT_FALSE(KeyWaiting());
  EXPECT_FALSE(SameAsBefore());
  std::size_t written = 0;
  EXPECT_EQ(WriteStandardOutput("", written), kNoError);
  EXPECT_TRUE(SameAsBefore());
}

TEST_F(ConsoleTest, CursorKeyGivesZeroThenItsHeldScanCode) {
  BeginWait();
  Type("\x1b[A");
  ASSERT_TRUE(KeyArrives());
  EXPECT_EQ(TakeKeyCode(), 0);
  EXPECT_TRUE(SameAsBefore());
  EXPECT_TRUE(KeyWaiting());  // the held code counts as a key
  EXPECT_EQ(TakeKeyCode(), 0x48);
  EXPECT_FALSE(KeyWaiting());
}

TEST_F(ConsoleTest, KeysGiveTheirCodes) {
  struct Case {
    const char* name;
    const char* bytes;
    std::uint8_t code;
  } cases[] = {
      {"enter", "\r", kEnter},
      {"backspace", "\x7f", 0x08},
      {"ctrl-c is the break key", "\x03", kBreakKeyCode},
      {"lone esc", "\x1b", 0x1B},
      {"ctrl-z", "\x1a", 0x1A},
      {"ctrl-s", "\x13", 0x13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BeginWait();
    Type(c.bytes);
    ASSERT_TRUE(KeyArrives());
    EXPECT_EQ(TakeKeyCode(), c.code);
    EXPECT_TRUE(SameAsBefore());
  }
}

// An escape sequence that does not end within 32 bytes is one Esc, and all the rest of it is
// dropped, whether it comes with its start or later; the key after it counts.
TEST_F(ConsoleTest, OverlongEscapeSequenceIsOneEscAndItsRestIsDropped) {
  BeginWait();
  Type("\x1b[" + std::string(1000, '0'));
  ASSERT_TRUE(KeyArrives());
  EXPECT_EQ(TakeKeyCode(), 0x1B);
  BeginWait();
  Type(std::string(500, '1') + ";2m" + "x");
  ASSERT_TRUE(KeyArrives());
  EXPECT_EQ(TakeKeyCode(), 'x');
  EXPECT_TRUE(SameAsBefore());
  EXPECT_FALSE(KeyWaiting());  // nothing of the sequence is left
}

TEST_F(ConsoleTest, KeysPressedTogetherEndOneWaitEach) {
  BeginWait();
  Type("ab\x1bOP");
  ASSERT_TRUE(KeyArrives());
  EXPECT_EQ(TakeKeyCode(), 'a');
  ASSERT_TRUE(KeyArrives());
  EXPECT_EQ(TakeKeyCode(), 'b');
  ASSERT_TRUE(KeyArrives());
  EXPECT_EQ(TakeKeyCode(), 0);
  EXPECT_EQ(TakeKeyCode(), 0x3B);
}

// What is left in the terminal's queue for the next reader (the shell after the run): one line,
// read as the terminal's own settings read it once the wait is over.
std::string LeftForTheShell(int terminal) {
  struct pollfd poller {
    terminal, POLLIN, 0
  };
  if (::poll(&poller, 1, 1000) <= 0) return {};
  char line[256];
  const ssize_t n = ::read(terminal, line, sizeof line);
  return n > 0 ? std::string(line, static_cast<std::size_t>(n)) : std::string();
}

// A wait takes the bytes of its one key and no more: the rest of what was typed (a line typed
// ahead of the shell's prompt) stays in the terminal's queue, whole, for whoever reads it next.
TEST_F(ConsoleTest, WaitTakesOneKeysBytesAndLeavesTheRestQueued) {
  struct Case {
    const char* name;
    std::string typed;
    std::vector<std::uint8_t> codes;  // taken by as many waits
    std::string left;
  } cases[] = {
      {"a character", "xcd /srv\n", {'x'}, "cd /srv\n"},
      {"a cursor key", "\x1b[Acd /srv\n", {0, kScanUp}, "cd /srv\n"},
      {"a UTF-8 character", "\xC3\xA9ls\n", {0x82}, "ls\n"},
      {"Alt with a key", "\x1bxexit\n", {0x1B}, "exit\n"},
      {"two waits, two keys", "abecho typed\n", {'a', 'b'}, "echo typed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BeginWait();
    Type(c.typed);
    for (std::uint8_t code : c.codes) {
      ASSERT_TRUE(KeyArrives());
      EXPECT_EQ(TakeKeyCode(), code);
    }
    EXPECT_TRUE(SameAsBefore());
    EXPECT_EQ(LeftForTheShell(observer_), c.left);
  }
}

// With standard input elsewhere (the recipe's </dev/null), the terminal is no keyboard: every
// wait ends at once with Enter, the terminal's settings are never touched, and nothing typed is
// read; the screen is still the terminal's.
TEST_F(ConsoleTest, WithoutAKeyboardNoWaitReadsTheTerminal) {
  UseConsoleTerminal(::dup(observer_), false);
  Type("exit\n");
  EXPECT_TRUE(KeyWaiting());
  AwaitKeyForPasses(900 * 60);  // ends at once: a wait of a minute would fail the test by time
  AwaitKey();
  EXPECT_EQ(TakeKeyCode(), kEnter);
  EXPECT_TRUE(SameAsBefore());
  EXPECT_EQ(LeftForTheShell(observer_), "exit\n");
  // The line was echoed by the terminal's own line discipline, never switched to a wait's.
  ClearScreen();
  EXPECT_EQ(Shown(), "exit\n\x1b[H\x1b[2J");
}

TEST_F(ConsoleTest, TakeWithoutAKeyWaitsForOne) {
  Type("q");
  EXPECT_EQ(TakeKeyCode(), 'q');
  EXPECT_TRUE(SameAsBefore());
}

TEST_F(ConsoleTest, DisplayServicesWriteToTheTerminal) {
  ClearScreen();
  EXPECT_EQ(Shown(), "\x1b[H\x1b[2J");
  ShowBreakEcho();
  EXPECT_EQ(Shown(), "^C\r\n");
}

TEST_F(ConsoleTest, TerminalThatGoesAwayCountsAsNone) {
  EXPECT_FALSE(KeyWaiting());
  ::close(master_);
  master_ = -1;
  EXPECT_TRUE(KeyWaiting());
  EXPECT_FALSE(HasConsoleTerminal());
  EXPECT_EQ(TakeKeyCode(), kEnter);
  EXPECT_TRUE(KeyWaiting());
  ClearScreen();
  ShowBreakEcho();
}

// A wait without a time limit blocks until the key comes: AwaitKey returns once it has been
// typed (a while later, from another thread), and then the key is waiting.
TEST_F(ConsoleTest, AwaitKeyReturnsWhenTheKeyComes) {
  BeginWait();
  std::thread typist([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Type("k");
  });
  const auto start = std::chrono::steady_clock::now();
  while (!KeyWaiting()) AwaitKey();
  const auto waited = std::chrono::steady_clock::now() - start;
  typist.join();
  EXPECT_GE(waited, std::chrono::milliseconds(250));
  EXPECT_EQ(TakeKeyCode(), 'k');
  EXPECT_TRUE(SameAsBefore());
}

TEST_F(ConsoleTest, AwaitKeyReturnsWhenTheTerminalGoesAwayOrACodeIsHeld) {
  BeginWait();
  Type("\x1b[B");
  while (!KeyWaiting()) AwaitKey();
  EXPECT_EQ(TakeKeyCode(), 0);
  AwaitKey();  // the held scan code is waiting: at once
  EXPECT_EQ(TakeKeyCode(), 0x50);
  BeginWait();
  ::close(master_);
  master_ = -1;
  AwaitKey();
  EXPECT_FALSE(HasConsoleTerminal());
  EXPECT_TRUE(KeyWaiting());
  AwaitKey();
}

// A timed wait blocks until its time is up: no wake-up between its passes (the thread's
// voluntary context switches), the time of its passes spent, no key taken, and the terminal
// keeps the wait's settings until the next write.
TEST_F(ConsoleTest, TimedWaitSleepsThroughItsPasses) {
  struct rusage before {};
  ::getrusage(RUSAGE_THREAD, &before);
  const auto start = std::chrono::steady_clock::now();
  AwaitKeyForPasses(270);  // 0.3 s
  const auto waited = std::chrono::steady_clock::now() - start;
  struct rusage after {};
  ::getrusage(RUSAGE_THREAD, &after);
  EXPECT_GE(waited, std::chrono::milliseconds(300));
  EXPECT_LE(after.ru_nvcsw - before.ru_nvcsw, 3);
  EXPECT_FALSE(SameAsBefore());
  EXPECT_FALSE(KeyWaiting());
  std::size_t written = 0;
  EXPECT_EQ(WriteStandardOutput("", written), kNoError);
  EXPECT_TRUE(SameAsBefore());
}

// A key typed during a timed wait ends it when it comes, long before its time is up; the key
// is waiting then, and so is a held code or a terminal that went away, at once.
TEST_F(ConsoleTest, TimedWaitEndsWhenAKeyComes) {
  constexpr std::int64_t kTenMinutes = 900 * 600;
  std::thread typist([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Type("\x1b[D");
  });
  AwaitKeyForPasses(kTenMinutes);
  typist.join();
  ASSERT_TRUE(KeyWaiting());
  EXPECT_EQ(TakeKeyCode(), 0);
  AwaitKeyForPasses(kTenMinutes);  // the held scan code
  EXPECT_EQ(TakeKeyCode(), 0x4B);
  std::thread closer([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ::close(master_);
    master_ = -1;
  });
  AwaitKeyForPasses(kTenMinutes);
  closer.join();
  EXPECT_FALSE(HasConsoleTerminal());
  EXPECT_TRUE(KeyWaiting());
}

TEST(ConsoleWithoutTerminal, EveryWaitEndsAtOnceWithEnter) {
  UseConsoleTerminal(-1);
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(TakeKeyCode(), kEnter);
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(TakeKeyCode(), kEnter);
  ClearScreen();
  ShowBreakEcho();
  DelayMilliseconds(0);
  DelayMilliseconds(2);
  AwaitKeyForPasses(900 * 3600);  // an hour's limit: nobody to wait for
  EXPECT_TRUE(KeyWaiting());
}

// Every signal that ends the run, as the console lists them (signals.h), with the first and
// the last real-time signal.
struct EndingCase {
  const char* name;
  int signal;
  const char* shown;
} kEndingCases[] = {
    {"interrupt", SIGINT, "^C\r\n"}, {"termination", SIGTERM, ""},
    {"hangup", SIGHUP, ""},          {"quit", SIGQUIT, ""},
    {"user 1", SIGUSR1, ""},         {"user 2", SIGUSR2, ""},
    {"alarm", SIGALRM, ""},          {"virtual alarm", SIGVTALRM, ""},
    {"profiling", SIGPROF, ""},      {"processor time", SIGXCPU, ""},
    {"file size", SIGXFSZ, ""},      {"power", SIGPWR, ""},
    {"input and output", SIGIO, ""}, {"stack fault", SIGSTKFLT, ""},
    {"real-time", SIGRTMIN, ""},     {"last real-time", SIGRTMAX, ""},
};

TEST_F(ConsoleTest, EndingSignalsRestoreTheTerminalAndEndWith255) {
  for (const EndingCase& c : kEndingCases) {
    SCOPED_TRACE(c.name);
    const int status = StatusOfSignalAtWait(c.signal);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 255);
    EXPECT_TRUE(SameAsBefore());
    EXPECT_EQ(Shown(), c.shown);
  }
}

// The signals that end the run, as the test above, the terminal test and the user's
// documentation name them, are the console's list: a signal added there is tested and
// documented, or this fails.
TEST(EndingSignals, TestsAndDocumentationNameTheConsolesList) {
  const auto read = [](const std::string& file) {
    std::ifstream in(std::string(KELVORAN_SOURCE_DIR) + "/" + file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const auto namesIn = [](const std::string& text, const std::string& prefix) {
    std::set<std::string> names;
    const std::regex word(prefix + "([A-Z0-9]+)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), word);
         it != std::sregex_iterator(); ++it) {
      names.insert((*it)[1]);
    }
    return names;
  };
  std::set<int> listed(std::begin(kEndingSignals), std::end(kEndingSignals));
  std::set<std::string> names;
  // The C library names SIGIO by its other name, SIGPOLL.
  for (int signal : kEndingSignals) names.insert(signal == SIGIO ? "IO" : sigabbrev_np(signal));

  std::set<int> tested;
  for (const EndingCase& c : kEndingCases) {
    if (c.signal < SIGRTMIN) tested.insert(c.signal);
  }
  EXPECT_EQ(tested, listed) << "console_test.cpp's kEndingCases";

  // tests/terminal/signals_test.sh: the words of its loop over the ending signals.
  const std::string script = read("tests/terminal/signals_test.sh");
  std::smatch loop;
  ASSERT_TRUE(std::regex_search(script, loop, std::regex("for signal in ([A-Z0-9 ]+); do")));
  std::set<std::string> expected = names;
  expected.insert({"RTMIN", "RTMAX"});
  EXPECT_EQ(namesIn(loop[1].str(), " ?"), expected) << "signals_test.sh";

  // docs/usage.md: the bullet of the ending signals, and SIGINT as the break key.
  const std::string usage = read("docs/usage.md");
  std::smatch bullet;
  ASSERT_TRUE(std::regex_search(usage, bullet,
                                std::regex("- \\*\\*(SIG[^*]*) and the real-time signals\\*\\*")));
  expected = names;
  expected.erase("INT");
  EXPECT_EQ(namesIn(bullet[1].str(), "SIG"), expected) << "docs/usage.md";
  EXPECT_NE(usage.find("(SIGINT)"), std::string::npos) << "docs/usage.md";
}

// A signal that dumps core, sent or met as a fault, puts the terminal back and then ends the
// process by its default action. (SIGSEGV, SIGBUS and SIGFPE are left out: a sanitizer build
// keeps its own handlers for them.)
TEST_F(ConsoleTest, CoreDumpingSignalsRestoreTheTerminalAndTakeTheirOwnAction) {
  struct Case {
    const char* name;
    int signal;
  } cases[] = {
      {"abort", SIGABRT},
      {"illegal instruction", SIGILL},
      {"bad system call", SIGSYS},
      {"trap", SIGTRAP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int status = StatusOfSignalAtWait(c.signal);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), c.signal);
    EXPECT_TRUE(SameAsBefore());
  }
}

TEST_F(ConsoleTest, SignalsIgnoredAtStartStayIgnored) {
  struct Case {
    const char* name;
    int signal;
    int status;
  } cases[] = {
      {"interrupt", SIGINT, 0},      {"hangup", SIGHUP, 0},
      {"quit", SIGQUIT, 0},          {"user 1", SIGUSR1, 0},
      {"terminal stop", SIGTSTP, 0}, {"termination ends the run all the same", SIGTERM, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::signal(c.signal, SIG_IGN);
      InstallConsoleSignalHandlers();
      KeyWaiting();
      ::raise(c.signal);
      EndProcess(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    EXPECT_TRUE(SameAsBefore());
  }
}

}  // namespace
}  // namespace kelvoran::host
