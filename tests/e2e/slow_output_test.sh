# A standard output that would block: kelvoran writes to a pipe whose write end is
# non-blocking (O_NONBLOCK, as a parent may leave it) and holds only one page, and the reader
# takes a little at a time. Every write that finds the pipe full waits for room and goes on, so
# the whole report arrives, byte for byte as in a file, and the status is that of the run.
source "$(dirname "$0")/lib.sh"

# JOE here at connection 1 and at 99 other stations: a report of about 8 KB in lines of a few
# dozen bytes, so that a one-page pipe fills up again and again.
mkdir -p "$WORK/site/c"
{
  printf '[drives]\nC = "c"\n\n[server]\nclock = 1993-03-22T10:15:00\n\n[workstation]\nconnection = 1\n\n'
  for ((n = 1; n <= 100; n++)); do
    printf '[[connection]]\nnumber = %d\nuser = "JOE"\nlogin = 1993-03-22T08:%02d:00\n\n' "$n" $((n % 60))
  done
} >"$WORK/site/site.toml"
site="$WORK/site/site.toml"

run --site "$site" NAG Q
expect_status 99 "report to a file"
cp "$WORK/out" "$WORK/expected_report"
[ "$(wc -c <"$WORK/expected_report")" -gt 8000 ] || fail "the report is too short to fill the pipe"

# Runs the command with standard output on a non-blocking one-page pipe that is read 256 bytes
# every 5 ms; writes what arrived to $WORK/out and sets $status.
slow_reader() {
  python3 - "$WORK/out" "$@" <<'PY'
import fcntl, os, subprocess, sys, time
read_end, write_end = os.pipe()
fcntl.fcntl(write_end, fcntl.F_SETPIPE_SZ, 4096)
fcntl.fcntl(write_end, fcntl.F_SETFL, fcntl.fcntl(write_end, fcntl.F_GETFL) | os.O_NONBLOCK)
child = subprocess.Popen(["setsid", "-w", "timeout", "60"] + sys.argv[2:], stdin=subprocess.DEVNULL,
                         stdout=write_end, stderr=open(sys.argv[1] + ".err", "wb"))
os.close(write_end)
received = bytearray()
while True:
    time.sleep(0.005)
    chunk = os.read(read_end, 256)
    if not chunk:
        break
    received += chunk
with open(sys.argv[1], "wb") as out:
    out.write(received)
sys.exit(child.wait())
PY
  status=$?
  mv "$WORK/out.err" "$WORK/err"
}

slow_reader "$KELVORAN" --site "$site" NAG Q
expect_status 99 "non-blocking pipe read slowly"
expect_no_err "non-blocking pipe read slowly"
cmp -s "$WORK/expected_report" "$WORK/out" ||
  fail "non-blocking pipe read slowly: $(wc -c <"$WORK/out") bytes arrived, not the report's $(wc -c <"$WORK/expected_report")"

# The help screen takes the same way.
run H
cp "$WORK/out" "$WORK/expected_help"
slow_reader "$KELVORAN" H
expect_status 0 "help screen on a non-blocking pipe"
cmp -s "$WORK/expected_help" "$WORK/out" || fail "help screen on a non-blocking pipe: bytes differ"

finish
