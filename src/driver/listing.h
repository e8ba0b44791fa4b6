// The listing of the user's other stations: the table of other logins in order of login, and
// for each one its connection's information and address read afresh, the station's lookup in
// the station description file and its login time in words, gathered into the report's facts
// and handed to the report's printer as each one is known.
#pragma once

#include "driver/command_line.h"
#include "netware/shell_requests.h"
#include "report/report_facts.h"
#include "report/report_printer.h"
#include "stations/station_file.h"

namespace kelvoran {

/// Lists the other logins of the user of `facts` (the connections of `list` other than
/// `facts.connection`, whose count `facts.otherCount` is above 0) into `facts.stations`,
/// oldest login first, with the listing's events to `printer`.
void ListOtherStations(const RunOptions& options, ReportPrinter& printer,
                       const StationFile& stationFile, const ConnectionList& list,
                       ReportFacts& facts);

}  // namespace kelvoran
