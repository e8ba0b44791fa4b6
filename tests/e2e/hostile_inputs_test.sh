# Large and hostile inputs on the built executable, always without a controlling terminal,
# with standard input from /dev/null and a time limit: a 100 MB station file without a line end
# (read in bounded memory, its peak resident size reported), files of random bytes as the
# station file and as the site file, random command words, station files that are FIFOs,
# folders or devices, a site where one user holds all 255 connections, and words of 10,000
# characters, a utmp file of 50,000 sessions (read in bounded memory), and hostile site files (FIFO, device, folder, over 1 MiB, nesting past its bound).
# Each gives the output it must, and none hangs.
source "$(dirname "$0")/lib.sh"

heading2=$'Joe, you are logged on at 2 other stations:\r\n\r\n'
wait_line=$'Press any key to continue . . .\r\n'
# A block showing the station's address: sets the variable VAR.
address() {  # VAR NUMBER-COLUMN NODE-DIGITS MINUTE
  printf -v "$1" '%s Netwk: 00000001h   Node: 0000000000%sh\r\n     Login time: Today at 8:%s am\r\n\r\n' \
    "$2" "$3" "$4"
}
address block1_address '  1 ' 02 02
address block2_address '  2 ' 03 03
# The missing-file notice and its wait: sets $notice.
notice() {  # NAME
  printf -v notice "[Tell your LAN supervisor that you can't find\r\nstation description file %s.]\r\n%s" \
    "$1" "$wait_line"
}

# A site in $WORK/site: JOE here at connection 1 and at OTHERS more, one minute apart; drive C:
# is $WORK/site/c, the DOS PATH is C:\DOS;C:\PUB.
make_site() {  # OTHERS [OWN]
  local n own=${2:-1}
  mkdir -p "$WORK/site/c/dos" "$WORK/site/c/pub"
  {
    printf "[dos]\npath = 'C:\\\\DOS;C:\\\\PUB'\n\n[drives]\nC = \"c\"\n\n"
    printf '[server]\nclock = 1993-03-22T10:15:00\n\n[workstation]\nconnection = %d\n\n' "$own"
    for ((n = 1; n <= $1 + 1; n++)); do
      printf '[[connection]]\nnumber = %d\nuser = "JOE"\n' "$n"
      printf 'login = 1993-03-22T%02d:%02d:00\n' $((8 + n / 60)) $((n % 60))
      printf 'network = "00000001"\nnode = "0000000000%02X"\n\n' "$n"
    done
  } >"$WORK/site/site.toml"
}
site="$WORK/site/site.toml"

# Runs kelvoran like run, and measures its peak resident size in kilobytes into $peak ("" when
# it cannot be measured here): with /usr/bin/time, or else through python3.
run_measured() {
  peak=""
  if [ -x /usr/bin/time ]; then
    setsid -w timeout 60 /usr/bin/time -f '%M' -o "$WORK/rss" "$KELVORAN" "$@" \
      </dev/null >"$WORK/out" 2>"$WORK/err"
    status=$?
    peak=$(tail -n 1 "$WORK/rss" 2>/dev/null)
  elif command -v python3 >/dev/null; then
    # The largest resident size among the children that python3 has waited for; it includes
    # the child's moments before it became kelvoran, so it is an upper bound.
    setsid -w timeout 60 python3 -c 'import resource, subprocess, sys
code = subprocess.run(sys.argv[2:]).returncode
with open(sys.argv[1], "w") as out:
    print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss, file=out)
sys.exit(code if code >= 0 else 128 - code)' "$WORK/rss" "$KELVORAN" "$@" \
      </dev/null >"$WORK/out" 2>"$WORK/err"
    status=$?
    peak=$(tail -n 1 "$WORK/rss" 2>/dev/null)
  fi
  case "$peak" in '' | *[!0-9]*) peak="" ;; esac
}

# --- A 100 MB station file without a line end -------------------------------------------------
make_site 2
big="$WORK/site/c/la.dat"
{
  printf '00000001  000000000002 Big desk '
  head -c $((100 * 1024 * 1024)) /dev/zero | tr '\0' 'x'
} >"$big"
before=$(stat -c '%s %Y' "$big")
# The one line yields its first 255 characters: the description is columns 24 to 255.
description="Big desk $(printf 'x%.0s' $(seq 223))"
run_measured --site "$site" '-FC:\LA.DAT'
expect_status 1 "100 MB file"
expect_out "$heading2  1 $description"$'\r\n     Login time: Today at 8:02 am\r\n\r\n'"$block2_address" \
  "100 MB file"
expect_no_err "100 MB file"
[ "$(stat -c '%s %Y' "$big")" = "$before" ] || fail "100 MB file: the file changed"
big_peak=$peak
run_measured --site "$site"
small_peak=$peak
# The sanitizers' runtime and the shadow of the program's own memory take about 40 MB, and more
# as the program grows, so the instrumented build has a cap of the hostile site files' (64 MB);
# in both, the file may add less than 4 MB to a run without it.
peak_cap=20480
ldd "$KELVORAN" 2>/dev/null | grep -q libasan && peak_cap=65536
if [ -n "$big_peak" ] && [ -n "$small_peak" ]; then
  echo "peak resident size: ${big_peak} kB with the 100 MB station file, ${small_peak} kB without"
  [ "$big_peak" -lt "$peak_cap" ] ||
    fail "100 MB file: peak resident size ${big_peak} kB, not under $((peak_cap / 1024)) MB"
  [ $((big_peak - small_peak)) -lt 4096 ] ||
    fail "100 MB file: ${big_peak} kB against ${small_peak} kB without the file"
else
  echo "peak resident size: not measured here"
fi
rm -f "$big"

# --- A utmp file of 50,000 live login entries -------------------------------------------------
# Each has a full host field; only the sessions the server can list are kept, so the file adds
# under 4 MB to the run with 255 such entries, as many as it lists.
if command -v python3 >/dev/null; then
  mkdir -p "$WORK/sessions/c"
  printf '[drives]\nC = "c"\n\n[server]\nsource = "sessions"\nutmp = "utmp"\n' \
    >"$WORK/sessions/site.toml"
  for count in 255 50000; do
    python3 - "$WORK/sessions/utmp" "$$" "$count" <<'PY'
import struct, sys
record = struct.pack("<hxxi32s4s32s256shhiii16s20x", 7, int(sys.argv[2]), b"pts/9", b"x", b"joe",
                     b"h" * 256, 0, 0, 0, 733000000, 0, bytes([10, 0, 0, 7]) + bytes(12))
with open(sys.argv[1], "wb") as out:
    out.write(record * int(sys.argv[3]))
PY
    run_measured --site "$WORK/sessions/site.toml"
    expect_status 255 "$count sessions"
    expect_out $'Nobody at this station is logged on to a fileserver.\r\n' "$count sessions"
    [ "$count" -eq 255 ] && listed_peak=$peak
    all_peak=$peak
    # The trace is told what the run read: it reads the file no second time, so it adds no
    # more memory for the longer file than the run itself does.
    run_measured --trace --site "$WORK/sessions/site.toml"
    expect_status 255 "$count sessions, traced"
    expect_out $'Nobody at this station is logged on to a fileserver.\r\n' "$count sessions, traced"
    [ "$count" -eq 255 ] && listed_traced_peak=$peak
  done
  traced_peak=$peak
  if [ -n "$all_peak" ] && [ -n "$listed_peak" ]; then
    echo "peak resident size: ${all_peak} kB with 50,000 sessions, ${listed_peak} kB with 255"
    [ $((all_peak - listed_peak)) -lt 4096 ] ||
      fail "50,000 sessions: ${all_peak} kB against ${listed_peak} kB with 255"
  fi
  if [ -n "$traced_peak" ] && [ -n "$listed_traced_peak" ]; then
    echo "peak resident size, traced: ${traced_peak} kB with 50,000 sessions, ${listed_traced_peak} kB with 255"
    [ $((traced_peak - listed_traced_peak)) -lt 4096 ] ||
      fail "50,000 sessions, traced: ${traced_peak} kB against ${listed_traced_peak} kB with 255"
  fi
  rm -rf "$WORK/sessions"
fi

# --- Random bytes -------------------------------------------------------------------------------
random_bytes() {  # SEED COUNT FILE
  python3 -c 'import random, sys
random.seed(int(sys.argv[1]))
sys.stdout.buffer.write(random.randbytes(int(sys.argv[2])))' "$1" "$2" >"$3"
}
# As the station file: nothing in it matches, so both stations show their addresses; once as
# it comes (a Ctrl-Z soon ends it) and once without any Ctrl-Z (read to its end).
random_bytes 7 $((1024 * 1024)) "$WORK/random"
cp "$WORK/random" "$WORK/site/c/la.dat"
run --site "$site" '-FC:\LA.DAT'
expect_status 1 "random station file"
expect_out "$heading2$block1_address$block2_address" "random station file"
tr -d '\032' <"$WORK/random" >"$WORK/site/c/la.dat"
run --site "$site" '-FC:\LA.DAT' V
expect_status 1 "random station file without Ctrl-Z"
grep -q 'Netwk: 00000001h   Node: 000000000002h' "$WORK/out" ||
  fail "random station file without Ctrl-Z: no address text"
rm -f "$WORK/site/c/la.dat"

# As the site file: one line on standard error naming the file, nothing on standard output.
random_bytes 11 4096 "$WORK/random.toml"
run --site "$WORK/random.toml"
expect_status 255 "random site file"
expect_out "" "random site file"
expect_err_line "$WORK/random.toml" "random site file"

# As command words (the host splits them at blanks and control characters): the run ends with
# one of the statuses the words can give.
for seed in 1 2 3 4 5; do
  random_bytes "$seed" 600 "$WORK/words"
  mapfile -d '' -t words < <(tr '\0' 'x' <"$WORK/words" | tr ' ' '\0')
  run --site "$site" -- "${words[@]}"
  case "$status" in
    0 | 1 | 2 | 255) ;;
    *) fail "random words (seed $seed): exit status $status" ;;
  esac
  expect_no_err "random words (seed $seed)"
done

# --- Station files that are not regular files -------------------------------------------------
mkfifo "$WORK/site/c/fifo.dat"
mkdir "$WORK/site/c/folder.dat"
ln -s /dev/zero "$WORK/site/c/zero.dat"
for name in 'C:\FIFO.DAT' 'C:\FOLDER.DAT' 'C:\ZERO.DAT'; do
  run --site "$site" "-F$name"
  expect_status 1 "$name"
  notice "$name"
  expect_out "$heading2$block1_address$block2_address$notice" "$name"
done
# Along the PATH: a FIFO in C:\DOS is passed over, the file in C:\PUB is read.
mkfifo "$WORK/site/c/dos/la.dat"
printf '00000001  000000000003 Public desk\r\n' >"$WORK/site/c/pub/la.dat"
run --site "$site" -FLA.DAT
expect_status 1 "FIFO along the PATH"
expect_out "$heading2$block1_address"$'  2 Public desk\r\n     Login time: Today at 8:03 am\r\n\r\n' \
  "FIFO along the PATH"
rm -f "$WORK/site/c/dos/la.dat" "$WORK/site/c/pub/la.dat"

# --- One user at all 255 connections ----------------------------------------------------------
# The server lists at most 100 connections of one user, so 99 of them are other stations: 99
# blocks, a page break after blocks 7, 15, ... 95 (each wait ends at once here), the reminder.
make_site 254
for ((n = 1; n <= 255; n++)); do
  printf '00000001  0000000000%02X Desk %d\r\n' "$n" "$n"
done >"$WORK/site/c/la.dat"
run --site "$site" '-FC:\LA.DAT' NAG Q
expect_status 99 "255 connections"
expect_no_err "255 connections"
head -n 1 "$WORK/out" | cmp -s - <(printf 'Joe, you are logged on at 99 other stations:\r\n') ||
  fail "255 connections: heading $(head -n 1 "$WORK/out")"
[ "$(grep -c '^     Login time: ' "$WORK/out")" -eq 99 ] || fail "255 connections: not 99 blocks"
[ "$(grep -c '^Press any key to continue' "$WORK/out")" -eq 12 ] ||
  fail "255 connections: not 12 page breaks"
grep -q $'^  1 Desk 2\r$' "$WORK/out" || fail "255 connections: first block"
grep -q $'^ 99 Desk 100\r$' "$WORK/out" || fail "255 connections: last block"
[ "$(tail -n 1 "$WORK/out")" = $'Please remember to log off the other stations before leaving.\r' ] ||
  fail "255 connections: the reminder is not the last line"
rm -f "$WORK/site/c/la.dat"

# --- Hostile site files -----------------------------------------------------------------------
# Each is refused with one line on standard error naming the file, nothing on standard output,
# status 255, at once and in bounded memory: a FIFO without a writer, a device that never ends,
# a folder, a file over 1 MiB, and each form of nesting far past its bound (a few hundred
# thousand levels, which the TOML reader would descend one by one).
mkfifo "$WORK/fifo.toml"
mkdir "$WORK/folder.toml"
head -c $((2 * 1024 * 1024)) /dev/zero | tr '\0' '#' >"$WORK/big.toml"
python3 - "$WORK" <<'PY'
import sys
work = sys.argv[1]
deep = ".".join(["a"] * 160000)
forms = {
    "header": "[" + deep + "]\n",
    "header_after_bom": "\ufeff[" + deep + "]\n",
    "key": deep + " = 1\n",
    "key_in_table": "[dos]\n" + deep + " = 1\n",
    "key_in_connection": "[[connection]]\nnumber = 1\n" + deep + " = 1\n",
    "arrays": "a = " + "[" * 300000 + "]" * 300000 + "\n",
    "inline_tables": "a = " + "{b=" * 200000 + "1" + "}" * 200000 + "\n",
    "huge_array": "a = [" + ",".join(["0"] * 500000) + "]\n",
}
for name, text in forms.items():
    with open(f"{work}/deep_{name}.toml", "w", encoding="utf-8") as out:
        out.write(text)
PY
site_peak=0
for name in fifo.toml /dev/zero folder.toml big.toml deep_header.toml deep_header_after_bom.toml \
  deep_key.toml deep_key_in_table.toml deep_key_in_connection.toml deep_arrays.toml deep_inline_tables.toml \
  deep_huge_array.toml; do
  case "$name" in /*) file=$name ;; *) file="$WORK/$name" ;; esac
  run_measured --site "$file"
  expect_status 255 "site file $name"
  expect_out "" "site file $name"
  expect_err_line "kelvoran: $file" "site file $name"
  case "$name" in
    big.toml) expect_err_line "the site file is larger than 1 MiB" "site file $name" ;;
    deep_huge*) expect_err_line "more than 16384 values" "site file $name" ;;
    deep_*) expect_err_line "nest deeper than 32 levels" "site file $name" ;;
  esac
  if [ -n "$peak" ]; then
    [ "$peak" -lt 65536 ] || fail "site file $name: peak resident size $peak kB, not under 64 MB"
    [ "$peak" -gt "$site_peak" ] && site_peak=$peak
  fi
done
echo "peak resident size with a hostile site file: at most $site_peak kB"

# --- Words of 10,000 characters ---------------------------------------------------------------
make_site 0
long=$(head -c 9998 /dev/zero | tr '\0' 'a')
# The word reaches the program cut to 255 characters; the notice shows the 253 of the name.
run --site "$site" "-F$long"
expect_status 0 "a 10,000-character station file name"
notice "$(head -c 253 /dev/zero | tr '\0' 'A')"
expect_out "$notice" "a 10,000-character station file name"
# A PAUSE value of 10,000 digits does not fit: no time limit, and the wait ends at once here.
run --site "$site" VERBOSE PAUSE "$(head -c 10000 /dev/zero | tr '\0' '9')"
expect_status 0 "a 10,000-digit PAUSE value"
expect_out $'No duplicate logins for you were found.\r\n'"$wait_line" "a 10,000-digit PAUSE value"
# A site file name of 10,000 characters: one line on standard error.
run "--site=$WORK/$long"
expect_status 255 "a 10,000-character site file name"
expect_out "" "a 10,000-character site file name"
[ "$(wc -l <"$WORK/err")" -eq 1 ] || fail "a 10,000-character site file name: not one line"
# 10,000 words.
make_site 1
mapfile -t many < <(yes NAG | head -n 10000)
run --site "$site" "${many[@]}"
expect_status 1 "10,000 words"
address only_block '    ' 02 02
expect_out $'Joe, you are logged on at 1 other station:\r\n\r\n'"$only_block"$'Please remember to log off the other station before leaving.\r\n' \
  "10,000 words"

finish
