#!/usr/bin/env bash
# Runs one fuzz target for a fixed number of runs over a copy of its seed corpus.
#   run_target.sh BINARY SEED_DIR WORK_DIR RUNS [--seeds-from SCRIPT] [--reaches BYTES]
#                 [LIBFUZZER_OPTION...]
# New inputs go to WORK_DIR/corpus (the seeds in the repository stay as they are); a finding
# is written to WORK_DIR/findings and makes the exit status non-zero. --seeds-from runs SCRIPT
# with the corpus folder, to add seeds too large to keep in the repository; --reaches makes it
# a failure when the largest seed is shorter than BYTES, so that a target whose bounds lie far
# beyond the lengths the fuzzer grows to on its own starts at them.
set -euo pipefail
binary=$1 seeds=$2 work=$3 runs=$4
shift 4
seed_maker="" reaches=0
while [ $# -gt 0 ]; do
  case "$1" in
    --seeds-from) seed_maker=$2; shift 2 ;;
    --reaches) reaches=$2; shift 2 ;;
    *) break ;;
  esac
done
mkdir -p "$work/corpus" "$work/findings"
cp -n "$seeds"/* "$work/corpus/" 2>/dev/null || true
[ -n "$seed_maker" ] && bash "$seed_maker" "$work/corpus"
name=$(basename "$binary")
log="$work/log.txt"
set +e
"$binary" -runs="$runs" -timeout=20 -print_final_stats=1 \
  -artifact_prefix="$work/findings/" "$@" "$work/corpus" >"$log" 2>&1
status=$?
set -e
executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
if [ "$status" -ne 0 ]; then
  tail -n 60 "$log"
  echo "$name: FINDING (exit status $status); inputs in $work/findings" >&2
  exit 1
fi
largest=$(sed -n 's/^INFO: seed corpus: .* max: \([0-9]*\)b .*/\1/p' "$log" | head -1)
if [ "${largest:-0}" -lt "$reaches" ]; then
  echo "$name: the largest seed has ${largest:-no} bytes, short of the bound of $reaches" >&2
  exit 1
fi
echo "$name: ${executions:-?} executions, no finding"
