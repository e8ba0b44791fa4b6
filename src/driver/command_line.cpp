// The command-line reader and the help screen.
#include "driver/command_line.h"

#include "format/text_helpers.h"
#include "platform/dos.h"
#include "report/console.h"

namespace kelvoran {
namespace {

// It is compared with upper-cased words, so it must stay a capital; IsStationFileWord and
// ReadCommandLine share it and so agree on which words name the file.
constexpr char kStationFileLetter = 'F';

constexpr std::string_view kHelpBody[] = {
    "",
    "This program tells you if you're logged on at any other stations.  It exits",
    "with the DOS errorlevel set to 1 if you are logged in on at least one other",
    "station.",
    "",
    "It can read a LAN Assist LA.DAT file, which contains a plain description of",
    "each workstation. To use this feature, start this program with the command",
    "line parameter -Fdrive:directory\\filename.  The command line parameter CLEAR",
    "clears the screen (if dupe logins are found). VERBOSE displays a message even",
    "if no duplicate logins are found. PAUSE waits for a keystroke after display.",
    "PAUSE 10 waits for either a keystroke or 10 seconds.  NAG displays a message",
    "after listing stations.",
    "",
    "Example : KELVORAN -FF:\\ZUZUZERE\\LA.DAT CLEAR PAUSE 10 NAG",
    "",
    "",
    "",
    "",
    "Questions and reports go to the KELVORAN developers;",
    "please give the command line you used and the exit status you saw.",
    "KELVORAN may be copied and used freely on your network.",
};

}  // namespace

void ShowHelpScreen(const ProgramTexts& texts) {
  LongText title(texts.name);
  title.Append("  ");
  title.Append(texts.version);
  title.Append("   ");
  title.Append(texts.date);
  title.Append(".    Requires Novell Netware.");
  WriteLine(title.View());
  WriteLine(texts.notice);
  for (std::string_view line : kHelpBody) WriteLine(line);
  EndProcess(0);
}

// Drops one mark only: "--F" becomes "-F", which matches no option. The result points into the
// caller's text, which must outlive it.
std::string_view OptionPart(std::string_view word) {
  if (!word.empty() && (word.front() == '/' || word.front() == '-')) word.remove_prefix(1);
  return word;
}

bool IsStationFileWord(const LongText& word) {
  // Kept in a named variable because the option below is a view into it.
  const LongText upper = UpperText(word);
  const std::string_view option = OptionPart(upper.View());
  return !option.empty() && option.front() == kStationFileLetter;
}

bool CommandTailNamesStationFile() {
  const int count = CommandWordCount();
  for (int i = 1; i <= count; ++i) {
    if (IsStationFileWord(LongText(CommandWord(i)))) return true;
  }
  return false;
}

void ReadCommandLine(const ProgramTexts& texts, RunOptions& options, StationFile& stationFile) {
  // Only the options are reset; the station file keeps its name unless an F word comes.
  options = RunOptions{};
  const int count = CommandWordCount();
  for (int i = 1; i <= count; ++i) {
    LongText word = UpperText(LongText(CommandWord(i)));
    const std::string_view rest = OptionPart(word.View());
    // A lone "/" or "-" leaves nothing, and front() needs at least one character.
    if (rest.empty()) continue;
    switch (rest.front()) {
      case kStationFileLetter:
        options.stationFileGiven = true;
        // "-FF:\LA.DAT" gives "F:\LA.DAT", in upper case. With several F words the last one wins;
        // a bare F gives an empty name.
        stationFile.name.Assign(rest.substr(1));
        break;
      case 'C':
        options.clearScreen = true;
        break;
      case 'V':
        options.verbose = true;
        break;
      case 'P':
      case 'W': {
        options.pause = true;
        std::int32_t value = 0;
        // A failed ParseNumber leaves the position of the refused character in value, so it is
        // dropped: "PAUSE NAG" gives 0, not 1. The next word is not consumed; the loop still
        // visits it, so NAG takes effect, while the "10" of "PAUSE 10" matches no case.
        options.pauseSeconds = ParseNumber(LongText(CommandWord(i + 1)), value) ? value : 0;
        break;
      }
      case 'Q':
        options.exitWithCount = true;
        break;
      case 'N':
        options.nag = true;
        break;
      case 'H':
      case '?':
        // Does not return, so no break is needed and later words go unread.
        ShowHelpScreen(texts);
      default:
        break;
    }
  }
}

}  // namespace kelvoran
