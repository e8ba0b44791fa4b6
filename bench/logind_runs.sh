#!/usr/bin/env bash
# Whole runs on a host with systemd-logind, with no site file: in a private mount namespace a
# tmpfs over /run holds the records logind writes (system/ for a host booted with systemd, four
# sessions of this user and one of another, their seat and user records), which libsystemd's
# sd-login reads, and a system bus of its own with the tests' stand-in for logind, which serves
# each session's start (tests/terminal/logind_records.sh), so that kelvoran finds logind and
# reads the sessions through its library. Four commands are timed in turn, in ROUNDS rounds
# (hyperfine -N, no terminal, as the other whole runs): `who`; `kelvoran H`, the help screen;
# `kelvoran`, a run on the host's sessions (with no terminal it has no session of its own, so
# it ends at the logged-on test, having read them all); and kelvoran_logind_floor, the baseline:
# a C program that asks the same library the same questions and exits. The times land in
# WORK/run_logind_{who,help,run,floor}_ROUND.json for bench/figures.py.
#   bash bench/logind_runs.sh WORK KELVORAN LOGIND_FLOOR ROUNDS RUNS_PER_ROUND
# Where a private mount namespace cannot be made, or hyperfine is missing, it says so and
# measures nothing.
set -uo pipefail
usage="usage: bench/logind_runs.sh WORK KELVORAN LOGIND_FLOOR ROUNDS RUNS"
WORK=$(realpath "${1:?$usage}")
KELVORAN=$(realpath "${2:?$usage}")
FLOOR=$(realpath "${3:?$usage}")
ROUNDS=${4:-4}
RUNS=${5:-150}
WHO=$(command -v who || true)
if ! command -v hyperfine >/dev/null || [ -z "$WHO" ]; then
  echo "  hyperfine or who is missing: the runs on logind's sessions are not measured"
  exit 0
fi
HELPERS=$(realpath "$(dirname "$0")/../tests/terminal/logind_records.sh")
source "$HELPERS"
if ! logind_namespace; then
  echo "  $no_namespace: the runs on logind's sessions are not measured"
  exit 0
fi

script=$WORK/logind_namespace.sh
cat >"$script" <<'EOF'
set -uo pipefail
WORK=$1 KELVORAN=$2 WHO=$3 ROUNDS=$4 RUNS=$5 FLOOR=$6 HELPERS=$7
source "$HELPERS"
mount_logind_run || exit 3
trap stop_logind_bus EXIT
start_logind_bus || exit 3
uid=$(id -u)
user=$(id -un)
now=$(date +%s)
# session ID KEY=VALUE...: a session's state file, and the FIFO logind keeps beside it.
session() {
  local id=$1
  shift
  { echo "# This is private data. Do not parse."; printf '%s\n' "$@"; } >"sessions/$id"
  mkfifo "sessions/$id.ref"
}
common=(UID=$uid USER=$user IS_DISPLAY=0 SCOPE=session.scope LEADER=1 CLASS=user)
session 1 "${common[@]}" ACTIVE=1 STATE=active REMOTE=0 TYPE=tty SEAT=seat0 TTY=tty1 VTNR=1 \
  SERVICE=login REALTIME=$(((now - 7200) * 1000000)) MONOTONIC=1
session 2 "${common[@]}" ACTIVE=0 STATE=online REMOTE=1 REMOTE_HOST=10.0.0.7 TYPE=tty \
  TTY=pts/1 SERVICE=sshd REALTIME=$(((now - 3600) * 1000000)) MONOTONIC=2
session 3 "${common[@]}" ACTIVE=0 STATE=online REMOTE=1 REMOTE_HOST=laptop.example.org \
  TYPE=tty TTY=pts/2 SERVICE=sshd REALTIME=$(((now - 600) * 1000000)) MONOTONIC=3
session 4 "${common[@]}" ACTIVE=0 STATE=online REMOTE=0 TYPE=wayland SEAT=seat0 \
  SERVICE=gdm-password REALTIME=$(((now - 60) * 1000000)) MONOTONIC=4
session 5 UID=$((uid + 1000)) USER=ann IS_DISPLAY=0 ACTIVE=1 STATE=active REMOTE=1 \
  REMOTE_HOST=10.9.9.9 TYPE=tty CLASS=user TTY=pts/3 SERVICE=sshd \
  REALTIME=$(((now - 300) * 1000000))
printf '%s\n' IS_SEAT0=1 CAN_MULTI_SESSION=1 CAN_TTY=1 CAN_GRAPHICAL=1 ACTIVE=1 \
  ACTIVE_UID=$uid SESSIONS="1 4" UIDS="$uid $uid" >seats/seat0
printf '%s\n' NAME=$user STATE=active RUNTIME=/run/user/$uid SESSIONS="1 2 3 4" SEATS=seat0 \
  ACTIVE_SESSIONS=1 ONLINE_SESSIONS="2 3 4" ACTIVE_SEATS=seat0 >users/$uid
printf '%s\n' NAME=ann STATE=active SESSIONS=5 ACTIVE_SESSIONS=5 >users/$((uid + 1000))
cd /
for ((round = 1; round <= ROUNDS; round++)); do
  for name in who help run floor; do
    case $name in
      who) command=$WHO ;;
      floor) command=$(printf '%q' "$FLOOR") ;;
      help) command="$(printf '%q' "$KELVORAN") H" ;;
      run) command=$(printf '%q' "$KELVORAN") ;;
    esac
    timeout 300 setsid -w hyperfine -N -i --style none --warmup 10 --runs "$RUNS" \
      --export-json "$WORK/run_logind_${name}_$round.json" "$command" \
      </dev/null >/dev/null 2>"$WORK/run_logind_$name.err" ||
      echo "  bench: hyperfine failed for the logind $name run: $(tail -n 3 "$WORK/run_logind_$name.err")"
  done
done
# What the run found there, for the figures' note.
env -u KELVORAN_SITE setsid -w "$KELVORAN" VERBOSE </dev/null >"$WORK/logind_run.out" 2>&1
echo $? >"$WORK/logind_run.status"
setsid -w "$FLOOR" </dev/null >/dev/null 2>&1
echo $? >"$WORK/logind_floor.status"
EOF
"${namespace[@]}" bash "$script" "$WORK" "$KELVORAN" "$WHO" "$ROUNDS" "$RUNS" "$FLOOR" "$HELPERS"
status=$?
if [ "$status" -eq 3 ]; then
  echo "  the namespace's logind could not be set up: the runs on logind's sessions are not measured"
fi
exit 0
