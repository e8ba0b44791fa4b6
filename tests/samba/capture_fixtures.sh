#!/usr/bin/env bash
# Captures the smbstatus output that the unit tests read (tests/samba/fixtures/), from a private
# smbd with real clients: run as root on a machine with Samba, then review and commit the files.
# The user names of the run are written as "ann" and "bob"; nothing else is changed.
#   three_machines.json  ann at machine 1 (home and projects, one session each), machine 2 (home,
#                        and IPC$ in a session of its own) and machine 3 over IPv6 (projects); bob
#                        at machine 2 (home). Taken with TZ=America/New_York, where smbstatus writes
#                        the local time with the offset +19:00.
#   no_sessions.json     the same server with no client
# Usage: capture_fixtures.sh
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../e2e/lib.sh" /bin/true
source "$here/lib.sh"
samba_require
samba_start
samba_user ann
samba_user bob
for n in 1 2 3; do samba_machine "$n"; done
fixtures=$here/fixtures
mkdir -p "$fixtures"
names() { sed -e "s/ann$SAMBA_RUN/ann/g" -e "s/bob$SAMBA_RUN/bob/g" -e "s#$SAMBA_CONF#/etc/samba/smb.conf#g"; }

smbstatus -s "$SAMBA_CONF" --json | names >"$fixtures/no_sessions.json"
samba_connect 1 "ann$SAMBA_RUN" home
samba_connect 1 "ann$SAMBA_RUN" projects
samba_connect 2 "ann$SAMBA_RUN" home
samba_connect 2 "ann$SAMBA_RUN" 'IPC$'
samba_connect 3 "ann$SAMBA_RUN" projects "$SAMBA_IPV6"
samba_connect 2 "bob$SAMBA_RUN" home
samba_wait_sessions 6 || exit 1
TZ=America/New_York smbstatus -s "$SAMBA_CONF" --json | names >"$fixtures/three_machines.json"
echo "captured into $fixtures"
