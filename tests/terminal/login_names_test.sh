#!/usr/bin/env bash
# Login names as the host writes them, in each output: the user's own letters in the greeting
# (the DOS stream in code page 437, --output=text and the screen of a UTF-8 tmux pane in UTF-8),
# the name as the host wrote it in the JSON report's `user`, a short form of its own for a name
# that code page 437 cannot write, and control characters in a name never written as they are.
# Each user is logged on here and at two other stations, and users whose names differ only in
# case, that code page 437 writes alike, or that are another's short form are logged on too: the
# count must be 2 for every user (Q's status), so that no user takes another's logins.
# 1. A utmp file, in a tmux pane whose terminal is the workstation's (also with a description
#    from a host name with an accented letter); kelvoran runs as a user id that names no user,
#    so that the workstation's user is that of its terminal's session (as root only).
# 2. logind's records in a private mount namespace, read through sd-login with a stand-in for
#    logind's bus, each name a user of its own in the name service, on a pseudo-terminal of its
#    own (script); skipped, and said so, where no namespace can be made.
# 3. A Samba server's sessions, as smbstatus gives them (tests/samba/fixtures/utf8_names.json,
#    through --smbstatus): Samba compares names without ASCII case, so "HåKON" is håkon, and
#    the names that differ beyond ASCII or that code page 437 writes alike stay apart; a share's
#    letters are kept in the description.
# Usage: login_names_test.sh KELVORAN
set -euo pipefail

kelvoran=$(realpath "$1")
for tool in tmux python3 script sha256sum; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$tool is not installed: skipped"
    exit 77
  fi
done

work=$(mktemp -d)
socket="kelvoran-names-$$-$RANDOM"
tmux_() { timeout 10 tmux -L "$socket" -f /dev/null "$@"; }
cleanup() {
  tmux_ kill-server >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"
unset KELVORAN_SITE LANG LC_CTYPE
export LC_ALL=C.UTF-8
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The rows: the user's login name, what the greeting shows in UTF-8, and its bytes in code
# page 437 (a short form's digits are the SHA-256 digest's, lower-cased by the greeting), then
# the names of other users logged on beside it. $'…' holds the names' bytes.
digits() { printf '%s' "$1" | sha256sum | cut -c1-20; }
yuri=$'\xd1\x8e\xd1\x80\xd0\xb8\xd0\xb9'
crlf=$'ev\r\nil'
users=($'h\xc3\xa5kon' "$yuri" $'kv\xc3\xa9user' $'m\xc3\xbcller' $'jos\xc3\xa9' $'\xc3\x80lvaro' "$crlf")
greeted=($'H\xc3\xa5kon' "????~$(digits "$yuri")" $'Kv\xc3\xa9user' $'M\xc3\xbcller' $'Jos\xc3\xa9'
         "?lvaro~$(digits $'\xc3\x80lvaro')" "Ev??il~$(digits "$crlf")")
dos=($'H\x86kon' "????~$(digits "$yuri")" $'Kv\x82user' $'M\x81ller' $'Jos\x82'
     "?lvaro~$(digits $'\xc3\x80lvaro')" "Ev??il~$(digits "$crlf")")
# The short form of юрий as a login name of its own, in ASCII.
yuri_form="????~$(digits "$yuri" | tr a-f A-F)"
others=($'H\xc3\xa5kon H\xc3\x85KON' $'\xd0\xae\xd0\xa0\xd0\x98\xd0\x99 \xd1\x84\xd1\x87\xd0\xb8\xd0\xb9 '"$yuri_form"
        'kveuser KV'$'\xc3\x89''USER' 'muller M'$'\xc3\x9c''ller' 'jose Jos'$'\xc3\xa9''s' 'alvaro ?lvaro'
        'ev??il ev')

# check_outputs KIND INDEX: the runs of row INDEX in $work/KIND-INDEX-{dos,text,json}.*: each
# with status 2, the greeting's line in bytes, in UTF-8 and the JSON report's user and count.
check_outputs() {
  local kind=$1 i=$2 base
  base="$work/$kind-$i"
  for form in dos text json; do
    [ "$(cat "$base-$form.status" 2>/dev/null)" = 2 ] ||
      fail "$kind, ${greeted[$i]} ($form): status $(cat "$base-$form.status" 2>/dev/null), $(cat "$base-$form.err" 2>/dev/null)"
  done
  [ "$(head -n 1 "$base-dos.out" | od -An -tx1)" = \
    "$(printf '%s, you are logged on at 2 other stations:\r\n' "${dos[$i]}" | od -An -tx1)" ] ||
    fail "$kind, ${greeted[$i]} (DOS bytes): $(head -n 1 "$base-dos.out" | od -c | head -n 3)"
  [ "$(head -n 1 "$base-text.out")" = "${greeted[$i]}, you are logged on at 2 other stations:" ] ||
    fail "$kind, ${greeted[$i]} (text): $(head -n 1 "$base-text.out")"
  python3 - "$base-json.out" "${users[$i]}" <<'PY' || fail "$kind, ${greeted[$i]} (JSON): $(cat "$base-json.out")"
import json, sys
report = json.loads(open(sys.argv[1], "rb").read())
# The name as the host wrote it, its control characters drawn as glyphs (CR, LF: ♪ ◙).
expected = sys.argv[2].replace("\r", "\u266a").replace("\n", "\u25d9")
assert report["user"] == expected, (report["user"], expected)
assert report["count"] == 2, report
PY
}

# --- 1. A utmp file, in a tmux pane.
if [ "$(id -u)" -ne 0 ]; then
  echo "the utmp part needs root to run as a user id of no name: skipped"
else
nameless_uid=61337
while getent passwd "$nameless_uid" >/dev/null; do nameless_uid=$((nameless_uid + 1)); done
as_nameless=(setpriv "--reuid=$nameless_uid" "--regid=$nameless_uid" --clear-groups)
# write_utmp FILE RECORD...: each record "PID|LINE|USER|ADDRESS|HOST" (ADDRESS "-" for a local
# session), a USER_PROCESS entry of glibc's utmpx layout (tests/support/write_utmp.py), each a
# second after the one before.
utmp_writer=$(cd "$(dirname "$0")/../support" && pwd)/write_utmp.py
write_utmp() {
  local file=$1 index=0 record pid line user address
  local -a records=()
  shift
  for record in "$@"; do
    index=$((index + 1))
    # Split by hand: a user's name may hold a line end.
    pid=${record%%|*} record=${record#*|}
    line=${record%%|*} record=${record#*|}
    user=${record%%|*} record=${record#*|}
    address=${record%%|*} record=${record#*|}
    records+=("user,$pid,$line,$user,$(date -u -d "@$((733000000 + index))" '+%F %T'),$address,$record")
  done
  python3 "$utmp_writer" "$file" "${records[@]}"
}

tmux_ new-session -d -s t -x 120 -y 30 \
  "env -i PATH=/usr/bin:/bin HOME=$work HISTFILE=/dev/null TERM=xterm LC_ALL=C.UTF-8 bash --norc --noprofile"
pane_tty=$(tmux_ display -p -t t '#{pane_tty}')
pane_pid=$(tmux_ display -p -t t '#{pane_pid}')
line=${pane_tty#/dev/}
mkdir -p "$work/site"
printf '[server]\nsource = "sessions"\nutmp = "utmp"\n' >"$work/site/site.toml"

# in_pane NAME COMMAND: runs the command line in the pane and waits for it to end.
in_pane() {
  local name=$1
  printf '%s\necho $? >%q\nmv %q %q\n' "$2" "$work/$name.tmp" "$work/$name.tmp" \
    "$work/$name.status" >"$work/$name.sh"
  tmux_ send-keys -t t "bash '$work/$name.sh'" Enter
  for _ in $(seq 200); do
    [ -f "$work/$name.status" ] && return 0
    sleep 0.1
  done
  fail "$name: kelvoran did not end"
}

for i in "${!users[@]}"; do
  user=${users[$i]}
  records=("$pane_pid|$line|$user|-|" "$$|pts/90|$user|10.0.0.7|d"$'\xc3\xa9'"sk.example"
           "$$|pts/91|$user|-|")
  n=92
  read -ra names <<<"${others[$i]}"
  for other in "${names[@]}"; do
    records+=("$$|pts/$n|$other|10.0.1.$n|")
    n=$((n + 1))
  done
  write_utmp "$work/site/utmp" "${records[@]}"
  for form in dos text json; do
    case $form in
      dos) words=(Q) ;;
      text) words=(--output=text Q) ;;
      json) words=(--output=json --trace Q) ;;
    esac
    in_pane "utmp-$i-$form" "$(printf '%q ' "${as_nameless[@]}" "$kelvoran" --site "$work/site/site.toml" "${words[@]}") >$(printf %q "$work/utmp-$i-$form.out") 2>$(printf %q "$work/utmp-$i-$form.err")"
  done
  check_outputs utmp "$i"
  # The JSON report asked the server for the name through the seam, as the trace shows, with
  # a control character escaped.
  traced=${users[$i]//$'\r'/\\x0D}
  traced=${traced//$'\n'/\\x0A}
  grep -qE "^kelvoran: trace: GetConnectionLoginName 1 \[.*\] -> \"" "$work/utmp-$i-json.err" &&
    grep -qF -- "-> \"$traced\"" "$work/utmp-$i-json.err" ||
    fail "utmp, ${greeted[$i]}: the traced question for the login name: $(cat "$work/utmp-$i-json.err")"
  # The host name's letter in each output: its code page 437 byte, and é as text.
  LC_ALL=C grep -qa $'from d\x82sk\\.example (10\\.0\\.0\\.7): pts/90\r$' "$work/utmp-$i-dos.out" ||
    fail "utmp, ${greeted[$i]}: the description in bytes: $(od -c "$work/utmp-$i-dos.out" | head)"
  grep -q $'from d\xc3\xa9sk\\.example (10\\.0\\.0\\.7): pts/90$' "$work/utmp-$i-text.out" ||
    fail "utmp, ${greeted[$i]}: the description as text: $(cat "$work/utmp-$i-text.out")"

  # On the pane's screen: the greeting as the terminal shows it.
  tmux_ send-keys -t t "clear" Enter
  in_pane "utmp-$i-screen" "$(printf '%q ' "${as_nameless[@]}" "$kelvoran" --site "$work/site/site.toml" Q)"
  tmux_ capture-pane -p -t t >"$work/utmp-$i-screen.txt"
  grep -qxF "${greeted[$i]}, you are logged on at 2 other stations:" "$work/utmp-$i-screen.txt" ||
    fail "utmp, ${greeted[$i]}: the screen shows: $(head -n 3 "$work/utmp-$i-screen.txt")"
done
fi

# --- 2. logind's records.
source "$(dirname "$0")/logind_records.sh"
if ! logind_namespace "$kelvoran"; then
  echo "$no_namespace: logind part skipped"
else
  # Each name is a user of its own, with an id of its own that the name service names.
  declare -A uid_of=()
  passwd=()
  for i in 0 1 2 3 4 5; do
    read -ra names <<<"${users[$i]} ${others[$i]}"
    for user in "${names[@]}"; do
      if [ -z "${uid_of[$user]:-}" ]; then
        uid_of[$user]=$((2000 + ${#uid_of[@]}))
        passwd+=("$user:${uid_of[$user]}")
      fi
    done
  done
  cat >"$work/namespace.sh" <<EOF
set -euo pipefail
source '$(realpath "$(dirname "$0")")/logind_records.sh'
mount_logind_run
logind_users $(printf '%q ' "${passwd[@]}")
trap stop_logind_bus EXIT
start_logind_bus
script -qec "bash '$work/logind.sh'" /dev/null </dev/null >/dev/null
EOF
  {
    echo 'set -u'
    echo 'tty=$(tty)'
    echo "source '$(realpath "$(dirname "$0")")/logind_records.sh'"
    # logind's records hold no control character in a name: the CR LF row is utmp's alone.
    for i in 0 1 2 3 4 5; do
      user=${users[$i]}
      printf 'rm -f /run/systemd/sessions/*\n'
      printf 'logind_tty_session 2 %q %d "$tty"; logind_tty_session 3 %q %d pts/9000\n' \
        "$user" "${uid_of[$user]}" "$user" "${uid_of[$user]}"
      printf 'logind_tty_session 4 %q %d pts/9100\n' "$user" "${uid_of[$user]}"
      n=5
      read -ra names <<<"${others[$i]}"
      for other in "${names[@]}"; do
        printf 'logind_tty_session %d %q %d pts/%d\n' "$n" "$other" "${uid_of[$other]}" "$((9000 + 100 * n))"
        n=$((n + 1))
      done
      for form in dos text json; do
        case $form in
          dos) words="Q" ;;
          text) words="--output=text Q" ;;
          json) words="--output=json Q" ;;
        esac
        # As the records' user id, whose logins they are.
        printf 'env TZ=UTC0 setpriv --reuid=%d --regid=%d --clear-groups %q %s >%q 2>%q\n' \
          "${uid_of[$user]}" "${uid_of[$user]}" "$kelvoran" "$words" \
          "$work/logind-$i-$form.out" "$work/logind-$i-$form.err"
        printf 'echo $? >%q\n' "$work/logind-$i-$form.status"
      done
    done
  } >"$work/logind.sh"
  "${namespace[@]}" bash "$work/namespace.sh" || fail "the namespace could not be set up"
  for i in 0 1 2 3 4 5; do check_outputs logind "$i"; done
fi

# --- 3. A Samba server's sessions; smbstatus is run only as root.
if [ "$(id -u)" -ne 0 ]; then
  echo "not root: Samba part skipped"
else
fixture=$(realpath "$(dirname "$0")/../samba/fixtures/utf8_names.json")
printf '#!/bin/sh\nexec cat %q\n' "$fixture" >"$work/smbstatus"
chmod 755 "$work/smbstatus"
samba_run() {  # NAME USER STATION WORD...
  local name=$1 user=$2 station=$3
  shift 3
  env TZ=UTC0 "$kelvoran" --sessions=samba "--smbstatus=$work/smbstatus" "--user=$user" \
    "--station=$station" "$@" </dev/null >"$work/$name.out" 2>"$work/$name.err" &&
    echo 0 >"$work/$name.status" || echo $? >"$work/$name.status"
}
# The rows håkon (asked for as "HåKON") and юрий: three stations each.
queries=($'H\xc3\xa5KON' "$yuri")
stations=(10.77.0.11 10.77.0.14)
for i in 0 1; do
  samba_run "samba-$i-dos" "${queries[$i]}" "${stations[$i]}" Q
  samba_run "samba-$i-text" "${queries[$i]}" "${stations[$i]}" --output=text Q
  samba_run "samba-$i-json" "${queries[$i]}" "${stations[$i]}" --output=json Q
  check_outputs samba "$i"
done
grep -qF $'from 10.77.0.12: Donn\xc3\xa9es' "$work/samba-0-text.out" ||
  fail "Samba: the share's letters: $(cat "$work/samba-0-text.out")"
# Each of these names is one station, its own: no other station.
for pair in $'H\xc3\x85KON 10.77.0.13' $'\xd1\x84\xd1\x87\xd0\xb8\xd0\xb9 10.77.0.15' \
  $'\xd0\xae\xd0\xa0\xd0\x98\xd0\x99 10.77.0.16'; do
  read -r user station <<<"$pair"
  samba_run samba-alone "$user" "$station" Q
  [ "$(cat "$work/samba-alone.status")" = 0 ] && [ ! -s "$work/samba-alone.out" ] ||
    fail "Samba, $user alone: status $(cat "$work/samba-alone.status"), $(cat "$work/samba-alone.out" "$work/samba-alone.err")"
done
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "login_names_test: all checks passed"
