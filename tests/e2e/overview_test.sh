#!/usr/bin/env bash
# The administrator's side on the host's login sessions, from a utmp fixture file and with no
# terminal (as cron or a monitoring check runs it): --all-users lists every user logged on at
# more than one machine, each with those stations oldest first, in the DOS, text and JSON
# outputs, and not a user with two windows from one machine, nor a stale entry; its exit
# statuses (nobody, Q, a file that cannot be read). --user=NAME gives that user's report as
# from the latest of their logins, to root and to the user alone (runuser, where this runs as
# root). Every process the fixture names is this script, so nothing depends on the machine's
# own logins, users or clock.
# Usage: overview_test.sh KELVORAN
source "$(dirname "$0")/lib.sh"
WRITE_UTMP=$(cd "$(dirname "$0")/../support" && pwd)/write_utmp.py
command -v jq >/dev/null && command -v python3 >/dev/null || {
  echo "jq or python3 is not installed: skipped"
  exit 77
}
export TZ=UTC
gone=$(cat /proc/sys/kernel/pid_max)  # pids stay below pid_max: this one never lives

site="$WORK/site"
mkdir -p "$site/c"
printf '[drives]\nC = "c"\n\n[server]\nsource = "sessions"\nutmp = "utmp"\n' >"$site/site.toml"
# ann at two machines; bob in two windows from one; carol at the console; a stale entry of
# ann's from a third machine.
python3 "$WRITE_UTMP" "$site/utmp" \
  "user,$$,pts/1,ann,2026-03-15 09:30:00,10.0.0.7" \
  "user,$$,pts/2,ann,2026-03-16 10:00:00,10.0.0.8" \
  "user,$$,pts/3,bob,2026-03-15 08:00:00,10.0.0.9" \
  "user,$$,pts/4,bob,2026-03-15 08:05:00,10.0.0.9" \
  "user,$$,tty1,carol,2026-03-15 08:05:00,-" \
  "user,$gone,pts/5,ann,2026-03-14 08:00:00,10.0.0.10"
overview=(--site "$site/site.toml" --all-users)

# ---- The overview, in each output.
run "${overview[@]}"
expect_status 1 "the overview (DOS)"
expect_out "Users logged on at more than one station: 1"$'\r\n\r\n'"Ann, logged on at 2 stations:"$'\r\n'"  1 from 10.0.0.7: pts/1"$'\r\n'"     Login time: Sunday, March 15, 2026 at 9:30 am"$'\r\n'"  2 from 10.0.0.8: pts/2"$'\r\n'"     Login time: Monday, March 16, 2026 at 10:00 am"$'\r\n\r\n' \
  "the overview (DOS)"
expect_no_err "the overview (DOS)"
run "${overview[@]}" --output=text
expect_status 1 "the overview (text)"
grep -q $'\r' "$WORK/out" && fail "the overview (text): a carriage return"
[ "$(head -1 "$WORK/out")" = "Users logged on at more than one station: 1" ] ||
  fail "the overview (text): $(cat "$WORK/out")"
run "${overview[@]}" Q --output=json
expect_status 1 "the overview (JSON)"
[ "$(wc -l <"$WORK/out")" -eq 1 ] || fail "the overview (JSON): not one line"
got=$(jq -c '[.version, .all_users, .read, .count, [.users[] | [.user, .count, [.stations[] | [.description, .login, .cluster_node]]]]]' "$WORK/out")
[ "$got" = '[1,true,true,1,[["ann",2,[["from 10.0.0.7: pts/1","2026-03-15T09:30:00",null],["from 10.0.0.8: pts/2","2026-03-16T10:00:00",null]]]]]' ] ||
  fail "the overview (JSON): $got"
got=$(jq -c '[.users[0].stations[] | [.address, .host, .terminals, .login_at]]' "$WORK/out")
[ "$got" = '[["10.0.0.7",null,["pts/1"],"2026-03-15T09:30:00+00:00"],["10.0.0.8",null,["pts/2"],"2026-03-16T10:00:00+00:00"]]' ] ||
  fail "the overview (JSON), where the stations are: $got"

# ---- Exit statuses: nobody at two machines, more users with Q, a file that cannot be read.
python3 "$WRITE_UTMP" "$site/utmp.one" "user,$$,pts/3,bob,2026-03-15 08:00:00,10.0.0.9" \
  "user,$$,pts/4,bob,2026-03-15 08:05:00,10.0.0.9"
printf '[drives]\nC = "c"\n\n[server]\nsource = "sessions"\nutmp = "utmp.one"\n' >"$site/one.toml"
run --site "$site/one.toml" --all-users
expect_status 0 "nobody at two machines"
expect_out "" "nobody at two machines"
run --site "$site/one.toml" --all-users VERBOSE
expect_out "No user is logged on at more than one station."$'\r\n' "nobody at two machines, VERBOSE"
python3 "$WRITE_UTMP" "$site/utmp.two" "user,$$,pts/1,ann,2026-03-15 09:30:00,10.0.0.7" \
  "user,$$,pts/2,ann,2026-03-16 10:00:00,fd00::8" "user,$$,pts/3,bob,2026-03-15 08:00:00,10.0.0.9" \
  "user,$$,pts/4,bob,2026-03-15 08:05:00,10.0.0.10"
printf '[drives]\nC = "c"\n\n[server]\nsource = "sessions"\nutmp = "utmp.two"\n' >"$site/two.toml"
run --site "$site/two.toml" --all-users Q
expect_status 2 "two users, Q"
printf '[drives]\nC = "c"\n\n[server]\nsource = "sessions"\nutmp = "nosuch"\n' >"$site/gone.toml"
run --site "$site/gone.toml" --all-users
expect_status 255 "no utmp file"
expect_out "" "no utmp file"
expect_err_line "kelvoran: the sessions cannot be read: the utmp file $site/nosuch does not exist" \
  "no utmp file"
run --site "$site/gone.toml" --all-users Q --output=json
expect_status 255 "no utmp file (JSON)"
expect_out '{"version":1,"all_users":true,"read":false}'$'\n' "no utmp file (JSON)"

# ---- A user's report, as from the latest of their logins.
run --site "$site/site.toml" --user=ann --output=text
expect_status 1 "ann's report"
expect_out "Ann, you are logged on at 1 other station:"$'\n\n'"    from 10.0.0.7: pts/1"$'\n'"     Login time: Sunday, March 15, 2026 at 9:30 am"$'\n\n' \
  "ann's report"
run --site "$site/site.toml" --user=carol
expect_status 0 "carol's report"
run --site "$site/site.toml" --user=zed
expect_status 255 "a user with no login"
expect_err_line "kelvoran: no login session of zed is recorded ($site/utmp)" "a user with no login"

# ---- Who may ask: root, and a user for themselves only (as root, through runuser).
if [ "$(id -u)" -eq 0 ] && command -v runuser >/dev/null; then
  chmod 755 "$WORK"
  chmod -R a+rX "$site"
  as_nobody() {
    setsid -w timeout 60 runuser -u nobody -- "$KELVORAN" "$@" </dev/null >"$WORK/out" 2>"$WORK/err"
    status=$?
  }
  as_nobody --site "$site/site.toml" --user=ann
  expect_status 255 "another user's report"
  expect_out "" "another user's report"
  expect_err_line "kelvoran: --user=ann: only root and ann may have ann's report" "another user's report"
  as_nobody --site "$site/site.toml" --user=nobody
  expect_status 255 "one's own report (no login of nobody's)"
  expect_err_line "kelvoran: no login session of nobody is recorded" "one's own report"
  as_nobody "${overview[@]}" Q
  expect_status 1 "the overview is anyone's"
fi

finish
