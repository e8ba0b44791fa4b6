# Helpers of the tests that give kelvoran logind sessions of their own, sourced by them (and by
# the benchmark of a logind host): the private mount namespace those sessions live in, and
# inside it a tmpfs over /run whose systemd/ holds the records as logind writes them (which
# libsystemd's sd-login reads), a system bus of the namespace's own (a dbus-daemon with a
# private configuration on /run/dbus/system_bus_socket) on which a stand-in for logind's
# org.freedesktop.login1 serves each session's Timestamp, and a password file of the test's
# users that the name service gives through nss_wrapper, so that it names their ids.

# The Python that Debian's python3-dbus and python3-gi are installed for (another python3 may
# come first on PATH).
debian_python() {
  if [ -x /usr/bin/python3 ]; then echo /usr/bin/python3; else command -v python3; fi
}

# logind_namespace: sets `namespace` to the command that runs a command in a private mount
# namespace in which a file system can be mounted, when this machine allows one and has the
# programs of the stand-in bus; else sets `no_namespace` to the reason and returns 1.
logind_namespace() {
  local tool probe
  for tool in unshare script mount dbus-daemon python3; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      no_namespace="$tool is not installed"
      return 1
    fi
  done
  if ! "$(debian_python)" -c 'import dbus, dbus.service, dbus.mainloop.glib; from gi.repository import GLib' \
    2>/dev/null; then
    no_namespace="python3's dbus and gi modules (python3-dbus, python3-gi) are not installed"
    return 1
  fi
  if LD_PRELOAD=libnss_wrapper.so /bin/true 2>&1 | grep -q .; then
    no_namespace="nss_wrapper (libnss-wrapper) is not installed"
    return 1
  fi
  local outer
  outer=KELVORAN_OUTER_MOUNTS=$(readlink /proc/self/ns/mnt)
  if unshare -m true 2>/dev/null; then
    namespace=(env "$outer" unshare -m)
  elif unshare -r -m true 2>/dev/null; then
    namespace=(env "$outer" unshare -r -m)
  else
    no_namespace="a private mount namespace is not allowed here (unshare -m)"
    return 1
  fi
  # A namespace in which no file system may be mounted is no use either.
  probe=$(mktemp -d)
  if ! "${namespace[@]}" mount -t tmpfs -o size=4k kelvoran-probe "$probe" 2>/dev/null; then
    rmdir "$probe"
    no_namespace="a file system cannot be mounted in a private mount namespace here"
    return 1
  fi
  rmdir "$probe"
}

# mount_logind_run: in the namespace (and never outside one), an empty tmpfs as /run, with the folders of a system
# booted with systemd whose logind runs, and the current folder /run/systemd.
mount_logind_run() {
  # Outside a namespace of its own this would cover the host's /run for everyone: the mount
  # namespace must differ from the one logind_namespace was called in.
  if [ -z "${KELVORAN_OUTER_MOUNTS:-}" ] ||
    [ "$(readlink /proc/self/ns/mnt)" = "$KELVORAN_OUTER_MOUNTS" ]; then
    echo "mount_logind_run: not in a private mount namespace, so /run is left alone" >&2
    return 1
  fi
  mount -t tmpfs -o mode=755 kelvoran-run /run
  mkdir -p /run/systemd /run/dbus
  cd /run/systemd
  mkdir system seats sessions users
}

# logind_users NAME:UID...: in the namespace, the name service of the test's own for what
# runs after it: nss_wrapper (preloaded) with a password file of root and these users, and a
# group file of root, both in the tmpfs over /run. The host's own files are left alone: another
# test may rewrite them at any time.
logind_users() {
  local entry
  {
    echo "root:x:0:0:root:/root:/bin/bash"
    for entry in "$@"; do
      echo "${entry%%:*}:x:${entry##*:}:${entry##*:}::/nonexistent:/usr/sbin/nologin"
    done
  } >/run/kelvoran-passwd
  echo "root:x:0:" >/run/kelvoran-group
  export LD_PRELOAD=libnss_wrapper.so NSS_WRAPPER_PASSWD=/run/kelvoran-passwd
  export NSS_WRAPPER_GROUP=/run/kelvoran-group
  # The sanitizer build's runtime would refuse a preloaded library that comes before it.
  export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0
}

# start_logind_bus: in the namespace (after mount_logind_run), the system bus and the stand-in
# for logind on it, which answers for the sessions in /run/systemd/sessions; both are stopped
# by stop_logind_bus, which the caller traps on its exit. Returns 1 when either does not come
# up within ten seconds.
start_logind_bus() {
  local here waited
  here=$(dirname "${BASH_SOURCE[0]}")
  cat >/run/dbus/kelvoran-bus.conf <<'CONF'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=/run/dbus/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="org.freedesktop.login1"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
CONF
  dbus-daemon --config-file=/run/dbus/kelvoran-bus.conf --fork --nopidfile \
    --print-pid=3 3>/run/dbus/bus.pid || return 1
  "$(debian_python)" "$here/login1_stand_in.py" /run/systemd/sessions /run/dbus/login1.ready \
    >/run/dbus/login1.log 2>&1 &
  echo $! >/run/dbus/login1.pid
  for ((waited = 0; waited < 100; waited++)); do
    [ -e /run/dbus/login1.ready ] && return 0
    kill -0 "$(cat /run/dbus/login1.pid)" 2>/dev/null || break
    sleep 0.1
  done
  cat /run/dbus/login1.log >&2
  return 1
}

# logind_tty_session ID USER UID TTY: an active local login's record as logind writes it under
# /run/systemd/sessions, begun ID seconds after 1993-03-24 19:06:40 UTC.
logind_tty_session() {
  printf '%s\n' "# This is private data. Do not parse." "UID=$3" "USER=$2" ACTIVE=1 \
    STATE=active REMOTE=0 TYPE=tty CLASS=user "TTY=$4" SERVICE=login \
    "REALTIME=$((733000000 + $1))000000" >"/run/systemd/sessions/$1"
}

stop_logind_bus() {
  local file
  for file in /run/dbus/login1.pid /run/dbus/bus.pid; do
    [ -s "$file" ] && kill "$(cat "$file")" 2>/dev/null
  done
  return 0
}
