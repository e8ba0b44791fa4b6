// Console output with the outcome test after every write, and the keystroke wait.
#include "report/console.h"

#include <array>
#include <cstring>

#include "platform/console.h"
#include "platform/dos.h"

namespace kelvoran {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kPrompt = "Press any key to continue . . .";
constexpr std::uint8_t kBreakStatus = 255;
constexpr std::int64_t kPassesPerSecond = 900;

/// One write operation of standard output and its outcome test.
void WriteChecked(std::string_view bytes) {
  if (bytes.empty()) return;
  std::size_t written = 0;
  const DosError error = WriteStandardOutput(bytes, written);
  if (error != kNoError) EndProcess(static_cast<std::uint8_t>(error));
  if (written < bytes.size()) EndProcess(static_cast<std::uint8_t>(kErrorDiskWrite));
}

}  // namespace

void WriteText(std::string_view text) {
  WriteChecked(text);
}

void WriteLineEnd() {
  WriteChecked(kLineEnd);
}

void WriteLine(std::string_view text) {
  // Texts are at most 255 characters; longer ones would still be written, in two operations.
  std::array<char, 257> line{};
  if (text.size() > 255) {
    WriteChecked(text);
    WriteLineEnd();
    return;
  }
  std::memcpy(line.data(), text.data(), text.size());
  std::memcpy(line.data() + text.size(), kLineEnd.data(), kLineEnd.size());
  WriteChecked(std::string_view(line.data(), text.size() + kLineEnd.size()));
}

void WaitForKey(std::int32_t seconds) {
  WriteText(kPrompt);
  if (seconds == 0) {
    // No time limit: between key tests the wait blocks until a key comes, so that it costs
    // nothing for as long as nobody presses one.
    while (!KeyWaiting()) AwaitKey();
  } else {
    // Counted in 64 bits so that no time limit overflows; a negative limit makes one pass.
    AwaitKeyForPasses(static_cast<std::int64_t>(seconds) * kPassesPerSecond);
  }
  if (KeyWaiting()) {
    if (TakeKeyCode() == kBreakKeyCode) {
      ShowBreakEcho();
      EndProcess(kBreakStatus);
    }
  }
  WriteLineEnd();
}

}  // namespace kelvoran
