#!/usr/bin/env bash
# The project's two commands:
#   ./run.sh demo   install what the build needs (as root), build if needed, then run kelvoran
#                   on the office example
#   ./run.sh test   install what the suite needs (as root), check the C++ files' format, build
#                   and run the whole suite, once normally and once under AddressSanitizer and
#                   UndefinedBehaviorSanitizer
# and:
#   ./run.sh package  the optimised, hardened build and its Debian package
#   ./run.sh bench  release and package builds, and every benchmark figure
#   ./run.sh fuzz [RUNS]  the fuzz targets (clang with libFuzzer)
set -euo pipefail
caller_dir=$PWD
cd "$(dirname "$0")"

# Debian packages the build needs (the demo installs only these; libsystemd-dev for the
# declarations of sd-login and sd-bus, whose library is loaded at run time), what the Debian
# package needs on top, and what the suite needs on top of both (dbus-daemon, python3-dbus and
# python3-gi: the logind tests' own system bus and their stand-in for logind on it;
# libnss-wrapper: users that only a second passwd source knows; screen: the records a
# multiplexer writes for its windows).
BUILD_PACKAGES=(cmake ninja-build g++ pkg-config libtomlplusplus-dev nlohmann-json3-dev libsystemd-dev)
PACKAGE_PACKAGES=(dpkg-dev file)
PACKAGES=("${BUILD_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}" libgtest-dev libgmock-dev
          tmux screen python3 procps man-db lintian bash-completion clang-14 clang-format-14 libclang-rt-14-dev time util-linux bsdutils
          dbus-daemon python3-dbus python3-gi libnss-wrapper
          mount jq samba smbclient python3-impacket iproute2 ctdb openssh-server openssh-client)
BENCH_PACKAGES=(libbenchmark-dev strace hyperfine)
FUZZ_PACKAGES=(clang libclang-rt-14-dev)

jobs() { nproc 2>/dev/null || echo 2; }

# The full output of every stage goes to a log of its own here; the terminal gets one line per
# stage.
LOGS=build/logs

# Another apt (an unattended upgrade, a second shell) may hold the package lock for a while:
# apt-get waits up to two minutes for the dpkg lock, and an update for the lists lock, before
# it gives up.
LOCK_WAIT=120
apt_update() {  # LOG
  local deadline=$((SECONDS + LOCK_WAIT)) said=0
  until apt-get -o DPkg::Lock::Timeout=$LOCK_WAIT update -qq >>"$1" 2>&1; do
    if ! tail -n 5 "$1" | grep -q 'Could not get lock' || ((SECONDS >= deadline)); then
      return 1
    fi
    if ((!said)); then
      echo "Waiting for another apt to let go of the package lists (up to two minutes) ..."
      said=1
    fi
    sleep 3
  done
}

ensure_packages() {
  local missing=()
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    mkdir -p "$LOGS"
    local log=$LOGS/packages.log
    : >"$log"
    if ! apt_update "$log" ||
      ! apt-get -o DPkg::Lock::Timeout=$LOCK_WAIT install -y -qq --no-install-recommends \
        "${missing[@]}" >>"$log" 2>&1; then
      cat "$log" >&2
      echo "The packages could not be installed (the whole log: $log)." >&2
      exit 1
    fi
  else
    # The one line to run as root before trying again.
    echo "sudo apt-get update && sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
}

build() {  # preset
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$(jobs)"
}

# Seconds since START as "42 s" or "3 min 05 s".
took() {  # START
  local s=$((SECONDS - $1))
  if ((s < 60)); then echo "$s s"; else printf '%d min %02d s\n' $((s / 60)) $((s % 60)); fi
}

# A stage of ./run.sh test: one line that says how it went, its whole output in LOG.
stage_build() {  # preset title
  local log=$LOGS/$1-build.log start=$SECONDS
  if ! { cmake --preset "$1" && cmake --build --preset "$1" -j "$(jobs)"; } >"$log" 2>&1; then
    echo "== $2 build: FAILED ($(took "$start"))"
    # ninja names each failed step with "FAILED:" and the compiler's own lines after it.
    if grep -q '^FAILED: ' "$log"; then
      sed -n '/^FAILED: /,$p' "$log" | grep -v '^ninja: build stopped' | head -n 200
    else
      tail -n 50 "$log"
    fi
    echo "The whole log: $log"
    exit 1
  fi
  echo "== $2 build: ok ($(took "$start"))"
}

stage_tests() {  # preset title
  local log=$LOGS/$1-tests.log start=$SECONDS status=0
  ctest --preset "$1" -j "$(jobs)" --output-on-failure >"$log" 2>&1 || status=$?
  local total skipped failed
  total=$(sed -n 's/.* tests failed out of \([0-9]*\)$/\1/p' "$log" | tail -n 1)
  failed=$(sed -n 's/.*, \([0-9]*\) tests failed out of [0-9]*$/\1/p' "$log" | tail -n 1)
  skipped=$(grep -c '^[[:space:]]*[0-9]* - .* (Skipped)$' "$log" || true)
  if [ "$status" -eq 0 ] && [ -n "$total" ]; then
    echo "== $2 tests: $((total - skipped)) passed, $skipped skipped, of $total ($(took "$start"))"
    PASSED=$((PASSED + total - skipped))
    SKIPPED=$((SKIPPED + skipped))
    return 0
  fi
  echo "== $2 tests: ${failed:-some} of ${total:-?} FAILED ($(took "$start"))"
  # Each failed test's own output: ctest writes it after the test's result line, up to the
  # next line that starts or ends a test.
  awk '/^The following tests FAILED:/ { listing = 1; next }
       listing && /^[[:space:]]*[0-9]+ - / { print $3; next }
       listing { listing = 0 }' "$log" | while read -r name; do
    echo "--- $name"
    awk -v name="$name" '
      $0 ~ /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / {
        split($0, parts, ": ")
        split(parts[2], words, " ")
        showing = (words[1] == name)
      }
      $0 ~ /^ *Start +[0-9]+: / { if (showing) showing = 0 }
      showing { print }
    ' "$log"
  done
  [ -n "$total" ] || tail -n 30 "$log"
  echo "The whole log: $log"
  exit 1
}

# The C++ files of src/, tests/, bench/ and fuzz/ as clang-format-14 formats them with the
# project's .clang-format: each file that is not is named, with the first lines of its changes.
stage_format() {
  local log=$LOGS/format.log start=$SECONDS files
  mapfile -t files < <(find src tests bench fuzz -name '*.cpp' -o -name '*.h' | sort)
  if ! clang-format-14 --style=file --dry-run --Werror "${files[@]}" >"$log" 2>&1; then
    echo "== format: FAILED ($(took "$start"))"
    grep -o '^[^:]*\.\(cpp\|h\):' "$log" | sort -u | sed 's/:$//; s/^/not formatted: /'
    head -n 40 "$log"
    echo "Format them with: clang-format-14 -i FILE...   The whole log: $log"
    exit 1
  fi
  echo "== format: ${#files[@]} C++ files as clang-format-14 formats them ($(took "$start"))"
}

stage_fuzz() {
  local log=$LOGS/fuzz.log start=$SECONDS
  if ! bash fuzz/run_all.sh 2000 >"$log" 2>&1; then
    echo "== fuzz targets: FAILED ($(took "$start"))"
    sed -n '/^== fuzzing/,$p' "$log" | tail -n 100
    echo "The whole log: $log"
    exit 1
  fi
  local targets
  targets=$(grep -c '^fuzz_.*executions' "$log" || true)
  echo "== fuzz targets: $targets targets, 2000 runs each, no finding ($(took "$start"))"
}

case "${1:-}" in
  test)
    ensure_packages "${PACKAGES[@]}"
    mkdir -p "$LOGS"
    PASSED=0
    SKIPPED=0
    begin=$SECONDS
    stage_format
    # The package build, which the package test makes its package of in both runs.
    stage_build package "package"
    export KELVORAN_PACKAGE_BUILD=$PWD/build/package
    stage_build default "normal"
    stage_tests default "normal"
    stage_build asan "sanitizer (AddressSanitizer, UndefinedBehaviorSanitizer)"
    stage_tests asan "sanitizer"
    stage_fuzz
    echo "All tests passed: $PASSED passed, $SKIPPED skipped, fuzz targets clean ($(took "$begin")); the logs are in $LOGS/."
    ;;
  demo)
    # ./run.sh demo EXECUTABLE shows the demo with an executable built elsewhere.
    exe=${2:-}
    if [ -z "$exe" ]; then
      ensure_packages "${BUILD_PACKAGES[@]}"
      exe=build/package/kelvoran
      [ -x "$exe" ] || echo "Building kelvoran (the first time takes a minute or two) ..."
      log=$(mktemp)
      if ! { [ -f build/package/build.ninja ] || cmake --preset package; } >"$log" 2>&1 ||
        ! cmake --build --preset package -j "$(jobs)" >>"$log" 2>&1; then
        cat "$log" >&2
        rm -f "$log"
        exit 1
      fi
      rm -f "$log"
    fi
    site=examples/office/site.toml
    # Paths as they work where ./run.sh was started from: relative to this folder when started
    # here, else absolute.
    if [ "$caller_dir" = "$PWD" ]; then
      [[ $exe == /* || $exe == ./* ]] || exe=./$exe
    else
      exe=$(realpath "$exe")
      site=$PWD/$site
    fi
    # The command as it can be pasted into a shell: every word that holds anything but
    # letters, digits and / . _ - is single-quoted.
    line=""
    for word in "$exe" --site "$site" '-FF:\ZUZUZERE\LA.DAT' NAG PAUSE 10; do
      if [[ ! $word =~ ^[A-Za-z0-9/._-]+$ ]]; then
        word="'${word//\'/\'\\\'\'}'"
      fi
      line+="${line:+ }$word"
    done
    echo "\$ $line"
    set +e
    (cd "$caller_dir" && bash -c "$line")
    status=$?
    set -e
    echo "(exit status $status)"
    ;;
  package)
    ensure_packages "${BUILD_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
    build package
    if ! (cd build/package && cpack -G DEB >cpack.log 2>&1); then
      cat build/package/cpack.log >&2
      exit 1
    fi
    deb=$(ls build/package/kelvoran_*.deb)
    echo "Built $deb"
    echo "Install it with:  sudo dpkg -i $deb    (remove it with: sudo dpkg -r kelvoran)"
    ;;
  bench)
    ensure_packages "${PACKAGES[@]}" "${BENCH_PACKAGES[@]}"
    build release
    # The whole runs are of the package's own executable: the package build, installed
    # stripped as the package installs it.
    build package
    rm -rf build/package/bench-root
    cmake --install build/package --prefix "$PWD/build/package/bench-root" --strip >/dev/null
    bash bench/run_all.sh build/release build/package/bench-root/bin/kelvoran
    ;;
  fuzz)
    ensure_packages "${PACKAGES[@]}" "${FUZZ_PACKAGES[@]}"
    bash fuzz/run_all.sh "${2:-}"
    ;;
  *)
    echo "usage: ./run.sh test | demo | package | bench | fuzz [RUNS]" >&2
    exit 2
    ;;
esac
