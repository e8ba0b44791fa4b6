#!/usr/bin/env bash
# Every benchmark figure of kelvoran, each beside its baseline, the ratio to it and its goal:
#   1. scan rate of the station lookup against a plain read loop of the same file
#   2. whole runs (the README's demo, the help screen, 250 other logins, a host with logind)
#      against `who` and against a process that only starts, the share of the demo run that
#      drawing its report (for a terminal, --output=text) takes, and the JSON report's runs of
#      the same sites against their DOS runs
#   3. system calls of the demo beyond those of /bin/true, by purpose, and per station lookup;
#      heap allocations per line and per lookup
#   4. waits: processor time of a wait without limit, wall time and wake-ups of PAUSE 2 and
#      PAUSE 10
#   5. the load of the demo site file against a process start
#   6. an idle wait without limit over 10 seconds: processor time and context switches
#   7. the Samba source beside smbstatus alone, and its hook beside a tree connect (as root)
#   8. the Samba source in a three-node CTDB cluster: start-up, teardown, one check (as root)
#   bash bench/run_all.sh BUILD_DIR [KELVORAN]
# BUILD_DIR is a release build with KELVORAN_BENCH=ON; KELVORAN the executable whose whole runs
# are measured (default BUILD_DIR/kelvoran). ./run.sh bench builds build/release and the
# package, and runs this on the package's stripped executable. Every step has a time limit; a
# figure whose tool is missing (hyperfine, strace, tmux, who) is measured another way or
# skipped with a note.
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=$(realpath "${1:?usage: bench/run_all.sh BUILD_DIR [KELVORAN]}")
KELVORAN=$(realpath "${2:-$BUILD/kelvoran}")
WHO=$(command -v who || true)
FLOOR=$BUILD/bench/kelvoran_floor
BENCH=$BUILD/bench/kelvoran_bench
MAKE_SITE=$BUILD/bench/kelvoran_make_site
TIMED=$BUILD/bench/kelvoran_timed
READ_LOOPS=$BUILD/bench/kelvoran_read_loops
for program in "$KELVORAN" "$FLOOR" "$BENCH" "$MAKE_SITE" "$TIMED" "$READ_LOOPS"; do
  if [ ! -x "$program" ]; then
    echo "bench: $program is missing; build with the release preset (./run.sh bench)" >&2
    exit 2
  fi
done
if ! command -v python3 >/dev/null; then
  echo "bench: python3 is needed to read the measurements" >&2
  exit 2
fi

WORK=$(mktemp -d)
SOCKET="kelvoran-bench-$$"
cleanup() {
  command -v tmux >/dev/null && tmux -L "$SOCKET" kill-server >/dev/null 2>&1
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
unset KELVORAN_SITE TMUX

STATION_FILE='-FF:\ZUZUZERE\LA.DAT'
DEMO_SITE=$ROOT/examples/office/site.toml
LINES=10000
"$MAKE_SITE" "$WORK/site250" 250 "$LINES" || exit 1
"$MAKE_SITE" "$WORK/site1" 1 "$LINES" || exit 1
sync  # the new files written back before anything is timed
# A site where JOE is logged in here only, for the waits.
mkdir -p "$WORK/alone/c"
printf '[drives]\nC = "c"\n\n[server]\nclock = 1993-03-22T10:15:00\n\n[workstation]\nconnection = 1\n\n[[connection]]\nnumber = 1\nuser = "JOE"\nlogin = 1993-03-22T08:00:00\nnode = "000000000001"\n' \
  >"$WORK/alone/site.toml"

# The measurements land in $WORK/*.json or *.txt; bench/figures.py reads them and prints.
figures() { python3 "$ROOT/bench/figures.py" "$WORK" "$@"; }

echo "kelvoran benchmarks: $(uname -srm), $(nproc) processors, build $BUILD"
echo "whole runs of $KELVORAN ($(stat -c %s "$KELVORAN") bytes)"
echo "(medians; a ratio is the figure divided by its baseline)"

# ---- 1 and 5: the lookup, the read loop, allocations and the site-file load (in process) ---
echo
echo "== 1. Scan rate (10,000-line LA.DAT, match on the last line, file in the page cache)"
if timeout 600 "$BENCH" --benchmark_repetitions=5 --benchmark_min_time=0.5 \
  --benchmark_report_aggregates_only=true --benchmark_out="$WORK/bench.json" \
  --benchmark_out_format=json >"$WORK/bench.log" 2>&1; then
  figures scan
else
  echo "bench: kelvoran_bench failed or took too long:" >&2
  tail -n 20 "$WORK/bench.log" >&2
fi

# ---- 2: whole runs as processes ---------------------------------------------------------
echo
echo "== 2. Whole runs (no controlling terminal, so the demo's PAUSE 10 ends at once)"
# The run of the 250-login site lists the stations the server's connection list holds; their
# number is the number of lookups.
timeout 120 setsid -w "$KELVORAN" --site "$WORK/site250/site.toml" "$STATION_FILE" \
  </dev/null >"$WORK/site250.out" 2>&1
grep -c "Login time:" "$WORK/site250.out" >"$WORK/site250_lookups.txt"
looked_up=$(cat "$WORK/site250_lookups.txt")
# The commands, as one line each for hyperfine (%q quoting, which it reads back). demo_pause is
# the README's demo, word for word (the site file named from the source folder); demo is the
# same without its PAUSE 10. `who` (which reads the host's logins from utmp, as a run on the
# host's sessions does) is the baseline of the whole runs beside the floor. read_loops makes
# the system calls of the 250-login run's lookups and nothing else, as a process of its own:
# the baseline of that run. host is a run with no site file on this host's own sessions: from
# utmp where logind does not run here.
run_names=(floor who help demo demo_pause site250 read_loops demo_text demo_json site250_json
           host)
run_repeats=(600 600 600 600 600 40 40 600 600 40 600)
run_words() {  # INDEX: the command's words, into the array `words`
  case $1 in
    0) words=("$FLOOR") ;;
    1) words=("$WHO") ;;
    2) words=("$KELVORAN" H) ;;
    3) words=("$KELVORAN" --site examples/office/site.toml "$STATION_FILE" NAG) ;;
    4) words=("$KELVORAN" --site examples/office/site.toml "$STATION_FILE" NAG PAUSE 10) ;;
    5) words=("$KELVORAN" --site "$WORK/site250/site.toml" "$STATION_FILE") ;;
    6) words=("$READ_LOOPS" "$WORK/site250/f/ZUZUZERE/LA.DAT" "$looked_up") ;;
    7) words=("$KELVORAN" --site examples/office/site.toml --output=text "$STATION_FILE" NAG) ;;
    8) words=("$KELVORAN" --output=json --site examples/office/site.toml "$STATION_FILE" NAG) ;;
    9) words=("$KELVORAN" --output=json --site "$WORK/site250/site.toml" "$STATION_FILE") ;;
    10) words=("$KELVORAN") ;;  # no site file: the host's own sessions (utmp where logind does not run)
  esac
}
# In rounds, each command in turn, so that a drift of the machine's speed during the minute of
# runs falls on all of them alike.
rounds=4
if command -v hyperfine >/dev/null; then
  echo "(hyperfine, without a shell; $rounds rounds of every command in turn)"
  for ((round = 1; round <= rounds; round++)); do
    for i in "${!run_names[@]}"; do
      run_words "$i"
      [ -n "${words[0]}" ] || continue  # no `who` here
      name=${run_names[$i]}
      # setsid: a session of its own, without the terminal this script may run on.
      timeout 300 setsid -w hyperfine -N -i --style none --warmup 10 \
        --runs $((run_repeats[i] / rounds)) --export-json "$WORK/run_${name}_$round.json" \
        "$(printf '%q ' "${words[@]}")" </dev/null >/dev/null 2>"$WORK/run_$name.err" ||
        echo "bench: hyperfine failed for $name: $(tail -n 3 "$WORK/run_$name.err")"
    done
  done
else
  echo "(hyperfine is not installed: kelvoran_timed in a loop; $rounds rounds of every command)"
  for ((round = 1; round <= rounds; round++)); do
    for i in "${!run_names[@]}"; do
      run_words "$i"
      [ -n "${words[0]}" ] || continue  # no `who` here
      for ((n = 0; n < 5 + run_repeats[i] / rounds; n++)); do
        timeout 60 setsid -w "$TIMED" "$WORK/one.txt" "${words[@]}" </dev/null >/dev/null 2>&1
        [ "$n" -ge 5 ] && cat "$WORK/one.txt" >>"$WORK/run_${run_names[$i]}.txt"
      done
    done
  done
fi
[ -n "$WHO" ] || echo "(who is not installed: the goals against it are not judged)"
# On a host with logind, in a mount namespace of its own: who, the help screen and a run.
timeout 900 bash "$ROOT/bench/logind_runs.sh" "$WORK" "$KELVORAN" "$BUILD/bench/kelvoran_logind_floor" \
  "$rounds" 150
figures runs

# ---- 3: system calls of the demo and per lookup, allocations ---------------------------
echo
echo "== 3. System calls of the demo and per station lookup, heap allocations"
if command -v strace >/dev/null; then
  for site in site1 site250; do
    timeout 120 setsid -w strace -f -qq -o "$WORK/strace_$site.txt" \
      "$KELVORAN" --site "$WORK/$site/site.toml" "$STATION_FILE" </dev/null >/dev/null 2>&1
  done
  # The README's demo, and /bin/true: the calls of any dynamically linked program.
  timeout 120 setsid -w strace -f -qq -o "$WORK/strace_demo.txt" \
    "$KELVORAN" --site examples/office/site.toml "$STATION_FILE" NAG PAUSE 10 \
    </dev/null >/dev/null 2>&1
  timeout 60 setsid -w strace -f -qq -o "$WORK/strace_true.txt" /bin/true </dev/null
  figures syscalls "$WORK/site1/f/ZUZUZERE/LA.DAT" "$WORK/site250/f/ZUZUZERE/LA.DAT" \
    "$ROOT/examples/office/f/zuzuzere/LA.DAT"
else
  echo "strace is not installed: the system-call figure is skipped"
fi
figures allocations

# ---- 4: waits on a terminal -------------------------------------------------------------
echo
echo "== 4. Waits (on a terminal: tmux panes)"
if command -v tmux >/dev/null; then
  # One pane per wait, all at once: each runs kelvoran through kelvoran_timed, which writes
  # "wall cpu status voluntary involuntary" when the run ends.
  start_wait() {  # NAME WORDS...
    local name=$1
    shift
    {
      printf 'exec '
      printf '%q ' "$TIMED" "$WORK/wait_$name.txt" "$KELVORAN" --site "$WORK/alone/site.toml" \
        VERBOSE "$@"
      printf '>%q 2>&1\n' "$WORK/wait_$name.out"
    } >"$WORK/wait_$name.sh"
    tmux -L "$SOCKET" -f /dev/null new-session -d -s "$name" -x 100 -y 30 \
      "bash $WORK/wait_$name.sh" || echo "bench: tmux could not start the $name pane"
  }
  wait_for() {  # SECONDS COMMAND...: true once the command succeeds within the time
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
      [ "$SECONDS" -ge "$deadline" ] && return 1
      sleep 0.05
    done
  }
  prompt_shown() { grep -qF "Press any key" "$WORK/wait_unlimited.out" 2>/dev/null; }
  start_wait unlimited PAUSE
  start_wait pause2 PAUSE 2
  start_wait pause10 PAUSE 10
  # The wake-ups of PAUSE 10 over its wait: the run's voluntary context switches
  # (/proc/PID/status) a second after its prompt and 8 s later, still within its 10 s.
  pause10_shown() { grep -qF "Press any key" "$WORK/wait_pause10.out" 2>/dev/null; }
  switches() {  # PID
    awk '/^voluntary_ctxt_switches/ {print $2}' "/proc/$1/status" 2>/dev/null
  }
  if wait_for 20 pause10_shown; then
    timed=$(tmux -L "$SOCKET" display -p -t pause10 '#{pane_pid}')
    run=$(cat "/proc/$timed/task/$timed/children" 2>/dev/null | awk '{print $1}')
    sleep 1
    first=$(switches "$run")
    sleep 8
    last=$(switches "$run")
    [ -n "$first" ] && [ -n "$last" ] && echo "$first $last 8" >"$WORK/wait_pause10_switches.txt"
  fi
  if wait_for 20 prompt_shown; then
    tmux -L "$SOCKET" send-keys -t unlimited Enter
  else
    echo "bench: the wait without limit showed no prompt"
  fi
  wait_for 40 test -s "$WORK/wait_unlimited.txt" -a -s "$WORK/wait_pause2.txt" \
    -a -s "$WORK/wait_pause10.txt" || echo "bench: a wait did not end in time"
  tmux -L "$SOCKET" kill-server >/dev/null 2>&1
  figures waits
else
  echo "tmux is not installed: the wait figures are skipped"
fi

# ---- 5: start-up ------------------------------------------------------------------------
echo
echo "== 5. Start-up: loading the demo site file (in process)"
figures startup

# ---- 6: an idle wait --------------------------------------------------------------------
echo
echo "== 6. An idle wait without a time limit (on a terminal: a tmux pane)"
timeout 60 bash "$ROOT/bench/idle_wait.sh" "$KELVORAN" 10

# ---- 7: the Samba source ----------------------------------------------------------------
echo
echo "== 7. The Samba source, with a real smbd (needs root, Samba and network namespaces)"
timeout 900 bash "$ROOT/bench/samba_bench.sh" "$KELVORAN"
echo "-- many sessions of the user, beside a stand-in smbstatus"
timeout 600 bash "$ROOT/bench/samba_scale_bench.sh" "$KELVORAN"
echo "-- a tree connect with the hook, and with 8,000 anonymous sessions held open"
timeout 600 bash "$ROOT/bench/samba_flood_bench.sh" "$KELVORAN"
echo "-- the hook with 30,000 and 100,000 open files on the server"
timeout 900 bash "$ROOT/bench/samba_open_files_bench.sh" "$KELVORAN"

# ---- 8: the Samba source in a cluster ---------------------------------------------------
echo
echo "== 8. The Samba source in a three-node CTDB cluster (needs root, Samba, CTDB, namespaces)"
timeout 600 bash "$ROOT/bench/cluster_bench.sh" "$KELVORAN"

# ---- 9: the administrator's side -----------------------------------------------------------
echo
echo "== 9. The overview (--all-users) and the ssh login with the PAM lines"
timeout 900 bash "$ROOT/bench/admin_bench.sh" "$KELVORAN"
