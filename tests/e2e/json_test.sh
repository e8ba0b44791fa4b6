# The machine-readable report (--output=json) as a script reads it: each run's standard output
# parsed with jq and compared field by field, with its exit status. The office sites, nobody
# logged on, a wildcard, a missing station file, Q, 101 logins, a description with control bytes
# and code page 437 letters, the help screen, and failed writes.
source "$(dirname "$0")/lib.sh"
EXAMPLES=$(cd "$(dirname "$0")/../../examples" && pwd)
command -v jq >/dev/null || {
  echo "jq is not installed: skipped"
  exit 77
}

# The output is one JSON object on one line that ends in a line feed, and nothing else.
expect_one_json_line() {  # WHAT
  local lines
  lines=$(wc -l <"$WORK/out")
  [ "$lines" -eq 1 ] || fail "$1: $lines lines on standard output, expected 1"
  [ "$(tail -c 1 "$WORK/out" | od -An -c | tr -d ' ')" = '\n' ] || fail "$1: no line feed at the end"
  grep -q $'\r' "$WORK/out" && fail "$1: a carriage return in the output"
  jq -e 'type == "object"' "$WORK/out" >/dev/null 2>&1 || fail "$1: not a JSON object: $(cat "$WORK/out")"
  expect_no_err "$1"
}

# The value of a jq filter on the output, compact, equals the expected JSON text.
expect_field() {  # FILTER EXPECTED WHAT
  local got
  got=$(jq -c "$1" "$WORK/out" 2>&1)
  [ "$got" = "$2" ] || fail "$3: $1 is $got, expected $2"
}

# ---- The office fixture: JOE at 5, also at 17 (yesterday, not described) and 12 (today, in
# the file).
office=$(copy_site office)
run --output=json --site "$office/site.toml" '-FF:\ZUZUZERE\LA.DAT' NAG PAUSE 10 CLEAR VERBOSE
expect_status 1 "office"
expect_one_json_line "office"
expect_field 'keys_unsorted' \
  '["version","logged_in","user","connection","server_time","station_file","others","count"]' \
  "office"
expect_field '.version' '1' "office"
expect_field '.logged_in' 'true' "office"
expect_field '.user' '"JOE"' "office"
expect_field '.connection' '5' "office"
expect_field '.server_time' '"1993-03-22T10:15:00"' "office"
expect_field '.station_file' '{"name":"F:\\ZUZUZERE\\LA.DAT","found":true}' "office"
expect_field '.count' '2' "office"
expect_field '.others | length' '2' "office"
expect_field '.others[0] | keys_unsorted' \
  '["connection","network","node","description","login","login_words","cluster_node","address","host","terminals","login_at"]' "office"
expect_field '.others[0]' \
  '{"connection":17,"network":"00000002","node":"00001B654321","description":null,"login":"1993-03-21T23:59:00","login_words":"Yesterday at 11:59 pm","cluster_node":null,"address":null,"host":null,"terminals":[],"login_at":null}' \
  "office, first station"
expect_field '.others[1]' \
  '{"connection":12,"network":"00000001","node":"00001B123456","description":"Front desk, ground floor","login":"1993-03-22T08:01:15","login_words":"Today at 8:01 am","cluster_node":null,"address":null,"host":null,"terminals":[],"login_at":null}' \
  "office, second station"

# The same with the mode as two words.
run --output json --site "$office/site.toml" '-FF:\ZUZUZERE\LA.DAT'
expect_status 1 "--output json"
expect_field '.others[1].description' '"Front desk, ground floor"' "--output json"

# Q: the count is the exit status.
run --output=json --site "$office/site.toml" Q
expect_status 2 "Q"
expect_one_json_line "Q"
expect_field '.count' '2' "Q"
expect_field '.station_file' 'null' "Q, no F word"
expect_field '[.others[].description]' '[null,null]' "Q, no F word"

# ANN at 20 has no other login.
sed 's/^connection = 5$/connection = 20/' "$office/site.toml" >"$office/ann.toml"
for words in "" "Q" "VERBOSE PAUSE"; do
  # shellcheck disable=SC2086
  run --output=json --site "$office/ann.toml" $words
  expect_status 0 "no other login ($words)"
  expect_one_json_line "no other login ($words)"
  expect_field '[.user, .connection, .others, .count]' '["ANN",20,[],0]' "no other login ($words)"
done

# ---- The example site that the demo uses.
run --output=json --site "$EXAMPLES/office/site.toml" '-FF:\ZUZUZERE\LA.DAT' NAG PAUSE 10
expect_status 1 "example office"
expect_one_json_line "example office"
expect_field '[.user, .connection, .server_time, .count]' '["JOE",5,"1993-03-22T10:15:00",2]' \
  "example office"
expect_field '.station_file' '{"name":"F:\\ZUZUZERE\\LA.DAT","found":true}' "example office"
expect_field '[.others[] | [.connection, .network, .node, .description, .login, .login_words]]' \
  '[[17,"0000C0A8","02608C4E5F10",null,"1993-03-15T09:30:00","Monday, March 15, 1993 at 9:30 am"],[12,"00000001","00001B0A1C2D","Meeting room B, second floor","1993-03-21T17:42:08","Yesterday at 5:42 pm"]]' \
  "example office"

# ---- Not logged on, and no shell: the short object and 255.
for state in logged-out no-shell; do
  sed "s/^state = \"logged-in\"$/state = \"$state\"/" "$office/site.toml" >"$office/$state.toml"
  run --output=json --site "$office/$state.toml" VERBOSE '-FF:\ZUZUZERE\LA.DAT'
  expect_status 255 "$state"
  expect_one_json_line "$state"
  expect_field '.' '{"version":1,"logged_in":false}' "$state"
done

# ---- A wildcard in the station file's name, also with nobody logged on.
for site in site no-shell; do
  run --output=json --site "$office/$site.toml" '-FF:\ZUZUZERE\LA.D?T'
  expect_status 255 "wildcard ($site)"
  expect_one_json_line "wildcard ($site)"
  expect_field '.' '{"version":1,"error":"Wildcard characters in filename are not allowed."}' \
    "wildcard ($site)"
done

# ---- A station file that is not found: found is false, no description, and no notice.
run --output=json --site "$office/site.toml" '-FF:\NOWHERE\LA.DAT' PAUSE
expect_status 1 "missing station file"
expect_one_json_line "missing station file"
expect_field '.station_file' '{"name":"F:\\NOWHERE\\LA.DAT","found":false}' "missing station file"
expect_field '[.others[].description]' '[null,null]' "missing station file"
run --output=json --site "$office/ann.toml" '-Fnone.dat'
expect_status 0 "missing station file, no other login"
expect_field '.station_file' '{"name":"NONE.DAT","found":false}' "missing station file, no other login"

# ---- 101 logins of JOE, this workstation the last: the shell's list holds the first 100, all
# of them other stations.
crowd="$WORK/crowd"
mkdir -p "$crowd/c"
{
  printf '[drives]\nC = "c"\n\n[server]\nclock = 1993-03-22T10:15:00\n\n'
  printf '[workstation]\nconnection = 101\n'
  for n in $(seq 1 101); do
    printf '\n[[connection]]\nnumber = %d\nuser = "JOE"\nlogin = 1993-03-%02dT%02d:%02d:00\n' \
      "$n" $((1 + (101 - n) / 10)) $((n % 24)) $((n % 60))
    printf 'network = "00000001"\nnode = "00001B%06X"\n' "$n"
  done
} >"$crowd/site.toml"
run --output=json --site "$crowd/site.toml" Q
expect_status 100 "101 logins, Q"
expect_one_json_line "101 logins, Q"
expect_field '[.count, (.others | length)]' '[100,100]' "101 logins, Q"
expect_field '[.others[].connection] | sort' "$(seq -s, 1 100 | sed 's/^/[/; s/$/]/')" \
  "101 logins: every listed connection but this one"
expect_field '[.others[].login] == ([.others[].login] | sort)' 'true' "101 logins: oldest first"
expect_field '.others[0] | [.connection, .node, .login]' '[96,"00001B000060","1993-03-01T00:36:00"]' \
  "101 logins: the oldest"
run --output=json --site "$crowd/site.toml"
expect_status 1 "101 logins"
expect_field '.count' '100' "101 logins"

# ---- A description with control bytes and code page 437 letters, and a user MÜLLER (9Ah).
printf '00000001  00001B123456 \033]0;PWNED\007 Caf\202 \204\224 \001\177\263 "q" \\\r\n' \
  >"$office/f/zuzuzere/la.dat"
sed 's/^user = "JOE"$/user = "MÜLLER"/' "$office/site.toml" >"$office/muller.toml"
run --output=json --site "$office/muller.toml" '-FF:\ZUZUZERE\LA.DAT'
expect_status 1 "control bytes"
expect_one_json_line "control bytes"
expect_field '.user' '"MÜLLER"' "control bytes: the user"
expect_field '.others[1].description' '"←]0;PWNED• Café äö ☺⌂│ \"q\" \\"' "control bytes"
grep -q $'\033' "$WORK/out" && fail "control bytes: an ESC byte in the output"
[ "$(LC_ALL=C tr -d '\n -~\200-\377' <"$WORK/out" | wc -c)" -eq 0 ] ||
  fail "control bytes: a control byte in the output"

# ---- A station file line in UTF-8 holding the line and paragraph separators (U+2028, U+2029),
# which end a line for a Unicode reader: the report stays one line.
printf '00000001  00001B123456 B\303\274ro\342\200\250Z\303\274rich\342\200\251!\r\n' \
  >"$office/f/zuzuzere/la.dat"
run --output=json --site "$office/site.toml" '-FF:\ZUZUZERE\LA.DAT'
expect_status 1 "line separators"
expect_one_json_line "line separators"
expect_field '.others[1].description' '"Büro?Zürich?!"' "line separators"
LC_ALL=C grep -q $'\342\200[\250\251]' "$WORK/out" && fail "line separators: a separator in the output"

# ---- The help screen is still the help screen, as text: UTF-8 with LF line ends, as
# --output=text writes it, and the DOS help screen's lines.
run --output=text H
cp "$WORK/out" "$WORK/help"
run --output=json H Q
expect_status 0 "help screen"
cmp -s "$WORK/help" "$WORK/out" || fail "help screen: not the text help screen: $(head -c 200 "$WORK/out")"
expect_no_err "help screen"
run --output=dos H
[ "$(tr -d '\r' <"$WORK/out")" = "$(cat "$WORK/help")" ] ||
  fail "help screen: the text lines differ from the DOS help screen's"
grep -qF "KELVORAN  $KELVORAN_VERSION " "$WORK/help" || fail "help screen: no title line"

# ---- Failed writes end with the DOS run's statuses, and nothing is written after the first.
setsid -w timeout 60 "$KELVORAN" --output=json --site "$office/site.toml" Q </dev/null \
  >/dev/full 2>"$WORK/err"
status=$?
expect_status 101 "full device"
expect_err_line "kelvoran: write error on standard output: No space left on device" "full device"
setsid -w timeout 60 "$KELVORAN" --output=json --site "$office/site.toml" </dev/null >&- \
  2>"$WORK/err"
status=$?
expect_status 6 "closed standard output"
expect_err_line "Bad file descriptor" "closed standard output"

finish
