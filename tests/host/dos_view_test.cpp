// Tests of the DOS view: DOS names resolved to host paths in a folder of the test's own.
#include "platform/host/dos_view.h"

#include <gtest/gtest.h>

#include "host/temp_folder.h"

namespace kelvoran::host {
namespace {

class DosViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.File("f/ZUZUZERE/la.dat", "x");
    folder_.File("f/Mixed/File.TXT", "1");
    folder_.File("f/Mixed/FILE.txt", "2");
    folder_.File("f/Mixed/file.txt", "3");
    folder_.File("f/Mixed/FILE.TXT.old", "4");
    folder_.File("c/top.txt", "t");
    folder_.Folder("c/WORK/sub");
    config_.drives = {{'C', folder_.At("c")}, {'F', folder_.At("f")}};
    config_.currentDrive = 'C';
    config_.currentDirectory = {{'C', "\\WORK"}};
  }

  testing::TempFolder folder_;
  HostConfig config_;
};

TEST_F(DosViewTest, ResolvesNamesOfEveryForm) {
  using namespace std::string_view_literals;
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
    EXPECT_EQ(host, c.host ? folder_.At(c.host) : "untouched");
  }
}

TEST_F(DosViewTest, RootOfHostFilesystemJoinsWithoutDoubleSlash) {
  HostConfig config;
  config.drives = {{'C', "/"}};
  config.currentDirectory = {{'C', "\\"}};
  std::string host;
  ASSERT_EQ(ResolveDosName(config, "C:\\TMP", host), kNoError);
  EXPECT_EQ(host, "/tmp");
}

TEST_F(DosViewTest, CurrentDirectoryIsMatchedIgnoringCase) {
  config_.currentDirectory['C'] = "\\work\\SUB";
  std::string host;
  ASSERT_EQ(ResolveDosName(config_, "..\\..\\top.txt", host), kNoError);
  EXPECT_EQ(host, folder_.At("c/top.txt"));
  ASSERT_EQ(ResolveDosName(config_, ".", host), kNoError);
  EXPECT_EQ(host, folder_.At("c/WORK/sub"));
}

TEST_F(DosViewTest, NoMatchForEntriesThatDifferBeyondAsciiCase) {
  folder_.File("f/\xc3\xa9t\xc3\xa9.txt", "e");  // UTF-8 "été.txt"
  std::string host;
  EXPECT_EQ(ResolveDosName(config_, "F:\\\xc3\x89T\xc3\x89.TXT", host), kErrorFileNotFound);
  EXPECT_EQ(ResolveDosName(config_, "F:\\\xc3\xa9T\xc3\xa9.TXT", host), kNoError);
  EXPECT_EQ(host, folder_.At("f/\xc3\xa9t\xc3\xa9.txt"));
}

}  // namespace
}  // namespace kelvoran::host
