// The command tail as both platforms give it to the program: the words the program was started
// with, joined with one blank and cut into runs of bytes above 32, as DOS splits its command
// line, and each word handed out with at most 255 characters.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kelvoran::platform {

/// The longest word the program is given; the rest of a longer word is dropped.
inline constexpr std::size_t kLongestCommandWord = 255;

/// The words of the command tail made of `words` joined with one blank: the runs of bytes
/// above 32, each whole. There is no quoting.
std::vector<std::string> SplitCommandTail(const std::vector<std::string>& words);
/// The word of `words` at a position counted from 1, cut to kLongestCommandWord bytes; an
/// empty word before the first and past the last.
std::string CommandTailWord(const std::vector<std::string>& words, int position);

}  // namespace kelvoran::platform
