#!/usr/bin/env bash
# The Debian package, end to end. The package is made of the build it is shipped from: the
# `package` preset's build (optimised and hardened) of the source folder of the executable given
# as $1, already built, named by KELVORAN_PACKAGE_BUILD (./run.sh test builds it first and names
# it; without it the test is skipped), and CPack makes the .deb. Nothing is built here. The test
# checks its fields and contents (Depends from dpkg-shlibdeps, libsystemd0 recommended), the
# hardening of the packaged executable (readelf: a position-independent executable that loads
# libc.so.6 and not the C++ runtime, BIND_NOW, read-only relocations, packed relative
# relocations where the linker makes them, checked C library calls,
# stripped of symbols and of the .comment and .note sections), and lintian's verdict when
# lintian is installed. As root the package is installed with dpkg -i, tried, and purged again
# (nothing of it may be left); as any other user, or where kelvoran is installed already, it is
# unpacked into a scratch root and tried there. Trying it means: the installed executable's
# --version, the installed office example run without a terminal (every wait must end at once),
# the installed manual page rendered by man without a warning, and the bash completion where
# bash-completion looks for it. Exits 77 (skipped) when the packaging tools are not there.
set -euo pipefail

exe=$(realpath "$1")
build=$(dirname "$exe")

for tool in cmake cpack dpkg-deb dpkg-shlibdeps file man readelf setsid strings timeout flock; do
  if ! command -v "$tool" >/dev/null; then
    echo "package_test: $tool is not installed; skipping" >&2
    exit 77
  fi
done

scratch=$(mktemp -d)
installed_here=0
cleanup() {
  if [ "$installed_here" -eq 1 ]; then
    dpkg --purge kelvoran >/dev/null 2>&1 || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

fail() {
  echo "package_test: $*" >&2
  exit 1
}

# --- Build the package --------------------------------------------------------------------------
source_dir=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
[ -d "$source_dir" ] || fail "the build folder names no source folder"
# The build the suite runs in is a debugging one: CPack refuses to package it.
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
if [[ ! $build_type =~ ^(Release|RelWithDebInfo|MinSizeRel)$ ]]; then
  if cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/unoptimised" \
    >"$scratch/cpack.log" 2>&1; then
    fail "cpack packaged the $build_type build"
  fi
  tr -s ' \n' ' ' <"$scratch/cpack.log" | grep -qF "./run.sh package" ||
    fail "cpack's refusal of the $build_type build does not say what to run: $(cat "$scratch/cpack.log")"
  ls "$scratch"/unoptimised/*.deb >/dev/null 2>&1 && fail "cpack left a .deb of the $build_type build"
fi
# The package build given: of this source, optimised, built.
package_build=${KELVORAN_PACKAGE_BUILD:-}
if [ -z "$package_build" ]; then
  echo "package_test: no package build given (KELVORAN_PACKAGE_BUILD=build/package, which" \
    "./run.sh test builds and gives); skipping" >&2
  exit 77
fi
[ -f "$package_build/CPackConfig.cmake" ] && [ -x "$package_build/kelvoran" ] ||
  fail "KELVORAN_PACKAGE_BUILD=$package_build is no built package build"
[ "$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$package_build/CMakeCache.txt")" = "$source_dir" ] ||
  fail "KELVORAN_PACKAGE_BUILD=$package_build is a build of another source"
[ "$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$package_build/CMakeCache.txt")" = Release ] ||
  fail "KELVORAN_PACKAGE_BUILD=$package_build is not the package preset's optimised build"
if ! cpack --config "$package_build/CPackConfig.cmake" -G DEB -B "$scratch/out" \
  >"$scratch/cpack.log" 2>&1; then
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
upstream_version=${version%-*}
[ -n "$upstream_version" ] && [ "$upstream_version" != "$version" ] ||
  fail "the version '$version' has no packaging revision"
# The executable loads the shared C library, as Debian links a program: its Depends come from
# dpkg-shlibdeps and name the C library's package; libsystemd, loaded only on a host where
# logind runs, is recommended.
[[ $(field Depends) == *libc6* ]] || fail "Depends was not worked out: '$(field Depends)'"
[[ $(field Recommends) == *libsystemd0* ]] || fail "Recommends lacks libsystemd0: '$(field Recommends)'"
[[ $(field Depends) == *libsystemd* ]] && fail "libsystemd is a Depends: '$(field Depends)'"
[[ $(field Maintainer) =~ ^[^\<\>]+\ \<[^@\<\>\ ]+@[^@\<\>\ ]+\.[^@\<\>\ ]+\>$ ]] ||
  fail "the maintainer is not a name and a mail address: '$(field Maintainer)'"
[ -n "$(field Description)" ] || fail "the package has no description"

dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$scratch/contents"
doc=/usr/share/doc/kelvoran
completion=/usr/share/bash-completion/completions/kelvoran
expected=(/usr/bin/kelvoran /usr/share/man/man1/kelvoran.1.gz "$completion"
  "$doc/copyright" "$doc/changelog.Debian.gz" "$doc/site-file.md" "$doc/examples/office/site.toml")
# Every user's reference in the source's docs/ goes into the package; the developers' pages do
# not.
developer_pages=(fuzzing.md developing.md)
for reference in "$source_dir"/docs/*.md; do
  page=$(basename "$reference")
  case " ${developer_pages[*]} " in
    *" $page "*)
      grep -qxF "$doc/$page" "$scratch/contents" && fail "the package holds the developers' $page"
      ;;
    *) expected+=("$doc/$page") ;;
  esac
done
for path in "${expected[@]}"; do
  grep -qxF "$path" "$scratch/contents" || fail "the package lacks $path"
done
# The login recipe is an example that the administrator copies into /etc/profile.d: the
# README's file as it stands, and nothing that installing would enable.
profile_example=$doc/examples/profile.d/kelvoran.sh
grep -qxF "$profile_example" "$scratch/contents" || fail "the package lacks $profile_example"
grep -q '^/etc/' "$scratch/contents" && fail "the package installs into /etc: $(grep '^/etc/' "$scratch/contents")"
awk '/Save this as `\/etc\/profile.d\/kelvoran.sh`/ { named = 1 }
     named && /^```sh$/ { inside = 1; next }
     inside && /^```$/ { exit }
     inside { print }' "$source_dir/README.md" >"$scratch/readme_profile.sh"
dpkg-deb --fsys-tarfile "$deb" | tar -xO ".$profile_example" >"$scratch/shipped_profile.sh"
cmp -s "$scratch/readme_profile.sh" "$scratch/shipped_profile.sh" ||
  fail "the shipped $profile_example is not the README's file"
while read -r path; do
  case $path in
    / | /usr/ | /usr/share/ | /usr/bin/* | /usr/share/man/* | /usr/share/doc/* | \
      /usr/share/bash-completion/*) ;;
    *) fail "the package installs $path, outside the program's places" ;;
  esac
done <"$scratch/contents"

# --- The packaged executable's hardening --------------------------------------------------------
dpkg-deb -x "$deb" "$scratch/root"
binary=$scratch/root/usr/bin/kelvoran
# Each of readelf's answers is kept whole first: grep -q ending a pipe early would fail it.
header=$(readelf -h "$binary")
dynamic=$(readelf -d "$binary")
segments=$(readelf -lW "$binary")
symbols=$(readelf --dyn-syms -W "$binary")
sections=$(readelf -SW "$binary")
grep -qE 'Type:[[:space:]]+DYN' <<<"$header" || fail "the executable is not position-independent"
grep -qE 'FLAGS_1.*\bPIE\b' <<<"$dynamic" || fail "the executable is not marked PIE"
grep -qE '\(FLAGS\).*\bBIND_NOW\b' <<<"$dynamic" || fail "the executable is not linked with -z now"
grep -q 'GNU_RELRO' <<<"$segments" || fail "the executable has no read-only relocations"
# The relative relocations packed (-z pack-relative-relocs), where the linker knows how.
if [ "$(sed -n 's/^KELVORAN_LINKER_PACKS_RELOCATIONS:INTERNAL=//p' "$package_build/CMakeCache.txt")" = 1 ]; then
  grep -qE '\(RELR\)' <<<"$dynamic" || fail "the executable's relative relocations are not packed"
fi
# The shared C library loaded (and nothing of the C++ runtime, which is linked in), and the
# checked C library functions and the stack protector's among the imports.
grep -qE '\(NEEDED\).*\[libc\.so\.6\]' <<<"$dynamic" || fail "the executable does not load libc.so.6"
grep -qE '\(NEEDED\).*\[lib(stdc\+\+|gcc_s)\.so' <<<"$dynamic" &&
  fail "the executable loads the C++ runtime: $(grep NEEDED <<<"$dynamic")"
grep -qE '\(NEEDED\).*\[libsystemd' <<<"$dynamic" && fail "the executable is linked with libsystemd"
grep -qE ' __[a-z_]+_chk(@|$)' <<<"$symbols" ||
  fail "the executable calls no checked C library function (_FORTIFY_SOURCE)"
grep -qE ' __stack_chk_fail(@|$)' <<<"$symbols" || fail "the executable has no stack protection"
grep -q ' \.symtab ' <<<"$sections" && fail "the executable is not stripped"
grep -qE ' \.(comment|note) ' <<<"$sections" && fail "the executable keeps its .comment or .note section"

# --- The copyright file ---------------------------------------------------------------------------
# The executable holds the code of the header-only libraries it is compiled from (their texts
# show it): the copyright file must give their notices and licence, as that licence asks.
copyright=$scratch/root/usr/share/doc/kelvoran/copyright
head -n 1 "$copyright" | grep -qxF 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not in the machine-readable format"
binary_texts=$(strings -n 8 "$binary")
for library in 'toml++|Error while parsing' 'nlohmann|[json.exception.'; do
  folder=${library%%|*}
  grep -qF "${library#*|}" <<<"$binary_texts" || continue
  grep -A 6 -xF "Files: usr/include/$folder/*" "$copyright" | grep -qxF 'License: Expat' ||
    fail "the executable holds $folder's code, but the copyright file gives no notice for it"
done
if grep -qxF 'License: Expat' "$copyright"; then
  grep -qF 'shall be included' "$copyright" || fail "the copyright file lacks the text of the Expat licence"
fi
# The program's own terms are the ones its help screen states, word for word.
terms=$(setsid -w "$binary" H </dev/null | tr -d '\r' | grep -F 'may be copied') ||
  fail "the help screen states no terms"
grep -A 2 -xF 'Files: *' "$copyright" | grep -qxF 'License: KELVORAN' ||
  fail "the copyright file gives the program no licence of its own"
grep -A 1 -xF 'License: KELVORAN' "$copyright" | grep -qxF " $terms" ||
  fail "the copyright file does not state the help screen's terms ($terms)"

# --- lintian ------------------------------------------------------------------------------------
if command -v lintian >/dev/null; then
  # lintian fails on any error or warning, and on a fault of its own.
  if ! lintian --fail-on error,warning "$deb" >"$scratch/lintian.txt" 2>"$scratch/lintian.err"; then
    fail "lintian: $(cat "$scratch/lintian.txt" "$scratch/lintian.err")"
  fi
  lintian --pedantic -I --show-overrides "$deb" >"$scratch/lintian.txt" 2>/dev/null || true
  # No tag is silenced: the package ships no override, and lintian shows none applied.
  grep -E '^[EWO]: ' "$scratch/lintian.txt" &&
    fail "lintian reports an error, a warning or an overridden tag"
  for tag in hardening-no-bindnow hardening-no-fortify-functions hardening-no-pie \
    binary-has-unneeded-section unstripped-binary-or-object; do
    grep -qF "$tag" "$scratch/lintian.txt" && fail "lintian --pedantic -I reports $tag"
  done
  lintian_text="lintian clean"
else
  lintian_text="lintian not installed"
fi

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
  grep -qF "$upstream_version" "$out" ||
    fail "--version does not give the program's version $upstream_version"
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

  # In a UTF-8 locale and in the C locale (where man draws on an ASCII or Latin-1 device that
  # lacks some of the page's glyphs), and by groff on each of its text devices and PostScript.
  local locale device
  for locale in C.UTF-8 C; do
    env -u LANG -u LC_CTYPE LC_ALL=$locale MANWIDTH=80 man -l --warnings "$manual" >"$out" 2>"$err" ||
      fail "man -l in the $locale locale failed: $(cat "$err")"
    [ ! -s "$err" ] || fail "the manual page renders with warnings in the $locale locale: $(cat "$err")"
    grep -q 'EXIT STATUS' "$out" || fail "the rendered manual page has no EXIT STATUS section"
  done
  if command -v groff >/dev/null; then
    for device in utf8 latin1 ascii ps; do
      zcat "$manual" | groff -ww -z -man -t -T"$device" >"$out" 2>&1 ||
        fail "groff -T$device failed: $(cat "$out")"
      [ ! -s "$out" ] || fail "groff -T$device warns about the manual page: $(cat "$out")"
    done
  fi

  # The completion, loaded as bash-completion loads it, offers the host options.
  bash -c 'source "$1" && COMP_WORDS=(kelvoran --ch) && COMP_CWORD=1 && _kelvoran &&
    echo "${COMPREPLY[*]}"' completion "$root$completion" >"$out" 2>"$err" ||
    fail "the installed completion does not load: $(cat "$err")"
  [ "$(cat "$out")" = --check ] || fail "the installed completion offers '$(cat "$out")' for --ch"
}

# dpkg filters that leave out documentation or manual pages (as some minimal systems have) would
# make the installed tree differ from the package; there, and where kelvoran is already
# installed by someone, the package is unpacked instead of installed.
system_install=0
if [ "$(id -u)" -eq 0 ] && command -v dpkg >/dev/null; then
  system_install=1
  # Runs of the suite in other build folders of the same machine take turns from here, so that
  # one run's installed package is not taken for someone else's. The lock is taken on dpkg's
  # own folder, which is always there, so that no lock file is left behind (flock's locks are
  # apart from the fcntl locks that dpkg takes).
  exec 9</var/lib/dpkg
  flock -w 240 9 || fail "another package test holds the lock"
  if [[ $(dpkg-query -W -f='${Status}' kelvoran 2>/dev/null) == *"ok installed" ]]; then
    echo "package_test: kelvoran is already installed on this system; unpacking instead" >&2
    system_install=0
  elif grep -hsE '^[[:space:]]*path-exclude.*/usr/share/(doc|man|bash-completion)' \
    /etc/dpkg/dpkg.cfg /etc/dpkg/dpkg.cfg.d/* >/dev/null; then
    echo "package_test: dpkg leaves out documentation here; unpacking instead" >&2
    system_install=0
  fi
fi

if [ "$system_install" -eq 1 ]; then

  # dpkg refuses at once while another dpkg or apt holds its lock: try again for a while.
  for attempt in $(seq 1 30); do
    if dpkg -i "$deb" >"$scratch/dpkg.log" 2>&1; then
      break
    fi
    if ! grep -qi 'lock' "$scratch/dpkg.log" || [ "$attempt" -eq 30 ]; then
      cat "$scratch/dpkg.log" >&2
      dpkg --purge kelvoran >/dev/null 2>&1 || true
      fail "dpkg -i failed"
    fi
    sleep 2
  done
  installed_here=1

  [ "$(command -v kelvoran)" = /usr/bin/kelvoran ] ||
    fail "kelvoran on PATH is '$(command -v kelvoran)', not /usr/bin/kelvoran"
  [ "$(env -u MANPATH man -w kelvoran)" = /usr/share/man/man1/kelvoran.1.gz ] ||
    fail "man does not find the installed page"
  if command -v pkg-config >/dev/null && pkg-config --exists bash-completion; then
    [ "$(pkg-config --variable=completionsdir bash-completion)/kelvoran" = "$completion" ] ||
      fail "bash-completion looks for completions elsewhere than $completion"
  fi
  try_installed ""
  done_text="installed with dpkg -i, tried and purged"

  # Purged, not only removed: dpkg must not know the package afterwards.
  dpkg --purge kelvoran >"$scratch/dpkg.log" 2>&1 || {
    cat "$scratch/dpkg.log" >&2
    fail "dpkg --purge failed"
  }
  installed_here=0
  while read -r path; do
    case $path in
      */) ;;
      *) [ ! -e "$path" ] || fail "$path is still there after dpkg --purge" ;;
    esac
  done <"$scratch/contents"
  [ ! -e "$doc" ] || fail "$doc is still there after dpkg --purge"
  if dpkg-query -W kelvoran >/dev/null 2>&1; then
    fail "dpkg still knows kelvoran after dpkg --purge: $(dpkg-query -W -f='${Status}' kelvoran)"
  fi
else
  try_installed "$scratch/root"
  done_text="unpacked into a scratch root and tried"
fi

echo "package_test: $(basename "$deb") built, hardened, $lintian_text, $done_text"
