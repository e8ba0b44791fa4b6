#!/usr/bin/env bash
# Builds the fuzz targets with clang 14 (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# in build/fuzz and runs each of them RUNS times (default 20000) over a copy of its seed corpus
# in build/fuzz/fuzz/work/. Exits non-zero on any finding; the input that caused it is kept in
# build/fuzz/fuzz/work/<target>/findings/.
#   bash fuzz/run_all.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-20000}
case "$runs" in
  '' | *[!0-9]*) echo "usage: fuzz/run_all.sh [RUNS]" >&2; exit 2 ;;
esac
for tool in clang++-14; do
  if ! command -v "$tool" >/dev/null; then
    echo "fuzz: $tool is missing; install clang-14 and libclang-rt-14-dev" >&2
    exit 2
  fi
done
jobs=$(nproc 2>/dev/null || echo 2)
build=build/fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_COMPILER=clang++-14 \
  -DKELVORAN_FUZZ=ON -DKELVORAN_TESTS=OFF -DKELVORAN_FUZZ_RUNS="$runs" >/dev/null
cmake --build "$build" -j "$jobs"
echo "== fuzzing: $runs runs per target"
log="$build/fuzz/ctest.log"
set +e
ctest --test-dir "$build/fuzz" --output-on-failure -j "$jobs" -V >"$log" 2>&1
status=$?
set -e
sed -n 's/^[0-9]*: \(fuzz_.*executions.*\)$/\1/p' "$log"
if [ "$status" -ne 0 ]; then
  grep -E 'FINDING|Failed|Error' "$log" >&2 || tail -n 80 "$log" >&2
  echo "fuzz: a target failed; see $log" >&2
  exit 1
fi
echo "fuzz: no finding"
