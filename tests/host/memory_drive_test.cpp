// Tests of the host's own drive: which names reach the file it serves from memory while it
// exists (and that a site file's drive of the same letter is reached again without it), that
// each open reads the whole file from its start with the sharing byte the lookup uses, and the
// F word put in front of the command words.
#include "platform/host/services/memory_drive.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>

#include "host/read_whole.h"
#include "host/temp_folder.h"
#include "platform/dos.h"
#include "platform/host/services/host_state.h"

namespace kelvoran::host {
namespace {

using testing::ReadWhole;

constexpr std::string_view kLines =
    "00000000  747479310000 tty1\r\n0A000007  000000000000 from 10.0.0.7\r\n";

std::size_t OpenDescriptorCount() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

class MemoryDriveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A site whose own Z: holds a file of the same name.
    folder_.File("c/LA.DAT", "site's C\r\n");
    folder_.File("z/SESSIONS.DAT", "site's Z\r\n");
    HostConfig config;
    config.drives = {{'C', folder_.At("c")}, {'Z', folder_.At("z")}};
    config.currentDrive = 'C';
    InstallHost(config, {"NAG", "PAUSE"});
  }
  void TearDown() override { InstallHost({}, {}); }

  testing::TempFolder folder_;
};

TEST_F(MemoryDriveTest, WithoutItZIsTheSitesDrive) {
  EXPECT_FALSE(FindOnMemoryDrive("Z:\\SESSIONS.DAT"));
  EXPECT_EQ(ReadWhole("Z:\\SESSIONS.DAT"), "site's Z\r\n");
  EXPECT_EQ(CurrentHost().words, (std::vector<std::string>{"NAG", "PAUSE"}));
}

TEST_F(MemoryDriveTest, NamesOnZReachOnlyItsOneFile) {
  ASSERT_TRUE(NameSessionsStationFile(std::string(kLines)));
  struct Case {
    const char* name;
    std::optional<DosError> found;
    std::uint8_t attributes;
  } cases[] = {
      {"Z:\\SESSIONS.DAT", kNoError, kAttributeArchive},
      {"z:\\sessions.dat", kNoError, kAttributeArchive},
      {"Z:SESSIONS.DAT", kNoError, kAttributeArchive},
      {"Z:/X/../SESSIONS.DAT", kNoError, kAttributeArchive},
      {"Z:\\OTHER.DAT", kErrorFileNotFound, 0xEE},
      {"Z:\\", kErrorFileNotFound, 0xEE},
      {"Z:\\DIR\\SESSIONS.DAT", kErrorPathNotFound, 0xEE},
      {"C:\\LA.DAT", std::nullopt, kAttributeArchive},  // other drives as the site has them
      {"SESSIONS.DAT", std::nullopt, 0xEE},             // the current drive is C:
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FindOnMemoryDrive(c.name), c.found);
    std::uint8_t attributes = 0xEE;
    const DosError error = FileAttributes(c.name, attributes);
    if (c.found) {
      EXPECT_EQ(error, *c.found);
    }
    EXPECT_EQ(attributes, c.attributes);
  }
  EXPECT_EQ(ReadWhole("Z:\\SESSIONS.DAT"), kLines);
  EXPECT_EQ(ReadWhole("C:\\LA.DAT"), "site's C\r\n");
  std::uint16_t handle = 0;
  EXPECT_EQ(OpenFile("Z:\\OTHER.DAT", kOpenReadDenyWrite, handle), kErrorFileNotFound);
}

TEST_F(MemoryDriveTest, EachOpenReadsTheWholeFileFromItsStart) {
  ASSERT_TRUE(NameSessionsStationFile(std::string(kLines)));
  const std::size_t before = OpenDescriptorCount();
  std::uint16_t first = 0;
  std::uint16_t second = 0;
  ASSERT_EQ(OpenFile("Z:\\SESSIONS.DAT", kOpenReadDenyWrite, first), kNoError);
  std::array<std::uint8_t, 5> part{};
  std::uint16_t count = 0;
  ASSERT_EQ(ReadFile(first, part.data(), part.size(), count), kNoError);
  // A second open while the first is part read starts again at the beginning.
  ASSERT_EQ(OpenFile("Z:\\SESSIONS.DAT", kOpenReadDenyWrite, second), kNoError);
  EXPECT_NE(first, second);
  std::array<std::uint8_t, 256> all{};
  ASSERT_EQ(ReadFile(second, all.data(), all.size(), count), kNoError);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(all.data()), count), kLines);
  ASSERT_EQ(ReadFile(second, all.data(), all.size(), count), kNoError);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(CloseFile(first), kNoError);
  EXPECT_EQ(CloseFile(second), kNoError);
  EXPECT_EQ(OpenDescriptorCount(), before);
}

TEST_F(MemoryDriveTest, TheFWordComesFirst) {
  ASSERT_TRUE(NameSessionsStationFile(std::string(kLines)));
  EXPECT_EQ(CurrentHost().words, (std::vector<std::string>{"-FZ:\\SESSIONS.DAT", "NAG", "PAUSE"}));
  EXPECT_EQ(CommandWordCount(), 3);
  EXPECT_EQ(CommandWord(1), "-FZ:\\SESSIONS.DAT");
}

}  // namespace
}  // namespace kelvoran::host
