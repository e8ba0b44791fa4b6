# The figures the benchmark scripts share, sourced by them.

# median: the median of the numbers on standard input, one a line.
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

# ratio A B: A / B to three places.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

# medians COMMAND...: the median wall time in ms of each command (hyperfine's words, each split
# at blanks), in that order on one line. The commands are timed in turn, in ROUNDS rounds of
# RUNS runs each (after WARMUP runs), so that a drift of the machine's speed falls on all of
# them alike; with IN_NAMESPACE set, inside that network namespace.
medians() {
  local round folder
  folder=$(mktemp -d) || return 1
  for round in $(seq "${ROUNDS:-5}"); do
    ${IN_NAMESPACE:+ip netns exec "$IN_NAMESPACE"} \
      hyperfine -N -i --warmup "${WARMUP:-2}" --runs "${RUNS:-10}" \
      --export-json "$folder/h$round.json" "$@" >/dev/null 2>&1 || { rm -rf "$folder"; return 1; }
  done
  jq -s -r '[.[].results] | transpose | map([.[].times[]] | sort | .[length / 2 | floor] * 1000)
            | map(tostring) | join(" ")' "$folder"/h*.json
  rm -rf "$folder"
}
