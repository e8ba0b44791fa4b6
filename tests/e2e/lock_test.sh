# A station file held under a write lock by another process during the whole run: every
# station shows its address after four refused opens (800 ms after each, so at least 3.2 s
# per station), and the file is left as it was.
source "$(dirname "$0")/lib.sh"
office=$(copy_site office)
site="$office/site.toml"
lad="$office/f/zuzuzere/la.dat"
cp "$lad" "$WORK/la.dat.before"
[ -x "$HOLD_LOCK" ] || fail "no lock helper given"

report=$'Joe, you are logged on at 2 other stations:\r\n\r\n'
report+=$'  1  Netwk: 00000002h   Node: 00001B654321h\r\n'
report+=$'     Login time: Yesterday at 11:59 pm\r\n\r\n'
report+=$'  2  Netwk: 00000001h   Node: 00001B123456h\r\n'
report+=$'     Login time: Today at 8:01 am\r\n\r\n'

start=$(date +%s%N)
"$HOLD_LOCK" "$lad" setsid -w timeout 60 "$KELVORAN" --site "$site" '-FF:\ZUZUZERE\LA.DAT' \
  </dev/null >"$WORK/out" 2>"$WORK/err"
status=$?
elapsed_ms=$((($(date +%s%N) - start) / 1000000))
expect_status 1 "locked station file"
expect_out "$report" "locked station file"
expect_no_err "locked station file"
# A lower bound only: the retries sleep at least this long, however fast the machine.
[ "$elapsed_ms" -ge 6400 ] || fail "locked station file: two stations took $elapsed_ms ms, expected at least 6400"
cmp -s "$lad" "$WORK/la.dat.before" || fail "locked station file: the file was changed"

# Once the writer has gone, the same run finds the description again at once.
run --site "$site" '-FF:\ZUZUZERE\LA.DAT'
expect_status 1 "unlocked station file"
grep -q "Front desk, ground floor" "$WORK/out" || fail "unlocked station file: no description"
cmp -s "$lad" "$WORK/la.dat.before" || fail "unlocked station file: the file was changed"

finish
