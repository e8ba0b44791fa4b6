// Tests of the host's DOS services on a folder of the test's own: attributes, opening with a
// sharing byte against other processes' locks, reading, closing, the command words, the
// environment, the country routine, standard output and the end of the process.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "host/read_whole.h"
#include "host/temp_folder.h"
#include "platform/dos.h"
#include "platform/host/services/host_state.h"
#include "platform/host/services/standard_output.h"
#include "platform/host/terminal/writes.h"

namespace kelvoran::host {
namespace {

using testing::ReadWhole;

using namespace std::string_literals;

// The low bits of a DOS open mode give the access, 0 meaning read, and bits 4 to 6 give the
// sharing. 0x40 therefore reads and lets others do as they like.
constexpr std::uint8_t kReadDenyNone = 0x40;
constexpr std::uint8_t kReadCompatibility = 0x00;

// The directory iterator itself holds a descriptor while it counts, so the result is one higher
// than the number open otherwise. Two calls are off by the same one, so they can be compared with
// each other but not with a fixed number.
std::size_t OpenDescriptorCount() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

// An open file description of the test's own holding a whole-file lock, as another process
// would.
struct OtherLock {
  // Open file description locks conflict between two opens even inside one process, which is what
  // lets this stand in for another process. Ordinary F_SETLK locks belong to the process and would
  // never clash with the host's own. A write lock needs a descriptor open for writing, hence the
  // choice of flags.
  explicit OtherLock(const std::string& path, short type) {
    fd = ::open(path.c_str(), type == F_WRLCK ? O_RDWR : O_RDONLY);
    // Zeroing leaves the start and length at 0, which covers the file to its end however it grows,
    // and the pid at 0, which this kind of lock requires.
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    // F_OFD_SETLK does not wait: a conflicting lock makes it fail at once and leaves `held` false.
    held = fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
  }
  // Closing the only descriptor of the description also drops its lock, so the lock lasts exactly
  // as long as the object's scope.
  ~OtherLock() {
    if (fd >= 0) ::close(fd);
  }
  // A copy would close the same descriptor twice and drop the lock early.
  OtherLock(const OtherLock&) = delete;
  OtherLock& operator=(const OtherLock&) = delete;
  int fd = -1;
  bool held = false;
};

// Probes by really taking the lock and giving it up again on return, so a successful probe leaves
// nothing held. A failed open also counts as refused, so the path must name an existing, writable
// file.
bool WriteLockWouldBeRefused(const std::string& path) {
  const OtherLock writer(path, F_WRLCK);
  return !writer.held;
}

class DosServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This text is 44 bytes long, and the tests below count on that. The mixed case of the name
    // means the upper-case and lower-case DOS names have to be matched ignoring case.
    folder_.File("c/DATA/La.Dat", "0000ABCD 00001B123456 Front desk\r\nline two\r\n");
    folder_.File("c/DATA/empty.txt", "");
    folder_.Folder("c/DATA/Sub");
    folder_.Fifo("c/DATA/pipe");
    std::filesystem::create_symlink(folder_.At("c/DATA/La.Dat"), folder_.At("c/link.dat"));
    HostConfig config;
    config.drives = {{'C', folder_.At("c")}};
    config.currentDrive = 'C';
    // Names without a folder, such as "la.dat", start from here and reach c/DATA on the host.
    config.currentDirectory = {{'C', "\\DATA"}};
    config.path = "C:\\DOS;F:\\PUBLIC";
    config.program = "C:\\UTIL\\KELVORAN.EXE";
    config.version = {5, 0};
    InstallHost(config, {});
  }
  // Runs before `folder_` is destroyed, so the installed host no longer refers to the folder when
  // it goes.
  void TearDown() override { InstallHost({}, {}); }

  testing::TempFolder folder_;
};

TEST_F(DosServicesTest, AttributesTellFilesFoldersAndMissingNames) {
  const std::string socketPath = folder_.At("c/DATA/sock");
  const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copying one byte less than the field holds keeps the terminating zero of the zeroed address.
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  // Binding creates the socket's entry in the folder, which gives the SOCK case something that
  // exists but is neither file nor folder.
  ASSERT_EQ(::bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

  // A missing last name gives "file not found", while a missing folder or an unknown drive on the
  // way gives "path not found".
  struct Case {
    const char* name;
    DosError error;
    std::uint8_t attributes;
  } cases[] = {
      {"C:\\DATA\\LA.DAT", kNoError, kAttributeArchive},
      {"la.dat", kNoError, kAttributeArchive},
      {"C:\\LINK.DAT", kNoError, kAttributeArchive},  // a link counts as what it points to
      {"C:\\DATA", kNoError, kAttributeDirectory},
      {"sub", kNoError, kAttributeDirectory},
      {"C:\\NOPE.TXT", kErrorFileNotFound, 0xEE},
      {"C:\\NODIR\\X.TXT", kErrorPathNotFound, 0xEE},
      {"Q:\\X", kErrorPathNotFound, 0xEE},
      {"PIPE", kErrorFileNotFound, 0xEE},  // neither file nor folder: missing
      {"C:\\DATA\\SOCK", kErrorFileNotFound, 0xEE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 0xEE is a marker: the failing cases expect it back, so a failed call must leave the output
    // alone.
    std::uint8_t attributes = 0xEE;
    EXPECT_EQ(FileAttributes(c.name, attributes), c.error);
    EXPECT_EQ(attributes, c.attributes);
  }
  ::close(server);
}

// A name is resolved once and then found by its host path, for as long as that path leads to
// something: a file that moved (another letter case, another folder's case) is found afresh,
// and one that is gone is missing.
TEST_F(DosServicesTest, NameFoundOnceIsFoundAfreshWhenItsFileMoves) {
  const std::string name = "C:\\DATA\\LA.DAT";
  const std::string text = "0000ABCD 00001B123456 Front desk\r\nline two\r\n";
  std::uint8_t attributes = 0;
  ASSERT_EQ(FileAttributes(name, attributes), kNoError);
  EXPECT_EQ(ReadWhole(name), text);
  // Only the letter case changes, but on a case-sensitive file system the host path found before
  // now leads nowhere. The DOS name still matches, so the folder has to be searched again.
  std::filesystem::rename(folder_.At("c/DATA/La.Dat"), folder_.At("c/DATA/la.DAT"));
  EXPECT_EQ(FileAttributes(name, attributes), kNoError);
  EXPECT_EQ(ReadWhole(name), text);
  std::filesystem::rename(folder_.At("c/DATA"), folder_.At("c/Data"));
  // The read comes first this time, whereas the attributes came first after the other rename, so
  // both calls get to meet a path that has gone stale.
  EXPECT_EQ(ReadWhole(name), text);
  EXPECT_EQ(FileAttributes(name, attributes), kNoError);
  std::filesystem::remove(folder_.At("c/Data/la.DAT"));
  // The folder is still there, so the error is about the file and not about the path.
  EXPECT_EQ(FileAttributes(name, attributes), kErrorFileNotFound);
  std::uint16_t handle = 0;
  EXPECT_EQ(OpenFile(name, kOpenReadDenyWrite, handle), kErrorFileNotFound);
}

TEST_F(DosServicesTest, OpenReadsTheWholeFileThenZero) {
  EXPECT_EQ(ReadWhole("C:\\data\\la.dat"), "0000ABCD 00001B123456 Front desk\r\nline two\r\n");
  EXPECT_EQ(ReadWhole("EMPTY.TXT"), "");
  // A leading backslash without a drive means the root of the current drive, where the link lies,
  // and not \DATA.
  EXPECT_EQ(ReadWhole("\\LINK.DAT", kReadCompatibility).size(), 44u);
}

TEST_F(DosServicesTest, ReadFillsTheCountUnlessTheFileEnds) {
  std::uint16_t handle = 0;
  ASSERT_EQ(OpenFile("LA.DAT", kOpenReadDenyWrite, handle), kNoError);
  std::array<std::uint8_t, 100> buffer{};
  std::uint16_t count = 0;
  ASSERT_EQ(ReadFile(handle, buffer.data(), 10, count), kNoError);
  EXPECT_EQ(count, 10);
  // The request is larger than what is left: 44 bytes less the 10 already read gives 34, and the
  // short count is still a success.
  ASSERT_EQ(ReadFile(handle, buffer.data(), 100, count), kNoError);
  EXPECT_EQ(count, 34);
  // At the end of the file a read succeeds with a count of 0; there is no error for it.
  ASSERT_EQ(ReadFile(handle, buffer.data(), 100, count), kNoError);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(CloseFile(handle), kNoError);
}

TEST_F(DosServicesTest, OpenFailuresLeaveNoDescriptorOpen) {
  const std::size_t before = OpenDescriptorCount();
  struct Case {
    const char* name;
    std::uint8_t mode;
    DosError error;
  } cases[] = {
      {"C:\\NOPE.TXT", kOpenReadDenyWrite, kErrorFileNotFound},
      {"C:\\NODIR\\X.TXT", kOpenReadDenyWrite, kErrorPathNotFound},
      {"Q:\\LA.DAT", kOpenReadDenyWrite, kErrorPathNotFound},
      {"SUB", kOpenReadDenyWrite, kErrorAccessDenied},
      {"PIPE", kOpenReadDenyWrite, kErrorFileNotFound},  // never blocks, never opened
      {"LA.DAT", 0x21, kErrorAccessDenied},              // write access: the program writes nothing
      {"LA.DAT", 0x22, kErrorAccessDenied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The marker shows that a failed open does not touch the caller's handle.
    std::uint16_t handle = 0xBEEF;
    EXPECT_EQ(OpenFile(c.name, c.mode, handle), c.error);
    EXPECT_EQ(handle, 0xBEEF);
  }
  EXPECT_EQ(OpenDescriptorCount(), before);
  // A refused open for writing must not have truncated or changed the file on its way to the
  // error.
  EXPECT_EQ(folder_.Read("c/DATA/La.Dat"), "0000ABCD 00001B123456 Front desk\r\nline two\r\n");
}

TEST_F(DosServicesTest, DenyWriteOpenFailsWhileAWriterHoldsItsLock) {
  // Counted before the other lock opens its descriptor and compared after the block has closed it,
  // so that a difference can only come from the opens under test.
  const std::size_t before = OpenDescriptorCount();
  {
    const OtherLock writer(folder_.At("c/DATA/La.Dat"), F_WRLCK);
    ASSERT_TRUE(writer.held);
    std::uint16_t handle = 0xBEEF;
    // The deny-write open needs a read lock of its own, which cannot be had beside a write lock.
    EXPECT_EQ(OpenFile("LA.DAT", kOpenReadDenyWrite, handle), kErrorSharingViolation);
    EXPECT_EQ(handle, 0xBEEF);
    // Modes that do not deny writing take no lock and open all the same.
    EXPECT_EQ(ReadWhole("LA.DAT", kReadDenyNone).size(), 44u);
    EXPECT_EQ(ReadWhole("LA.DAT", kReadCompatibility).size(), 44u);
  }
  EXPECT_EQ(OpenDescriptorCount(), before);
  EXPECT_EQ(ReadWhole("LA.DAT").size(), 44u);
}

TEST_F(DosServicesTest, OtherReadersShareButWritersAreKeptOutWhileOpen) {
  const std::string host = folder_.At("c/DATA/La.Dat");
  // Read locks share with each other, so this one does not stop the deny-write open below.
  const OtherLock reader(host, F_RDLCK);
  ASSERT_TRUE(reader.held);
  std::uint16_t handle = 0;
  ASSERT_EQ(OpenFile("LA.DAT", kOpenReadDenyWrite, handle), kNoError);
  EXPECT_TRUE(WriteLockWouldBeRefused(host));
  ASSERT_EQ(CloseFile(handle), kNoError);
  EXPECT_TRUE(WriteLockWouldBeRefused(host));  // the other reader still holds its lock
}

TEST_F(DosServicesTest, CloseReleasesTheLock) {
  const std::string host = folder_.At("c/DATA/La.Dat");
  std::uint16_t handle = 0;
  ASSERT_EQ(OpenFile("LA.DAT", kOpenReadDenyWrite, handle), kNoError);
  // There is no other reader here, so the refusal comes from the program's own open alone, and the
  // close below has to end it.
  EXPECT_TRUE(WriteLockWouldBeRefused(host));
  ASSERT_EQ(CloseFile(handle), kNoError);
  EXPECT_FALSE(WriteLockWouldBeRefused(host));
}

TEST_F(DosServicesTest, HandlesNotOpenedByTheProgramAreInvalid) {
  std::array<std::uint8_t, 4> buffer{};
  std::uint16_t count = 77;
  // 1 is a real descriptor of the process, yet it is refused: a DOS handle is valid only after
  // OpenFile gave it out. `count` keeps its 77.
  EXPECT_EQ(ReadFile(1, buffer.data(), 4, count), kErrorInvalidHandle);
  EXPECT_EQ(count, 77);
  EXPECT_EQ(CloseFile(1), kErrorInvalidHandle);
  EXPECT_EQ(CloseFile(0xFFFF), kErrorInvalidHandle);
  std::uint16_t handle = 0;
  ASSERT_EQ(OpenFile("LA.DAT", kOpenReadDenyWrite, handle), kNoError);
  ASSERT_EQ(CloseFile(handle), kNoError);
  // A handle dies with its first close, for closing again as well as for reading.
  EXPECT_EQ(CloseFile(handle), kErrorInvalidHandle);
  EXPECT_EQ(ReadFile(handle, buffer.data(), 4, count), kErrorInvalidHandle);
  EXPECT_NE(::fcntl(1, F_GETFD), -1);  // standard output is still there
}

// Expansion works on the text and needs neither the file nor the drive to exist. "..\x\..\y" goes
// from C:\DATA up to C:\, down to C:\X, up again and ends at C:\Y. F: has no current directory
// set, so its relative name starts at the root.
TEST_F(DosServicesTest, ExpandsNamesFromTheCurrentDirectory) {
  struct Case {
    const char* name;
    const char* full;
  } cases[] = {
      {"la.dat", "C:\\DATA\\LA.DAT"},
      {"..\\x\\..\\y", "C:\\Y"},
      {"f:la.dat", "F:\\LA.DAT"},
      {"c:/a/b", "C:\\A\\B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ExpandFileName(c.name), c.full);
  }
}

TEST_F(DosServicesTest, ProcessFactsComeFromTheConfiguration) {
  EXPECT_EQ(ProgramPath(), "C:\\UTIL\\KELVORAN.EXE");
  EXPECT_EQ(EnvironmentValue("PATH"), "C:\\DOS;F:\\PUBLIC");
  // Variable names are matched ignoring case, and PATH gives the configured DOS path and not the
  // one of the host's environment.
  EXPECT_EQ(EnvironmentValue("Path"), "C:\\DOS;F:\\PUBLIC");
  EXPECT_EQ(DosVersion().major, 5);
  EXPECT_EQ(DosVersion().minor, 0);
  ::setenv("KELVORAN_TEST_VALUE", "value here", 1);
  // A name the configuration does not supply is looked up in the host's environment at the time of
  // the call.
  EXPECT_EQ(EnvironmentValue("KELVORAN_TEST_VALUE"), "value here");
  ::unsetenv("KELVORAN_TEST_VALUE");
  EXPECT_TRUE(EnvironmentValue("KELVORAN_TEST_VALUE").empty());
}

TEST(HostCountry, UpperCaseRoutineReadsTheTableOrFails) {
  HostConfig config;
  InstallHost(config, {});
  UpperCaseRoutine routine = nullptr;
  // Without a table the call fails and leaves the routine pointer as it was.
  EXPECT_FALSE(CountryUpperCase(routine));
  EXPECT_EQ(routine, nullptr);

  std::array<std::uint8_t, 128> table{};
  // The table covers codes 0x80 to 0xFF, entry i standing for code 0x80 + i. Filled downwards,
  // code 0x81 has i = 1 and gives 0xFE, and code 0xFF has i = 127 and gives 0x80.
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::uint8_t>(0xFF - i);
  config.upper = table;
  InstallHost(config, {});
  ASSERT_TRUE(CountryUpperCase(routine));
  ASSERT_NE(routine, nullptr);
  EXPECT_EQ(routine(0x80), 0xFF);
  EXPECT_EQ(routine(0x81), 0xFE);
  EXPECT_EQ(routine(0xFF), 0x80);
  // Codes below 0x80 are outside the table and come back unchanged, even a lower-case "a".
  EXPECT_EQ(routine(0x61), 0x61);
  InstallHost({}, {});
}

TEST(HostCommandWords, TailIsJoinedAndSplitAtCodesUpTo32) {
  // Word borders of the host do not survive as such: the words are joined and split again, so "a
  // b" becomes two words and empty ones vanish. Bytes from 0x80 up must be compared as unsigned,
  // or they would count as codes below 32.
  struct Case {
    const char* name;
    std::vector<std::string> hostWords;
    std::vector<std::string> words;
  } cases[] = {
      {"none", {}, {}},
      {"empty words", {"", "", ""}, {}},
      {"plain", {"-FLA.DAT", "PAUSE", "10"}, {"-FLA.DAT", "PAUSE", "10"}},
      {"blanks inside", {"a b", " c "}, {"a", "b", "c"}},
      {"controls split", {"x\ty\nz\x01w"}, {"x", "y", "z", "w"}},
      {"high bytes stay", {"\x82t\xe9", "\xff"}, {"\x82t\xe9", "\xff"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstallHost({}, c.hostWords);
    ASSERT_EQ(CommandWordCount(), static_cast<int>(c.words.size()));
    for (std::size_t i = 0; i < c.words.size(); ++i) {
      // Words are numbered from 1; number 0 and the one past the last give an empty word.
      EXPECT_EQ(CommandWord(static_cast<int>(i + 1)), c.words[i]);
    }
    EXPECT_TRUE(CommandWord(0).empty());
    EXPECT_TRUE(CommandWord(static_cast<int>(c.words.size()) + 1).empty());
  }
  // A word is cut at 255 characters and the rest is dropped. It does not spill into a word of its
  // own, so "B" is still the second.
  InstallHost({}, {std::string(300, 'A') + " B"});
  ASSERT_EQ(CommandWordCount(), 2);
  EXPECT_EQ(CommandWord(1), std::string(255, 'A'));
  EXPECT_EQ(CommandWord(2), "B");
  InstallHost({}, {});
}

TEST(HostCommandWords, Utf8WordsReachTheProgramInCodePage437) {
  HostConfig config;
  config.utf8Names = true;
  // Four host words become five, because the blank before the euro sign splits the second. The
  // euro sign has no code in the page and turns into "?", while a word that is not valid UTF-8
  // keeps its bytes.
  InstallHost(config, {"-Ff:\\b\xc3\xa4ro\\la.dat", "M\xc3\x9cLLER \xe2\x82\xac", "\x84\xc3",
                       std::string(300, 'x') + "\xc3\xa4"});
  const std::vector<std::string> words = {"-Ff:\\b\x84ro\\la.dat", "M\x9aLLER", "?", "\x84\xc3",
                                          std::string(255, 'x')};
  ASSERT_EQ(CommandWordCount(), static_cast<int>(words.size()));
  for (std::size_t i = 0; i < words.size(); ++i) {
    EXPECT_EQ(CommandWord(static_cast<int>(i + 1)), words[i]);
  }
  InstallHost({}, {});
}

// Anything that stops the data from being stored ends up as a disk write error, even EAGAIN; only
// a bad descriptor, a refused permission and a device fault have numbers of their own.
TEST(HostErrors, WriteErrorsMapToIoErrorNumbers) {
  struct Case {
    int error;
    DosError code;
  } cases[] = {
      {EBADF, kErrorInvalidHandle},  {EACCES, kErrorAccessDenied}, {EPERM, kErrorAccessDenied},
      {EIO, kErrorDeviceWriteFault}, {ENOSPC, kErrorDiskWrite},    {EPIPE, kErrorDiskWrite},
      {EDQUOT, kErrorDiskWrite},     {EFBIG, kErrorDiskWrite},     {EAGAIN, kErrorDiskWrite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::strerror(c.error));
    EXPECT_EQ(WriteErrorOf(c.error), c.code);
  }
}

// Runs one write with standard output replaced by `fd`, putting it back before returning.
DosError WriteThrough(int fd, std::string_view bytes, std::size_t& written) {
  const int saved = ::dup(STDOUT_FILENO);
  ::dup2(fd, STDOUT_FILENO);
  const DosError error = WriteStandardOutput(bytes, written);
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  return error;
}

TEST(HostStandardOutput, FailedWritesGiveTheirNumbers) {
  InstallHost({}, {});
  // By default a write to a pipe without a reader kills the process with SIGPIPE; ignored, it
  // fails with EPIPE, which the test can look at.
  std::signal(SIGPIPE, SIG_IGN);
  int closedPipe[2];
  ASSERT_EQ(::pipe(closedPipe), 0);
  ::close(closedPipe[0]);
  struct Case {
    const char* name;
    int fd;
    DosError error;
  } cases[] = {
      {"full device", ::open("/dev/full", O_WRONLY), kErrorDiskWrite},
      {"read-only descriptor", ::open("/dev/null", O_RDONLY), kErrorInvalidHandle},
      {"closed pipe", closedPipe[1], kErrorDiskWrite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GE(c.fd, 0);
    // 99 has to be overwritten with 0: a failed first write reports that nothing got out.
    std::size_t written = 99;
    EXPECT_EQ(WriteThrough(c.fd, "hello\r\n", written), c.error);
    EXPECT_EQ(written, 0u);
    EXPECT_TRUE(CurrentHost().writeFailure.failed);
    ::close(c.fd);
    // Starts the next case with a fresh host, so a failure recorded here cannot pass for one of
    // the next case.
    InstallHost({}, {});
  }
}

// A non-blocking standard output on a pipe that fills up: the write waits for the reader
// instead of failing with EAGAIN, and the whole text arrives in order.
TEST(HostStandardOutput, WriteThatWouldBlockWaitsForTheReader) {
  InstallHost({}, {});
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::fcntl(fds[1], F_SETPIPE_SZ, 4096);
  // The flag belongs to the open file description, so it also holds for the copy that WriteThrough
  // puts in place of standard output.
  ASSERT_EQ(::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK), 0);
  std::string text;
  // At least 100000 bytes is far more than the small pipe holds, so the writer has to wait many
  // times. The numbered lines would show a lost, repeated or reordered piece.
  for (int i = 0; text.size() < 100000; ++i) text += "line " + std::to_string(i) + "\r\n";
  std::string received;
  // Takes at most 1000 bytes a millisecond, slow enough to keep the pipe full. It stops when read
  // returns 0, which happens once no write end is open.
  std::thread reader([&received, fd = fds[0]] {
    char chunk[1000];
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n <= 0) return;
      received.append(chunk, static_cast<std::size_t>(n));
    }
  });
  std::size_t written = 0;
  const DosError error = WriteThrough(fds[1], text, written);
  ::close(fds[1]);
  // The write end must be closed before this join, or the reader would wait for more and never
  // return. Only after it may `received` be read here.
  reader.join();
  ::close(fds[0]);
  EXPECT_EQ(error, kNoError);
  EXPECT_EQ(written, text.size());
  EXPECT_FALSE(CurrentHost().writeFailure.failed);
  EXPECT_EQ(received, text);
}

TEST(HostStandardOutput, BytesReachAFileUnchanged) {
  InstallHost({}, {});
  testing::TempFolder folder;
  const std::string path = folder.At("out.txt");
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  // The `s` suffix keeps the zero byte and the text after it; a plain literal would end there. All
  // 20 bytes have to arrive, with neither line ends nor high bytes converted.
  const std::string bytes = "Joe, you are\r\n\x82\xff\0end"s;
  std::size_t written = 0;
  EXPECT_EQ(WriteThrough(fd, bytes, written), kNoError);
  EXPECT_EQ(written, bytes.size());
  ::close(fd);
  EXPECT_EQ(folder.Read("out.txt"), bytes);
  EXPECT_FALSE(CurrentHost().writeFailure.failed);
}

TEST(HostEndProcess, EndsWithTheStatusAndNamesAFailedWrite) {
  // The statement runs in a child process, so ending it leaves the test program alive. The full
  // device gives kErrorDiskWrite, which becomes exit status 101, and the pattern is matched
  // against what the child wrote to standard error.
  EXPECT_EXIT(
      {
        InstallHost({}, {});
        const int full = ::open("/dev/full", O_WRONLY);
        std::size_t written = 0;
        const DosError error = WriteThrough(full, "x", written);
        EndProcess(static_cast<std::uint8_t>(error));
      },
      ::testing::ExitedWithCode(101),
      "^kelvoran: write error on standard output: No space left on device\n$");
  // With no failed write before the end, standard error must stay empty and the status passes
  // through as given.
  EXPECT_EXIT(
      {
        InstallHost({}, {});
        EndProcess(7);
      },
      ::testing::ExitedWithCode(7), "^$");
}

}  // namespace
}  // namespace kelvoran::host
