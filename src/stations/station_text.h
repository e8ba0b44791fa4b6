// The text shown for another station in the listing: its network and node address by default,
// or the description of the station's line in the station description file when the file was
// named and found, read afresh for every station with retries while the file is busy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "format/text.h"
#include "stations/station_file.h"

namespace kelvoran {

/// The fixed columns of a station file's line, counted from 0: the network in columns 1-9, the
/// node in 11-22 and the description from column 24 on.
inline constexpr std::size_t kNetworkColumn = 0;
inline constexpr std::size_t kNetworkWidth = 9;
inline constexpr std::size_t kNodeColumn = 10;
inline constexpr std::size_t kNodeWidth = 12;
inline constexpr std::size_t kDescriptionColumn = 23;

/// Open attempts per lookup.
inline constexpr int kStationOpenAttempts = 4;
/// The wait after each failed open attempt, the last one included.
inline constexpr std::uint16_t kStationRetryDelayMs = 800;

/// What one lookup of a station in the station description file came to.
enum class LookupOutcome : std::uint8_t {
  kNoFile,       ///< no file was found to look in; it was not touched
  kNoMatch,      ///< the file could not be opened, a read failed, or no line matched
  kMatched,      ///< a line matched and the file was closed again
  kCloseFailed,  ///< a line matched but the file could not be closed
};

/// The outcome of a lookup, with the matching line's description (columns 24 to the end).
struct StationLookup {
  LookupOutcome outcome = LookupOutcome::kNoFile;
  LongText description;  ///< empty unless a line matched
};

/// Looks the station up in the file: nothing when it was not found; else up to four opens
/// (800 ms wait after each failed one), the scan from the first line to the first line whose
/// network (columns 1-9) and node (columns 11-22) match, and the close. The file is opened with
/// 20h (read access, deny write) and read in 25,600-byte blocks. No failure reaches the caller.
StationLookup LookUpStation(const LongText& network, const LongText& node, const StationFile& file);

/// The station's text for a lookup's outcome: " Netwk: <network>h   Node: <node>h" without a
/// match; the description, after the address text and a blank when `verbose`; the address text
/// and a note naming `fileName` when the file could not be closed after the match.
LongText StationTextOf(const StationLookup& lookup, const LongText& network, const LongText& node,
                       bool verbose, const LongText& fileName);

/// The station's text for the lookup of it in `file`: StationTextOf of LookUpStation, the note
/// naming the file's name. No failure reaches the caller.
LongText StationText(const LongText& network, const LongText& node, bool verbose,
                     const StationFile& file);

/// The default text of a station: " Netwk: <network>h   Node: <node>h".
LongText StationAddressText(const LongText& network, const LongText& node);

/// The form in which addresses are compared: leading '0's and blanks dropped, then characters
/// of code 0 to 32 trimmed at both ends, then upper-cased. 0000C0A8, C0A8 and c0a8 all give C0A8.
LongText NormalizeAddressText(const LongText& text);

/// True when NormalizeAddressText of `field` equals `normalized`; the same comparison without
/// building the intermediate texts, for the scan of every line.
bool NormalizedFieldEquals(std::string_view field, const LongText& normalized);

}  // namespace kelvoran
