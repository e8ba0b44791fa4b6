#!/usr/bin/env bash
# The root preexec hook of docs/samba.md, as the page gives it (the program's path put in for
# /usr/bin/kelvoran), refusing a user's second machine at a real smbd: the private server
# (tests/samba/lib.sh) reads its configuration as the system's /etc/samba/smb.conf, in a mount
# namespace of its own, so that the hook runs exactly as pasted. The first machine connects,
# connects again to another share, and keeps working while the second is refused with
# NT_STATUS_ACCESS_DENIED; another user connects from the second machine; once the first machine
# has logged off, the second connects and the first is then the one refused.
# Where no namespace can be made, or Samba is not installed, the test says so and is skipped.
# Usage: samba_hook_test.sh KELVORAN
source "$(dirname "$0")/../e2e/lib.sh"
source "$(dirname "$0")/lib.sh"
SAMBA_AS_SYSTEM=1
samba_require

# The [global] lines of the page's first ini block, as they stand.
page=$(dirname "$0")/../../docs/samba.md
hook=$(awk '/^## Refusing a second machine/ { section = 1 }
            section && /^```ini/ { block = 1; next }
            block && /^```/ { exit }
            block && !/^\[global\]/ { print }' "$page")
[ "$(grep -c . <<<"$hook")" -eq 2 ] || fail "docs/samba.md gives no two-line hook: $hook"
grep -qF "/usr/bin/kelvoran --sessions=samba" <<<"$hook" || fail "the hook runs no kelvoran: $hook"
# Samba runs the line with /bin/sh, where a backslash outside quotes is lost: a DOMAIN\user name
# reaches the hook whole only from a quoted '%u'.
grep -qF -- "--user='%U'" <<<"$hook" || fail "the hook passes %U without quotes: $hook"
samba_start "${hook//\/usr\/bin\/kelvoran/$KELVORAN}"
samba_user ann
samba_user bob
samba_machine 1
samba_machine 2
ann=ann$SAMBA_RUN
bob=bob$SAMBA_RUN

samba_connect 1 "$ann" home || fail "the first machine is refused: $(cat "$client_output")"
first=$client
samba_connect 1 "$ann" projects || fail "the first machine is refused a second share"
second_share=$client
if samba_connect 2 "$ann" home; then
  fail "the second machine connects"
else
  grep -qF NT_STATUS_ACCESS_DENIED "$client_output" ||
    fail "the second machine is not refused with NT_STATUS_ACCESS_DENIED: $(cat "$client_output")"
fi
samba_client_works "$first" still-working || fail "the first machine lost its share"
samba_client_works "$second_share" still-working-too || fail "the first machine lost its second share"
samba_connect 2 "$bob" home || fail "another user is refused at the second machine"

samba_end "$first"
samba_end "$second_share"
samba_wait_sessions 1 || exit 1
samba_connect 2 "$ann" archive || fail "the second machine is refused after the first logged off"
if samba_connect 1 "$ann" home; then
  fail "the first machine connects while the second is logged on"
fi
finish
