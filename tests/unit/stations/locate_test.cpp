// Locating the station description file: the path-text functions, the existence test, the
// order of the search candidates and what LocateStationFile leaves in StationFile.
#include "stations/locate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/world.h"

namespace kelvoran {
namespace {

/// The names queried for their attributes, in order.
std::vector<std::string> Queried(const sim::World& world) {
  std::vector<std::string> names;
  for (const std::string& line : world.calls) {
    // rfind with start 0 can match at position 0 alone, so a line that merely contains "attr "
    // later on is passed over.
    if (line.rfind("attr ", 0) != 0) continue;
    // The name starts after the five characters of "attr " and ends at the last arrow. In "attr
    // LA.DAT -> ..." the arrow stands at 11, so 11 - 5 = 6 characters are taken. Searching from
    // the right keeps a name whole even if it holds an arrow itself.
    names.push_back(line.substr(5, line.rfind(" -> ") - 5));
  }
  return names;
}

/// Drives C: (current directory \WORK), D: and F:; the program in C:\KELVORAN.EXE.
sim::World Workstation() {
  sim::World world;
  // A name without a drive resolves against \WORK on C:, so "LA.DAT" means C:\WORK\LA.DAT in the
  // tests below. D: and F: stand at their roots. Q: is left out, which the existence test uses as
  // a drive that is not there.
  world.currentDirectory = {{'C', "\\WORK"}, {'D', "\\"}, {'F', "\\"}};
  sim::AddDirectory(world, "C:\\WORK");
  return world;
}

// The text is cut at the last backslash or colon. A colon stays, and so does a backslash that
// comes first or follows a colon, because without it the root would become another directory:
// "C:\KELVORAN.EXE" gives "C:\". After an ordinary character the backslash goes:
// "C:\UTIL\KELVORAN.EXE" gives "C:\UTIL".
TEST(DirectoryPart, EveryKindOfLastDelimiter) {
  struct Case {
    const char* path;
    const char* directory;
  } cases[] = {
      {"KELVORAN.EXE", ""},         {"", ""},
      {"\\KELVORAN.EXE", "\\"},     {":KELVORAN.EXE", ":"},
      {"C:\\KELVORAN.EXE", "C:\\"}, {"C:\\UTIL\\KELVORAN.EXE", "C:\\UTIL"},
      {"C:KELVORAN.EXE", "C:"},     {"C:\\UTIL\\", "C:\\UTIL"},
      {"C:\\UTIL:X", "C:\\UTIL:"},  {"\\\\SERVER\\KELVORAN.EXE", "\\\\SERVER"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(DirectoryPart(c.path).Str(), c.directory);
  }
}

// An empty directory must stay empty, or the name appended to it would point at the root. "C:"
// must stay as it is too, since "C:\" is the root while "C:" is the drive's current directory.
TEST(AsDirectoryPrefix, AddsABackslashOnlyWhenMissing) {
  struct Case {
    const char* directory;
    const char* prefix;
  } cases[] = {
      {"", ""}, {"C:", "C:"}, {"C:\\", "C:\\"}, {"C:\\DOS", "C:\\DOS\\"}, {".", ".\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.directory);
    EXPECT_EQ(AsDirectoryPrefix(c.directory).Str(), c.prefix);
  }
  // A text of 255 characters has no room for the backslash it lacks, and its length must stay 255.
  EXPECT_EQ(AsDirectoryPrefix(LongText(std::string(255, 'x'))).Length(), 255u);
}

// A path that ends in a delimiter has an empty name part. The cut applies to the part, not to the
// path: 64 times A followed by BC loses the BC, while the three characters of "C:\" do not count.
TEST(FileNamePart, CharactersAfterTheLastDelimiterAtMost64) {
  struct Case {
    const char* name;
    std::string path;
    std::string part;
  } cases[] = {
      {"bare name", "LA.DAT", "LA.DAT"},
      {"after backslash", "F:\\ZUZUZERE\\LA.DAT", "LA.DAT"},
      {"after colon", "F:LA.DAT", "LA.DAT"},
      {"ends in backslash", "C:\\DATA\\", ""},
      {"ends in colon", "F:", ""},
      {"long name keeps its first 64", "C:\\" + std::string(64, 'A') + "BC", std::string(64, 'A')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FileNamePart(LongText(c.path)).Str(), c.part);
  }
}

TEST(FileExists, OnlyPlainFilesExist) {
  sim::World world = Workstation();
  sim::AddFile(world, "C:\\WORK\\LA.DAT", "x");
  sim::AddFile(world, "C:\\WORK\\HIDDEN.DAT", "x");
  // Replaces the attributes AddFile gave the entry. Hidden and read-only files still count as
  // existing; a directory or a volume label does not.
  world.entries["C:\\WORK\\HIDDEN.DAT"].attributes = 0x03;  // read-only, hidden
  sim::AddDirectory(world, "C:\\DATA");
  sim::AddVolumeLabel(world, "C:\\VOLUME");
  struct Case {
    const char* name;
    bool exists;
  } cases[] = {
      {"LA.DAT", true},      {"C:\\WORK\\LA.DAT", true},
      {"la.dat", true},      {"HIDDEN.DAT", true},
      {"C:\\DATA", false},   {"C:\\VOLUME", false},
      {"C:\\WORK", false},   {"MISSING.DAT", false},
      {"Q:\\LA.DAT", false}, {"C:\\WORK\\LA.DAT\\", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool exists = false;
    sim::RunIn(world, [&] { exists = FileExists(c.name); });
    EXPECT_EQ(exists, c.exists);
  }
  // The log still holds the queries of the loop above, so it must be emptied before the check that
  // an empty name adds none.
  world.calls.clear();
  // Starts as true so that the false expected below must come from the call.
  bool exists = true;
  sim::RunIn(world, [&] { exists = FileExists(""); });
  EXPECT_FALSE(exists);
  EXPECT_TRUE(world.calls.empty());  // an empty name is not queried

  // The first number of a fault is how many operations succeed before it. Clearing the call log is
  // no substitute for it, so the count so far is passed here and the very next query fails. LA.DAT
  // was found in the loop above, so a false result now comes from the failed query.
  sim::PlanFault(
      world, sim::Operation::kAttributes,
      {world.operationCounts[static_cast<std::size_t>(sim::Operation::kAttributes)], 1, 150 + 2});
  sim::RunIn(world, [&] { exists = FileExists("LA.DAT"); });
  EXPECT_FALSE(exists);
}

// No file is added, so the search runs through its whole list: the bare name, the program's
// directory from DOS 3 on, then each PATH piece that is not empty. "C:\DOS;;D:\BIN;" has two such
// pieces, which makes four candidates. Pieces are not trimmed, and a candidate that comes up twice
// is queried twice.
TEST(FindFileOnPath, CandidatesInOrder) {
  struct Case {
    const char* name;
    std::uint8_t dosMajor;
    const char* programPath;
    const char* path;  ///< nullptr: PATH not set
    std::vector<std::string> candidates;
  } cases[] = {
      {"DOS 3 and later: program directory, then PATH",
       3,
       "C:\\KELVORAN.EXE",
       "C:\\DOS;;D:\\BIN;",
       {"LA.DAT", "C:\\LA.DAT", "C:\\DOS\\LA.DAT", "D:\\BIN\\LA.DAT"}},
      {"DOS 2: no program directory",
       2,
       "C:\\KELVORAN.EXE",
       "C:\\DOS",
       {"LA.DAT", "C:\\DOS\\LA.DAT"}},
      {"program in a subdirectory",
       6,
       "C:\\UTIL\\KELVORAN.EXE",
       nullptr,
       {"LA.DAT", "C:\\UTIL\\LA.DAT"}},
      {"program path without directory", 6, "KELVORAN.EXE", nullptr, {"LA.DAT", "LA.DAT"}},
      {"dot pieces",
       6,
       "C:\\KELVORAN.EXE",
       "C:\\DOS;.",
       {"LA.DAT", "C:\\LA.DAT", "C:\\DOS\\LA.DAT", ".\\LA.DAT"}},
      {"a single dot", 6, "C:\\KELVORAN.EXE", ".", {"LA.DAT", "C:\\LA.DAT", ".\\LA.DAT"}},
      {"pieces ending in a delimiter",
       6,
       "C:\\KELVORAN.EXE",
       "C:\\;D:",
       {"LA.DAT", "C:\\LA.DAT", "C:\\LA.DAT", "D:LA.DAT"}},
      {"only empty pieces", 6, "C:\\KELVORAN.EXE", ";;;", {"LA.DAT", "C:\\LA.DAT"}},
      {"empty PATH", 6, "C:\\KELVORAN.EXE", "", {"LA.DAT", "C:\\LA.DAT"}},
      {"pieces as they stand",
       6,
       "C:\\KELVORAN.EXE",
       " C:\\DOS ;;x",
       {"LA.DAT", "C:\\LA.DAT", " C:\\DOS \\LA.DAT", "x\\LA.DAT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::World world = Workstation();
    world.dosVersion = {c.dosMajor, 0};
    world.programPath = c.programPath;
    // An unset PATH and an empty one are different inputs, but both must add no candidates.
    if (c.path != nullptr) world.environment["PATH"] = c.path;
    bool found = true;
    // The filler shows that a failed search still writes its result: the bare name replaces it.
    LongText foundPath("untouched");
    sim::RunIn(world, [&] { found = FindFileOnPath("LA.DAT", foundPath); });
    EXPECT_FALSE(found);
    EXPECT_EQ(foundPath.Str(), "LA.DAT");
    // Comparing whole lists checks the order, the repeats and that nothing else was queried.
    EXPECT_EQ(Queried(world), c.candidates);
  }
}

// Each case places one file, so the number of queries tells where the search stopped. With the
// program in C:\UTIL the order is current directory, C:\UTIL, C:\DOS, D:\BIN. The path found is
// the candidate as it was built, so a hit in the current directory gives just "LA.DAT".
TEST(FindFileOnPath, StopsAtTheFirstCandidateThatExists) {
  struct Case {
    const char* name;
    const char* file;
    std::string foundPath;
    std::size_t queries;
  } cases[] = {
      {"current directory", "C:\\WORK\\LA.DAT", "LA.DAT", 1},
      {"program directory", "C:\\UTIL\\LA.DAT", "C:\\UTIL\\LA.DAT", 2},
      {"first PATH piece", "C:\\DOS\\LA.DAT", "C:\\DOS\\LA.DAT", 3},
      {"last PATH piece", "D:\\BIN\\LA.DAT", "D:\\BIN\\LA.DAT", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::World world = Workstation();
    world.programPath = "C:\\UTIL\\KELVORAN.EXE";
    world.environment["PATH"] = "C:\\DOS;D:\\BIN";
    sim::AddFile(world, c.file, "x");
    bool found = false;
    LongText foundPath;
    sim::RunIn(world, [&] { found = FindFileOnPath("LA.DAT", foundPath); });
    EXPECT_TRUE(found);
    EXPECT_EQ(foundPath.Str(), c.foundPath);
    EXPECT_EQ(Queried(world).size(), c.queries);
  }
}

TEST(FindFileOnPath, PassesOverDirectoriesAndFailedQueries) {
  sim::World world = Workstation();
  world.environment["PATH"] = "C:\\DOS;D:\\BIN";
  // The first three candidates are spoiled in different ways: a directory in the current
  // directory, a volume label beside the program, and a file whose query fails. The search must go
  // on to the fourth.
  sim::AddDirectory(world, "C:\\WORK\\LA.DAT");
  sim::AddVolumeLabel(world, "C:\\LA.DAT");
  sim::AddFile(world, "C:\\DOS\\LA.DAT", "x");
  sim::AddFile(world, "D:\\BIN\\LA.DAT", "x");
  // Two queries succeed, the third fails, and the fourth works again because the fault lasts for
  // one operation.
  sim::PlanFault(world, sim::Operation::kAttributes, {2, 1, 150 + 2});  // C:\DOS\LA.DAT
  bool found = false;
  LongText foundPath;
  sim::RunIn(world, [&] { found = FindFileOnPath("LA.DAT", foundPath); });
  EXPECT_TRUE(found);
  EXPECT_EQ(foundPath.Str(), "D:\\BIN\\LA.DAT");
}

// Unlike a search that finds nothing, an empty name returns before the result text is written.
TEST(FindFileOnPath, EmptyNameIsNotSearched) {
  sim::World world = Workstation();
  world.environment["PATH"] = "C:\\DOS";
  bool found = true;
  LongText foundPath("untouched");
  sim::RunIn(world, [&] { found = FindFileOnPath("", foundPath); });
  EXPECT_FALSE(found);
  EXPECT_EQ(foundPath.Str(), "untouched");
  EXPECT_TRUE(world.calls.empty());
}

// The shorter piece has 3 + 245 = 248 characters, and 248 + 1 + 6 = 255 just fits. The longer one
// must be skipped, not shortened.
TEST(FindFileOnPath, CandidateTooLongForATextIsNotTried) {
  struct Case {
    const char* name;
    std::string piece;
    bool tried;
  } cases[] = {
      // 249 + "\" + "LA.DAT" = 256: cut to 255 it would name LA.DA.
      {"256 characters", "D:\\" + std::string(246, 'L'), false},
      {"255 characters", "D:\\" + std::string(245, 'F'), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::World world = Workstation();
    world.environment["PATH"] = c.piece;
    // This file carries the name a cut candidate would have, so a search that cut the text would
    // find it and fail the test.
    sim::AddFile(world, c.piece + "\\LA.DA", "x");
    sim::AddFile(world, c.piece + "\\LA.DAT", "x");
    bool found = false;
    LongText foundPath;
    sim::RunIn(world, [&] { found = FindFileOnPath("LA.DAT", foundPath); });
    EXPECT_EQ(found, c.tried);
    // The bare name and the program's directory are queried in both cases; the third query is the
    // PATH piece.
    EXPECT_EQ(Queried(world).size(), c.tried ? 3u : 2u);
    if (c.tried) {
      EXPECT_EQ(foundPath.Str(), c.piece + "\\LA.DAT");
    }
  }
}

// The given name is queried first as it stands, and a hit leaves it alone. Otherwise its last
// component goes through the path search, so a plain "LA.DAT" is queried twice. A hit there is
// stored as a full path: "d:\bin\sub\.." leads to "D:\BIN\LA.DAT". A miss must keep the given
// name, although the path search itself returns the bare one.
TEST(LocateStationFile, OutcomeInStationFile) {
  struct Case {
    const char* name;
    std::string given;
    std::vector<std::string> files;
    std::vector<std::string> directories;
    const char* path;
    bool found;
    std::string nameAfter;
    std::vector<std::string> queried;
  } cases[] = {
      {"exists as named: name unchanged",
       "F:\\ZUZUZERE\\LA.DAT",
       {"F:\\ZUZUZERE\\LA.DAT"},
       {},
       "",
       true,
       "F:\\ZUZUZERE\\LA.DAT",
       {"F:\\ZUZUZERE\\LA.DAT"}},
      {"relative name exists: not expanded",
       "LA.DAT",
       {"C:\\WORK\\LA.DAT"},
       {},
       "",
       true,
       "LA.DAT",
       {"LA.DAT"}},
      {"found in the current directory: full path",
       "F:\\ZUZUZERE\\LA.DAT",
       {"C:\\WORK\\LA.DAT"},
       {},
       "",
       true,
       "C:\\WORK\\LA.DAT",
       {"F:\\ZUZUZERE\\LA.DAT", "LA.DAT"}},
      {"found along PATH: expanded",
       "F:\\X\\LA.DAT",
       {"D:\\BIN\\LA.DAT"},
       {},
       "d:\\bin\\sub\\..",
       true,
       "D:\\BIN\\LA.DAT",
       {"F:\\X\\LA.DAT", "LA.DAT", "C:\\LA.DAT", "d:\\bin\\sub\\..\\LA.DAT"}},
      {"found along a relative PATH piece",
       "LA.DAT",
       {"C:\\WORK\\SUB\\LA.DAT"},
       {},
       "SUB",
       true,
       "C:\\WORK\\SUB\\LA.DAT",
       {"LA.DAT", "LA.DAT", "C:\\LA.DAT", "SUB\\LA.DAT"}},
      {"not found: name unchanged",
       "F:\\ZUZUZERE\\LA.DAT",
       {},
       {},
       "C:\\DOS",
       false,
       "F:\\ZUZUZERE\\LA.DAT",
       {"F:\\ZUZUZERE\\LA.DAT", "LA.DAT", "C:\\LA.DAT", "C:\\DOS\\LA.DAT"}},
      {"a directory: its last component is searched",
       "F:\\DATA",
       {},
       {"F:\\DATA"},
       "",
       false,
       "F:\\DATA",
       {"F:\\DATA", "DATA", "C:\\DATA"}},
      {"a directory with the file beside the program",
       "F:\\DATA",
       {"C:\\DATA"},
       {"F:\\DATA"},
       "",
       true,
       "C:\\DATA",
       {"F:\\DATA", "DATA", "C:\\DATA"}},
      {"ends in a backslash: no search",
       "F:\\DATA\\",
       {},
       {"F:\\DATA"},
       "C:\\DOS",
       false,
       "F:\\DATA\\",
       {}},
      {"ends in a colon: no search", "F:", {}, {}, "C:\\DOS", false, "F:", {}},
      {"a file's name with a backslash after it",
       "C:\\WORK\\LA.DAT\\",
       {"C:\\WORK\\LA.DAT"},
       {},
       "",
       false,
       "C:\\WORK\\LA.DAT\\",
       {}},
      {"empty name: nothing queried", "", {}, {}, "C:\\DOS", false, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::World world = Workstation();
    world.environment["PATH"] = c.path;
    for (const std::string& file : c.files) sim::AddFile(world, file, "x");
    for (const std::string& directory : c.directories) sim::AddDirectory(world, directory);
    StationFile station;
    station.name.Assign(c.given);
    // Starts as the opposite of what is expected, so a flag that is never written fails the case;
    // the outcome below starts with a wrong value for the same reason.
    station.found = !c.found;
    LocateOutcome outcome = LocateOutcome::kWildcardRefused;
    sim::RunIn(world, [&] { outcome = LocateStationFile(station); });
    EXPECT_EQ(outcome, LocateOutcome::kDone);
    EXPECT_EQ(station.found, c.found);
    EXPECT_EQ(station.name.Str(), c.nameAfter);
    EXPECT_EQ(Queried(world), c.queried);
  }
}

// A wildcard is refused in the name, the directory or the drive position, before anything is
// queried. The flag is cleared and the name stays as given.
TEST(LocateStationFile, RefusesWildcardsAnywhere) {
  const char* names[] = {"*.DAT", "LA.DA?", "F:\\ZU*\\LA.DAT", "?:\\LA.DAT", "LA?", "*"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    sim::World world = Workstation();
    // The file exists so that patterns such as "LA.DA?" would have a match; the refusal must come
    // from the wildcard, not from a missing file.
    sim::AddFile(world, "C:\\WORK\\LA.DAT", "x");
    StationFile station;
    station.name = name;
    station.found = true;
    LocateOutcome outcome = LocateOutcome::kDone;
    sim::RunResult result = sim::RunIn(world, [&] { outcome = LocateStationFile(station); });
    EXPECT_EQ(outcome, LocateOutcome::kWildcardRefused);
    EXPECT_FALSE(station.found);
    EXPECT_EQ(station.name.Str(), name);
    EXPECT_TRUE(world.calls.empty());
    EXPECT_EQ(result.output, "");  // the run reports it
  }
}

}  // namespace
}  // namespace kelvoran
