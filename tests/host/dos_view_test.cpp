// Tests of the DOS view: DOS names resolved to host paths in a folder of the test's own.
#include "platform/host/services/dos_view.h"

#include <gtest/gtest.h>

#include "host/temp_folder.h"

namespace kelvoran::host {
namespace {

// The configuration is handed to ResolveDosName directly and never installed as the host's, so
// there is nothing to undo after a test.
class DosViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.File("f/ZUZUZERE/la.dat", "x");
    // Three spellings of one DOS name side by side, which needs a case-sensitive file system. In
    // byte order they run FILE.txt, File.TXT, file.txt, as capitals come before small letters. The
    // longer FILE.TXT.old must not be taken for a match of its beginning.
    folder_.File("f/Mixed/File.TXT", "1");
    folder_.File("f/Mixed/FILE.txt", "2");
    folder_.File("f/Mixed/file.txt", "3");
    folder_.File("f/Mixed/FILE.TXT.old", "4");
    folder_.File("c/top.txt", "t");
    folder_.Folder("c/WORK/sub");
    config_.drives = {{'C', folder_.At("c")}, {'F', folder_.At("f")}};
    config_.currentDrive = 'C';
    // F: is left out on purpose for the cases below, so its relative names start at the root of
    // the drive.
    config_.currentDirectory = {{'C', "\\WORK"}};
  }

  testing::TempFolder folder_;
  HostConfig config_;
};

TEST_F(DosViewTest, ResolvesNamesOfEveryForm) {
  using namespace std::string_view_literals;
  // The name is a view so that it can carry a zero byte, at which the DOS name ends. Going up from
  // the root stays at the root. A file used as a folder is a path error, and a dot at the end of a
  // name is not dropped. `host` is null where resolving fails.
  struct Case {
    std::string_view name;
    DosError error;
    const char* host;  // relative to the test's folder
  } cases[] = {
      {"F:\\ZUZUZERE\\LA.DAT", kNoError, "f/ZUZUZERE/la.dat"},
      {"f:/zuzuzere/la.dat", kNoError, "f/ZUZUZERE/la.dat"},
      {"F:ZUZUZERE\\LA.DAT", kNoError, "f/ZUZUZERE/la.dat"},  // F: has no current directory
      {"F:\\ZUZUZERE\\\\LA.DAT", kNoError, "f/ZUZUZERE/la.dat"},
      {"sub", kNoError, "c/WORK/sub"},
      {"C:sub", kNoError, "c/WORK/sub"},
      {"", kNoError, "c/WORK"},
      {"C:\\", kNoError, "c"},
      {"..\\top.txt", kNoError, "c/top.txt"},
      {"..\\..\\..\\TOP.TXT", kNoError, "c/top.txt"},
      {"\\..\\top.txt", kNoError, "c/top.txt"},
      {"C:.\\sub\\.\\..\\sub", kNoError, "c/WORK/sub"},
      {"C:\\top.txt\0junk"sv, kNoError, "c/top.txt"},
      {"F:\\MIXED\\file.txt", kNoError, "f/Mixed/file.txt"},  // the exact spelling wins
      {"F:\\MIXED\\File.TXT", kNoError, "f/Mixed/File.TXT"},
      {"F:\\MIXED\\FILE.TXT", kNoError, "f/Mixed/FILE.txt"},  // else the first in byte order
      {"F:\\MIXED\\fILE.tXT", kNoError, "f/Mixed/FILE.txt"},
      {"C:\\nothere.txt", kErrorFileNotFound, nullptr},
      {"C:\\missing\\top.txt", kErrorPathNotFound, nullptr},
      {"C:\\top.txt\\x", kErrorPathNotFound, nullptr},
      {"X:\\A", kErrorPathNotFound, nullptr},
      {"x:", kErrorPathNotFound, nullptr},
      {"F:\\MIXED\\FILE", kErrorFileNotFound, nullptr},
      {"F:\\MIXED\\FILE.TXT.OLD.", kErrorFileNotFound, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    std::string host = "untouched";
    EXPECT_EQ(ResolveDosName(config_, c.name, host), c.error);
    // A failed call must leave the caller's string as it was.
    EXPECT_EQ(host, c.host ? folder_.At(c.host) : "untouched");
  }
}

TEST_F(DosViewTest, RootOfHostFilesystemJoinsWithoutDoubleSlash) {
  HostConfig config;
  // The drive's folder already ends in a slash, so adding another before "tmp" would give "//tmp".
  // The test relies on the host having a /tmp.
  config.drives = {{'C', "/"}};
  config.currentDirectory = {{'C', "\\"}};
  std::string host;
  ASSERT_EQ(ResolveDosName(config, "C:\\TMP", host), kNoError);
  EXPECT_EQ(host, "/tmp");
}

TEST_F(DosViewTest, CurrentDirectoryIsMatchedIgnoringCase) {
  // Neither part is spelled as on the host, where the folder is WORK/sub. Two steps up from it
  // lead to the drive's root.
  config_.currentDirectory['C'] = "\\work\\SUB";
  std::string host;
  ASSERT_EQ(ResolveDosName(config_, "..\\..\\top.txt", host), kNoError);
  EXPECT_EQ(host, folder_.At("c/top.txt"));
  ASSERT_EQ(ResolveDosName(config_, ".", host), kNoError);
  // The result carries the host's spelling and not the configured one.
  EXPECT_EQ(host, folder_.At("c/WORK/sub"));
}

TEST_F(DosViewTest, NoMatchForEntriesThatDifferBeyondAsciiCase) {
  folder_.File("f/\xc3\xa9t\xc3\xa9.txt", "e");  // UTF-8 "été.txt"
  std::string host;
  // Without UTF-8 names the bytes are compared as they are and only ASCII letters ignore case: C3
  // 89 and C3 A9 differ in their second byte, while T still matches t.
  EXPECT_EQ(ResolveDosName(config_, "F:\\\xc3\x89T\xc3\x89.TXT", host), kErrorFileNotFound);
  EXPECT_EQ(ResolveDosName(config_, "F:\\\xc3\xa9T\xc3\xa9.TXT", host), kNoError);
  EXPECT_EQ(host, folder_.At("f/\xc3\xa9t\xc3\xa9.txt"));
}

// With UTF-8 host names the DOS view names each entry by its code page 437 form: the DOS
// names below are code page 437 bytes, as the program holds them.
TEST_F(DosViewTest, Utf8NamesAreSeenInCodePage437) {
  config_.utf8Names = true;
  folder_.File("f/b\xc3\xa4ro/la.dat", "a");   // bäro
  folder_.File("f/caf\xc3\xa9.txt", "c");      // café
  folder_.File("f/\xe2\x82\xacuro.txt", "e");  // €uro: no code page 437 form
  // Twö and Tw\x94 have the same DOS form. A request for exactly that form takes Tw\x94, since
  // byte 0x94 sorts before 0xC3. With another case, as in tw\x99, none is exact and TWÖ comes
  // first because W sorts before w.
  folder_.File("f/Tw\xc3\xb6/one.txt", "1");   // Twö
  folder_.File("f/Tw\x94/one.txt", "2");       // the same name in code page 437 bytes
  folder_.File("f/TW\xc3\x96/one.txt", "3");   // TWÖ
  struct Case {
    const char* name;
    std::string dosName;
    DosError error;
    const char* host;
  } cases[] = {
      {"as typed", "F:\\b\x84ro\\la.dat", kNoError, "f/b\xc3\xa4ro/la.dat"},
      {"upper-cased by the program", "F:\\B\x8eRO\\LA.DAT", kNoError, "f/b\xc3\xa4ro/la.dat"},
      {"the UTF-8 bytes are no DOS name for it", "F:\\B\xc3\xa4RO\\LA.DAT", kErrorPathNotFound,
       nullptr},
      {"the built-in rule raises \x82 to E", "F:\\CAFE.TXT", kNoError, "f/caf\xc3\xa9.txt"},
      {"an entry beyond the code page matches nothing", "F:\\?URO.TXT", kErrorFileNotFound,
       nullptr},
      {"exact spellings first, the first in byte order", "F:\\Tw\x94\\ONE.TXT", kNoError,
       "f/Tw\x94/one.txt"},
      {"else the first in byte order ignoring case", "F:\\tw\x99\\ONE.TXT", kNoError,
       "f/TW\xc3\x96/one.txt"},
      {"ASCII names as before", "F:\\ZUZUZERE\\LA.DAT", kNoError, "f/ZUZUZERE/la.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string host = "untouched";
    // The euro entry is left out of the search altogether, so a "?" in its place finds nothing,
    // although command words do put "?" for such a character.
    EXPECT_EQ(ResolveDosName(config_, c.dosName, host), c.error);
    EXPECT_EQ(host, c.host ? folder_.At(c.host) : "untouched");
  }
}

// Only a valid UTF-8 name with a character outside the code page is refused. Bytes that are not
// UTF-8 are kept, so b\x84ro and the UTF-8 bäro give the same DOS name.
TEST(DosNameOfEntry, ConvertsUtf8NamesOrKeepsTheBytes) {
  std::string dos;
  ASSERT_TRUE(DosNameOfEntry("b\xc3\xa4ro", true, dos));
  EXPECT_EQ(dos, "b\x84ro");
  ASSERT_TRUE(DosNameOfEntry("b\x84ro", true, dos));  // not UTF-8: the bytes as they are
  EXPECT_EQ(dos, "b\x84ro");
  EXPECT_FALSE(DosNameOfEntry("\xe6\x97\xa5.txt", true, dos));
  // With conversion off, the UTF-8 bytes pass through unchanged.
  ASSERT_TRUE(DosNameOfEntry("b\xc3\xa4ro", false, dos));
  EXPECT_EQ(dos, "b\xc3\xa4ro");
}

}  // namespace
}  // namespace kelvoran::host
