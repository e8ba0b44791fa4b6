# The server that the tests and the benchmark of the hook with clients nobody here wrote share,
# sourced after tests/e2e/lib.sh and tests/samba/lib.sh: docs/samba.md's hook line as the page
# gives it (every account name in it checked to be quoted), a private smbd that reads it as the
# system's configuration and logs to a socket of the caller's own, the users ann, bob, o'brien
# and a name made to look like options, machines 1 to 4, and the impacket client's driver
# (tests/samba/impacket_lib.sh). Every smbstatus run of every hook is logged with its arguments.
# A caller may set SMBSTATUS_WRAPPER and KELVORAN_WRAPPER (a command and its words, ending in a
# blank) to run each smbstatus and each hook run under another program (the benchmark's
# measure of their memory).
SAMBA_AS_SYSTEM=1
SAMBA_SYSLOG=1
samba_require
clients_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$clients_dir/impacket_lib.sh"
page=$clients_dir/../../docs/samba.md

# The page's hook lines, as they stand: every account name in any of them is quoted.
hook=$(awk '/^## Refusing a second machine/ { section = 1 }
            section && /^```ini/ { block = 1; next }
            block && /^```/ { exit }
            block && !/^\[global\]/ { print }' "$page")
while read -r line; do
  sed -E "s/'%[uUS]'//g" <<<"$line" | grep -qE '%[uUS]' && fail "an unquoted name in: $line"
done < <(grep -E '^ *root preexec = ' "$page")
grep -qF "socket options = " "$page" || fail "docs/samba.md gives no socket options line"
keepalive=$(grep -m1 -E '^ *socket options = ' "$page")

# Every smbstatus run of every hook is logged with its arguments.
cat >"$WORK/smbstatus" <<EOF
#!/bin/sh
echo "\$*" >>"$WORK/smbstatus.log"
exec ${SMBSTATUS_WRAPPER:-} /usr/bin/smbstatus "\$@"
EOF
chmod 755 "$WORK/smbstatus"
hook=${hook//\/usr\/bin\/kelvoran/${KELVORAN_WRAPPER:-}$KELVORAN --smbstatus=$WORK/smbstatus}
samba_start "$hook
  server min protocol = NT1
  map to guest = bad user
$keepalive
  # The session service too, where a client names its own machine (and may put blanks in it).
  smb ports = 445 139
  disable netbios = no
[guesty]
  path = $SAMBA_DIR/shares/home
  guest ok = yes
[forced]
  path = $SAMBA_DIR/shares/projects
  read only = no
  force user = bob$SAMBA_RUN
[netlogon]
  path = $SAMBA_DIR/shares/archive
  root preexec ="
samba_user ann
samba_user bob
samba_user "o'brien"
# A user name holds at most 32 bytes: the script it names lies in /tmp.
trap 'rm -f "/tmp/e$SAMBA_RUN"; samba_cleanup' EXIT
samba_user "e --smbstatus /tmp/e"
for n in 1 2 3 4; do samba_machine "$n"; done
ann=ann$SAMBA_RUN
bob=bob$SAMBA_RUN
obrien="o'brien$SAMBA_RUN"
evil="e --smbstatus /tmp/e$SAMBA_RUN"
printf '#!/bin/sh\ntouch %s/evil-ran\n' "$SAMBA_DIR" >"/tmp/e$SAMBA_RUN"
chmod 755 "/tmp/e$SAMBA_RUN"
