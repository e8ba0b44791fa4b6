// The Samba source: the runs of smbstatus, their output read and the stations chosen, with the
// test whether an smbd runs made only when the answer needs it; in a cluster what CTDB says;
// the stations as the rows every source gives; what the trace and --check say of the reading;
// and the overview of every user's stations.
#include "platform/host/sessions/samba_source.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>

#include "platform/common/dos_path.h"
#include "platform/host/services/host_text.h"
#include "platform/host/sessions/every_station.h"
#include "platform/host/sessions/session_source.h"
#include "platform/host/sessions/user_database.h"

namespace kelvoran::host {
namespace {

/// The line an smbstatus line on standard error is passed on as.
std::string NoteOf(std::string_view line) {
  return "kelvoran: smbstatus: " + EscapedAndCut(line, kMostPassedLineCharacters);
}

/// A user's name as one user's names all are, whatever their ASCII case (SameSambaUser).
std::string UserKey(std::string_view name) {
  std::string key(name);
  for (char& c : key) c = platform::UpperAscii(c);
  return key;
}

/// The server's sessions and tree connects of each user (by UserKey), so that each user's
/// stations are chosen from their own sessions alone, in the order smbstatus gave them.
std::map<std::string, SambaStatus> StatusOfEachUser(const SambaStatus& status) {
  std::map<std::string, SambaStatus> each;
  std::map<std::string_view, SambaStatus*> ofSession;
  for (const SambaSession& session : status.sessions) {
    SambaStatus& own = each[UserKey(session.username)];
    own.sessions.push_back(session);
    ofSession.emplace(session.sessionId, &own);
  }
  for (const SambaTcon& tcon : status.tcons) {
    if (const auto found = ofSession.find(tcon.sessionId); found != ofSession.end())
      found->second->tcons.push_back(tcon);
  }
  return each;
}

/// Each user's addresses and how many sessions come from each, in order of the names (one user
/// for names that differ only in case, as the choice takes them: the first name listed), then
/// of the addresses' first sessions.
std::vector<SambaUserSeen> UsersSeen(const std::map<std::string, SambaStatus>& each) {
  std::vector<SambaUserSeen> users;
  users.reserve(each.size());
  for (const auto& [key, own] : each) {
    SambaUserSeen& user = users.emplace_back();
    user.user = own.sessions.front().username;
    for (const SambaSession& session : own.sessions) {
      SambaAddress address{};
      const std::string text =
          SambaSessionAddress(session, address) ? SessionAddressText(address) : "no address";
      auto found = std::find_if(user.addresses.begin(), user.addresses.end(),
                                [&](const auto& seen) { return seen.first == text; });
      if (found == user.addresses.end()) {
        user.addresses.emplace_back(text, 1);
      } else {
        ++found->second;
      }
    }
  }
  std::sort(users.begin(), users.end(),
            [](const SambaUserSeen& a, const SambaUserSeen& b) { return a.user < b.user; });
  return users;
}

}  // namespace

std::string SambaNotLoggedInLine(const SambaChoice& choice, std::optional<std::uint32_t> node) {
  std::string line =
      "kelvoran: smbstatus lists no session of " + QuotedValue(choice.user.value_or(""));
  if (choice.station) line += " from " + QuotedValue(*choice.station);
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

  const SambaChoice& choice = source.choice;
  SambaQuery query;
  const bool named = choice.station && ParseSambaAddress(*choice.station, query.station);
  query.user = choice.user.value_or("");
  query.smbdPid = choice.smbdPid;
  // At a tree connect the hook names the connecting smbd process.
  const bool atTreeConnect = named && choice.smbdPid && !source.everyUser;

  // CTDB is asked first and answers while smbstatus runs; its answer is waited for only when
  // the sessions are a cluster's (and dropped otherwise, which ends the question).
  const CtdbAnswer ctdb =
      source.asRoot ? (source.askCtdb ? source.askCtdb(ctdbCommand) : AskCtdb(ctdbCommand))
                    : CtdbAnswer();

  const auto start = [&](SmbstatusListing listing, std::optional<std::string> user) {
    SmbstatusCommand each = command;
    each.listing = listing;
    each.user = std::move(user);
    reading.runs.push_back(each);
    if (source.runSmbstatus) {
      return SmbstatusAnswer([run = source.runSmbstatus, each] { return run(each); });
    }
    return StartSmbstatus(each);
  };
  bool lockDatabaseMissing = false;
  // Waits for a run, keeps smbstatus's other lines as notes; false with the failure kept.
  const auto await = [&](const SmbstatusAnswer& answer, std::size_t index, SmbstatusRun& run) {
    run = answer();
    for (const std::string& line : run.otherErrorLines) {
      std::string note = NoteOf(line);
      if (std::find(reading.notes.begin(), reading.notes.end(), note) == reading.notes.end()) {
        reading.notes.push_back(std::move(note));
      }
    }
    if (run.moreErrorLines != 0) {
      reading.notes.push_back("kelvoran: smbstatus: (" + std::to_string(run.moreErrorLines) +
                              " more lines)");
    }
    lockDatabaseMissing = lockDatabaseMissing || run.lockDatabaseMissing;
    if (run.failure != SmbstatusFailure::kNone) {
      reading.failure = SmbstatusFailureText(reading.runs[index], run, reading.configuration);
      return false;
    }
    return true;
  };
  // Waits for a run and reads the JSON it listed; false with the failure kept.
  const auto finish = [&](const SmbstatusAnswer& answer, std::size_t index, SambaTables tables,
                          SambaStatus& status) {
    SmbstatusRun run;
    if (!await(answer, index, run)) return false;
    std::string fault;
    if (!ParseSambaStatus(run.output, status, fault, tables)) {
      run.failure = SmbstatusFailure::kNotExpectedJson;
      reading.failure =
          SmbstatusFailureText(reading.runs[index], run, reading.configuration, fault);
      return false;
    }
    // smbstatus names the file it read; without one of ours, that is its own default.
    if (command.smbConf.empty() && !status.smbConf.empty()) reading.configuration = status.smbConf;
    return true;
  };
  SambaStatus status;      // the sessions and tree connects the stations are chosen from
  bool withTcons = false;  // `status` holds the user's tree connects
  // Reads the user's sessions and tree connects as JSON (of `user`, as smbstatus --user names
  // them), the two runs side by side. Only a run by hand does: a tree connect never runs two
  // at once, since each run walks every session of the server and two would double the hook's
  // peak memory while other clients hold many sessions.
  const auto readUsers = [&](const std::string& user) {
    const std::size_t first = reading.runs.size();
    const SmbstatusAnswer sessions = start(SmbstatusListing::kSessions, user);
    const SmbstatusAnswer tcons = start(SmbstatusListing::kTcons, user);
    SambaStatus read;
    SambaStatus tconsRead;
    if (!finish(sessions, first, SambaTables::kSessions, read) ||
        !finish(tcons, first + 1, SambaTables::kTcons, tconsRead)) {
      return false;
    }
    read.tcons = std::move(tconsRead.tcons);
    status = std::move(read);
    withTcons = true;
    return true;
  };
  bool textListedSessions = false;  // a text listing held a session
  // Lists sessions as text (of `user`, or every session), into `rows`; false with the failure
  // kept.
  const auto listText = [&](std::optional<std::string> user, std::vector<SambaSession>& rows) {
    const std::size_t index = reading.runs.size();
    SmbstatusRun run;
    if (!await(start(SmbstatusListing::kSessionsText, std::move(user)), index, run)) return false;
    textListedSessions = ReadSambaSessionsText(run.output, rows) || textListedSessions;
    return true;
  };
  // Whether a session is a guest's or an anonymous one: one without a session key (it can
  // neither sign nor encrypt) that carries the guest account's user id, as both do. False with
  // the failure kept when the guest account cannot be told.
  std::optional<std::int64_t> guestUid;  // asked once
  const auto isGuest = [&](const SambaSession& session, bool& guest) {
    guest = false;
    if (session.signingDegree != "none" || session.encryptionDegree != "none") return true;
    if (!guestUid) {
      std::int64_t uid = -1;
      std::string failure;
      const bool known = source.guestUid ? source.guestUid(command.smbConf, uid, failure)
                                         : SambaGuestUid(command.smbConf, uid, failure);
      if (!known) {
        reading.failure = failure;
        return false;
      }
      guestUid = uid;
    }
    guest = session.uid == *guestUid;
    return true;
  };
  // The user database's name of a user id, empty when none; asked once a run, since both the
  // session found by its id and a refusal's greeting need it.
  std::optional<std::pair<std::int64_t, std::string>> accountName;
  const auto accountNameOf = [&](std::int64_t uid) -> const std::string& {
    if (!accountName || accountName->first != uid) {
      const auto id = static_cast<std::uint32_t>(uid);
      accountName.emplace(uid, source.userName ? source.userName(id) : HostUserName(id));
    }
    return accountName->second;
  };
  // --user is a check of the workstation's session: a name of another account than the
  // session's is no session of its. A name that is no account (a name before the username map,
  // a guest's) checks nothing.
  const auto passesUserCheck = [&](const SambaSession& session) {
    if (!choice.user || SameSambaUser(session.username, *choice.user) ||
        SameSambaUser(SambaCommandLineName(session.username), *choice.user)) {
      return true;
    }
    const std::optional<std::uint32_t> account =
        source.userId ? source.userId(*choice.user) : HostUserId(*choice.user);
    return !account || session.uid == static_cast<std::int64_t>(*account);
  };
  // The workstation's session among those listed: the one of its smbd process (in a cluster,
  // on this node, which is known only later: a process id of another node matches too and is
  // checked then) from its address. Where that connection holds sessions of several users, the
  // first that passes the --user check.
  const auto ownOf = [&](const std::vector<SambaSession>& sessions) -> const SambaSession* {
    std::vector<const SambaSession*> ofConnection;
    for (const SambaSession& session : sessions) {
      SambaAddress address{};
      if (session.pid == choice.smbdPid && SambaSessionAddress(session, address) &&
          address == query.station && session.uid && *session.uid >= 0) {
        ofConnection.push_back(&session);
      }
    }
    if (ofConnection.size() > 1) {
      const auto checked =
          std::find_if(ofConnection.begin(), ofConnection.end(),
                       [&](const SambaSession* one) { return passesUserCheck(*one); });
      if (checked != ofConnection.end()) return *checked;
    }
    return ofConnection.empty() ? nullptr : ofConnection.front();
  };

  if (source.everyUser || (!choice.user && !atTreeConnect)) {
    // --check, or no user to name: the server's sessions, and with --check their tree connects.
    SmbstatusAnswer sessions = start(SmbstatusListing::kSessions, std::nullopt);
    SmbstatusAnswer tcons =
        source.everyUser ? start(SmbstatusListing::kTcons, std::nullopt) : SmbstatusAnswer();
    if (!finish(sessions, 0, SambaTables::kSessions, status)) return reading;
    if (tcons) {
      SambaStatus tconsRead;
      if (!finish(tcons, 1, SambaTables::kTcons, tconsRead)) return reading;
      status.tcons = std::move(tconsRead.tcons);
    }
  } else if (!atTreeConnect) {
    if (!readUsers(*choice.user)) return reading;
  } else {
    // At a tree connect the user's sessions are listed as text, which smbstatus writes in a time
    // and memory that grow with the sessions once (its JSON grows faster), whoever the name is:
    // the guest account's name lists every guest and anonymous session. When the session of the
    // smbd process is not among them (Samba writes some letters of a name as '_', a share may
    // force another user, or no user was given), every session is listed as text. The session's
    // user id names the user, and that user's sessions are those of the id.
    std::vector<SambaSession> rows;
    if (!listText(choice.user, rows)) return reading;
    const SambaSession* found = ownOf(rows);
    // Listed as --user's, whose name smbstatus knew; without --user the listing was everyone's.
    const bool ofTheUser = found != nullptr && choice.user.has_value();
    if (found == nullptr && choice.user) {
      rows.clear();
      if (!listText(std::nullopt, rows)) return reading;
      found = ownOf(rows);
    }
    if (found != nullptr) {
      const std::int64_t uid = *found->uid;
      bool guest = false;
      if (!isGuest(*found, guest)) return reading;
      // Listed as --user's, the session is of that name's account (smbstatus chose the
      // sessions by the id it names), which the user database need not be asked for.
      const std::string name = guest       ? choice.user.value_or("")
                               : ofTheUser ? *choice.user
                                           : accountNameOf(uid);
      // A session whose user id names no account is no user's.
      if (guest || !name.empty()) {
        for (SambaSession& row : rows) {
          if (row.uid != uid) continue;
          row.username = name;
          status.sessions.push_back(std::move(row));
        }
      }
    }
  }
  const SambaSession* own = atTreeConnect ? ownOf(status.sessions) : nullptr;
  if (own != nullptr && !passesUserCheck(*own)) own = nullptr;
  if (own != nullptr) reading.ownSession = *own;
  if (own != nullptr && !isGuest(*own, reading.guest)) return reading;
  reading.answered = true;
  reading.sessionCount = status.sessions.size();

  if (reading.guest) {
    // Nobody's session: the workstation alone.
    SambaStatus alone;
    alone.sessions.push_back(*own);
    for (const SambaTcon& tcon : status.tcons) {
      if (tcon.sessionId == own->sessionId) alone.tcons.push_back(tcon);
    }
    status = std::move(alone);
    own = &status.sessions.front();  // the one it was is gone with the list
  }
  if (own != nullptr) {
    query.user = own->username;
    query.uid = own->uid;
  }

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

  // Each process's start is read once; whether one could not be read is kept, since such a
  // session's station then counts from its tree connects.
  bool startUnknown = false;
  std::map<std::int32_t, std::optional<SambaTime>> starts;
  const ProcessStartLookup processStart = [&](std::int32_t pid, SambaTime& began) {
    auto [at, fresh] = starts.try_emplace(pid);
    if (fresh) {
      SambaTime read;
      const bool known =
          source.processStart ? source.processStart(pid, read) : ProcessStartOf(pid, read);
      if (known) at->second = read;
    }
    if (!at->second) {
      startUnknown = true;
      return false;
    }
    began = *at->second;
    return true;
  };
  // Chooses the stations from `status`.
  const auto choose = [&] {
    reading.stations.clear();
    reading.own.reset();
    reading.laterStations = 0;
    if (source.everyUser) {
      // Each user's stations from that user's sessions alone: the choice is linear in the
      // sessions however many users there are.
      const std::map<std::string, SambaStatus> ofUser = StatusOfEachUser(status);
      reading.users = UsersSeen(ofUser);
      for (const SambaUserSeen& seen : reading.users) {
        SambaQuery each = query;
        each.user = seen.user;
        if (!named || !choice.user || !SameSambaUser(seen.user, query.user)) each.station = {};
        SambaStations chosen = ChooseSambaStations(ofUser.at(UserKey(seen.user)), each,
                                                   processStart, source.now, place);
        if (chosen.own) reading.own = reading.stations.size() + *chosen.own;
        for (SambaStation& station : chosen.stations)
          reading.stations.push_back(std::move(station));
      }
    } else if (named && (own != nullptr || choice.user)) {
      SambaStations chosen = ChooseSambaStations(status, query, processStart, source.now, place);
      reading.stations = std::move(chosen.stations);
      reading.own = chosen.own;
    } else if (choice.user && !choice.station) {
      // The user alone: the report as from the user's latest station (they are in order of
      // their login times).
      SambaStations chosen = ChooseSambaStations(status, query, processStart, source.now, place);
      reading.stations = std::move(chosen.stations);
      if (!reading.stations.empty()) reading.own = reading.stations.size() - 1;
    }

    if (atTreeConnect && reading.own) {
      // First come, first served: a station that came after the workstation (a machine refused
      // while this one was connected, which keeps its session) does not count.
      const std::size_t ownIndex = *reading.own;
      const SambaStation ownStation = reading.stations[ownIndex];
      std::vector<SambaStation> kept;
      for (std::size_t i = 0; i < reading.stations.size(); ++i) {
        if (i == ownIndex) reading.own = kept.size();
        if (i == ownIndex || CameBefore(reading.stations[i], ownStation)) {
          kept.push_back(std::move(reading.stations[i]));
        } else {
          ++reading.laterStations;
        }
      }
      reading.stations = std::move(kept);
    }
  };
  choose();

  // At a tree connect the sessions alone decide when every one of them is this node's and its
  // process's start is known, and no other station came before the workstation: the tree
  // connects give only the other stations' login times and shares, and a station's time when
  // its process's start is not known. Otherwise the user's tree connects are read as JSON, and
  // the stations chosen again with them.
  const bool otherNode = place && std::any_of(status.sessions.begin(), status.sessions.end(),
                                              [&](const SambaSession& session) {
                                                return ClusterNodeOf(session) != place->node;
                                              });
  if (atTreeConnect && !withTcons && reading.own && !reading.guest &&
      (reading.stations.size() > 1 || startUnknown || otherNode)) {
    const std::size_t index = reading.runs.size();
    SambaStatus read;
    if (!finish(start(SmbstatusListing::kTcons, own->username), index, SambaTables::kTcons, read)) {
      return reading;
    }
    // The rows of the text name no session: a tree connect is its process's (in a cluster, on
    // its node), and one process serves one client's connection, so each row is named by its
    // process and each tree connect goes with the rows of its own.
    const auto processName = [](std::int32_t pid, std::optional<std::uint32_t> vnn) {
      return std::to_string(vnn.value_or(kSambaNoClusterNode)) + ":" + std::to_string(pid);
    };
    for (SambaSession& session : status.sessions) {
      session.sessionId = processName(session.pid, session.vnn);
    }
    for (SambaTcon& tcon : read.tcons) {
      tcon.sessionId = processName(tcon.pid, tcon.vnn);
      if (std::any_of(
              status.sessions.begin(), status.sessions.end(),
              [&](const SambaSession& session) { return session.sessionId == tcon.sessionId; })) {
        status.tcons.push_back(std::move(tcon));
      }
    }
    withTcons = true;
    // The report and the system log greet the user by the account's own name.
    const std::string name = accountNameOf(*own->uid);
    if (!name.empty()) {
      for (SambaSession& session : status.sessions) session.username = name;
    }
    own = ownOf(status.sessions);
    reading.ownSession = *own;
    query.user = own->username;
    choose();
  }

  // An empty list says nothing about smbd: smbstatus gives one for a stopped server too. A
  // listed session's process lives (smbstatus leaves out the others), so an smbd runs.
  if (!reading.own || source.everyUser) {
    if (!status.sessions.empty() || textListedSessions) {
      reading.smbdRuns = true;
    } else if (lockDatabaseMissing) {
      reading.smbdRuns = false;  // no smbd has run with the configuration's lock folder
    } else {
      reading.smbdRuns = source.smbdRuns ? source.smbdRuns(reading.configuration)
                                         : SmbdRunsFor(reading.configuration);
    }
  }
  if (!reading.own && source.everyUser && named && choice.user) {
    reading.notLoggedIn = SambaNotLoggedInLine(choice);
  } else if (!reading.own && !source.everyUser) {
    if (reading.smbdRuns == false) {
      SmbstatusRun run;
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

const SambaReading& SambaSeen(const std::any& seen) {
  static const SambaReading kNone;
  const auto* reading = std::any_cast<SambaReading>(&seen);
  return reading != nullptr ? *reading : kNone;
}

namespace {

bool Chosen(const SessionsChoice& choice, const SourceFacts&) {
  return choice.from == SessionsFrom::kSamba;
}

/// The Samba server's stations as rows: every station of one user carries that user's id, from
/// the first of its sessions that has one.
SourceReading Read(const SessionSource& source) {
  SambaReading samba = ReadSambaSessions(source.samba);
  SourceReading reading;
  reading.failure = samba.failure;
  reading.notes = samba.notes;
  reading.notLoggedIn = samba.notLoggedIn;
  std::map<std::string, std::uint32_t> uids;
  for (const SambaStation& station : samba.stations) {
    reading.rows.push_back({station.session, station.description, {}});
    if (station.uid >= 0)
      uids.emplace(station.session.user, static_cast<std::uint32_t>(station.uid));
  }
  for (StationRow& row : reading.rows) {
    if (const auto found = uids.find(row.session.user); found != uids.end())
      row.session.uid = found->second;
  }
  reading.own = samba.own;
  // The Samba source reads the user's sessions apart from the others' (smbstatus -u), so its
  // stations keep the order it gives them.
  reading.usersFirst = false;
  reading.auditUser = samba.ownSession ? samba.ownSession->username : std::string();
  for (std::size_t i = 0; i < samba.stations.size(); ++i) {
    if (samba.own && i == *samba.own) continue;
    const SambaTime& time = samba.stations[i].loginTime;
    char since[40];
    std::snprintf(since, sizeof since, " since %04d-%02d-%02d %02d:%02d:%02d", time.year,
                  time.month, time.day, time.hour, time.minute, time.second);
    reading.auditStations.push_back(SessionAddressText(samba.stations[i].session.address) + since);
  }
  reading.seen = std::move(samba);
  return reading;
}

/// What smbstatus was asked and answered, in a cluster what CTDB answered, and each station
/// with its sessions' smbd processes (NODE:PID in a cluster).
std::vector<std::string> TraceLines(const SessionSource&, const SourceReading& read,
                                    const server::FileServer& server) {
  const SambaReading& reading = SambaSeen(read.seen);
  std::vector<std::string> lines;
  std::string line = "sessions [smbstatus \"" + EscapedForMessage(reading.command.program) + "\"";
  if (!reading.command.smbConf.empty()) {
    line += " --configfile=\"" + EscapedForMessage(reading.command.smbConf) + "\"";
  }
  line += "] -> ";
  if (!reading.failure.empty()) {
    lines.push_back(line + "no answer: " + reading.failure);
    return lines;
  }
  line += std::to_string(reading.sessionCount) + " session" +
          (reading.sessionCount == 1 ? "" : "s") + ", " +
          std::to_string(server.connections.size()) + " connection" +
          (server.connections.size() == 1 ? "" : "s") + "; ";
  line += server.state == server::ShellState::kLoggedIn
              ? "the workstation is connection " + std::to_string(server.ownConnection)
              : std::string("no station is the workstation");
  lines.push_back(std::move(line));
  if (reading.cluster) {
    lines.push_back("cluster [ctdb \"" + EscapedForMessage(reading.ctdbCommand.program) +
                    "\" -X nodestatus all, CTDB_SOCKET=\"" +
                    EscapedForMessage(reading.ctdbCommand.socket) + "\"] -> this is node " +
                    std::to_string(reading.cluster->thisNode) + " of " +
                    std::to_string(reading.cluster->nodeCount));
  }
  for (std::size_t i = 0; i < reading.stations.size() && i < server.connections.size(); ++i) {
    const SambaStation& station = reading.stations[i];
    std::string processes;
    for (const SambaSession& session : station.sessions) {
      processes += processes.empty() ? "" : ", ";
      if (const std::optional<std::uint32_t> node = ClusterNodeOf(session)) {
        processes += std::to_string(*node) + ":";
      }
      processes += std::to_string(session.pid);
    }
    lines.push_back("station \"" + EscapedForMessage(station.description) + "\" -> connection " +
                    std::to_string(server.connections[i].number) + ", " +
                    std::to_string(station.sessions.size()) + " session" +
                    (station.sessions.size() == 1 ? "" : "s") + " (smbd " + processes + ")");
  }
  return lines;
}

/// The source as its load found it: the program, the configuration, whether smbd runs, the
/// sessions smbstatus lists, and who the workstation is.
std::vector<CheckLine> CheckLines(const SessionSource& source, const SourceReading& read) {
  const SambaReading& reading = SambaSeen(read.seen);
  const SambaChoice& choice = source.samba.choice;
  std::vector<CheckLine> lines;
  const auto line = [&lines](std::string text) { lines.push_back({std::move(text)}); };
  const auto warn = [&lines](std::string text) { lines.push_back({std::move(text), true}); };
  line("connections from: the Samba server's sessions, listed by " +
       EscapedForMessage(reading.command.program));
  line("Samba configuration: " + EscapedForMessage(reading.configuration) +
       (reading.command.smbConf.empty() ? " (smbstatus's own)" : ""));
  constexpr std::string_view kPrefix = "kelvoran: ";
  std::string_view failure = reading.failure;
  if (failure.starts_with(kPrefix)) failure.remove_prefix(kPrefix.size());
  if (reading.smbdRuns) line(*reading.smbdRuns ? "smbd: running" : "smbd: not running");
  if (reading.smbdRuns == false) {
    warn("no smbd runs for the Samba configuration " + EscapedForMessage(reading.configuration) +
         ": no sessions");
  } else if (!failure.empty()) {
    warn(std::string(failure) + ": no sessions");
  }
  if (reading.answered) line("Samba sessions: " + std::to_string(reading.sessionCount));
  if (reading.cluster) {
    line("Samba cluster: this is node " + std::to_string(reading.cluster->thisNode) + " of " +
         std::to_string(reading.cluster->nodeCount) + ", as " +
         EscapedForMessage(reading.ctdbCommand.program) + " tells from ctdbd's socket " +
         EscapedForMessage(reading.ctdbCommand.socket));
  }
  if (std::string_view cluster = reading.clusterFailure; !cluster.empty()) {
    if (cluster.starts_with(kPrefix)) cluster.remove_prefix(kPrefix.size());
    warn(std::string(cluster));
  }
  for (const SambaUserSeen& seen : reading.users) {
    std::vector<std::pair<std::string, std::size_t>> addresses = seen.addresses;
    std::sort(addresses.begin(), addresses.end());
    std::string text = "Samba user " + EscapedForMessage(seen.user) + ": from ";
    for (std::size_t i = 0; i < addresses.size(); ++i) {
      if (i != 0) text += ", ";
      text += addresses[i].first;
      if (addresses[i].second > 1)
        text += " (" + std::to_string(addresses[i].second) + " sessions)";
    }
    line(std::move(text));
  }
  if (choice.user && choice.station) {
    line("this workstation: " + EscapedForMessage(*choice.user) + " at " +
         EscapedForMessage(*choice.station) +
         (choice.smbdPid ? " (smbd process " + std::to_string(*choice.smbdPid) + ")"
                         : std::string()));
  } else {
    line("this workstation: not named (--user and --station name it)");
  }
  return lines;
}

std::vector<UserStation> EveryStation(const SessionSource& from, EveryStationReading& reading) {
  SambaSource source = from.samba;
  source.everyUser = true;
  reading.where = "the Samba server's sessions (smbstatus)";
  SambaReading read = ReadSambaSessions(source);
  reading.notes = std::move(read.notes);
  reading.sessions = read.sessionCount;
  if (!read.failure.empty()) {
    reading.failure = std::move(read.failure);
  } else if (!read.clusterFailure.empty()) {
    reading.failure = std::move(read.clusterFailure);
  }
  if (!reading.failure.empty()) return {};
  return StationsOfSamba(read.stations);
}

}  // namespace

// --check tells of an smbstatus that does not answer, and of a cluster that cannot be seen
// whole, rather than ending with it.
const SourceInterface kSambaSource{SessionKind::kSamba, "samba",    Chosen,       Read,
                                   TraceLines,          CheckLines, EveryStation, true};

}  // namespace kelvoran::host
