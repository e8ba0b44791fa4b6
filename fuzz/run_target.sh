#!/usr/bin/env bash
# Runs one fuzz target for a fixed number of runs over a copy of its seed corpus.
#   run_target.sh BINARY SEED_DIR WORK_DIR RUNS [LIBFUZZER_OPTION...]
# New inputs go to WORK_DIR/corpus (the seeds in the repository stay as they are); a finding
# is written to WORK_DIR/findings and makes the exit status non-zero.
set -euo pipefail
binary=$1 seeds=$2 work=$3 runs=$4
shift 4
mkdir -p "$work/corpus" "$work/findings"
cp -n "$seeds"/* "$work/corpus/" 2>/dev/null || true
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
echo "$name: ${executions:-?} executions, no finding"
