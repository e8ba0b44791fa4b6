// The Samba source: one run of smbstatus, its output read and the stations chosen, with the
// test whether an smbd runs made only when the answer needs it.
#include "platform/host/sessions/samba_source.h"

#include <algorithm>
#include <utility>

#include "platform/host/services/host_text.h"

namespace kelvoran::host {
namespace {

/// The line an smbstatus line on standard error is passed on as.
std::string NoteOf(std::string_view line) {
  return "kelvoran: smbstatus: " + EscapedAndCut(line, kMostPassedLineCharacters);
}

/// Each user's addresses and how many sessions come from each, in order of the names (one user
/// for names that differ only in case, as the choice takes them), then of the addresses' first
/// sessions.
std::vector<SambaUserSeen> UsersSeen(const SambaStatus& status) {
  std::vector<SambaUserSeen> users;
  for (const SambaSession& session : status.sessions) {
    SambaAddress address{};
    const std::string text =
        SambaSessionAddress(session, address) ? SessionAddressText(address) : "no address";
    auto user = std::find_if(users.begin(), users.end(), [&](const SambaUserSeen& seen) {
      return SameSambaUser(seen.user, session.username);
    });
    if (user == users.end()) user = users.insert(users.end(), {session.username, {}});
    auto found = std::find_if(user->addresses.begin(), user->addresses.end(),
                              [&](const auto& seen) { return seen.first == text; });
    if (found == user->addresses.end()) {
      user->addresses.emplace_back(text, 1);
    } else {
      ++found->second;
    }
  }
  std::sort(users.begin(), users.end(),
            [](const SambaUserSeen& a, const SambaUserSeen& b) { return a.user < b.user; });
  return users;
}

}  // namespace

std::string SambaNotLoggedInLine(const SambaChoice& choice, std::optional<std::uint32_t> node) {
  std::string line = "kelvoran: smbstatus lists no session of " +
                     QuotedValue(choice.user.value_or("")) + " from " +
                     QuotedValue(choice.station.value_or(""));
  if (choice.smbdPid) line += " in smbd process " + std::to_string(*choice.smbdPid);
  if (node) line += " on node " + std::to_string(*node);
  return line;
}

SambaReading ReadSambaSessions(const SambaSource& source) {
  SambaReading reading;
  SmbstatusCommand& command = reading.command;
  if (!source.choice.smbstatus.empty()) command.program = source.choice.smbstatus;
  command.smbConf = source.choice.smbConf;
  command.tz = source.tz;
  command.asRoot = source.asRoot;
  reading.configuration = command.smbConf.empty() ? std::string(kDefaultSmbConf) : command.smbConf;
  CtdbCommand& ctdbCommand = reading.ctdbCommand;
  if (!source.choice.ctdb.empty()) ctdbCommand.program = source.choice.ctdb;
  if (!source.choice.ctdbdSocket.empty()) ctdbCommand.socket = source.choice.ctdbdSocket;

  // CTDB is asked first and answers while smbstatus runs; its answer is waited for only when
  // the sessions are a cluster's (and dropped otherwise, which ends the question).
  const CtdbAnswer ctdb =
      source.asRoot ? (source.askCtdb ? source.askCtdb(ctdbCommand) : AskCtdb(ctdbCommand))
                    : CtdbAnswer();
  SmbstatusRun run = source.runSmbstatus ? source.runSmbstatus(command) : RunSmbstatus(command);
  for (const std::string& line : run.otherErrorLines) reading.notes.push_back(NoteOf(line));
  if (run.moreErrorLines != 0) {
    reading.notes.push_back("kelvoran: smbstatus: (" + std::to_string(run.moreErrorLines) +
                            " more lines)");
  }
  if (run.failure != SmbstatusFailure::kNone) {
    reading.failure = SmbstatusFailureText(command, run, reading.configuration);
    return reading;
  }
  SambaStatus status;
  std::string fault;
  if (!ParseSambaStatus(run.output, status, fault)) {
    run.failure = SmbstatusFailure::kNotExpectedJson;
    reading.failure = SmbstatusFailureText(command, run, reading.configuration, fault);
    return reading;
  }
  reading.answered = true;
  // smbstatus names the file it read; without one of ours, that is its own default.
  if (command.smbConf.empty() && !status.smbConf.empty()) reading.configuration = status.smbConf;
  reading.sessionCount = status.sessions.size();

  // In a cluster every node's sessions must be seen, and this node known.
  std::optional<SambaClusterPlace> place;
  if (std::any_of(status.sessions.begin(), status.sessions.end(),
                  [](const SambaSession& session) { return ClusterNodeOf(session).has_value(); })) {
    SambaCluster cluster;
    CtdbRun answer;
    if (ctdb) {
      answer = ctdb();
    } else {
      answer.failure = CtdbFailure::kNoSocket;
    }
    if (ClusterOfCtdbRun(ctdbCommand, answer, cluster, reading.clusterFailure)) {
      reading.cluster = cluster;
      place = SambaClusterPlace{cluster.thisNode, cluster.nodeCount > 1};
    } else if (!source.everyUser) {
      reading.failure = reading.clusterFailure;
      return reading;
    }
  }

  const SambaChoice& choice = source.choice;
  SambaQuery query;
  const bool named =
      choice.user && choice.station && ParseSambaAddress(*choice.station, query.station);
  query.user = choice.user.value_or("");
  query.smbdPid = choice.smbdPid;
  const ProcessStartLookup processStart =
      source.processStart ? source.processStart : [](std::int32_t pid, SambaTime& start) {
        return ProcessStartOf(pid, start);
      };
  if (source.everyUser) {
    reading.users = UsersSeen(status);
    for (const SambaUserSeen& seen : reading.users) {
      SambaQuery each = query;
      each.user = seen.user;
      if (!named || !SameSambaUser(seen.user, query.user)) each.station = {};
      SambaStations chosen = ChooseSambaStations(status, each, processStart, source.now, place);
      if (chosen.own) reading.own = reading.stations.size() + *chosen.own;
      for (SambaStation& station : chosen.stations) reading.stations.push_back(std::move(station));
    }
  } else if (named) {
    SambaStations chosen = ChooseSambaStations(status, query, processStart, source.now, place);
    reading.stations = std::move(chosen.stations);
    reading.own = chosen.own;
  }

  // An empty list says nothing about smbd: smbstatus gives one for a stopped server too. A
  // listed session's process lives (smbstatus leaves out the others), so an smbd runs.
  if (!reading.own || source.everyUser) {
    if (!status.sessions.empty()) {
      reading.smbdRuns = true;
    } else if (run.lockDatabaseMissing) {
      reading.smbdRuns = false;  // no smbd has run with the configuration's lock folder
    } else {
      reading.smbdRuns = source.smbdRuns ? source.smbdRuns(reading.configuration)
                                         : SmbdRunsFor(reading.configuration);
    }
  }
  if (!reading.own && source.everyUser && named) {
    reading.notLoggedIn = SambaNotLoggedInLine(choice);
  } else if (!reading.own && !source.everyUser) {
    if (reading.smbdRuns == false) {
      run.failure = SmbstatusFailure::kNoSmbd;
      reading.failure = SmbstatusFailureText(command, run, reading.configuration);
    } else {
      reading.notLoggedIn = SambaNotLoggedInLine(
          choice,
          place && choice.smbdPid ? std::optional<std::uint32_t>(place->node) : std::nullopt);
    }
  }
  return reading;
}

}  // namespace kelvoran::host
