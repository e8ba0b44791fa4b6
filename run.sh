#!/usr/bin/env bash
# The project's two commands:
#   ./run.sh demo   build if needed, then run kelvoran on the office example
#   ./run.sh test   install what the build needs (as root), build and run the whole suite,
#                   once normally and once under AddressSanitizer and UndefinedBehaviorSanitizer
# and, for developers:
#   ./run.sh bench  release build and every benchmark figure
#   ./run.sh fuzz [RUNS]  the fuzz targets (clang with libFuzzer)
set -euo pipefail
cd "$(dirname "$0")"

# Debian packages the build and the suite need.
PACKAGES=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libtomlplusplus-dev nlohmann-json3-dev libsystemd-dev tmux
          python3 procps dpkg-dev file man-db clang-14 libclang-rt-14-dev time jq)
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
    ensure_packages "${PACKAGES[@]}"
    [ -x build/default/kelvoran ] || build default >/dev/null
    cmake --build --preset default -j "$(jobs)" >/dev/null
    echo "\$ kelvoran --site examples/office/site.toml -FF:\\ZUZUZERE\\LA.DAT NAG PAUSE 10"
    set +e
    build/default/kelvoran --site examples/office/site.toml '-FF:\ZUZUZERE\LA.DAT' NAG PAUSE 10
    status=$?
    set -e
    echo "(exit status $status)"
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
    echo "usage: ./run.sh test | demo | bench | fuzz [RUNS]" >&2
    exit 2
    ;;
esac
