// The text shown for another station in the listing: its network and node address by default,
// or the description of the station's line in the station description file when the file was
// named and found, read afresh for every station with retries while the file is busy.
#pragma once

#include <cstdint>
#include <string_view>

#include "format/text.h"
#include "stations/station_file.h"

namespace kelvoran {

/// Open attempts per lookup.
inline constexpr int kStationOpenAttempts = 4;
/// The wait after each failed open attempt, the last one included.
inline constexpr std::uint16_t kStationRetryDelayMs = 800;

/// The station's text: " Netwk: <network>h   Node: <node>h" by default; with a found file the
/// description of the first line whose network (columns 1-9) and node (columns 11-22) match,
/// after the default text and a blank when `verbose`; the default text followed by a close note
/// when the file cannot be closed after a match. No failure reaches the caller: an open that
/// fails four times (800 ms wait after each), a failed read or no match give the default text.
/// The file is opened with 20h (read access, deny write) and read in 25,600-byte blocks.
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
