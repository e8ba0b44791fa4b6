#!/usr/bin/env bash
# User names of every length on each source of connections. Each user is logged on here and at
# two other stations, and another user whose name shares its beginning is logged on once more;
# the count of Q is the exit status, so it must be 2 for every name:
# - the site file takes names of 1 to 47 characters (all that a request carries) and refuses a
#   longer one with one line that gives the limit;
# - a utmp file's user field of 32 bytes is read whole, with and without its NUL;
# - logind's login names of 47, 48, 56 and 255 bytes match their own sessions and no one else's,
#   also where two users share their first 47 bytes.
# The utmp and logind runs are on a pseudo-terminal of their own (script). The logind part runs
# in a private mount namespace whose /run/systemd holds the records that sd-login reads, with a
# stand-in for logind's bus and each name a user of its own in the name service; where none can
# be made it is skipped, and the test says so.
# Usage: long_names_test.sh KELVORAN
set -euo pipefail

kelvoran=$(realpath "$1")
for tool in script python3; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$tool is not installed: skipped"
    exit 77
  fi
done
work=$(mktemp -d)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
unset KELVORAN_SITE
export LC_ALL=C.UTF-8
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
name() { printf "%0$1d" 0 | tr 0 "$2"; }  # LENGTH LETTER: the letter LENGTH times

# 1. The site file.
mkdir -p "$work/site/c"
site_of() {  # USER OTHER-USER
  printf '[drives]\nC = "c"\n\n[server]\nclock = 1993-03-22T10:15:00\n\n'
  printf '[workstation]\nconnection = 1\n\n'
  local n user
  for n in 1 2 3 4; do
    user=$1
    [ "$n" = 4 ] && user=$2
    printf '[[connection]]\nnumber = %d\nuser = "%s"\nlogin = 1993-03-22T08:%02d:00\n\n' \
      "$n" "$user" "$n"
  done
}
for length in 1 46 47; do
  site_of "$(name "$length" U)" "$(name "$((length - 1))" U)V" >"$work/site/site.toml"
  setsid -w timeout 60 "$kelvoran" --site "$work/site/site.toml" Q </dev/null >/dev/null \
    2>"$work/err" && status=0 || status=$?
  [ "$status" = 2 ] || fail "site file, a user of $length characters: status $status, $(cat "$work/err")"
done
for length in 48 56 255; do
  site_of "$(name "$length" U)" JOE >"$work/site/site.toml"
  setsid -w timeout 60 "$kelvoran" --site "$work/site/site.toml" Q </dev/null >"$work/out" \
    2>"$work/err" && status=0 || status=$?
  line="kelvoran: $work/site/site.toml:12:8: connection entry 1: user must be 1 to 47 characters (found $length)"
  [ "$status" = 255 ] && [ ! -s "$work/out" ] && [ "$(cat "$work/err")" = "$line" ] ||
    fail "site file, a user of $length characters: status $status, standard error: $(cat "$work/err")"
done

# 2. A utmp file: this terminal's entry, two more of the user's, one of a user whose name shares
#    all but its last byte. The names are no user's of the password file: kelvoran runs as a user
#    id that names no user, so that the workstation's user is that of its terminal's session
#    (which needs root to set; without it this part is left out).
nameless_uid=61337
while getent passwd "$nameless_uid" >/dev/null; do nameless_uid=$((nameless_uid + 1)); done
# The records in glibc's utmpx layout (tests/support/write_utmp.py).
utmp_writer=$(cd "$(dirname "$0")/../support" && pwd)/write_utmp.py
printf '[drives]\nC = "c"\n\n[server]\nsource = "sessions"\nutmp = "utmp"\n' \
  >"$work/site/sessions.toml"
cat >"$work/utmp.sh" <<EOF
line=\$(tty)
line=\${line#/dev/}
for length in 31 32; do
  user=\$(printf "%0\${length}d" 0 | tr 0 u)
  python3 '$utmp_writer' '$work/site/utmp' "user,\$\$,\$line,\$user,1993-03-24 19:06:41,-" \
    "user,\$\$,pts/9000,\$user,1993-03-24 19:06:42,-" \
    "user,\$\$,pts/9100,\$user,1993-03-24 19:06:43,-" \
    "user,\$\$,pts/9200,\${user%u}v,1993-03-24 19:06:44,-"
  setpriv --reuid=$nameless_uid --regid=$nameless_uid --clear-groups \
    '$kelvoran' --site '$work/site/sessions.toml' Q >/dev/null 2>'$work/utmp-'\$length.err
  echo \$? >'$work/utmp-'\$length.status
done
EOF
if [ "$(id -u)" -ne 0 ]; then
  echo "the utmp part needs root to run as a user id of no name: skipped"
else
  script -qec "bash '$work/utmp.sh'" /dev/null </dev/null >/dev/null
fi
for length in 31 32; do
  [ "$(id -u)" -eq 0 ] || break
  [ "$(cat "$work/utmp-$length.status" 2>/dev/null)" = 2 ] ||
    fail "utmp, a user of $length bytes: status $(cat "$work/utmp-$length.status" 2>/dev/null)," \
      "$(cat "$work/utmp-$length.err" 2>/dev/null)"
done

# 3. logind.
source "$(dirname "$0")/logind_records.sh"
if ! logind_namespace "$kelvoran"; then
  echo "$no_namespace: logind part skipped"
else
  # Pairs of a user and another user: the first 47 bytes in common where both are longer than
  # 47, else the one's whole name.
  common=$(name 47 u)
  cases=("$(name 47 u) ${common}x" "${common}a ${common}b" "$(name 56 u) ${common}x"
         "$(name 56 u) $common" "$(name 255 u) $(name 254 u)v" "$(name 255 u) $(name 56 u)")
  # Each name is a user of its own, with an id of its own that the name service names.
  declare -A uid_of=()
  users=()
  for pair in "${cases[@]}"; do
    for user in $pair; do
      if [ -z "${uid_of[$user]:-}" ]; then
        uid_of[$user]=$((2000 + ${#uid_of[@]}))
        users+=("$user:${uid_of[$user]}")
      fi
    done
  done
  cat >"$work/namespace.sh" <<EOF
set -euo pipefail
source '$(realpath "$(dirname "$0")")/logind_records.sh'
mount_logind_run
trap stop_logind_bus EXIT
# The users first: the bus, which checks who connects to it, knows them too, since the runs
# are theirs.
logind_users ${users[*]}
start_logind_bus
script -qec "bash '$work/logind.sh'" /dev/null </dev/null >/dev/null
EOF
  {
    echo 'set -u'
    echo 'tty=$(tty)'
    echo "source '$(realpath "$(dirname "$0")")/logind_records.sh'"
    echo 'index=0'
    for pair in "${cases[@]}"; do
      read -r user other <<<"$pair"
      echo "rm -f /run/systemd/sessions/*"
      echo "logind_tty_session 2 '$user' ${uid_of[$user]} \"\$tty\""
      echo "logind_tty_session 3 '$user' ${uid_of[$user]} pts/9000"
      echo "logind_tty_session 4 '$user' ${uid_of[$user]} pts/9100"
      echo "logind_tty_session 5 '$other' ${uid_of[$other]} pts/9200"
      echo "index=\$((index + 1))"
      # As the records' user id, whose logins they are.
      echo "env TZ=UTC0 setpriv --reuid=${uid_of[$user]} --regid=${uid_of[$user]} --clear-groups \\"
      echo "  '$kelvoran' Q \\"
      echo "  >/dev/null 2>'$work/logind-'\$index.err"
      echo "echo \$? >'$work/logind-'\$index.status"
    done
  } >"$work/logind.sh"
  "${namespace[@]}" bash "$work/namespace.sh" || fail "the namespace could not be set up"
  index=0
  for pair in "${cases[@]}"; do
    index=$((index + 1))
    read -r user other <<<"$pair"
    [ "$(cat "$work/logind-$index.status" 2>/dev/null)" = 2 ] ||
      fail "logind, users of ${#user} and ${#other} bytes:" \
        "status $(cat "$work/logind-$index.status" 2>/dev/null), $(cat "$work/logind-$index.err" 2>/dev/null)"
  done
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "long_names_test: all checks passed"
