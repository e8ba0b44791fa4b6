// Tests of how smbstatus is run and read: small programs written here stand in for it and
// show what the child gets (its arguments, environment, standard input and descriptors) and
// each way of failing (a status, a signal, too much output, too long, the texts smbstatus writes
// on standard error); the lines that name the causes; and the process table's view of smbd
// on fake process tables.
#include "platform/host/sessions/samba_status.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "host/local_zone.h"
#include "host/temp_folder.h"

namespace kelvoran::host {
namespace {

using testing::TempFolder;

/// A program that stands in for smbstatus: a shell script with this body.
std::string Program(const TempFolder& folder, const std::string& name, const std::string& body,
                    mode_t mode = 0755) {
  // The script is started by its path, so $0 in a body is that path, and tests use it to leave
  // files beside the program.
  folder.File(name, "#!/bin/sh\n" + body);
  // The mode is set after the file is written, as chmod is not reduced by the umask the way a mode
  // given at creation is.
  chmod(folder.At(name).c_str(), mode);
  return folder.At(name);
}

// asRoot is a statement in the command, not the real user id, so these tests can run their
// programs as an ordinary user. The limits on time and output keep their defaults unless a test
// lowers them.
SmbstatusCommand CommandFor(const std::string& program) {
  SmbstatusCommand command;
  command.program = program;
  command.asRoot = true;
  return command;
}

TEST(SmbstatusRun, TheChildGetsFixedArgumentsAnEnvironmentOfItsOwnAndNoDescriptors) {
  TempFolder folder;
  // A descriptor of this process without close-on-exec, which the child must not get.
  const std::string marker = folder.At("marker");
  folder.File("marker", "");
  const int open = ::open(marker.c_str(), O_RDONLY);
  ASSERT_GE(open, 0);
  const std::string program = Program(folder, "show",
                                      "for a in \"$@\"; do echo \"arg=$a\"; done\n"
                                      "tr '\\0' '\\n' </proc/$$/environ\n"
                                      "readlink /proc/$$/fd/0\n"
                                      "for fd in /proc/$$/fd/*; do readlink \"$fd\"; done\n"
                                      "exit 0\n");
  SmbstatusCommand command = CommandFor(program);
  command.smbConf = "/srv/samba/smb.conf; rm -rf /";
  command.tz = "Europe/Berlin";
  const SmbstatusRun run = RunSmbstatus(command);
  close(open);
  EXPECT_EQ(run.failure, SmbstatusFailure::kNone);
  EXPECT_TRUE(
      run.output.starts_with("arg=--json\n"
                             "arg=-p\n"
                             "arg=--configfile=/srv/samba/smb.conf; rm -rf /\n"
                             "PATH=/usr/sbin:/usr/bin:/sbin:/bin\n"
                             "LC_ALL=C\n"
                             "TZ=Europe/Berlin\n"
                             "/dev/null\n"))
      << run.output;
  EXPECT_EQ(run.output.find(marker), std::string::npos) << run.output;
  EXPECT_TRUE(run.otherErrorLines.empty());

  EXPECT_EQ(SmbstatusArguments(CommandFor("/usr/bin/smbstatus")),
            (std::vector<std::string>{"/usr/bin/smbstatus", "--json", "-p"}));
  // A user's name is one argument, whatever it holds; the open files are never asked for.
  SmbstatusCommand tcons = CommandFor("/usr/bin/smbstatus");
  tcons.listing = SmbstatusListing::kTcons;
  tcons.user = "e --smbstatus /tmp/x; id";
  EXPECT_EQ(SmbstatusArguments(tcons),
            (std::vector<std::string>{"/usr/bin/smbstatus", "--json", "-S",
                                      "--user=e --smbstatus /tmp/x; id"}));
  EXPECT_EQ(SmbstatusEnvironment(CommandFor("/usr/bin/smbstatus")),
            (std::vector<std::string>{"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LC_ALL=C"}));
}

TEST(SmbstatusRun, EachFailureHasItsCauseAndItsLine) {
  TempFolder folder;
  folder.Folder("a-folder");
  folder.File("plain", "#!/bin/sh\necho {}\n");
  folder.File("no-format",
              "\x7F"
              "ELF garbage");
  chmod(folder.At("no-format").c_str(), 0755);
  const std::string conf = "/srv/samba/smb.conf";
  struct Case {
    const char* name;
    std::string program;
    bool asRoot;
    SmbstatusFailure failure;
    const char* line;  ///< with PROGRAM for the program's path
  } const cases[] = {
      {"not root", Program(folder, "never", "touch \"$0.ran\"\n"), false,
       SmbstatusFailure::kNotRoot,
       "kelvoran: the Samba sessions can be read only as root (smbstatus works only as root)"},
      {"said not root",
       Program(folder, "root",
               "echo 'smbstatus only works as root!' >&2\n"
               "exit 1\n"),
       true, SmbstatusFailure::kNotRoot,
       "kelvoran: the Samba sessions can be read only as root (smbstatus works only as root)"},
      {"missing", folder.At("nothing/smbstatus"), true, SmbstatusFailure::kProgramMissing,
       "kelvoran: the Samba status program PROGRAM does not exist"},
      {"a relative path", "smbstatus", true, SmbstatusFailure::kProgramMissing,
       "kelvoran: the Samba status program PROGRAM does not exist"},
      {"a folder", folder.At("a-folder"), true, SmbstatusFailure::kProgramNotExecutable,
       "kelvoran: the Samba status program PROGRAM is not an executable file"},
      {"no execute permission", folder.At("plain"), true, SmbstatusFailure::kProgramNotExecutable,
       "kelvoran: the Samba status program PROGRAM is not an executable file"},
      {"no program format", folder.At("no-format"), true, SmbstatusFailure::kProgramNotExecutable,
       "kelvoran: the Samba status program PROGRAM is not an executable file"},
      {"a status", Program(folder, "status", "echo {}\nexit 3\n"), true, SmbstatusFailure::kFailed,
       "kelvoran: PROGRAM ended with status 3"},
      {"a signal", Program(folder, "signal", "kill -9 $$\n"), true, SmbstatusFailure::kFailed,
       "kelvoran: PROGRAM was ended by signal 9"},
      {"configuration not loaded",
       Program(folder, "unloaded",
               "echo \"Can't load /srv/x.conf - run testparm to debug it\" >&2\necho {}\n"),
       true, SmbstatusFailure::kConfigurationNotLoaded,
       "kelvoran: PROGRAM could not load the Samba configuration /srv/x.conf"},
      {"too much output", Program(folder, "much", "exec yes\n"), true,
       SmbstatusFailure::kTooMuchOutput, "kelvoran: PROGRAM wrote more than 1 MiB"},
      {"too much on standard error", Program(folder, "much-error", "exec yes >&2\n"), true,
       SmbstatusFailure::kTooMuchOutput, "kelvoran: PROGRAM wrote more than 1 MiB"},
      {"too slow", Program(folder, "slow", "exec sleep 60\n"), true, SmbstatusFailure::kTooSlow,
       "kelvoran: PROGRAM did not end within 1 second"},
      {"no ctdbd on this node",
       Program(folder, "noctdbd",
               "echo 'ctdbd_init_connection: ctdbd_init_connection_internal failed (Connection "
               "refused)' >&2\necho 'Unable to initialize messaging context!' >&2\nexit 1\n"),
       true, SmbstatusFailure::kNoCtdbd,
       "kelvoran: the cluster cannot be seen whole: PROGRAM cannot reach this node's ctdbd "
       "(Connection refused)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmbstatusCommand command = CommandFor(c.program);
    command.asRoot = c.asRoot;
    command.smbConf = conf;
    command.mostBytes = std::size_t{1} << 20;
    command.mostMilliseconds = 1000;
    const SmbstatusRun run = RunSmbstatus(command);
    EXPECT_EQ(run.failure, c.failure);
    std::string line = c.line;
    if (const std::size_t at = line.find("PROGRAM"); at != std::string::npos) {
      line.replace(at, 7, c.program);
    }
    EXPECT_EQ(SmbstatusFailureText(command, run, conf), line);
  }
  EXPECT_FALSE(std::filesystem::exists(folder.At("never.ran")));

  SmbstatusCommand command = CommandFor("/usr/bin/smbstatus");
  SmbstatusRun run;
  run.failure = SmbstatusFailure::kNoSmbd;
  EXPECT_EQ(SmbstatusFailureText(command, run, conf),
            "kelvoran: no smbd runs for the Samba configuration /srv/samba/smb.conf");
  run.failure = SmbstatusFailure::kNotExpectedJson;
  EXPECT_EQ(SmbstatusFailureText(command, run, conf, "session 7: no \"username\" text"),
            "kelvoran: the output of /usr/bin/smbstatus is not JSON of the expected shape "
            "(session 7: no \"username\" text)");
  run.failure = SmbstatusFailure::kTooMuchOutput;
  EXPECT_EQ(SmbstatusFailureText(command, run, conf),
            "kelvoran: /usr/bin/smbstatus wrote more than 16 MiB");
  run.failure = SmbstatusFailure::kTooSlow;
  EXPECT_EQ(SmbstatusFailureText(command, run, conf),
            "kelvoran: /usr/bin/smbstatus did not end within 5 seconds");
  run.failure = SmbstatusFailure::kCannotStart;
  run.error = EAGAIN;
  EXPECT_EQ(SmbstatusFailureText(command, run, conf),
            "kelvoran: cannot run /usr/bin/smbstatus: Resource temporarily unavailable");
  // A value with control bytes is shown escaped.
  run.failure = SmbstatusFailure::kNoSmbd;
  EXPECT_EQ(SmbstatusFailureText(command, run, "/x\x1B[2J.conf"),
            "kelvoran: no smbd runs for the Samba configuration /x\\x1B[2J.conf");
}

// The shell writes its process id and then becomes sleep through exec, so the id in the file is
// that of the very process the runner must end.
TEST(SmbstatusRun, AProgramThatTakesTooLongIsEnded) {
  TempFolder folder;
  const std::string program = Program(folder, "slow", "echo $$ >\"$0.pid\"\nexec sleep 60\n");
  SmbstatusCommand command = CommandFor(program);
  command.mostMilliseconds = 500;
  const SmbstatusRun run = RunSmbstatus(command);
  EXPECT_EQ(run.failure, SmbstatusFailure::kTooSlow);
  const pid_t pid = std::stoi(folder.Read("slow.pid"));
  // Signal 0 delivers nothing and only asks whether the process exists. A zombie would still count
  // as existing, so the failure also shows that the runner waited for it.
  EXPECT_NE(kill(pid, 0), 0);  // ended and reaped: no such process
  // errno has to be read right after kill, before another call can change it.
  EXPECT_EQ(errno, ESRCH);
}

/// Whether a process has ended: gone, or a zombie that its new parent has yet to reap. Asked
/// again for a while, as a killed process ends a moment after the signal is sent.
bool ProcessEnds(pid_t pid) {
  // Up to 500 tries with 10 milliseconds between them, about 5 seconds in all.
  for (int tries = 0; tries < 500; ++tries) {
    std::string stat;
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    // A read can fail even after the file was opened, when the process goes away in between; both
    // cases mean that it has ended.
    if (!file || !std::getline(file, stat)) return true;
    // The program's name stands in parentheses and may itself hold one, so the last closing one is
    // sought. The state letter is two characters after it, as in "77 (sleep) Z".
    const std::size_t close = stat.rfind(')');
    if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z') {
      return true;
    }
    usleep(10000);
  }
  return false;
}

// The background sleep is a grandchild of this test, so ending the program alone would leave it
// running.
TEST(SmbstatusRun, WhatTheProgramStartedIsEndedWithIt) {
  // A script whose own child holds its output open and never ends, one that loops in a child
  // after it wrote too much, and one that ended while its child keeps the output open: each
  // child ends with the run.
  struct Case {
    // The name is also the program's file name, and so gives the name of the file with the process
    // id.
    const char* name;
    const char* body;
    // The leaver exits with 0 at once, yet its sleep still holds the output open. The run waits
    // for the end of the output and so ends as too slow, not as a success.
    SmbstatusFailure failure;
  } const cases[] = {
      {"sleeper", "sleep 60 &\necho $! >\"$0.pid\"\nwait\n", SmbstatusFailure::kTooSlow},
      {"talker", "sleep 60 &\necho $! >\"$0.pid\"\nhead -c 5000 /dev/zero\nwait\n",
       SmbstatusFailure::kTooMuchOutput},
      {"leaver", "sleep 60 &\necho $! >\"$0.pid\"\nexit 0\n", SmbstatusFailure::kTooSlow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    SmbstatusCommand command = CommandFor(Program(folder, c.name, c.body));
    // The script must have written the process id within this time, or there is nothing to read
    // below.
    command.mostMilliseconds = 500;
    // The talker writes 5000 bytes against this limit of 1000, so it is stopped for its output.
    command.mostBytes = 1000;
    const SmbstatusRun run = RunSmbstatus(command);
    EXPECT_EQ(run.failure, c.failure);
    const pid_t child = std::stoi(folder.Read(std::string(c.name) + ".pid"));
    // The process is not a child of this test and cannot be waited for, hence the polling.
    EXPECT_TRUE(ProcessEnds(child));
  }
}

TEST(SmbstatusErrors, KnownTextsAreReadAndTheOthersPassedOn) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> passed;
    std::string unloaded;
    bool lockMissing;
    bool root;
    std::string ctdbd = "";
  } const cases[] = {
      {"nothing", "", {}, "", false, false},
      {"this node's ctdbd stopped",
       "ctdbd_init_connection: ctdbd_init_connection_internal failed (Connection refused)\n"
       "Unable to initialize messaging context!\n",
       {},
       "",
       false,
       false,
       "Connection refused"},
      {"no parentheses",
       "ctdbd_init_connection: gone\nother\n",
       {"other"},
       "",
       false,
       false,
       "gone"},
      {"the messaging note alone is passed on",
       "Unable to initialize messaging context!\n",
       {"Unable to initialize messaging context!"},
       "",
       false,
       false},
      {"the texts of a configuration that cannot be loaded and of a lock folder never used",
       "Can't load /nonexistent/smb.conf - run testparm to debug it\n"
       "/run/samba/locking.tdb not initialised\n"
       "This is normal if an SMB client has never connected to your server.\n",
       {},
       "/nonexistent/smb.conf",
       true,
       false},
      {"not root", "smbstatus only works as root!\n", {}, "", false, true},
      {"other lines", "first\r\n\nsecond\x1B[2J", {"first", "second\x1B[2J"}, "", false, false},
      {"the note alone is passed on",
       "This is normal if an SMB client has never connected to your server.\n",
       {"This is normal if an SMB client has never connected to your server."},
       "",
       false,
       false},
      {"a name too short to be one",
       "Can't load  - run testparm to debug it\n",
       {"Can't load  - run testparm to debug it"},
       "",
       false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmbstatusRun run;
    ReadSmbstatusErrors(c.text, run);
    EXPECT_EQ(run.otherErrorLines, c.passed);
    EXPECT_EQ(run.unloadedConfiguration, c.unloaded);
    EXPECT_EQ(run.lockDatabaseMissing, c.lockMissing);
    EXPECT_EQ(run.rootRefused, c.root);
    EXPECT_EQ(run.ctdbdUnreachable, c.ctdbd);
    EXPECT_EQ(run.moreErrorLines, 0u);
  }
  std::string many;
  for (int i = 0; i < 25; ++i) many += "line " + std::to_string(i) + "\n";
  SmbstatusRun run;
  ReadSmbstatusErrors(many, run);
  EXPECT_EQ(run.otherErrorLines.size(), kMostPassedLines);
  EXPECT_EQ(run.otherErrorLines.back(), "line 19");
  EXPECT_EQ(run.moreErrorLines, 5u);
}

// The arguments are read as smbd would read them: an option's value is skipped, the last
// configuration wins, and with none the default path is the answer. In -Fs the s takes the next
// argument, and in -d3 the value is already there, so the -s after it counts.
TEST(SmbdProcesses, TheConfigurationOfAnSmbdIsReadFromItsCommandLine) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
    // The arguments are separated by NUL bytes, so the literals need the s suffix; a plain literal
    // would end after the first argument.
    std::string commandLine;
    const char* configuration;
  } const cases[] = {
      {"as systemd starts it", "/usr/sbin/smbd\0--foreground\0--no-process-group\0"s,
       "/etc/samba/smb.conf"},
      {"-s FILE", "smbd\0--foreground\0-s\0/srv/a.conf\0"s, "/srv/a.conf"},
      {"-sFILE", "smbd\0-s/srv/a.conf\0"s, "/srv/a.conf"},
      {"bundled", "smbd\0-Fs\0/srv/a.conf\0"s, "/srv/a.conf"},
      {"--configfile=FILE", "smbd\0--configfile=/srv/a.conf\0"s, "/srv/a.conf"},
      {"--configfile FILE", "smbd\0--configfile\0/srv/a.conf\0"s, "/srv/a.conf"},
      {"the last one", "smbd\0-s\0/srv/a.conf\0--configfile=/srv/b.conf\0"s, "/srv/b.conf"},
      {"a value that looks like it", "smbd\0-d\0-s\0--option\0-s\0"s, "/etc/samba/smb.conf"},
      {"a debug level bundled", "smbd\0-d3\0-s\0/srv/a.conf\0"s, "/srv/a.conf"},
      {"after --", "smbd\0--\0-s\0/srv/a.conf\0"s, "/etc/samba/smb.conf"},
      {"relative", "smbd\0-s\0smb.conf\0"s, "smb.conf"},
      {"nothing", ""s, "/etc/samba/smb.conf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SmbdConfigurationOfCommandLine(c.commandLine), c.configuration);
  }
  EXPECT_TRUE(IsSmbdProgram("/usr/sbin/smbd"));
  // Linux adds this ending to the exe link when the program's file was removed or replaced, as in
  // an upgrade, while the process runs on.
  EXPECT_TRUE(IsSmbdProgram("/usr/sbin/smbd (deleted)"));
  EXPECT_TRUE(IsSmbdProgram("smbd"));
  // The name must match whole, not just at its start.
  EXPECT_FALSE(IsSmbdProgram("/usr/sbin/smbd-notifyd"));
  EXPECT_FALSE(IsSmbdProgram("/usr/bin/smbstatus"));
  EXPECT_FALSE(IsSmbdProgram("/usr/sbin/nmbd"));
}

TEST(SmbdProcesses, AnSmbdRunsForAConfigurationWhenOneReadsThatFile) {
  using namespace std::string_literals;
  TempFolder folder;
  folder.File("etc/smb.conf", "[global]\n");
  folder.File("etc/other.conf", "[global]\n");
  std::filesystem::create_symlink(folder.At("etc/smb.conf"), folder.At("etc/link.conf"));
  // process PROGRAM COMMAND-LINE [FOLDER]: an entry of the fake process table.
  auto process = [&](const std::string& pid, const std::string& program,
                     const std::string& commandLine, const std::string& cwd = "/") {
    // The folder must exist before the links and the file are put into it.
    folder.Folder("proc/" + pid);
    // A symbolic link may point at nothing, so no smbd has to be installed, and the ending "
    // (deleted)" can be given as it stands.
    std::filesystem::create_symlink(program, folder.At("proc/" + pid + "/exe"));
    std::filesystem::create_symlink(cwd, folder.At("proc/" + pid + "/cwd"));
    folder.File("proc/" + pid + "/cmdline", commandLine);
  };
  const std::string conf = folder.At("etc/smb.conf");
  // This process names the right file but is not smbd, so it must not count.
  process("10", "/usr/bin/bash", "bash\0-s\0"s + conf + "\0"s);
  process("20", "/usr/sbin/smbd", "smbd\0-s\0"s + folder.At("etc/other.conf") + "\0"s);
  // An entry that is not a number, as the real table has, must be passed over.
  folder.Folder("proc/self");
  const std::string table = folder.At("proc");
  // The only smbd so far reads other.conf, so neither this file nor the default one has an smbd.
  EXPECT_FALSE(SmbdRunsFor(conf, table));
  EXPECT_TRUE(SmbdRunsFor(folder.At("etc/other.conf"), table));
  EXPECT_FALSE(SmbdRunsFor("/etc/samba/smb.conf", table));

  // The relative name smb.conf is resolved against the working folder of the process, etc, which
  // makes it the same file as conf.
  process("30", "/usr/sbin/smbd (deleted)", "smbd\0-s\0smb.conf\0"s, folder.At("etc"));
  EXPECT_TRUE(SmbdRunsFor(conf, table));
  EXPECT_TRUE(SmbdRunsFor(folder.At("etc/link.conf"), table));  // compared as real paths
  // With no configuration on its command line, this smbd stands for the default path.
  process("40", "/usr/sbin/smbd", "/usr/sbin/smbd\0--foreground\0--no-process-group\0"s);
  EXPECT_TRUE(SmbdRunsFor("/etc/samba/smb.conf", table));
  // A table that cannot be read gives false, the same answer as a table with no smbd.
  EXPECT_FALSE(SmbdRunsFor(conf, folder.At("no-such-table")));
}

TEST(SmbdProcesses, TheStartOfAProcessIsItsTicksSinceBootSetAgainstTheClock) {
  TempFolder folder;
  const testing::LocalZone zone("UTC");
  const long ticks = sysconf(_SC_CLK_TCK);
  // Started 250.5 seconds after the boot; the boot time of the table (whole seconds) is not
  // used, the time since boot of the clock is.
  const std::string start = std::to_string(250 * ticks + ticks / 2);
  folder.File("proc/77/stat", "77 (smbd: a) b) S 1 77 77 0 -1 4194560 100 0 0 0 0 0 0 0 20 0 1 0 " +
                                  start + " 1000 10 18446744073709551615\n");
  folder.File("proc/78/stat", "78 (cut) S 1 77\n");
  SambaTime time;
  timespec now{};
  timespec booted{};
  clock_gettime(CLOCK_REALTIME, &now);
  clock_gettime(CLOCK_BOOTTIME, &booted);
  ASSERT_TRUE(ProcessStartOf(77, time, folder.At("proc")));
  const double expected = static_cast<double>(now.tv_sec - booted.tv_sec) + 250.5 +
                          static_cast<double>(now.tv_nsec - booted.tv_nsec) / 1e9;
  std::tm parts{};
  parts.tm_year = time.year - 1900;
  parts.tm_mon = time.month - 1;
  parts.tm_mday = time.day;
  parts.tm_hour = time.hour;
  parts.tm_min = time.minute;
  parts.tm_sec = time.second;
  const double got = static_cast<double>(timegm(&parts)) + time.microsecond / 1e6;
  EXPECT_NEAR(got, expected, 0.05);
  EXPECT_FALSE(ProcessStartOf(78, time, folder.At("proc")));
  EXPECT_FALSE(ProcessStartOf(79, time, folder.At("proc")));
  EXPECT_FALSE(ProcessStartOf(0, time, folder.At("proc")));
  // This process, on the real process table: it started before now.
  ASSERT_TRUE(ProcessStartOf(static_cast<std::int32_t>(getpid()), time));
  EXPECT_LE(time, LocalSambaTime(::time(nullptr) + 1));
}

TEST(SmbstatusText, TheSessionOfAProcessIsFoundByItsProcessAndAddress) {
  const std::string text = std::string(
      "\nSamba version 4.17.12-Debian\n"
      "PID     Username     Group        Machine                                   Protocol "
      "Version  Encryption           Signing              \n"
      "--------------------------------------------------------------------------------------------"
      "--------------------------------------------\n"
      "4385    1003         100          10.77.0.11 (ipv4:10.77.0.11:46554)        SMB3_11         "
      "  -                    partial(AES-128-GMAC)\n"
      "4388    (auth in progress)        10.77.0.12 (ipv4:10.77.0.12:44570)        SMB3_11         "
      "  -                    -                    \n"
      "4390    65534        65534        10.77.0.12 (ipv4:10.77.0.12:44576)        SMB3_00         "
      "  -                    -                    \n"
      "2:4391  1004         100          fd77::13 (ipv6:fd77::13:44812)            SMB3_11         "
      "  required(AES-128-CCM) required(AES-128-CMAC)\n"
      "4392    99999999999  100          10.77.0.14 (ipv4:10.77.0.14:1)            SMB3_11         "
      "  -                    -                    \n"
      "4393    1005         100          my  old laptop (ipv4:10.77.0.15:139)      NT1             "
      "  -                    -                    \n"
      "4394    1006         100           (ipv4:10.77.0.16:2)                      SMB3_11         "
      "  -                    -                    \n");
  struct Case {
    const char* name;
    std::int32_t pid;
    const char* station;
    std::optional<std::int64_t> uid;  ///< empty: not found
    const char* signing;
    const char* encryption;
  } const cases[] = {
      {"a user's session", 4385, "10.77.0.11", 1003, "partial", "none"},
      {"another address", 4385, "10.77.0.12", std::nullopt, "", ""},
      {"still being authenticated", 4388, "10.77.0.12", std::nullopt, "", ""},
      {"a guest's", 4390, "10.77.0.12", 65534, "none", "none"},
      {"in a cluster", 4391, "fd77::13", 1004, "required", "required"},
      {"an id too big", 4392, "10.77.0.14", std::nullopt, "", ""},
      {"a machine name with blanks", 4393, "10.77.0.15", 1005, "none", "none"},
      {"no machine name", 4394, "10.77.0.16", 1006, "none", "none"},
      {"no such process", 9, "10.77.0.11", std::nullopt, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SambaAddress station{};
    ASSERT_TRUE(ParseSambaAddress(c.station, station));
    SambaSession session;
    bool any = false;
    EXPECT_EQ(FindSambaSessionInText(text, c.pid, station, session, any), c.uid.has_value());
    EXPECT_TRUE(any);
    if (c.uid) {
      EXPECT_EQ(session.pid, c.pid);
      EXPECT_EQ(session.uid, c.uid);
      EXPECT_EQ(session.signingDegree, c.signing);
      EXPECT_EQ(session.encryptionDegree, c.encryption);
    }
  }
  // The client's name is read whole from between the group and the address.
  std::vector<SambaSession> rows;
  ASSERT_TRUE(ReadSambaSessionsText(text, rows));
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[3].remoteMachine, "my  old laptop");
  EXPECT_EQ(rows[3].hostname, "ipv4:10.77.0.15:139");
  EXPECT_EQ(rows[4].remoteMachine, "");
  SambaSession session;
  bool any = true;
  EXPECT_FALSE(FindSambaSessionInText("\nSamba version 4.17.12-Debian\n", 1, {}, session, any));
  EXPECT_FALSE(any);
}

}  // namespace
}  // namespace kelvoran::host
