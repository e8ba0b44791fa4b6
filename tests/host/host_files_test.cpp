// The host's own reads of files by name: only a regular file is opened and read, a FIFO never
// blocks, and a read stops at its bound.
#include "platform/host/services/host_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "host/temp_folder.h"

namespace kelvoran::host {
namespace {

TEST(HostFiles, OnlyARegularFileIsOpened) {
  testing::TempFolder folder;
  folder.File("regular", "bytes");
  folder.Folder("folder");
  folder.Fifo("fifo");
  // A link is judged by its target, so this one must be refused just as the FIFO itself is.
  ASSERT_EQ(::symlink(folder.At("fifo").c_str(), folder.At("link to fifo").c_str()), 0);
  ASSERT_EQ(::symlink(folder.At("regular").c_str(), folder.At("link").c_str()), 0);
  struct Case {
    const char* name;
    bool opens;
    int error;
  } cases[] = {
      {"regular", true, 0}, {"link", true, 0},          {"folder", false, 0},
      {"fifo", false, 0},   {"link to fifo", false, 0}, {"missing", false, ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No case expects -1, so a failed open that leaves error unset is caught. A name of the wrong
    // kind gives 0, a missing one ENOENT.
    int error = -1;
    const int fd = OpenRegularFile(folder.At(c.name), error);
    EXPECT_EQ(fd >= 0, c.opens);
    if (fd >= 0) {
      ::close(fd);
    } else {
      EXPECT_EQ(error, c.error);
    }
    // The old content shows that a read replaces the text and does not append to it.
    std::string text = "untouched";
    EXPECT_EQ(ReadRegularFile(folder.At(c.name), 100, text), c.opens);
    if (c.opens) {
      EXPECT_EQ(text, "bytes");
    }
  }
}

TEST(HostFiles, ReadStopsAtItsBound) {
  testing::TempFolder folder;
  const std::string bytes(100000, 'b');
  folder.File("large", bytes);
  // A bound of 0 succeeds with an empty text, 99999 drops the last byte, and 200000 gives the
  // 100000 bytes there are.
  for (std::size_t most : {0u, 1u, 4096u, 99999u, 100000u, 200000u}) {
    SCOPED_TRACE(most);
    std::string text;
    ASSERT_TRUE(ReadRegularFile(folder.At("large"), most, text));
    EXPECT_EQ(text, bytes.substr(0, most));
  }
}

}  // namespace
}  // namespace kelvoran::host
