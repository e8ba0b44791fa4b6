// Tests of the site-file loader: a full site file read into every field of the configuration,
// each default of the DOS view and of the server tables, and the one-line fault, with its file
// name and position, for each kind of mistake a site file can hold.
#include "platform/host/site/site_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/host/services/host_text.h"

namespace kelvoran::host {
namespace {

namespace fs = std::filesystem;
using server::ShellState;
using Bytes7 = std::array<std::uint8_t, 7>;

// The made-up host that the tests start from. The path list mixes plain absolute folders with a
// relative entry, an empty one, trailing and doubled slashes, a dot component and the root, so one
// string exercises each rule of the conversion to a DOS path. Changing a value here changes what
// several tests expect, among them kHostClock and the expected texts of DefaultHostConfig.
HostFacts Facts() {
  HostFacts facts;
  facts.workingDirectory = "/home/joe/work/";
  facts.hostPath = "/usr/local/bin:bin::/usr/bin/:/opt//tools/./x:/";
  facts.executable = "/opt/kelvoran/bin/kelvoran";
  // tm_year counts from 1900 and tm_mon from 0, so 103 and 6 mean July 2003. The weekday field is
  // not set, so the 5 in kHostClock has to be worked out from the date.
  facts.localNow.tm_year = 103;  // Friday 2003-07-04 13:45:59
  facts.localNow.tm_mon = 6;
  facts.localNow.tm_mday = 4;
  facts.localNow.tm_hour = 13;
  facts.localNow.tm_min = 45;
  facts.localNow.tm_sec = 59;
  return facts;
}

// The clock of Facts() as date bytes: year modulo 100, month from 1, day, hour, minute, second,
// and weekday with Sunday as 0. The year 2003 becomes 3 and the Friday becomes 5. It must be kept
// in step with Facts() by hand.
const Bytes7 kHostClock = {3, 7, 4, 13, 45, 59, 5};

// Gives each test a temporary folder of its own and a fresh copy of the host facts. GoogleTest
// builds a new fixture object for every test, so a test may change facts_ without touching the
// next one, though the cases looped over inside one test do share it.
class SiteFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "site_file_test.XXXXXX").string();
    // mkdtemp replaces the six X's in place, so it needs a writable buffer, and afterwards pattern
    // holds the name of the folder that was made.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    // The loader reports drive folders as real paths. If the temporary folder is itself reached
    // through a link, an unresolved root_ would make the expected strings differ from the loaded
    // ones.
    root_ = fs::canonical(pattern);
    facts_ = Facts();
  }
  void TearDown() override {
    // With an error code, remove_all does not throw, so a folder that can't be removed doesn't
    // turn a passed test into a failed one.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // Writes the text under root_, making parent folders as needed, and returns the full path for
  // the loader. A second call with the same name replaces the file, which is how the case loops
  // reuse site.toml. Relative drive folders are looked up from the folder the site file lies in,
  // so a name such as "site/site.toml" moves that starting point.
  std::string Write(const std::string& text, const std::string& name = "site.toml") {
    const fs::path file = root_ / name;
    fs::create_directories(file.parent_path());
    // Binary mode keeps the bytes as given, which the size, NUL and column checks rely on. The
    // stream is a temporary, so it is flushed and closed at the end of this statement, before the
    // path is handed to the loader.
    std::ofstream(file, std::ios::binary) << text;
    return file.string();
  }
  void Folder(const std::string& name) { fs::create_directories(root_ / name); }

  // Loads a site file that must be right.
  HostConfig Load(const std::string& text) {
    HostConfig config;
    std::string error;
    // An ASSERT can't be used here, because it returns without a value and this function returns a
    // configuration. After a failed load the test therefore goes on with whatever config holds,
    // and later checks may fail as well.
    EXPECT_TRUE(LoadSiteFile(Write(text), facts_, config, error)) << error;
    EXPECT_EQ(error, "");
    return config;
  }

  // The real path of the temporary folder, without links, so that it can be compared with loaded
  // paths as text.
  fs::path root_;
  // Passed to every Load; a test that needs another executable, locale or clock changes it before
  // loading.
  HostFacts facts_;
};

// Builds the text of an [dos] upper table: 128 bytes as two hexadecimal digits, sixteen to a line.
// Byte i is 0x80 + 7i modulo 256, so it runs 80, 87, 8E and wraps from FE at i = 18 to 05 at i =
// 19. Since 7 is odd, no two of the values are equal, and a shifted or swapped entry can't go
// unnoticed.
std::string UpperList() {
  std::string list;
  for (int i = 0; i < 128; ++i) {
    char byte[4];
    // The mask keeps the value to two digits, so with the terminator it needs three of the four
    // bytes.
    std::snprintf(byte, sizeof byte, "%02X", (0x80 + i * 7) & 0xFF);
    list += byte;
    list += (i % 16 == 15) ? "\n" : " ";
  }
  return list;
}

// Sets nearly every key to something other than its default, so a key that is read but not stored
// shows up. The first connection gives all its optional keys, the second gives none of them.
TEST_F(SiteFile, FullExampleFillsEveryField) {
  // The folders are lower case on disk while the file asks for Work and Sub, so the lookup of the
  // current directory has to ignore case.
  Folder("c/work/sub");
  Folder("srv/sys");
  // Left to itself, the program name would be derived from this path under drive F:. The file
  // gives its own name in capitals, which shows that the given value wins.
  facts_.executable = (root_ / "srv/sys/public/kelvoran").string();
  const HostConfig config = Load(
      "[dos]\n"
      "version = \"5.07\"\n"
      "program = 'F:\\PUBLIC\\KELVORAN.EXE'\n"
      "current = 'c:\\Work\\..\\Work\\.\\Sub\\'\n"
      "path = 'C:\\DOS;F:\\PUBLIC'\n"
      "upper = \"\"\"\n" +
      UpperList() +
      "\"\"\"\n"
      "[drives]\n"
      "C = \"c\"\n"
      "f = \"" +
      (root_ / "srv/./sys/").string() +
      "\"\n"
      "[server]\n"
      "clock = 2005-01-02T03:04:05.75\n"
      "[workstation]\n"
      "state = \"logged-in\"\n"
      "connection = 5\n"
      "[[connection]]\n"
      "number = 5\n"
      "user = \"JOE\"\n"
      "type = 0x0107\n"
      "object_id = 0xFA0B0C0D\n"
      "login = 1999-12-31T23:59:58\n"
      "weekday = 3\n"
      "network = \"0000beef\"\n"
      "node = \"00001B12345f\"\n"
      "socket = 0x4552\n"
      "[[connection]]\n"
      "number = 12\n"
      "user = \"Çü Å░█■ñ\"\n"
      "login = 1980-01-01T00:00:00\n");

  EXPECT_EQ(config.version.major, 5);
  // The part after the point is two digits, so "5.07" gives 7.
  EXPECT_EQ(config.version.minor, 7);
  EXPECT_EQ(config.program, "F:\\PUBLIC\\KELVORAN.EXE");
  EXPECT_EQ(config.currentDrive, 'C');
  // The dot components, the step up and the trailing backslash are gone, the spelling is that of
  // the file and not of the disk, and the lower-case c: has become C. Drive F: is not named by
  // current and so stands at its root.
  EXPECT_EQ(config.currentDirectory,
            (std::map<char, std::string>{{'C', "\\Work\\Sub"}, {'F', "\\"}}));
  EXPECT_EQ(config.path, "C:\\DOS;F:\\PUBLIC");
  ASSERT_TRUE(config.upper.has_value());
  for (int i = 0; i < 128; ++i)
    EXPECT_EQ((*config.upper)[static_cast<std::size_t>(i)], (0x80 + i * 7) & 0xFF);
  // The relative "c" is taken from the site file's folder. The absolute folder of F: loses its
  // "./" and its trailing slash, and the letter written as f is stored in upper case.
  EXPECT_EQ(config.drives, (std::map<char, std::string>{{'C', (root_ / "c").string()},
                                                        {'F', (root_ / "srv/sys").string()}}));

  EXPECT_EQ(config.server.state, ShellState::kLoggedIn);
  EXPECT_EQ(config.server.ownConnection, 5);
  // 2 January 2005 was a Sunday, hence the final 0, and the fraction .75 of the seconds is
  // dropped.
  EXPECT_EQ(config.server.clock, (Bytes7{5, 1, 2, 3, 4, 5, 0}));
  ASSERT_EQ(config.server.connections.size(), 2u);
  const server::Connection& joe = config.server.connections[0];
  EXPECT_EQ(joe.number, 5);
  EXPECT_EQ(joe.objectName, "JOE");
  EXPECT_EQ(joe.objectType, 0x0107);
  EXPECT_EQ(joe.objectId, 0xFA0B0C0Du);
  // 31 December 1999 was a Friday, which would give 5. The 3 comes from the weekday key, so a
  // given weekday is stored as it stands and is not checked against the date.
  EXPECT_EQ(joe.loginTime, (Bytes7{99, 12, 31, 23, 59, 58, 3}));
  // Eight hexadecimal digits become four bytes in the order written, with either case of letter
  // accepted; the node works the same way with twelve digits and six bytes.
  EXPECT_EQ(joe.network, (std::array<std::uint8_t, 4>{0x00, 0x00, 0xBE, 0xEF}));
  EXPECT_EQ(joe.node, (std::array<std::uint8_t, 6>{0x00, 0x00, 0x1B, 0x12, 0x34, 0x5F}));
  EXPECT_EQ(joe.socket, 0x4552);

  // The second entry has every optional key at its default.
  const server::Connection& other = config.server.connections[1];
  EXPECT_EQ(other.number, 12);
  // The name is UTF-8 in the file and code page 437 in the configuration, one byte for each
  // character: Ç becomes 80, ü 81, and ñ at the end A4.
  EXPECT_EQ(other.objectName, "\x80\x81\x20\x8F\xB0\xDB\xFE\xA4");
  EXPECT_EQ(other.objectType, 1);
  // The default object id depends on the connection's number: 12 is 0x0C, which appears in the low
  // byte.
  EXPECT_EQ(other.objectId, 0x0100000Cu);
  EXPECT_EQ(other.loginTime, (Bytes7{80, 1, 1, 0, 0, 0, 2}));  // a Tuesday
  EXPECT_EQ(other.network, (std::array<std::uint8_t, 4>{}));
  EXPECT_EQ(other.node, (std::array<std::uint8_t, 6>{}));
  EXPECT_EQ(other.socket, 0x4003);
}

// Takes the path without any site file, so nothing is written to disk and the fixture is not
// needed.
TEST(DefaultHostConfig, HostRootIsDriveCWithTheHostsPaths) {
  HostFacts facts = Facts();
  const HostConfig config = DefaultHostConfig(facts);
  EXPECT_EQ(config.drives, (std::map<char, std::string>{{'C', "/"}}));
  EXPECT_EQ(config.currentDrive, 'C');
  EXPECT_EQ(config.currentDirectory, (std::map<char, std::string>{{'C', "\\home\\joe\\work"}}));
  // The relative "bin" and the empty entry are dropped. "/usr/bin/" loses its last slash,
  // "/opt//tools/./x" is reduced to \opt\tools\x, and the root alone keeps its backslash as C:\.
  // The order of the entries is kept.
  EXPECT_EQ(config.path, "C:\\usr\\local\\bin;C:\\usr\\bin;C:\\opt\\tools\\x;C:\\");
  EXPECT_EQ(config.program, "C:\\opt\\kelvoran\\bin\\kelvoran");
  EXPECT_EQ(config.version.major, 6);
  EXPECT_EQ(config.version.minor, 22);
  EXPECT_FALSE(config.upper.has_value());
  EXPECT_EQ(config.server.state, ShellState::kNoShell);
  EXPECT_EQ(config.server.clock, kHostClock);
  EXPECT_TRUE(config.server.connections.empty());
}

// Compares with DefaultHostConfig for the same facts instead of repeating literal values, so a
// file that sets nothing and the absence of a file can't drift apart.
TEST_F(SiteFile, EmptyFileGivesTheDefaults) {
  const HostConfig config = Load("# nothing here\n");
  const HostConfig defaults = DefaultHostConfig(facts_);
  EXPECT_EQ(config.drives, defaults.drives);
  EXPECT_EQ(config.currentDrive, defaults.currentDrive);
  EXPECT_EQ(config.currentDirectory, defaults.currentDirectory);
  EXPECT_EQ(config.path, defaults.path);
  EXPECT_EQ(config.program, defaults.program);
  EXPECT_FALSE(config.upper.has_value());
  EXPECT_EQ(config.server.state, ShellState::kNoShell);
  EXPECT_EQ(config.server.clock, kHostClock);
}

// In a UTF-8 locale the DOS view's texts reach the program in code page 437, as the names of
// the host's entries do, so that they still name the same folders.
// The host's facts that take system calls are learned only when the file leaves them to the
// host, and the configuration is the same as with every fact given. The facts learned, in turn.
std::vector<HostFact> factsLearned;
// Serves as the learn callback of HostFacts: it notes which fact was asked for and then supplies
// it. It fills in all three facts whatever was asked, so the list in factsLearned, and not the
// loaded values, is what shows which requests the loader made. The list is global and must be
// cleared before each load.
void RecordLearned(HostFacts& facts, HostFact fact) {
  factsLearned.push_back(fact);
  const HostFacts given = Facts();
  facts.workingDirectory = given.workingDirectory;
  facts.executable = given.executable;
  facts.localNow = given.localNow;
}

TEST_F(SiteFile, HostFactsAreLearnedOnlyWhenTheFileLeavesThemToTheHost) {
  using enum HostFact;
  Folder("c/work");
  struct Case {
    const char* name;
    std::string text;
    // The facts expected in the order they are asked for, each one once; an empty list means the
    // loader must not call learn at all.
    std::vector<HostFact> learned;
  } cases[] = {
      {"every fact given",
       "[drives]\nC = \"c\"\n[dos]\nprogram = 'C:\\K.EXE'\n[server]\nclock = 1993-03-22T10:15:00\n",
       {}},
      {"no clock", "[drives]\nC = \"c\"\n[dos]\nprogram = 'C:\\K.EXE'\n", {kLocalNow}},
      {"the host's clock by name",
       "[drives]\nC = \"c\"\n[dos]\nprogram = 'C:\\K.EXE'\n[server]\nclock = \"host\"\n",
       {kLocalNow}},
      {"no program", "[drives]\nC = \"c\"\n[server]\nclock = 1993-03-22T10:15:00\n", {kExecutable}},
      {"no drives, a current directory of its own",
       "[dos]\nprogram = 'C:\\K.EXE'\ncurrent = 'C:\\'\n[server]\nclock = 1993-03-22T10:15:00\n",
       {}},
      {"no drives",
       "[dos]\nprogram = 'C:\\K.EXE'\n[server]\nclock = 1993-03-22T10:15:00\n",
       {kWorkingDirectory}},
      {"nothing given", "", {kWorkingDirectory, kExecutable, kLocalNow}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string site = Write(c.text);
    HostConfig given;
    std::string error;
    // The reference result comes from facts that are all filled in beforehand; the second load,
    // below, starts without them and must end with the same configuration.
    ASSERT_TRUE(LoadSiteFile(site, facts_, given, error)) << error;
    HostFacts lazy;
    // The path list is not one of the facts that are learned on request, so it has to be given
    // here for the two results to agree.
    lazy.hostPath = facts_.hostPath;
    lazy.learn = RecordLearned;
    factsLearned.clear();
    HostConfig learned;
    ASSERT_TRUE(LoadSiteFile(site, lazy, learned, error)) << error;
    // Vector equality checks the order and the number of requests too, so a fact asked for twice
    // fails the case.
    EXPECT_EQ(factsLearned, c.learned);
    EXPECT_EQ(learned.drives, given.drives);
    EXPECT_EQ(learned.currentDirectory, given.currentDirectory);
    EXPECT_EQ(learned.path, given.path);
    EXPECT_EQ(learned.program, given.program);
    EXPECT_EQ(learned.server.clock, given.server.clock);
  }
  // A relative name is found from the working directory.
  HostFacts lazy;
  // The load fails because the file does not exist, but the working directory has already been
  // asked for to find it. The program and the clock are not requested for a file that can't be
  // read.
  lazy.learn = RecordLearned;
  factsLearned.clear();
  HostConfig config;
  std::string error;
  EXPECT_FALSE(LoadSiteFile("no-such-site.toml", lazy, config, error));
  EXPECT_EQ(factsLearned, std::vector<HostFact>{kWorkingDirectory});
}

// Checks the change from UTF-8 to code page 437 both for texts taken from the host and for texts
// in the file. The two bytes C3 A4 (ä) become the single byte 84, and C3 BC (ü) becomes 81.
TEST_F(SiteFile, Utf8LocaleGivesTheDosTextsInCodePage437) {
  facts_.utf8Locale = true;
  // A hexadecimal escape in C++ takes in every hexadecimal digit that follows. The letters after
  // the escapes here are r and l, which end them; a name going on with a to f would need the
  // literal to be split.
  facts_.hostPath = "/usr/bin:/opt/b\xc3\xa4ro";
  facts_.workingDirectory = "/home/m\xc3\xbcller";
  const HostConfig defaults = DefaultHostConfig(facts_);
  EXPECT_TRUE(defaults.utf8Names);
  EXPECT_EQ(defaults.path, "C:\\usr\\bin;C:\\opt\\b\x84ro");
  EXPECT_EQ(defaults.currentDirectory.at('C'), "\\home\\m\x81ller");

  // The folder is spelled with a small ü and the file asks for a capital Ü, so ignoring case has
  // to work beyond the ASCII letters.
  Folder("c/B\xc3\xbcro/sub");
  const HostConfig config = Load(
      "[drives]\nC = 'c'\n"
      "[dos]\ncurrent = 'C:\\B\xc3\x9cRO\\Sub'\n"
      "path = 'C:\\B\xc3\x9cRO;C:\\\xe6\x97\xa5'\n"
      "program = 'C:\\B\xc3\xbcro\\K.EXE'\n");
  EXPECT_TRUE(config.utf8Names);
  EXPECT_EQ(config.currentDirectory.at('C'), "\\B\x9aRO\\Sub");
  // The last folder name is a character that code page 437 lacks. It becomes a question mark and
  // does not make the load fail.
  EXPECT_EQ(config.path, "C:\\B\x9aRO;C:\\?");
  EXPECT_EQ(config.program, "C:\\B\x81ro\\K.EXE");
}

// Once the file has a [drives] table, the defaults follow the drives and no longer the host's
// root: C: is current if present, otherwise the lowest letter, each drive stands at its root and
// the path is empty. The program is found by placing the executable under a drive, and is empty
// when no drive holds it. With F: on srv and G: on srv/sys, an executable in srv/sys/public
// belongs to G:, the deeper folder.
TEST_F(SiteFile, DrivesTableSetsTheDosViewDefaults) {
  Folder("site/c");
  Folder("site/srv/sys/public");
  Folder("other");
  struct Case {
    const char* name;
    std::string drives;
    std::string executable;
    char currentDrive;
    std::string program;
  } cases[] = {
      {"C: is current, program under a drive", "C = 'c'\nF = 'srv/sys'\n",
       "site/srv/sys/public/kelvoran", 'C', "F:\\public\\kelvoran"},
      {"lowest letter without C:", "g = 'c'\nF = 'srv'\n", "other/kelvoran", 'F', ""},
      {"deepest drive folder holds the program", "F = 'srv'\nG = 'srv/sys'\n",
       "site/srv/sys/public/kelvoran", 'F', "G:\\public\\kelvoran"},
      {"the host root as a drive", "D = '/'\n", "site/srv/k", 'D',
       "D:" + (root_ / "site/srv/k").string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken from root_, while the drive folders are relative to the site file in root_/site; that
    // is why the cases write "site/" in one and not in the other.
    facts_.executable = (root_ / c.executable).string();
    HostConfig config;
    std::string error;
    ASSERT_TRUE(
        LoadSiteFile(Write("[drives]\n" + c.drives, "site/site.toml"), facts_, config, error))
        << error;
    EXPECT_EQ(config.currentDrive, c.currentDrive);
    for (const auto& [letter, folder] : config.drives) {
      // Indexing a map adds an empty string for a letter that is absent, so a drive without a
      // current directory fails this comparison.
      EXPECT_EQ(config.currentDirectory[letter], "\\");
    }
    EXPECT_EQ(config.path, "");
    std::string program = c.program;
    // The host-root case builds its expected name from root_, which has forward slashes; names
    // already written with backslashes pass through unchanged.
    std::replace(program.begin(), program.end(), '/', '\\');
    EXPECT_EQ(config.program, program);
  }
}

// A drive's folder is held as its real path: links on the way resolved, . and .. gone; a
// name that is no folder is refused with the reason.
TEST_F(SiteFile, DriveFoldersAreTheirRealPaths) {
  Folder("real/c");
  Folder("site");
  // One link stands for a folder above the drive's folder and the other for the drive's folder
  // itself, so both places where a link can occur are covered.
  fs::create_symlink(root_ / "real", root_ / "site/linked");
  fs::create_symlink(root_ / "real/c", root_ / "site/c-link");
  Write("not a folder", "site/plain");
  struct Case {
    const char* name;
    std::string folder;
    std::string real;  ///< empty: refused
  } cases[] = {
      {"a link to a folder", "c-link", "real/c"},
      {"through a linked folder", "linked/c", "real/c"},
      {"with . and ..", "./linked/../linked/c/.", "real/c"},
      {"a file", "plain", ""},
      {"nothing there", "none", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostConfig config;
    std::string error;
    // The case "./linked/../linked/c/." shows the order of the work: the dots are removed from the
    // text first, leaving linked/c, and links are resolved after that. Following the link first
    // would take ".." to the parent of real, which is root_, where there is no entry called
    // linked.
    const bool loaded = LoadSiteFile(Write("[drives]\nC = '" + c.folder + "'\n", "site/site.toml"),
                                     facts_, config, error);
    if (c.real.empty()) {
      EXPECT_FALSE(loaded);
      EXPECT_NE(error.find("[drives] C:"), std::string::npos) << error;
    } else {
      ASSERT_TRUE(loaded) << error;
      EXPECT_EQ(config.drives.at('C'), (root_ / c.real).string());
    }
  }
}

// Checks how the state and the own connection number depend on each other. Number 9 has no
// connection entry, yet it is accepted while logged out; the fault test refuses such a number when
// the state is logged in. The connection list is loaded in every state, even without a shell.
TEST_F(SiteFile, WorkstationStatesAndOwnConnection) {
  const std::string connection =
      "[[connection]]\nnumber = 7\nuser = 'A'\nlogin = 1993-03-22T08:00:00\n";
  struct Case {
    const char* name;
    std::string workstation;
    ShellState state;
    std::uint8_t own;
  } cases[] = {
      {"no [workstation]: no shell", "", ShellState::kNoShell, 0},
      {"state defaults to logged in", "[workstation]\nconnection = 7\n", ShellState::kLoggedIn, 7},
      {"logged out", "[workstation]\nstate = 'logged-out'\n", ShellState::kLoggedOut, 0},
      {"logged out keeps its number", "[workstation]\nstate = 'logged-out'\nconnection = 9\n",
       ShellState::kLoggedOut, 9},
      {"no shell", "[workstation]\nstate = 'no-shell'\n", ShellState::kNoShell, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HostConfig config = Load(c.workstation + connection);
    EXPECT_EQ(config.server.state, c.state);
    EXPECT_EQ(config.server.ownConnection, c.own);
    ASSERT_EQ(config.server.connections.size(), 1u);
  }
}

// The year byte is the year modulo 100, so 1993 gives 93 and 2079 gives 79. The weekday is derived
// from the date, as with Tuesday 29 February 2000, a case that also checks the leap day and a
// space in place of the T.
TEST_F(SiteFile, ClockFromTheFileOrTheHost) {
  struct Case {
    const char* name;
    std::string server;
    Bytes7 clock;
  } cases[] = {
      {"no [server]", "", kHostClock},
      {"no clock", "[server]\n", kHostClock},
      {"host", "[server]\nclock = 'host'\n", kHostClock},
      {"1993", "[server]\nclock = 1993-03-22T10:15:00\n", {93, 3, 22, 10, 15, 0, 1}},
      {"last year", "[server]\nclock = 2079-12-31T23:59:59\n", {79, 12, 31, 23, 59, 59, 0}},
      {"2000", "[server]\nclock = 2000-02-29 00:00:00\n", {0, 2, 29, 0, 0, 0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Load(c.server).server.clock, c.clock);
  }
}

// The date bytes hold 1980 to 2079 only: a host clock outside them is held at the nearest end,
// so that a clock of 2085 is not sent as 1985 (or worse, as a year byte that reads as 1980).
TEST_F(SiteFile, HostClockIsHeldInTheYearsTheDateBytesHold) {
  struct Case {
    const char* name;
    int year;  // since 1900
    Bytes7 clock;
  } cases[] = {
      {"before 1980", 70, {80, 1, 1, 0, 0, 0, 2}},
      {"after 2079", 185, {79, 12, 31, 23, 59, 59, 0}},
      {"far after 2079", 8099, {79, 12, 31, 23, 59, 59, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    facts_.localNow.tm_year = c.year;
    // The same limit has to hold for a loaded file that sets no clock and for the configuration
    // made without a file.
    EXPECT_EQ(Load("").server.clock, c.clock);
    EXPECT_EQ(DefaultHostConfig(facts_).server.clock, c.clock);
  }
}

// Each case holds one mistake and the place where it must be reported. A wrong value is reported
// at the value: in "version = 6.22" ten characters come before it, so the column is 11. An unknown
// key is reported at the key, and a missing key at the header of its table, since it has no place
// of its own.
TEST_F(SiteFile, FaultIsOneLineWithFileAndPosition) {
  Folder("c/work");
  Write("not a folder", "plain");
  const std::string connection =
      "[[connection]]\nnumber = 5\nuser = 'JOE'\nlogin = 1993-03-22T08:00:00\n";
  struct Case {
    const char* name;
    std::string text;
    const char* position;  // "line:column", or "" where the fault has none
    // Quoted input is shown with control characters escaped byte by byte, so U+009B appears as
    // \xC2\x9B. Long values are cut by characters and not by bytes: 79 letters and an ä make 80
    // characters in 81 bytes, and the ä survives whole before the dots.
    std::string problem;   // a part of the line
  } cases[] = {
      {"bad TOML", "[dos\nversion = 1\n", "1:5", "table"},
      {"key given twice", "[dos]\npath = ''\npath = ''\n", "3:", "path"},
      {"unknown table", "[dos]\n\n[printer]\nport = 1\n", "3:2", "unknown table [printer]"},
      {"unknown top-level key", "verbose = true\n", "1:1", "unknown key 'verbose'"},
      {"unknown key", "[dos]\nversion = '6.22'\nprogrm = 'C:\\X'\n", "3:1",
       "[dos] unknown key 'progrm'"},
      {"unknown key in a connection", connection + "user_name = 'X'\n", "5:1",
       "connection entry 1: unknown key 'user_name'"},
      {"table of the wrong type", "dos = 6\n", "1:7", "[dos] must be a table, not an integer"},
      {"version of the wrong type", "[dos]\nversion = 6.22\n", "2:11",
       "[dos] version must be a string, not a float"},
      {"clock of the wrong type", "[server]\nclock = 5\n", "2:9",
       "[server] clock must be a local date-time such as 1993-03-22T08:01:15, not an integer"},
      {"clock with an offset", "[server]\nclock = 1993-03-22T10:15:00Z\n", "2:9",
       "not an offset date-time"},
      {"login without a time",
       connection + "[[connection]]\nnumber=6\nuser='A'\nlogin=1993-03-22\n", "8:7",
       "connection entry 2: login must be a local date-time such as 1993-03-22T08:01:15, not a "
       "date"},
      {"clock word", "[server]\nclock = 'now'\n", "2:9",
       "clock must be a local date-time or \"host\""},
      {"connection not an array", "connection = 5\n", "1:14", "[[connection]]"},
      {"number out of range",
       "[[connection]]\nnumber = 256\nuser = 'A'\nlogin = 1993-03-22T08:00:00\n", "2:10",
       "connection entry 1: number must be 1 to 255 (found 256)"},
      {"type out of range", connection + "type = -1\n", "5:8",
       "type must be 0 to 65535 (found -1)"},
      {"object id out of range", connection + "object_id = 0x100000000\n", "5:13",
       "object_id must be 0 to 0xFFFFFFFF"},
      {"weekday out of range", connection + "weekday = 7\n", "5:11", "weekday must be 0 (Sunday)"},
      {"socket out of range", connection + "socket = 65536\n", "5:10", "socket must be 0 to 65535"},
      {"login year too early",
       "[[connection]]\nnumber = 1\nuser = 'A'\nlogin = 1979-12-31T23:59:59\n", "4:9",
       "login must lie in the years 1980 to 2079 (found 1979)"},
      {"clock year too late", "[server]\nclock = 2080-01-01T00:00:00\n", "2:9", "(found 2080)"},
      {"missing number", "[[connection]]\nuser = 'A'\nlogin = 1993-03-22T08:00:00\n", "1:1",
       "connection entry 1: number is required"},
      {"missing user", connection + "[[connection]]\nnumber = 6\nlogin = 1993-03-22T08:00:00\n",
       "5:1", "connection entry 2: user is required"},
      {"missing login", "[[connection]]\nnumber = 1\nuser = 'A'\n", "1:1", "login is required"},
      {"duplicate number",
       connection + "[[connection]]\nnumber = 5\nuser = 'B'\nlogin = 1993-03-22T08:00:00\n", "6:10",
       "connection entry 2: number 5 is already used by connection entry 1"},
      {"logged in without a connection", "[workstation]\nstate = 'logged-in'\n" + connection, "1:1",
       "[workstation] connection is required"},
      {"own connection not listed", "[workstation]\nconnection = 6\n" + connection, "2:14",
       "[workstation] connection 6 has no [[connection]] entry"},
      {"unknown state", "[workstation]\nstate = 'away'\n", "2:9", "state must be \"logged-in\""},
      {"quoted value with control characters",
       "[workstation]\nstate = \"\\u001B]0;X\\u0007\\u009B\"\n", "2:9",
       "(found \"\\x1B]0;X\\x07\\xC2\\x9B\")"},
      {"quoted value cut at 80 characters",
       "[workstation]\nstate = '" + std::string(79, 'a') + "äbc'\n", "2:9",
       "(found \"" + std::string(79, 'a') + "ä...\")"},
      {"unknown key with an escape", "[dos]\n\"\\u001B[2J\" = 1\n", "2:1",
       "[dos] unknown key '\\x1B[2J'"},
      {"missing drive folder", "[drives]\nC = 'c'\nF = 'srv/sys'\n", "3:5", "[drives] F: folder "},
      {"drive folder is a file", "[drives]\nC = 'plain'\n", "2:5", "is not a folder"},
      {"drive letter of two letters", "[drives]\nCD = 'c'\n", "2:1", "'CD' is not a drive letter"},
      {"drive letter twice", "[drives]\nc = 'c'\nC = 'c'\n", "", "[drives] C: is given twice"},
      {"no drives", "[drives]\n", "1:1", "[drives] must name at least one drive"},
      {"current on no drive", "[drives]\nC = 'c'\n[dos]\ncurrent = 'D:\\'\n", "4:11",
       "[dos] current names drive D:, which is not one of the drives"},
      {"current directory missing", "[drives]\nC = 'c'\n[dos]\ncurrent = 'C:\\WORK\\OLD'\n", "4:11",
       "[dos] current directory C:\\WORK\\OLD does not exist"},
      {"current without a drive", "[dos]\ncurrent = '\\WORK'\n", "2:11",
       "must start with a drive letter"},
      {"bad network digit", connection + "network = '0000XYZ1'\n", "5:11",
       "connection entry 1: network must be 8 hexadecimal digits (found \"0000XYZ1\")"},
      {"short node", connection + "node = '1B123456'\n", "5:8",
       "node must be 12 hexadecimal digits"},
      {"network as a number", connection + "network = 0x0001\n", "5:11", "not an integer"},
      {"version without minor", "[dos]\nversion = '6'\n", "2:11",
       "[dos] version must be \"MAJOR.MINOR\""},
      {"version with one minor digit", "[dos]\nversion = '6.2'\n", "2:11", "(found \"6.2\")"},
      {"version major too big", "[dos]\nversion = '256.00'\n", "2:11", "major 0 to 255"},
      {"upper too short", "[dos]\nupper = '80 81'\n", "2:9", "[dos] upper must hold 128 bytes"},
      {"upper bad byte", "[dos]\nupper = '80 8G'\n", "2:9",
       "byte 2 (\"8G\") is not two hexadecimal digits"},
      {"upper too long", "[dos]\nupper = '''" + UpperList() + " 00'''\n", "2:9", "(found 129)"},
      {"user not in code page 437",
       connection + "[[connection]]\nnumber=6\nuser='JO€'\nlogin=1993-03-22T08:00:00\n", "7:6",
       "connection entry 2: user: character 3 (U+20AC) is not a printable code page 437 character"},
      {"user with a control character",
       connection + "[[connection]]\nnumber=6\nuser=\"J\\u0001\"\nlogin=1993-03-22T08:00:00\n",
       "7:6", "character 2 (U+0001)"},
      {"user longer than a request carries",
       "[[connection]]\nnumber = 1\nuser = '" + std::string(48, 'N') +
           "'\nlogin = 1993-03-22T08:00:00\n",
       "3:8", "user must be 1 to 47 characters (found 48)"},
      {"empty user", "[[connection]]\nnumber = 1\nuser = ''\nlogin = 1993-03-22T08:00:00\n", "3:8",
       "(found 0)"},
      {"program with a control character", "[dos]\nprogram = \"C:\\\\A\\tB\"\n", "2:11",
       "[dos] program must not hold control characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = Write(c.text);
    HostConfig config;
    // A marker value: a failed load must leave the caller's configuration as it was, even when the
    // mistake comes after keys that were read correctly.
    config.program = "untouched";
    std::string error;
    EXPECT_FALSE(LoadSiteFile(file, facts_, config, error));
    EXPECT_EQ(config.program, "untouched");
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test. A
    // position of "3:" therefore checks just the line, and an empty one just the file name and its
    // colon.
    EXPECT_EQ(error.rfind(file + ":" + c.position, 0), 0u) << error;
    EXPECT_NE(error.find(c.problem), std::string::npos) << error;
  }
}

// Covers a name that does not exist and a folder given as a file. Nothing was parsed, so the
// message follows the file name directly, and the reason at its end is left unchecked.
TEST_F(SiteFile, UnreadableFileIsAFaultWithoutPosition) {
  for (const std::string& name : {(root_ / "missing.toml").string(), root_.string()}) {
    SCOPED_TRACE(name);
    HostConfig config;
    std::string error;
    EXPECT_FALSE(LoadSiteFile(name, facts_, config, error));
    EXPECT_EQ(error.rfind(name + ": cannot read the site file: ", 0), 0u) << error;
  }
}

// Generated hostile site files: each is refused with one fault line naming the file, or (a
// long string where the file allows one) loaded; none crashes or takes unbounded memory.
TEST_F(SiteFile, HostileFilesGiveOneFaultLineOrALoadedSite) {
  // Joins copies of a part with a separator between them and none at the ends: "a" three times
  // with "." gives a.a.a.
  const auto repeat = [](std::string_view part, std::size_t times, std::string_view between) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) {
      if (i > 0) text += between;
      text += part;
    }
    return text;
  };
  constexpr std::size_t kMiB = 1024 * 1024;
  // Nearly 320,000 bytes, well under the limit of 1 MiB, so it is the nesting limit and not the
  // size limit that has to refuse it. The huge array likewise stays 10 bytes below 1 MiB, so that
  // its number of values is what counts.
  const std::string deep = repeat("a", 160000, ".");
  // The cases keep pointers into this string, so it has to outlive them and stay unchanged.
  const std::string nesting = "nest deeper than 32 levels";
  struct Case {
    const char* name;
    // The NUL case passes its length of 19 bytes explicitly, because a string made from a plain
    // literal would end at the NUL. The two cases around 1 MiB differ by one byte: a file of
    // exactly that size loads and the next larger one is refused.
    std::string text;
    const char* problem;  // a part of the fault line; null when the file loads
  } cases[] = {
      {"deep dotted header", "[" + deep + "]\n", nesting.c_str()},
      {"deep dotted array-of-tables header", "[[" + deep + "]]\n", nesting.c_str()},
      {"deep dotted key", deep + " = 1\n", nesting.c_str()},
      {"deep dotted key in a table", "[dos]\n" + deep + " = 1\n", nesting.c_str()},
      {"deep dotted key in a connection",
       "[[connection]]\nnumber = 1\nuser = 'JOE'\n" + deep + " = 1\n", nesting.c_str()},
      {"deep arrays", "a = " + repeat("[", 300000, "") + repeat("]", 300000, "") + "\n",
       nesting.c_str()},
      {"deep inline tables", "a = " + repeat("{b=", 200000, "") + "1" + repeat("}", 200000, ""),
       nesting.c_str()},
      {"huge array", "a = [" + repeat("0", kMiB / 2 - 8, ",") + "]\n", "more than 16384 values"},
      {"array at the bound", "[dos]\npath = [" + repeat("0", 16000, ",") + "]\n",
       "[dos] path must be a string, not an array"},
      {"long quoted key", "[dos]\n\"" + std::string(kMiB - 16, 'k') + "\" = 1\n",
       "[dos] unknown key 'kkk"},
      {"long bare key", std::string(kMiB - 8, 'k') + " = 1\n", "unknown key 'kkk"},
      {"long string", "[dos]\npath = '" + std::string(kMiB - 20, 'p') + "'\n", nullptr},
      {"NUL byte", std::string("[dos]\npath = 'a\0b'\n", 19), "control characters"},
      {"invalid UTF-8", "[dos]\npath = 'a\xFF\xFE'\n", "utf-8"},
      {"exactly 1 MiB", std::string(kMiB - 1, '#') + "\n", nullptr},
      {"one byte more than 1 MiB", std::string(kMiB, '#') + "\n",
       "the site file is larger than 1 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = Write(c.text);
    HostConfig config;
    std::string error;
    const bool loaded = LoadSiteFile(file, facts_, config, error);
    if (c.problem == nullptr) {
      EXPECT_TRUE(loaded) << error;
      continue;
    }
    EXPECT_FALSE(loaded);
    EXPECT_EQ(error.find('\n'), std::string::npos);
    // Only the first 200 characters are printed on failure, since these inputs come close to 1 MiB
    // and may be echoed in the message.
    EXPECT_EQ(error.rfind(file + ":", 0), 0u) << error.substr(0, 200);
    EXPECT_NE(error.find(c.problem), std::string::npos) << error.substr(0, 200);
  }
}

// Only a regular file is read: a FIFO without a writer is refused at once rather than waited
// for, and a device is never read.
TEST_F(SiteFile, OnlyARegularFileIsRead) {
  const std::string fifo = (root_ / "fifo.toml").string();
  // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here, so
  // a loader that simply opened it would hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& name : {fifo, std::string("/dev/zero")}) {
    SCOPED_TRACE(name);
    HostConfig config;
    std::string error;
    EXPECT_FALSE(LoadSiteFile(name, facts_, config, error));
    // Compares the entire message, so the refusal must carry no position and no system error text.
    EXPECT_EQ(error, name + ": cannot read the site file: it is not a regular file");
  }
}

// The inputs are a sequence cut short, a lead byte followed by an ordinary character, an overlong
// form, a surrogate, and a byte that UTF-8 never uses.
TEST(Cp437, MalformedUtf8IsRefused) {
  std::string bytes;
  Cp437Fault fault;
  for (const std::string& text :
       std::vector<std::string>{"A\xC3", "A\xC3(", "\xE0\x80\x80", "\xED\xA0\x80", "\xFF"}) {
    EXPECT_FALSE(Cp437FromUtf8(text, bytes, fault));
    // Malformed input has no character to name, so the fault carries U+FFFD, the Unicode
    // replacement character, in its place.
    EXPECT_EQ(fault.character, 0xFFFDu);
  }
}

}  // namespace
}  // namespace kelvoran::host
