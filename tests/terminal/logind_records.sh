# Helpers of the tests that give kelvoran logind records of their own, sourced by them: the
# private mount namespace those records live in, and (inside it) the tmpfs over /run/systemd.

# logind_namespace: sets `namespace` to the command that runs a command in a private mount
# namespace in which a file system can be mounted, when this machine allows one; else sets
# `no_namespace` to the reason and returns 1.
logind_namespace() {
  local tool probe
  for tool in unshare script mount; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      no_namespace="$tool is not installed"
      return 1
    fi
  done
  if unshare -m true 2>/dev/null; then
    namespace=(unshare -m)
  elif unshare -r -m true 2>/dev/null; then
    namespace=(unshare -r -m)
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

# mount_logind_run: in the namespace, an empty tmpfs as /run/systemd, with the folders of a
# system booted with systemd whose logind runs, and the current folder there.
mount_logind_run() {
  if [ -d /run/systemd ]; then
    mount -t tmpfs -o mode=755 kelvoran-logind /run/systemd
  else
    mount -t tmpfs -o mode=755 kelvoran-run /run
    mkdir /run/systemd
  fi
  cd /run/systemd
  mkdir system seats sessions users
}
