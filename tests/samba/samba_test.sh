#!/usr/bin/env bash
# The Samba source with a real smbd: one private server (tests/samba/lib.sh) in a namespace of
# its own, client machines 1 to 3 on its bridge (10.77.0.11 to .13, fd77::11 to ::13), users ann
# and bob made for the run. Against it, in turn: one user at one, two and three machines (the
# DOS, text and JSON reports, the statuses, Q), two sessions from one machine (one station), the
# other user's sessions (not counted), a machine over IPv6, the workstation by its smbd process,
# a workstation with no session, a client that is killed, the values of the command line, the
# site file's keys, --check, smbstatus missing, not executable, failing or writing what it
# should not, a configuration it cannot load, not root (runuser), and last smbd stopped.
# Where no namespace can be made, or Samba is not installed, the test says so and is skipped.
# Usage: samba_test.sh KELVORAN
source "$(dirname "$0")/../e2e/lib.sh"
source "$(dirname "$0")/lib.sh"
samba_require
samba_start
samba_user ann
samba_user bob
for n in 1 2 3; do samba_machine "$n"; done
ann=ann$SAMBA_RUN
bob=bob$SAMBA_RUN
# The report writes a name with its first letter upper-cased.
Ann=Ann$SAMBA_RUN
samba=(--sessions=samba "--smb-conf=$SAMBA_CONF")

# The login times are the clients' own, so the report's words for them are checked by their
# form: every "Login time:" line is written as "Login time: T" before the output is compared.
out_without_times() {
  sed -E 's/^     Login time: (Today|Yesterday) at [0-9]{1,2}:[0-9]{2} [ap]m(\r?)$/     Login time: T\2/' \
    "$WORK/out" >"$WORK/out.t"
  mv "$WORK/out.t" "$WORK/out"
}
# json FILTER: the filter's value on the JSON report in $WORK/out.
json() { jq -c "$1" "$WORK/out"; }
expect_json() {  # FILTER EXPECTED WHAT
  local got
  got=$(json "$1")
  [ "$got" = "$2" ] || fail "$3: $1 is $got, expected $2"
}

# --- One machine: no other station.
samba_connect 1 "$ann" home || fail "ann cannot connect from machine 1"
run "${samba[@]}" "--user=$ann" --station=10.77.0.11
expect_status 0 "one machine"
expect_out "" "one machine"
expect_no_err "one machine"
run "${samba[@]}" "--user=$ann" --station=10.77.0.11 Q
expect_status 0 "one machine, Q"

# --- Two machines.
samba_connect 2 "$ann" projects || fail "ann cannot connect from machine 2"
run "${samba[@]}" "--user=$ann" --station=10.77.0.11 NAG
expect_status 1 "two machines"
out_without_times
expect_out "$Ann, you are logged on at 1 other station:"$'\r\n\r\n'"    from 10.77.0.12: projects"$'\r\n'"     Login time: T"$'\r\n\r\n'"Please remember to log off the other station before leaving."$'\r\n' \
  "two machines (DOS)"
expect_no_err "two machines"
run "${samba[@]}" "--user=$ann" --station=10.77.0.12 --output=text
expect_status 1 "two machines, from machine 2 (text)"
out_without_times
expect_out "$Ann, you are logged on at 1 other station:"$'\n\n'"    from 10.77.0.11: home"$'\n'"     Login time: T"$'\n\n' \
  "two machines, from machine 2 (text)"

# --- Three machines, the third over IPv6.
samba_connect 3 "$ann" archive "$SAMBA_IPV6" || fail "ann cannot connect from machine 3"
run "${samba[@]}" "--user=$ann" --station=10.77.0.11 --output=json
expect_status 1 "three machines (JSON)"
expect_json '[.logged_in, .user, .count]' "[true,\"$ann\",2]" "three machines (JSON)"
expect_json '[.others[] | [.network, .node, .description]] | sort' \
  '[["00000000","000000000013","from fd77::13: archive"],["0A4D000C","000000000000","from 10.77.0.12: projects"]]' \
  "three machines (JSON)"
expect_json '.station_file' '{"name":"Z:\\SESSIONS.DAT","found":true}' "three machines (JSON)"
expect_json '[.others[] | .login | test("^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}$")]' \
  '[true,true]' "three machines (JSON login times)"
# Traced: the shell's calls are the Samba server's, and the JSON line is a write of its own.
untraced=$(json 'del(.server_time)')
run "${samba[@]}" "--user=$ann" --station=10.77.0.11 --output=json --trace
[ "$(json 'del(.server_time)')" = "$untraced" ] || fail "three machines (JSON): --trace changes the line"
grep -q "CallShell E3h .*\[the Samba server's sessions\]" "$WORK/err" ||
  fail "three machines (JSON): the shell's calls are not the Samba server's: $(grep -m1 'CallShell E3h' "$WORK/err")"
grep -q "the host's login sessions" "$WORK/err" && fail "three machines (JSON): a call is the host's login sessions'"
grep -qE '^kelvoran: trace: StationOfConnection [0-9]+ \[the Samba server.s sessions\] -> cluster node none, address "10\.77\.0\.1[23]",' "$WORK/err" ||
  fail "three machines (JSON): no station's origin is asked"
grep -qE '^kelvoran: trace: WriteStandardOutput "\{"version":1,.*-> [0-9]+ bytes written$' "$WORK/err" ||
  fail "three machines (JSON): the line's write is not traced"
run "${samba[@]}" "--user=$ann" --station=10.77.0.11 Q
expect_status 2 "three machines, Q"
run "${samba[@]}" "--user=$ann" --station=fd77::13 --output=text
expect_status 1 "three machines, from the IPv6 machine"
out_without_times
# Logins within the same two seconds may be listed in either order.
first="  1 from 10.77.0.11: home"$'\n'"     Login time: T"$'\n\n'"  2 from 10.77.0.12: projects"
second="  1 from 10.77.0.12: projects"$'\n'"     Login time: T"$'\n\n'"  2 from 10.77.0.11: home"
heading="$Ann, you are logged on at 2 other stations:"$'\n\n'
if ! cmp -s "$WORK/out" <(printf '%s' "$heading$second"$'\n'"     Login time: T"$'\n\n'); then
  expect_out "$heading$first"$'\n'"     Login time: T"$'\n\n' "three machines, from the IPv6 machine"
fi

# --- Two sessions from one machine are one station: machine 1 again, on another share.
samba_connect 1 "$ann" projects || fail "ann cannot connect from machine 1 a second time"
run "${samba[@]}" "--user=$ann" --station=10.77.0.11 Q
expect_status 2 "two sessions from machine 1, from machine 1"
run "${samba[@]}" "--user=$ann" --station=10.77.0.12 --output=json
expect_json '[.count, ([.others[].description] | sort)]' \
  '[2,["from 10.77.0.11: home, projects","from fd77::13: archive"]]' \
  "two sessions from machine 1, from machine 2"

# --- The other user's sessions are not counted; bob sees only his own.
samba_connect 2 "$bob" home || fail "bob cannot connect from machine 2"
samba_connect 3 "$bob" home || fail "bob cannot connect from machine 3"
run "${samba[@]}" "--user=$ann" --station=10.77.0.11 Q
expect_status 2 "another user's sessions"
run "${samba[@]}" "--user=${bob^^}" --station=10.77.0.12 --output=json
expect_status 1 "bob, his name in capitals"
expect_json '[.user, [.others[].description]]' "[\"$bob\",[\"from 10.77.0.13: home\"]]" \
  "bob, his name in capitals"

# --- The workstation by its smbd process.
pid_of() {  # USER ADDRESS: the smbd process of the user's first session from the address
  smbstatus -s "$SAMBA_CONF" --json | jq -r --arg u "$1" --arg a "$2" \
    '[.sessions[] | select(.username == $u and .remote_machine == $a)][0].server_id.pid'
}
ann1=$(pid_of "$ann" 10.77.0.11)
bob2=$(pid_of "$bob" 10.77.0.12)
# At a tree connect only the stations that came before the workstation count: machine 1 came
# first, so its other machines (which a run by hand lists) do not.
run "${samba[@]}" "--user=$ann" --station=10.77.0.11 "--smbd-pid=$ann1" Q
expect_status 0 "the workstation's own process"
run "${samba[@]}" "--user=$ann" --station=10.77.0.12 "--smbd-pid=$bob2"
expect_status 255 "another user's process"
expect_out "Nobody at this station is logged on to a fileserver."$'\r\n' "another user's process"
expect_err_line "kelvoran: smbstatus lists no session of $ann from 10.77.0.12 in smbd process $bob2" \
  "another user's process"

# --- No session from the workstation's address.
run "${samba[@]}" "--user=$ann" --station=10.77.0.99
expect_status 255 "no session from the address"
expect_out "Nobody at this station is logged on to a fileserver."$'\r\n' "no session from the address"
expect_err_line "kelvoran: smbstatus lists no session of $ann from 10.77.0.99" \
  "no session from the address"
run "${samba[@]}" --user=carol --station=10.77.0.11 --output=json
expect_status 255 "a user with no session (JSON)"
expect_out '{"version":1,"logged_in":false}'$'\n' "a user with no session (JSON)"

# --- A station file of the user's own describes the stations.
site=$(copy_site office)
printf '0A4D000C  000000000000 Machine two, by the window\r\n' >"$site/f/zuzuzere/LA.DAT"
cat >"$WORK/samba.toml" <<EOF
[drives]
F = "$site/f"

[server]
source = "samba"
smb_conf = "$SAMBA_CONF"
EOF
run --site "$WORK/samba.toml" "--user=$ann" --station=10.77.0.11 '-FF:\ZUZUZERE\LA.DAT' --output=json
expect_status 1 "the site file's keys, a station file of the user's own"
expect_json '[.count, ([.others[].description] | sort)]' '[2,[null,"Machine two, by the window"]]' \
  "the site file's keys, a station file of the user's own"

# --- The command line's values are checked before anything is run.
for bad in --station=machine1 --station=10.77.0 "--station=10.77.0.11 " --smbd-pid=12x \
  --smbd-pid=0 --smbd-pid=-5 "--user=an"$'\n'"n" --user= "--smbstatus=smbstatus"; do
  case $bad in
    --user*) run "${samba[@]}" "$bad" --station=10.77.0.11 ;;
    *) run "${samba[@]}" "--user=$ann" --station=10.77.0.11 "$bad" ;;
  esac
  expect_status 255 "the value $bad"
  expect_out "" "the value $bad"
  expect_err_line "kelvoran: " "the value $bad"
done
run "${samba[@]}" --station=10.77.0.11
expect_status 255 "no user"
expect_err_line "kelvoran: the Samba source needs --user=NAME" "no user"
# --user alone: the report as from the user's latest station (machine 3, over IPv6).
run "${samba[@]}" "--user=$ann" --output=json
expect_status 1 "the user alone"
expect_json '[.user, .count, ([.others[].description] | sort)]' \
  "[\"$ann\",2,[\"from 10.77.0.11: home, projects\",\"from 10.77.0.12: projects\"]]" "the user alone"
run "${samba[@]}" --user=carol
expect_status 255 "a user alone with no session"
expect_err_line "kelvoran: smbstatus lists no session of carol" "a user alone with no session"
grep -qF " from " "$WORK/err" && fail "a user alone with no session: names a station: $(cat "$WORK/err")"

# --- The overview: every user at more than one machine, their stations oldest first.
run "${samba[@]}" --all-users --output=json
expect_status 1 "the overview (JSON)"
expect_json '[.version, .all_users, .read, .count, [.users[] | [.user, .count]]]' \
  "[1,true,true,2,[[\"$ann\",3],[\"$bob\",2]]]" "the overview (JSON)"
expect_json '[.users[1].stations[].description]' '["from 10.77.0.12: home","from 10.77.0.13: home"]' \
  "the overview (JSON), bob's stations oldest first"
run "${samba[@]}" --all-users Q
expect_status 2 "the overview, Q"
run "${samba[@]}" --all-users --output=text
expect_status 1 "the overview (text)"
out_without_times
# ann's logins may fall within the same two seconds, which order by address; bob's block ends it.
[ "$(sed -n '1p;3p' "$WORK/out")" = "Users logged on at more than one station: 2"$'\n'"$Ann, logged on at 3 stations:" ] ||
  fail "the overview (text): $(cat "$WORK/out")"
[ "$(tail -n 6 "$WORK/out")" = "Bob$SAMBA_RUN, logged on at 2 stations:"$'\n'"  1 from 10.77.0.12: home"$'\n'"     Login time: T"$'\n'"  2 from 10.77.0.13: home"$'\n'"     Login time: T" ] ||
  fail "the overview (text), bob's block: $(cat "$WORK/out")"

# --- --check describes the source.
run "${samba[@]}" --check
expect_status 0 "--check"
for line in "connections from: the Samba server's sessions, listed by /usr/bin/smbstatus" \
  "Samba configuration: $SAMBA_CONF" "smbd: running" "Samba sessions: 6" \
  "Samba user $ann: from 10.77.0.11 (2 sessions), 10.77.0.12, fd77::13" \
  "Samba user $bob: from 10.77.0.12, 10.77.0.13" \
  "this workstation: not named (--user and --station name it)" \
  "workstation: the shell is loaded, nobody is logged in" "user $ann: connections 1, 2, 3"; do
  grep -qxF "$line" "$WORK/out" || fail "--check: no line '$line' in: $(cat "$WORK/out")"
done
run "${samba[@]}" --check "--user=$ann" --station=10.77.0.12
expect_status 0 "--check with the workstation"
grep -qxF "this workstation: $ann at 10.77.0.12" "$WORK/out" ||
  fail "--check with the workstation: $(cat "$WORK/out")"
grep -q "^workstation: logged in at connection [0-9]* as $ann" "$WORK/out" ||
  fail "--check with the workstation: $(cat "$WORK/out")"

# --- smbstatus that cannot answer.
run "${samba[@]}" "--user=$ann" --station=10.77.0.11 --smbstatus=/nonexistent/smbstatus
expect_status 255 "smbstatus missing"
expect_out "" "smbstatus missing"
expect_err_line "kelvoran: the Samba status program /nonexistent/smbstatus does not exist" \
  "smbstatus missing"
run "${samba[@]}" "--user=$ann" --station=10.77.0.11 "--smbstatus=$SAMBA_CONF"
expect_status 255 "smbstatus not executable"
expect_err_line "kelvoran: the Samba status program $SAMBA_CONF is not an executable file" \
  "smbstatus not executable"
run --sessions=samba --smb-conf=/nonexistent/smb.conf "--user=$ann" --station=10.77.0.11
expect_status 255 "a configuration that cannot be loaded"
expect_err_line "kelvoran: /usr/bin/smbstatus could not load the Samba configuration /nonexistent/smb.conf" \
  "a configuration that cannot be loaded"
fake=$WORK/fake-smbstatus
printf '#!/bin/sh\necho "a note\033[2J" >&2\nexec /usr/bin/smbstatus "$@"\n' >"$fake"
chmod 755 "$fake"
run "${samba[@]}" "--user=$ann" --station=10.77.0.11 "--smbstatus=$fake" Q
expect_status 2 "a line of smbstatus's own"
expect_err_line 'kelvoran: smbstatus: a note\x1B[2J' "a line of smbstatus's own"
printf '#!/bin/sh\necho "{\\"sessions\\": []}"\n' >"$fake"
run "${samba[@]}" "--user=$ann" --station=10.77.0.11 "--smbstatus=$fake"
expect_status 255 "output of another shape"
expect_err_line "kelvoran: the output of $fake is not JSON of the expected shape (no \"sessions\" object)" \
  "output of another shape"
printf '#!/bin/sh\necho "Failed" >&2\nexit 2\n' >"$fake"
run "${samba[@]}" "--user=$ann" --station=10.77.0.11 "--smbstatus=$fake"
expect_status 255 "a status other than 0"
grep -qF "kelvoran: smbstatus: Failed" "$WORK/err" || fail "a status other than 0: $(cat "$WORK/err")"
tail -n 1 "$WORK/err" | grep -qxF "kelvoran: $fake ended with status 2" ||
  fail "a status other than 0: $(cat "$WORK/err")"

# --- Not root: smbstatus is never run.
mkdir -p "$WORK/bin"
cp "$KELVORAN" "$WORK/bin/kelvoran"
chmod 755 "$WORK/bin" "$WORK/bin/kelvoran"
setsid -w runuser -u nobody -- "$WORK/bin/kelvoran" "${samba[@]}" "--user=$ann" \
  --station=10.77.0.11 </dev/null >"$WORK/out" 2>"$WORK/err"
status=$?
expect_status 255 "not root"
expect_out "" "not root"
expect_err_line "kelvoran: the Samba sessions can be read only as root (smbstatus works only as root)" \
  "not root"
setsid -w runuser -u nobody -- "$WORK/bin/kelvoran" "${samba[@]}" --all-users \
  </dev/null >"$WORK/out" 2>"$WORK/err"
status=$?
expect_status 255 "the overview, not root"
expect_out "" "the overview, not root"
expect_err_line "kelvoran: --all-users on the Samba source is root's" "the overview, not root"

# --- A client that is killed: its session goes, and with it the station.
kill -9 "$client"  # bob's at machine 3
wait "$client" 2>/dev/null
samba_wait_sessions 5
run "${samba[@]}" "--user=$bob" --station=10.77.0.12 Q
expect_status 0 "a killed client"

# --- smbd stopped.
samba_stop
run "${samba[@]}" "--user=$ann" --station=10.77.0.11
expect_status 255 "smbd stopped"
expect_out "" "smbd stopped"
expect_err_line "kelvoran: no smbd runs for the Samba configuration $SAMBA_CONF" "smbd stopped"
run "${samba[@]}" --check
expect_status 1 "--check, smbd stopped"
grep -qF "smbd: not running" "$WORK/out" || fail "--check: smbd is said to run: $(cat "$WORK/out")"

finish
