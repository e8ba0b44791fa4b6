#!/usr/bin/env bash
# The root preexec hook of docs/samba.md, as the page gives it, against clients nobody here
# wrote: impacket (tests/samba/smb_client.py) beside smbclient, at a private smbd that reads its
# configuration as the system's /etc/samba/smb.conf and sends its log to a socket of the test's
# own (tests/samba/lib.sh). One server serves every case:
#   - a second machine refused and the first admitted over SMB1, 2.0.2, 2.1 and 3.0 (impacket)
#     and by smbclient, each refusal one line in the system log and nothing on smbd's output
#   - a machine that names itself with blanks (port 139): still a station, and admitted itself
#   - the flood: 8,000 anonymous sessions held open, and the decision still right
#   - smbstatus never asked for the open files (every run the hook makes is logged), and the
#     decisions right while a file is held open with full access (which smbstatus's JSON of
#     the open files cannot show)
#   - o'brien, whose name Samba writes as o_brien; a share with force user; guests and
#     anonymous sessions, never another station; a name made to look like options
#   - a refused machine that keeps its session blocks nobody; two machines at one moment: one
#   - a pulled cable (no FIN) gone within the keepalive of the page's socket options
# impacket's SMB 3.1.1 fails signing against Samba 4.17 even without a hook, so 3.1.1 is not
# among the dialects. Where no namespace can be made, or Samba or impacket is not installed, the
# test says so and is skipped.
# Usage: samba_clients_test.sh KELVORAN
source "$(dirname "$0")/../e2e/lib.sh"
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/clients_lib.sh"

# ---- The refusal in every dialect, and its line in the system log.
for dialect in nt1 2.0.2 2.1 3.0; do
  imp_start 1 --dialect=$dialect "--user=$ann" "--password=$SAMBA_PASSWORD" ||
    fail "$dialect: the first machine cannot log on: $(cat "$SAMBA_DIR/imp$imp_count.out")"
  a=$imp
  expect_answer "$a" "tree home" ok "$dialect: the first machine"
  imp_start 2 --dialect=$dialect "--user=$ann" "--password=$SAMBA_PASSWORD"
  b=$imp
  expect_answer "$b" "tree home" "refused STATUS_ACCESS_DENIED" "$dialect: the second machine"
  expect_answer "$a" "tree projects" ok "$dialect: the first machine's next share"
  imp_end "$a" "$b"
  samba_wait_sessions 0 || exit 1
done
grep -q "^<85>.*kelvoran\[[0-9]*\]: refused $ann from 10.77.0.12 at share home: logged on at 10.77.0.11 since 20" \
  "$SAMBA_SYSLOG_FILE" || fail "no refusal line (authpriv.notice, kelvoran) in the log: $(cat "$SAMBA_SYSLOG_FILE")"
[ "$(grep -c "refused $ann from 10.77.0.12 at share home" "$SAMBA_SYSLOG_FILE")" -eq 4 ] ||
  fail "not one line per refusal: $(cat "$SAMBA_SYSLOG_FILE")"
grep -q "kelvoran\|logged on" "$SAMBA_DIR/log/smbd.out" && fail "the hook wrote on smbd's output"

# smbclient is refused as well.
imp_start 1 $(user_args "$ann") && expect_answer "$imp" "tree home" ok "smbclient: the first machine"
a=$imp
if samba_connect 2 "$ann" home; then
  fail "smbclient: the second machine connects"
else
  grep -qF NT_STATUS_ACCESS_DENIED "$client_output" ||
    fail "smbclient: not refused with NT_STATUS_ACCESS_DENIED: $(cat "$client_output")"
fi
imp_end "$a"
samba_wait_sessions 0 || exit 1

# ---- A machine that names itself with blanks through the session service (port 139), which
# the text listing writes unquoted: still the user's station, and itself admitted.
imp_start 1 --netbios-name="MY OLD PC" $(user_args "$ann") ||
  fail "port 139: no logon: $(cat "$SAMBA_DIR/imp$imp_count.out")"
a=$imp
expect_answer "$a" "tree home" ok "port 139: the machine named with blanks"
imp_start 2 $(user_args "$ann") && b=$imp
expect_answer "$b" "tree home" "refused STATUS_ACCESS_DENIED" "port 139: the second machine"
imp_end "$a" "$b"
samba_wait_sessions 0 || exit 1

# ---- A refused machine that keeps its session blocks nobody; the first machine's new
# connections are admitted while it stays.
imp_start 1 $(user_args "$ann") && a=$imp
expect_answer "$a" "tree home" ok "kept session: the first machine"
imp_start 2 $(user_args "$ann") && b=$imp
expect_answer "$b" "tree home" "refused STATUS_ACCESS_DENIED" "kept session: the second machine"
expect_answer "$b" "tree netlogon" ok "kept session: the second machine reads netlogon"
imp_start 1 $(user_args "$ann") && a2=$imp
expect_answer "$a2" "tree projects" ok "kept session: a new connection of the first machine"
expect_answer "$a" "tree archive" ok "kept session: the first connection's next share"
imp_end "$a" "$a2"
samba_wait_sessions 1 || exit 1
expect_answer "$b" "tree home" ok "kept session: the second machine once the first is gone"
imp_end "$b"
samba_wait_sessions 0 || exit 1

# ---- Two machines at one moment: exactly one is admitted, the one whose session came first.
for round in 1 2 3; do
  imp_start 1 $(user_args "$ann") && a=$imp
  imp_start 2 $(user_args "$ann") && b=$imp
  fa=$SAMBA_DIR/imp$((imp_count - 1))
  fb=$SAMBA_DIR/imp$imp_count
  echo "tree home" >"$fa" &
  sa=$!
  echo "tree home" >"$fb" &
  sb=$!
  wait "$sa" "$sb"
  imp_wait_lines "$a" 2
  imp_wait_lines "$b" 2
  got="$(sed -n 2p "$fa.out") / $(sed -n 2p "$fb.out")"
  [ "$got" = "ok / refused STATUS_ACCESS_DENIED" ] ||
    fail "at one moment, round $round: $got (the first machine logged on first)"
  imp_end "$a" "$b"
  samba_wait_sessions 0 || exit 1
done

# ---- o'brien, whom Samba names o_brien on the command line; a share that forces bob.
imp_start 1 $(user_args "$obrien") || fail "o'brien cannot log on"
a=$imp
expect_answer "$a" "tree home" ok "o'brien: the first machine"
imp_start 2 $(user_args "$obrien") && b=$imp
expect_answer "$b" "tree home" "refused STATUS_ACCESS_DENIED" "o'brien: the second machine"
imp_end "$a" "$b"
samba_wait_sessions 0 || exit 1
imp_start 1 $(user_args "$ann") && a=$imp
expect_answer "$a" "tree forced" ok "force user: ann's first machine"
imp_start 2 $(user_args "$ann") && b=$imp
expect_answer "$b" "tree forced" "refused STATUS_ACCESS_DENIED" "force user: ann's second machine"
imp_start 3 $(user_args "$bob") && c=$imp
expect_answer "$c" "tree forced" ok "force user: bob himself"
imp_end "$a" "$b" "$c"
samba_wait_sessions 0 || exit 1

# ---- A name made to look like options is one value: no script of its runs.
imp_start 1 --user="$evil" --password="$SAMBA_PASSWORD" || fail "the odd name cannot log on"
a=$imp
expect_answer "$a" "tree home" ok "the odd name: its first machine"
imp_start 2 --user="$evil" --password="$SAMBA_PASSWORD" && b=$imp
expect_answer "$b" "tree home" "refused STATUS_ACCESS_DENIED" "the odd name: its second machine"
[ -e "$SAMBA_DIR/evil-ran" ] && fail "the odd name's script ran"
imp_end "$a" "$b"
samba_wait_sessions 0 || exit 1

# ---- Guests and anonymous sessions are nobody's: each machine admitted, beside ann.
imp_start 1 $(user_args "$ann") && a=$imp
expect_answer "$a" "tree home" ok "guests: ann"
imp_start 1 --user=nosuchuser --password=x && g1=$imp
expect_answer "$g1" "tree guesty" ok "guests: a guest at machine 1"
imp_start 2 --user=nosuchuser --password=x && g2=$imp
expect_answer "$g2" "tree guesty" ok "guests: a guest at machine 2"
imp_start 3 --anonymous && n3=$imp
expect_answer "$n3" 'tree IPC$' ok "guests: anonymous at machine 3"
imp_start 4 --anonymous && n4=$imp
expect_answer "$n4" 'tree IPC$' ok "guests: anonymous at machine 4"
ip netns exec "${SAMBA_NET}c3" smbclient -N -L kelvorantest -I "$SAMBA_IPV4" >"$WORK/list" 2>&1 ||
  fail "guests: smbclient -N -L is refused: $(cat "$WORK/list")"
imp_end "$g1" "$g2" "$n3" "$n4"

# ---- A file held open with full access (1f01ff, as a client asks that may delete the file or
# change its permissions): smbstatus 4.17 then fails an assertion in its JSON of the open files
# and lists nothing at all, so a check that asked for them would refuse everyone. The hook never
# asks for them: its decisions stay right.
imp_start 3 $(user_args "$bob") && c=$imp
expect_answer "$c" "tree projects" ok "full access: bob"
expect_answer "$c" "hold projects full$SAMBA_RUN 1 1f01ff" "ok 1" "full access: bob holds a file"
imp_start 2 $(user_args "$ann") && b=$imp
expect_answer "$b" "tree home" "refused STATUS_ACCESS_DENIED" "full access: ann's second machine"
expect_answer "$a" "tree archive" ok "full access: ann's first machine"
imp_end "$b" "$c"

# ---- The flood: 8,000 anonymous sessions held open, and still the second machine refused and
# the first admitted.
mkfifo "$SAMBA_DIR/flood"
exec {flood_fd}<>"$SAMBA_DIR/flood"
ip netns exec "${SAMBA_NET}c4" timeout 120 /usr/bin/python3 "$CLIENT" "$SAMBA_IPV4" --flood=8000 \
  --connections=4 <&$flood_fd >"$WORK/flood.out" 2>&1 &
flood=$!
exec {flood_fd}>&-
samba_clients+=("$flood")
for tries in $(seq 1200); do
  grep -q flooded "$WORK/flood.out" && break
  kill -0 "$flood" 2>/dev/null || break
  sleep 0.1
done
grep -q "flooded 8000" "$WORK/flood.out" || fail "the flood did not open its sessions: $(tail -3 "$WORK/flood.out")"
imp_start 2 $(user_args "$ann") && b=$imp
expect_answer "$b" "tree home" "refused STATUS_ACCESS_DENIED" "flood: the second machine"
expect_answer "$a" "tree projects" ok "flood: the first machine's next share"
imp_end "$b"
# A guest who names the guest account itself: that name's sessions are every guest's and
# anonymous session of the flood, never asked for as JSON.
imp_start 3 --user=nobody --password=x && g=$imp
expect_answer "$g" "tree guesty" ok "flood: a guest named as the guest account"
imp_end "$g"
grep -E -- '^--json .*--user=nobody( |$)' "$WORK/smbstatus.log" | head -1 | while read -r run; do
  fail "a hook asked for the guest account's sessions as JSON: $run"
done

# ---- A pulled cable: no FIN reaches smbd; the page's keepalive ends the session, while the
# flood still holds its sessions.
ip -n "$SAMBA_SERVER_NS" link set v1 down
started=$SECONDS
imp_start 2 $(user_args "$ann") && b=$imp
for tries in $(seq 60); do
  [ "$(imp_say "$b" "tree home")" = ok ] && break
  sleep 1
done
gone=$((SECONDS - started))
((gone < 60)) || fail "the pulled cable's session still blocks after $gone s"
imp_end "$b"
kill -9 "$a" 2>/dev/null
wait "$a" 2>/dev/null
kill "$flood" 2>/dev/null
wait "$flood" 2>/dev/null
grep -q "check failed" "$SAMBA_SYSLOG_FILE" && fail "a hook run failed: $(grep "check failed" "$SAMBA_SYSLOG_FILE")"

# ---- What the hooks asked of smbstatus: never the open files.
grep -v -E '^--json -[pS]( |$)|^-p -n( |$)' "$WORK/smbstatus.log" | head -3 | while read -r run; do
  fail "a hook ran smbstatus $run"
done
grep -q -- "^-p -n --user=$ann" "$WORK/smbstatus.log" || fail "no hook asked for ann's sessions alone"
grep -q -- "^--json -S --user=$ann" "$WORK/smbstatus.log" ||
  fail "no refusal asked for ann's tree connects alone"
finish
