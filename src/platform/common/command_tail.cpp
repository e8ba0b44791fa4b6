// The splitting of the command tail into words, and the longest word, shared by the host and
// the simulated world so that both hand the program the same words.
#include "platform/common/command_tail.h"

namespace kelvoran::platform {
namespace {

constexpr unsigned char kBlank = 0x20;

}  // namespace

std::vector<std::string> SplitCommandTail(const std::vector<std::string>& words) {
  std::vector<std::string> split;
  std::string word;
  // The blank that joins two words ends a word like any other byte of 32 or below.
  auto endWord = [&split, &word] {
    if (!word.empty()) split.push_back(std::move(word));
    word.clear();
  };
  for (const std::string& joined : words) {
    for (char c : joined) {
      if (static_cast<unsigned char>(c) > kBlank) {
        word.push_back(c);
      } else {
        endWord();
      }
    }
    endWord();
  }
  return split;
}

std::string CommandTailWord(const std::vector<std::string>& words, int position) {
  if (position < 1 || static_cast<std::size_t>(position) > words.size()) return {};
  return words[static_cast<std::size_t>(position - 1)].substr(0, kLongestCommandWord);
}

}  // namespace kelvoran::platform
