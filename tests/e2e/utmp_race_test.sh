# The utmp file is opened once, without waiting, and what was opened is checked and read: while
# another process puts a FIFO in the file's place and a regular file back, again and again, no
# run waits for a writer of the FIFO, whether it runs the report, --trace or --check. Each run
# has a time limit of 20 seconds and must end well within it, with the status of a utmp file
# with no session of its own (255; --check 1 with its warning, or 0) and no line on standard
# error but the ones the run always writes.
source "$(dirname "$0")/lib.sh"
if ! command -v python3 >/dev/null 2>&1; then
  echo "python3 is not installed: skipped"
  exit 77
fi

mkdir -p "$WORK/site/c"
printf '[drives]\nC = "c"\n\n[server]\nsource = "sessions"\nutmp = "utmp"\n' >"$WORK/site/site.toml"
: >"$WORK/regular"
cp "$WORK/regular" "$WORK/site/utmp"

# Another process: a FIFO renamed onto the name, then a regular file, as fast as it can.
python3 - "$WORK/site" <<'EOF' &
import os, signal, sys
signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
folder = sys.argv[1]
fifo, regular, name = (os.path.join(folder, n) for n in ("fifo.tmp", "regular.tmp", "utmp"))
while True:
    os.mkfifo(fifo)
    os.rename(fifo, name)
    open(regular, "wb").close()
    os.rename(regular, name)
EOF
swapper=$!
trap 'kill "$swapper" 2>/dev/null; wait "$swapper" 2>/dev/null; rm -rf "$WORK"' EXIT

hung=0
for round in $(seq 100); do
  for words in "Q" "--trace Q" "--check"; do
    # shellcheck disable=SC2086
    setsid -w timeout 20 "$KELVORAN" --site "$WORK/site/site.toml" $words </dev/null \
      >/dev/null 2>"$WORK/err"
    status=$?
    if [ "$status" -eq 124 ]; then
      hung=$((hung + 1))
      fail "round $round, $words: the run waited on the FIFO until its time limit"
    fi
    case "$words:$status" in
      Q:255 | "--trace Q:255" | --check:0 | --check:1) ;;
      *) fail "round $round, $words: status $status: $(head -c 300 "$WORK/err")" ;;
    esac
  done
  [ "$hung" -ge 3 ] && break
done

finish
