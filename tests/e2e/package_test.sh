#!/usr/bin/env bash
# The Debian package, end to end: CPack builds it from the build folder of the executable given
# as $1; as root it is installed with dpkg -i, tried, and removed with dpkg -r (the files must be
# gone afterwards); as any other user it is unpacked into a scratch root and tried there. Trying
# it means: the installed executable's --version, the installed office example run without a
# terminal (every wait must end at once), and the installed manual page rendered by man without
# a warning. Exits 77 (skipped) when the packaging tools are not there.
set -euo pipefail

exe=$(realpath "$1")
build=$(dirname "$exe")

for tool in cpack dpkg-deb dpkg-shlibdeps file man setsid timeout; do
  if ! command -v "$tool" >/dev/null; then
    echo "package_test: $tool is not installed; skipping" >&2
    exit 77
  fi
done

scratch=$(mktemp -d)
installed_here=0
cleanup() {
  if [ "$installed_here" -eq 1 ]; then
    dpkg -r kelvoran >/dev/null 2>&1 || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
  echo "package_test: $*" >&2
  exit 1
}

# --- Build the package --------------------------------------------------------------------------
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log" >&2
  fail "cpack failed"
fi
debs=("$scratch"/out/kelvoran_*.deb)
[ -f "${debs[0]}" ] || fail "cpack made no kelvoran_*.deb: $(ls "$scratch/out")"
deb=${debs[0]}

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kelvoran ] || fail "package name is '$(field Package)'"
[ "$(field Section)" = utils ] || fail "section is '$(field Section)'"
version=$(field Version)
[ -n "$version" ] || fail "the package has no version"
field Depends | grep -q 'libc6' || fail "Depends was not worked out: '$(field Depends)'"
[ -n "$(field Maintainer)" ] || fail "the package has no maintainer"
[ -n "$(field Description)" ] || fail "the package has no description"

dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$scratch/contents"
# Every reference in the source's docs/ goes into the package, beside the fixed paths.
source_dir=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
[ -d "$source_dir" ] || fail "the build folder names no source folder"
expected=(/usr/bin/kelvoran /usr/share/man/man1/kelvoran.1.gz
  /usr/share/doc/kelvoran/site-file.md /usr/share/doc/kelvoran/examples/office/site.toml)
for reference in "$source_dir"/docs/*.md; do
  [ -f "$reference" ] && expected+=("/usr/share/doc/kelvoran/$(basename "$reference")")
done
for path in "${expected[@]}"; do
  grep -qxF "$path" "$scratch/contents" || fail "the package lacks $path"
done

# --- Try an installed tree ----------------------------------------------------------------------
# $1: the root the package was installed or unpacked into ("" for the system's own).
try_installed() {
  local root=$1
  local bin=$root/usr/bin/kelvoran
  local doc=$root/usr/share/doc/kelvoran
  local manual=$root/usr/share/man/man1/kelvoran.1.gz
  local out=$scratch/out.txt err=$scratch/err.txt status

  [ -x "$bin" ] || fail "$bin is not an executable"

  "$bin" --version >"$out" 2>"$err" || fail "--version ended with status $?"
  [ "$(wc -l <"$out")" -eq 1 ] || fail "--version wrote more than one line: $(cat "$out")"
  grep -qi 'kelvoran' "$out" || fail "--version does not name the program: $(cat "$out")"
  grep -qF "$version" "$out" || fail "--version does not give the package's version $version"
  [ ! -s "$err" ] || fail "--version wrote to standard error: $(cat "$err")"

  # The office example: JOE at this station and two others, an LA.DAT that is found. Without a
  # terminal the final wait writes its prompt and line end and ends at once.
  set +e
  setsid -w timeout 60 "$bin" --site "$doc/examples/office/site.toml" '-FF:\ZUZUZERE\LA.DAT' \
    NAG PAUSE 10 </dev/null >"$out" 2>"$err"
  status=$?
  set -e
  [ "$status" -ne 124 ] || fail "the office example did not end without a terminal"
  [ "$status" -eq 1 ] || fail "the office example ended with status $status: $(cat "$err")"
  grep -qaF $'Joe, you are logged on at 2 other stations:\r' "$out" ||
    fail "the office example wrote no heading: $(cat -A "$out")"
  grep -qaF $'Please remember to log off the other stations before leaving.\r' "$out" ||
    fail "the office example wrote no reminder: $(cat -A "$out")"
  printf 'Press any key to continue . . .\r\n' | cmp -s - <(tail -c 33 "$out") ||
    fail "the office example does not end with the prompt and a line end: $(cat -A "$out")"
  if grep -qaF "can't find" "$out"; then
    fail "the installed example's LA.DAT was not found: $(cat -A "$out")"
  fi
  [ ! -s "$err" ] || fail "the office example wrote to standard error: $(cat "$err")"

  MANWIDTH=80 man -l --warnings "$manual" >"$out" 2>"$err" || fail "man -l failed: $(cat "$err")"
  [ ! -s "$err" ] || fail "the manual page renders with warnings: $(cat "$err")"
  grep -q 'EXIT STATUS' "$out" || fail "the rendered manual page has no EXIT STATUS section"
}

# dpkg filters that leave out documentation or manual pages (as some minimal systems have) would
# make the installed tree differ from the package; there, and where kelvoran is already
# installed by someone, the package is unpacked instead of installed.
system_install=0
if [ "$(id -u)" -eq 0 ] && command -v dpkg >/dev/null; then
  system_install=1
  if dpkg-query -W -f='${Status}' kelvoran 2>/dev/null | grep -q 'ok installed'; then
    echo "package_test: kelvoran is already installed on this system; unpacking instead" >&2
    system_install=0
  elif cat /etc/dpkg/dpkg.cfg /etc/dpkg/dpkg.cfg.d/* 2>/dev/null |
    grep -qE '^[[:space:]]*path-exclude.*/usr/share/(doc|man)'; then
    echo "package_test: dpkg leaves out documentation here; unpacking instead" >&2
    system_install=0
  fi
fi

if [ "$system_install" -eq 1 ]; then
  # Runs of the suite in other build folders of the same machine take turns here.
  exec 9>/tmp/kelvoran-package-test.lock
  flock -w 240 9 || fail "another package test holds the lock"

  # dpkg refuses at once while another dpkg or apt holds its lock: try again for a while.
  for attempt in $(seq 1 30); do
    if dpkg -i "$deb" >"$scratch/dpkg.log" 2>&1; then
      break
    fi
    if ! grep -qi 'lock' "$scratch/dpkg.log" || [ "$attempt" -eq 30 ]; then
      cat "$scratch/dpkg.log" >&2
      dpkg -r kelvoran >/dev/null 2>&1 || true
      fail "dpkg -i failed"
    fi
    sleep 2
  done
  installed_here=1

  [ "$(command -v kelvoran)" = /usr/bin/kelvoran ] ||
    fail "kelvoran on PATH is '$(command -v kelvoran)', not /usr/bin/kelvoran"
  [ "$(env -u MANPATH man -w kelvoran)" = /usr/share/man/man1/kelvoran.1.gz ] ||
    fail "man does not find the installed page"
  try_installed ""
  done_text="installed with dpkg -i, tried and removed with dpkg -r"

  dpkg -r kelvoran >"$scratch/dpkg.log" 2>&1 || {
    cat "$scratch/dpkg.log" >&2
    fail "dpkg -r failed"
  }
  installed_here=0
  while read -r path; do
    case $path in
      /usr/bin/kelvoran | /usr/share/man/man1/kelvoran.1.gz | /usr/share/doc/kelvoran/*)
        [ ! -e "$path" ] || fail "$path is still there after dpkg -r"
        ;;
    esac
  done <"$scratch/contents"
  [ ! -e /usr/share/doc/kelvoran ] || fail "/usr/share/doc/kelvoran is still there after dpkg -r"
  if dpkg-query -W -f='${Status}' kelvoran 2>/dev/null | grep -q 'ok installed$'; then
    fail "dpkg still lists kelvoran after dpkg -r"
  fi
else
  dpkg-deb -x "$deb" "$scratch/root"
  try_installed "$scratch/root"
  done_text="unpacked into a scratch root and tried"
fi

echo "package_test: $(basename "$deb") built, $done_text"
