// The overview's DOS report: one heading, then per user the blocks of the listing, written
// as one write however many users it names.
#include "report/overview_report.h"

#include "format/text_helpers.h"
#include "stations/station_text.h"

namespace kelvoran {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

void AddLine(std::string& text, std::string_view line) {
  text += line;
  text += kLineEnd;
}

// The station's words as the listing's block shows them: the description (with VERBOSE after
// the address), or the address when none is known.
LongText StationWords(const OverviewStation& station, bool verbose) {
  StationLookup lookup;
  if (!station.description.Empty()) {
    lookup.outcome = LookupOutcome::kMatched;
    lookup.description = station.description;
  } else {
    lookup.outcome = LookupOutcome::kNoMatch;
  }
  return StationTextOf(lookup, station.network, station.node, verbose, LongText());
}

std::string UserBlock(const RunOptions& options, const OverviewUser& user) {
  std::string text;
  const std::size_t count = user.stations.size();
  text += CapitalizeName(user.user).View();
  text += ", logged on at ";
  text += DecimalText(static_cast<std::int32_t>(count)).View();
  AddLine(text, " stations:");
  std::int32_t number = 0;
  for (const OverviewStation& station : user.stations) {
    ++number;
    text += PadLeft(DecimalText(number), 3).View();
    text += ' ';
    AddLine(text, StationWords(station, options.verbose).View());
    text += "     Login time: ";
    AddLine(text, station.loginWords.View());
  }
  text += kLineEnd;
  return text;
}

}  // namespace

std::string OverviewReportText(const RunOptions& options, const OverviewFacts& facts) {
  std::string text;
  if (!facts.read) return text;
  if (facts.users.empty()) {
    if (options.verbose) AddLine(text, "No user is logged on at more than one station.");
    return text;
  }
  text += "Users logged on at more than one station: ";
  text += DecimalText(static_cast<std::int32_t>(facts.users.size())).View();
  text += kLineEnd;
  text += kLineEnd;
  for (const OverviewUser& user : facts.users) text += UserBlock(options, user);
  return text;
}

void DosOverviewPrinter::OnOverview(const RunOptions& options, const OverviewFacts& facts) {
  const std::string text = OverviewReportText(options, facts);
  if (!text.empty()) WriteText(text);
}

}  // namespace kelvoran
