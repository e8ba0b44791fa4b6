// The command line: options recognised by the first letter of each word (one leading "/" or
// "-" dropped), the station file's name from the F word, the PAUSE time limit from the word
// after P or W, and the help screen.
#pragma once

#include <cstdint>
#include <string_view>

#include "format/text.h"
#include "kelvoran_version.h"
#include "report/run_options.h"
#include "stations/station_file.h"

namespace kelvoran {

/// The fixed texts of the help screen.
struct ProgramTexts {
  std::string_view name;
  std::string_view version;
  std::string_view notice;
  std::string_view date;
};

/// The program's own fixed texts.
inline constexpr ProgramTexts kProgramTexts{
    "KELVORAN", kProgramVersion, "Written by the KELVORAN developers for NetWare login scripts.",
    "Mar 22, 1993 version"};

/// A command word without its one leading "/" or "-": the option letter and what follows it.
std::string_view OptionPart(std::string_view word);
/// Whether a command word is an F word, the one that names the station file: its first
/// character after one leading "/" or "-", upper-cased with UpperChar, is F. It judges with the
/// country's letters only after InitCaseMapping, as ReadCommandLine does in a run.
bool IsStationFileWord(const LongText& word);
/// Whether any word of the command tail is an F word (IsStationFileWord).
bool CommandTailNamesStationFile();

/// Reads the command words into `options` and the F word's name into `stationFile`. Shows the
/// help screen and ends the run with status 0 for an H or ? word.
void ReadCommandLine(const ProgramTexts& texts, RunOptions& options, StationFile& stationFile);
/// Writes the help screen and ends the run with status 0.
[[noreturn]] void ShowHelpScreen(const ProgramTexts& texts);

}  // namespace kelvoran
