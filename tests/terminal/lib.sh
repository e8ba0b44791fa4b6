# Helpers of the terminal tests, sourced by each *_test.sh: kelvoran runs in a tmux pane, on a
# real pseudo-terminal that is its controlling terminal, from a small case script that records
# the terminal's settings (stty -g) before and after the run, the run's exit status and its
# standard output. The test types keys with send-keys and reads the screen with
# capture-pane. Every wait has a deadline, and tmux's server is ended on exit.
#   $1: the kelvoran executable   $2: the lock helper (kelvoran_hold_lock)

set -u
KELVORAN=$(realpath "${1:?the kelvoran executable}")
HOLD_LOCK=${2:+$(realpath "$2")}
if ! command -v tmux >/dev/null 2>&1; then
  echo "tmux is not installed: terminal tests skipped"
  exit 77
fi
WORK=$(mktemp -d)
SOCKET="kelvoran-test-$$-$RANDOM"
cleanup() {
  tmux -L "$SOCKET" kill-server >/dev/null 2>&1
  rm -rf "$WORK"
}
trap cleanup EXIT
unset KELVORAN_SITE TMUX
# Every run sees one locale, whatever the machine's: UTF-8, as most desktops have it. A test that
# needs another sets LC_ALL for its own run.
unset LANG LC_CTYPE
export LC_ALL=C.UTF-8
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# A site where JOE is logged on here (connection 1) and at OTHERS other stations, one minute
# apart, on the day of the server's clock.
make_site() {  # OTHERS
  local site="$WORK/site.toml" n
  mkdir -p "$WORK/c"
  {
    printf '[drives]\nC = "c"\n\n[server]\nclock = 1993-03-22T10:15:00\n\n'
    printf '[workstation]\nconnection = 1\n\n'
    for ((n = 1; n <= $1 + 1; n++)); do
      printf '[[connection]]\nnumber = %d\nuser = "JOE"\nlogin = 1993-03-22T08:%02d:00\n' "$n" "$n"
      printf 'node = "0000000000%02X"\n\n' "$n"
    done
  } >"$site"
  echo "$site"
}

# Runs tmux on this test's server with ARGS (a new-session); tried again a few times, since the
# server that an earlier kill-server ended may still hold the socket for a moment.
tmux_new() {  # ARGS...
  local try
  for try in 1 2 3 4 5; do
    tmux -L "$SOCKET" -f /dev/null "$@" && return 0
    sleep 0.2
  done
  return 1
}

# Starts kelvoran with these words in a new tmux pane, standard output into $WORK/out. Text
# shown on the screen before the run: $BEFORE_TEXT.
start() {
  rm -f "$WORK/out" "$WORK/status" "$WORK/before" "$WORK/after" "$WORK/pid"
  {
    echo 'cd "$(dirname "$0")"'
    echo 'stty -g >before'
    echo "printf '%s\\n' '${BEFORE_TEXT:-}'"
    # In the foreground, as from a shell prompt; the subshell becomes kelvoran, so its
    # process id is kelvoran's.
    printf '(echo $BASHPID >pid; exec '
    printf '%q ' "$KELVORAN" "$@"
    echo '>out 2>err)'
    echo 'echo $? >status.new'
    echo 'stty -g >after; mv status.new status'
    echo 'exec sleep 600'
  } >"$WORK/case.sh"
  tmux_new new-session -d -x 100 -y 30 "bash $WORK/case.sh" ||
    fail "tmux could not start a session"
}

# Holds a write lock on C:\LA.DAT (with one station line in it) until release_station_file, so
# that a run retries its opens for seconds; the holder's process id is in $holder. The helper
# runs its command once it holds the lock, and the command says so in a file.
hold_station_file() {
  printf '          0000000000002 Second desk\r\n' >"$WORK/c/la.dat"
  rm -f "$WORK/release" "$WORK/held"
  "$HOLD_LOCK" "$WORK/c/la.dat" bash -c \
    'touch "$2"; for ((i = 0; i < 600; i++)); do [ -e "$1" ] && exit 0; sleep 0.1; done' _ \
    "$WORK/release" "$WORK/held" &
  holder=$!
  wait_until 20 test -e "$WORK/held" || fail "the station file's lock was not taken"
}
release_station_file() {
  touch "$WORK/release"
  wait "$holder"
}

keys() { tmux -L "$SOCKET" send-keys "$@"; }
screen() { tmux -L "$SOCKET" capture-pane -p; }

# Waits until a command succeeds, for at most SECONDS; false when it never did.
wait_until() {  # SECONDS COMMAND...
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -ge "$deadline" ] && return 1
    sleep 0.1
  done
}

output_has() { [ -f "$WORK/out" ] && grep -qF -- "$1" "$WORK/out"; }
screen_has() { screen | grep -qF -- "$1"; }
ended() { [ -f "$WORK/status" ]; }
prompt_count() { grep -o 'Press any key to continue' "$WORK/out" 2>/dev/null | wc -l; }
prompts_are() { [ "$(prompt_count)" -eq "$1" ]; }

# Waits for the run to end (at most SECONDS) and checks its status and that the terminal's
# settings are as before.
expect_end() {  # SECONDS STATUS WHAT
  if ! wait_until "$1" ended; then
    fail "$3: the run did not end within $1 s"
    return
  fi
  [ "$(cat "$WORK/status")" -eq "$2" ] || fail "$3: exit status $(cat "$WORK/status"), expected $2"
  cmp -s "$WORK/before" "$WORK/after" ||
    fail "$3: terminal settings changed: $(cat "$WORK/before") -> $(cat "$WORK/after")"
}

# The state of the run's process in /proc (R, S, T, Z, ...); empty when there is none.
run_state() { sed 's/^.*) //' "/proc/$(cat "$WORK/pid" 2>/dev/null)/stat" 2>/dev/null | cut -d' ' -f1; }
# The run's process sleeps in a poll: a wait blocks there until a key, the end of its time or a
# signal. (Where the kernel does not name the function a process sleeps in, sleeping is taken.)
blocked_in_poll() {
  local wchan
  [ "$(run_state)" = S ] || return 1
  wchan=$(cat "/proc/$(cat "$WORK/pid")/wchan" 2>/dev/null)
  [[ -z $wchan || $wchan == 0 || $wchan == *poll* ]]
}

# The run goes on waiting: after its prompt it blocks in its wait, and has not ended.
expect_waiting() {  # WHAT
  wait_until 20 blocked_in_poll || fail "$1: the run does not block in a wait"
  ended && fail "$1: the run ended without a key"
  return 0
}

expect_output() {  # EXPECTED-BYTES WHAT
  printf '%s' "$1" >"$WORK/expected"
  if ! cmp -s "$WORK/expected" "$WORK/out"; then
    fail "$2: standard output differs (expected, then got)"
    od -c "$WORK/expected" | tail -8 >&2
    echo "---" >&2
    od -c "$WORK/out" | tail -8 >&2
  fi
}

finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    screen >&2
    exit 1
  fi
  echo "all checks passed"
  exit 0
}
