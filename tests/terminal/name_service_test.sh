#!/usr/bin/env bash
# Users come from the host's name service, not from a password file read by hand: with
# nss_wrapper preloaded (a passwd source of the test's own, as LDAP or sssd would be), a user that
# only it knows gets its user id, so that its connections carry the object id the id gives (the
# id plus one); without it, no source knows the user, and the object id is made from its name. The sessions come
# from a utmp file of the test's, on a pseudo-terminal of the run's own (script), and the object
# ids are read off the trace's replies to Get Connection Information.
# Usage: name_service_test.sh KELVORAN
set -euo pipefail

kelvoran=$(realpath "$1")
for tool in script python3; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$tool is not installed: skipped"
    exit 77
  fi
done
if LD_PRELOAD=libnss_wrapper.so /bin/true 2>&1 | grep -q .; then
  echo "nss_wrapper (libnss-wrapper) is not installed: skipped"
  exit 77
fi
work=$(mktemp -d)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
unset KELVORAN_SITE

# The second source: a user no password file of the host holds.
user=kelvoran-nss-only
getent passwd "$user" >/dev/null && fail "the host itself knows $user"
printf 'root:x:0:0:root:/root:/bin/bash\n%s:x:4242:4242::/nonexistent:/usr/sbin/nologin\n' \
  "$user" >"$work/passwd"
printf 'root:x:0:\n' >"$work/group"

# The records in glibc's utmpx layout (tests/support/write_utmp.py).
utmp_writer=$(cd "$(dirname "$0")/../support" && pwd)/write_utmp.py
mkdir -p "$work/c"
printf '[drives]\nC = "c"\n\n[server]\nsource = "sessions"\nutmp = "utmp"\n' >"$work/site.toml"
cat >"$work/run.sh" <<EOF
line=\$(tty)
line=\${line#/dev/}
python3 '$utmp_writer' '$work/utmp' "user,\$\$,\$line,$user,1993-03-24 19:06:41,-" \
  "user,\$\$,pts/9000,$user,1993-03-24 19:06:42,-" \
  "user,\$\$,pts/9100,kelvoran-nobody,1993-03-24 19:06:43,-"
env LD_PRELOAD=libnss_wrapper.so NSS_WRAPPER_PASSWD='$work/passwd' \
  NSS_WRAPPER_GROUP='$work/group' \
  ASAN_OPTIONS=\${ASAN_OPTIONS:+\$ASAN_OPTIONS:}verify_asan_link_order=0 \
  \${as_user:-} '$kelvoran' --trace --site '$work/site.toml' Q >/dev/null 2>'$work/err'
echo \$? >'$work/status'
\${as_user:-} '$kelvoran' --trace --site '$work/site.toml' Q >/dev/null 2>'$work/err.host'
EOF
# The runs are the user's: the workstation's user is the one the process runs as (without the
# second source the id names nobody, and the user is that of the terminal's session). Setting
# the id needs root.
if [ "$(id -u)" -ne 0 ]; then
  echo "running as the second source's user needs root: skipped"
  exit 77
fi
export as_user="setpriv --reuid=4242 --regid=4242 --clear-groups"
script -qec "bash '$work/run.sh'" /dev/null </dev/null >/dev/null || true

[ "$(cat "$work/status" 2>/dev/null)" = 1 ] ||
  fail "status $(cat "$work/status" 2>/dev/null): $(cat "$work/err" 2>/dev/null)"
# Get Connection Information's reply: its length, then the object id (high byte first), the
# object type 1 and the name.
replies=$(grep -F 'Get Connection Information' "$work/err" || true)
grep -qF -- "-> AL 00h reply 3E00000010930001" <<<"$replies" ||
  fail "no connection carries the object id of user id 4242: $replies"
# Without the second source the host knows no such user: its object id is made from its name.
replies=$(grep -F 'Get Connection Information' "$work/err.host" || true)
grep -qF -- "-> AL 00h reply 3E00" <<<"$replies" || fail "the run without nss_wrapper: $replies"
grep -qF -- "-> AL 00h reply 3E00000010930001" <<<"$replies" &&
  fail "without nss_wrapper the user still has the id 4242: $replies"
echo "name_service_test: 1 passed, 0 failed"
