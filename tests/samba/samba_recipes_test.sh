#!/usr/bin/env bash
# The hook recipes of docs/samba.md that wrap kelvoran in a script, taken from the page as they
# stand (only the paths put in: the program, the private netlogon folder, the scripts' and the
# log's places), at a private smbd that reads them as the system's configuration and logs to a
# socket of the test's own (tests/samba/lib.sh), with impacket clients:
#   - "Telling the user why": the refused machine's report lands in the folder the script
#     makes, as its user's file, mode 0600 although smbd runs hooks with umask 0, with CR LF line
#     ends and the text the page shows; admitted tree connects (before and after) write nothing;
#     the refused machine reads it from [netlogon], another user cannot; the refusal is one line
#     in the system log
#   - "Failing open": while smbstatus fails (status 255) a second machine is admitted and the
#     failure logged, to the system log and to the wrapper's own log (its user's alone); once
#     smbstatus answers again, a second machine is refused
# Where no namespace can be made, or Samba or impacket is not installed, the test says so and is
# skipped.
# Usage: samba_recipes_test.sh KELVORAN
source "$(dirname "$0")/../e2e/lib.sh"
source "$(dirname "$0")/lib.sh"
SAMBA_AS_SYSTEM=1
SAMBA_SYSLOG=1
samba_require
source "$(dirname "$0")/impacket_lib.sh"
page=$(dirname "$0")/../../docs/samba.md

# The first block of LANGUAGE (sh, ini, or "" for a plain one) under the heading HEADING, up to
# the next heading.
page_block() {  # HEADING LANGUAGE
  awk -v heading="$1" -v fence="\`\`\`$2" '
    $0 == heading { section = 1; next }
    !section { next }
    /^```/ {
      if (block) exit
      if (!inside && $0 == fence) { block = 1; inside = 1; next }
      inside = !inside
      next
    }
    !inside && /^#/ { exit }
    block { print }' "$page"
}
# TEXT with each FROM put as TO; a failure when the page no longer holds FROM.
put_in() {  # WHAT TEXT FROM TO [FROM TO]...
  local what=$1 text=$2
  shift 2
  while [ $# -gt 0 ]; do
    grep -qF -- "$1" <<<"$text" || fail "docs/samba.md, $what: no $1 in: $text"
    text=${text//"$1"/$2}
    shift 2
  done
  printf '%s\n' "$text"
}

# Every smbstatus run fails (status 2) while $WORK/smbstatus.fails exists.
cat >"$WORK/smbstatus" <<EOF
#!/bin/sh
[ -e "$WORK/smbstatus.fails" ] && exit 2
exec /usr/bin/smbstatus "\$@"
EOF
chmod 755 "$WORK/smbstatus"
program="$KELVORAN --smbstatus=$WORK/smbstatus"
netlogon=$SAMBA_DIR/shares/netlogon

put_in "Telling the user why (the script)" "$(page_block "### Telling the user why" sh)" \
  /usr/bin/kelvoran "$program" /srv/samba/netlogon "$netlogon" >"$WORK/kelvoran-tell"
tell_conf=$(put_in "Telling the user why (the lines)" "$(page_block "### Telling the user why" ini)" \
  /usr/local/sbin/kelvoran-tell "$WORK/kelvoran-tell" /srv/samba/netlogon "$netlogon")
put_in "Failing open (the wrapper)" "$(page_block "### Failing open" sh)" \
  /usr/bin/kelvoran "$program" /var/log/samba/kelvoran.log "$SAMBA_DIR/log/kelvoran.log" \
  >"$WORK/kelvoran-hook"
open_conf=$(put_in "Failing open (the lines)" "$(page_block "### Failing open" ini)" \
  /usr/local/sbin/kelvoran-hook "$WORK/kelvoran-hook")
example=$(page_block "### Telling the user why" "")
chmod 755 "$WORK/kelvoran-tell" "$WORK/kelvoran-hook"
grep -qE '^\[global\]$' <<<"$tell_conf" && grep -qE '^\[netlogon\]$' <<<"$tell_conf" ||
  fail "the recipe's lines name no [global] and [netlogon]: $tell_conf"

# The telling recipe in [global] and [netlogon]; the wrapper's lines on a share of their own;
# a share whose hook writes down the umask smbd gives its hooks.
samba_start "$tell_conf
[open]
  path = $SAMBA_DIR/shares/projects
  read only = no
$open_conf
[umask]
  path = $SAMBA_DIR/shares/archive
  root preexec = /bin/sh -c 'umask >$WORK/umask'"
mkdir -p "$netlogon"
samba_user ann
samba_user bob
for n in 1 2 3 4; do samba_machine "$n"; done
ann=ann$SAMBA_RUN
bob=bob$SAMBA_RUN

imp_start 4 $(user_args "$bob") || fail "bob cannot log on: $(cat "$SAMBA_DIR/imp$imp_count.out")"
expect_answer "$imp" "tree umask" ok "the umask probe"
[ "$(cat "$WORK/umask" 2>/dev/null)" = 0000 ] ||
  fail "smbd ran its hook with umask $(cat "$WORK/umask" 2>/dev/null), not 0000"
imp_end "$imp"

# ---- Telling the user why: machine 1 first, at two shares; machine 2 refused.
imp_start 1 $(user_args "$ann") || fail "the first machine cannot log on"
a=$imp
expect_answer "$a" "tree home" ok "telling: the first machine"
expect_answer "$a" "tree projects" ok "telling: the first machine's second share"
[ -z "$(ls -A "$netlogon/why" 2>&1)" ] ||
  fail "telling: admitted tree connects wrote: $(ls -lA "$netlogon/why" 2>&1)"
imp_start 2 $(user_args "$ann") && b=$imp
expect_answer "$b" "tree home" "refused STATUS_ACCESS_DENIED" "telling: the second machine"
# The first machine goes on connecting, and leaves the refused machine's message as it was.
expect_answer "$a" "tree archive" ok "telling: the first machine's third share"
why=$netlogon/why/$ann.txt
[ "$(ls -A "$netlogon/why" 2>&1)" = "$ann.txt" ] ||
  fail "telling: the folder holds more than $ann.txt: $(ls -lA "$netlogon/why" 2>&1)"
if [ ! -f "$why" ]; then
  fail "telling: no $why: $(ls -la "$netlogon" "$netlogon/why" 2>&1)"
else
  [ "$(stat -c %a "$netlogon/why")" = 711 ] ||
    fail "telling: the folder why is $(stat -c %a "$netlogon/why"), not 711"
  [ "$(stat -c '%U %a' "$why")" = "$ann 600" ] ||
    fail "telling: the file is $(stat -c '%U %a' "$why"), not $ann's with mode 600"
  # The page's example with this run's user, address and the refused machine's real login time.
  tr -d '\r' <"$why" | grep -qxE '     Login time: (Today|Yesterday) at [0-9]{1,2}:[0-9]{2} [ap]m' ||
    fail "telling: no login time line in: $(cat -A "$why")"
  sed -E 's/(Login time: ).*\r$/\1Today at 9:05 am\r/' "$why" >"$WORK/why.got"
  user_word=$(tr -d '\r' <"$why" | head -n 1 | cut -d, -f1)
  [ "${user_word,,}" = "$ann" ] || fail "telling: the report names '$user_word', not $ann"
  put_in "Telling the user why (the file)" "$example" Ann "$user_word" 10.0.0.7 10.77.0.11 |
    sed 's/$/\r/' >"$WORK/why.expected"
  cmp -s "$WORK/why.expected" "$WORK/why.got" ||
    fail "telling: the file is not the page's text with CR LF: $(cat -A "$WORK/why.got")"
fi
# The refused machine reads its file from [netlogon]; another user cannot.
expect_answer "$b" "get netlogon why\\$ann.txt" "ok $(od -An -v -tx1 "$why" | tr -d ' \n')" \
  "telling: the refused machine reads its file"
imp_start 3 $(user_args "$bob") && c=$imp
expect_answer "$c" "get netlogon why\\$ann.txt" "failed STATUS_ACCESS_DENIED" \
  "telling: another user reads the file"
imp_end "$c"
grep -q "^<85>.*kelvoran\[[0-9]*\]: refused $ann from 10.77.0.12 at share home: logged on at 10.77.0.11 since 20" \
  "$SAMBA_SYSLOG_FILE" || fail "telling: no refusal line in the log: $(cat "$SAMBA_SYSLOG_FILE")"

# ---- Failing open: while smbstatus fails, machine 3 is admitted at the wrapper's share; once
# it answers, machine 4 is refused there.
touch "$WORK/smbstatus.fails"
imp_start 3 $(user_args "$ann") && c=$imp
expect_answer "$c" "tree open" ok "failing open: a machine while the check fails"
rm "$WORK/smbstatus.fails"
grep -q "^<.*kelvoran\[[0-9]*\]: check failed for $ann from 10.77.0.13 at share open: .*smbstatus ended with status 2" \
  "$SAMBA_SYSLOG_FILE" || fail "failing open: no failure line in the log: $(cat "$SAMBA_SYSLOG_FILE")"
log=$SAMBA_DIR/log/kelvoran.log
grep -q "^kelvoran: .*smbstatus ended with status 2$" "$log" 2>/dev/null ||
  fail "failing open: the wrapper's log lacks the failure: $(cat "$log" 2>&1)"
[ "$(stat -c '%U %a' "$log" 2>/dev/null)" = "root 600" ] ||
  fail "failing open: the wrapper's log is $(stat -c '%U %a' "$log" 2>&1), not root's with mode 600"
imp_start 4 $(user_args "$ann") && d=$imp
expect_answer "$d" "tree open" "refused STATUS_ACCESS_DENIED" "failing open: a machine the check refuses"
expect_answer "$a" "tree open" ok "failing open: the first machine"
grep -q "^<85>.*kelvoran\[[0-9]*\]: refused $ann from 10.77.0.14 at share open: logged on at 10.77.0.11 since 20" \
  "$SAMBA_SYSLOG_FILE" || fail "failing open: no refusal line in the log: $(cat "$SAMBA_SYSLOG_FILE")"
grep -q "kelvoran\|logged on" "$SAMBA_DIR/log/smbd.out" && fail "a hook wrote on smbd's output"
imp_end "$a" "$b" "$c" "$d"
finish
