#!/usr/bin/env bash
# The project's two commands:
#   ./run.sh demo   install what the build needs (as root), build if needed, then run kelvoran
#                   on the office example
#   ./run.sh test   install what the suite needs (as root), build and run the whole suite,
#                   once normally and once under AddressSanitizer and UndefinedBehaviorSanitizer
# and:
#   ./run.sh package  the optimised, hardened build and its Debian package
#   ./run.sh bench  release build and every benchmark figure
#   ./run.sh fuzz [RUNS]  the fuzz targets (clang with libFuzzer)
set -euo pipefail
caller_dir=$PWD
cd "$(dirname "$0")"

# Debian packages the build needs (the demo installs only these), what the Debian package needs
# on top, and what the suite needs on top of both.
BUILD_PACKAGES=(cmake ninja-build g++ pkg-config libtomlplusplus-dev nlohmann-json3-dev
                libsystemd-dev)
PACKAGE_PACKAGES=(dpkg-dev file)
PACKAGES=("${BUILD_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}" libgtest-dev libgmock-dev tmux python3
          procps man-db lintian bash-completion clang-14 libclang-rt-14-dev time util-linux bsdutils
          mount jq samba smbclient iproute2)
BENCH_PACKAGES=(libbenchmark-dev strace hyperfine)
FUZZ_PACKAGES=(clang libclang-rt-14-dev)

jobs() { nproc 2>/dev/null || echo 2; }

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
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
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

run_suite() {  # preset
  build "$1"
  ctest --preset "$1" -j "$(jobs)"
}

case "${1:-}" in
  test)
    ensure_packages "${PACKAGES[@]}"
    echo "== normal build"
    run_suite default
    echo "== sanitizer build (AddressSanitizer, UndefinedBehaviorSanitizer)"
    run_suite asan
    echo "== fuzz targets (short run)"
    bash fuzz/run_all.sh 2000
    echo "All tests passed."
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
    bash bench/run_all.sh build/release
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
