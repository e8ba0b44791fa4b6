# Site-file faults that say what to do: a DOS path in double quotes gets the hint to use single
# quotes, a date or time out of range is named with its own range (not the TOML reader's), and
# a site file named by KELVORAN_SITE is named with the variable. Each is one line on standard
# error, nothing on standard output, status 255.
source "$(dirname "$0")/lib.sh"

mkdir -p "$WORK/site"
cd "$WORK/site"

expect_fault() {  # WHAT SITE-TEXT EXPECTED-LINE
  printf '%s' "$2" >site.toml
  run --site site.toml
  expect_status 255 "$1"
  expect_out "" "$1"
  expect_file_bytes "$WORK/err" "kelvoran: $3"$'\n' "$1 (standard error)"
}

hint="(a backslash in a double-quoted string starts an escape: write DOS paths in single quotes, such as current = 'C:\\WORK')"
expect_fault "a DOS path in double quotes" $'[dos]\ncurrent = "C:\\HOME"\n' \
  "site.toml:2:15: unknown escape sequence '\\H' $hint"
expect_fault "a \\x escape" $'[dos]\npath = "C:\\x41"\n' \
  "site.toml:2:12: escape sequence '\\x' is not supported in TOML 1.0.0 and earlier $hint"
# A backslash that starts an escape TOML does have: a \u or \U sequence that is no character,
# the \" before the closing quote, and the escapes that make a control character, in every key
# that takes a path.
expect_fault "C:\\USERS in double quotes" $'[dos]\ncurrent = "C:\\USERS"\n' \
  "site.toml:2:16: Error while parsing unicode scalar sequence: expected hex digit, saw 'S' $hint"
expect_fault "C:\\ in double quotes" $'[dos]\ncurrent = "C:\\"\n' \
  "site.toml:2:16: Error while parsing string: unescaped control characters other than TAB (U+0009) are explicitly prohibited $hint"
expect_fault "a utmp file named with \\u" \
  $'[drives]\nC = "."\n[server]\nsource = "sessions"\nutmp = "C:\\utmp"\n' \
  "site.toml:5:13: Error while parsing unicode scalar sequence: expected hex digit, saw 't' $hint"
expect_fault "a current directory with \\t" $'[dos]\ncurrent = "C:\\temp"\n' \
  "site.toml:2:11: [dos] current must not hold control characters $hint"
expect_fault "a program with \\r" $'[dos]\nprogram = "C:\\run.exe"\n' \
  "site.toml:2:11: [dos] program must not hold control characters $hint"
expect_fault "a PATH with \\b" $'[dos]\npath = "C:\\bin;C:\\tools"\n' \
  "site.toml:2:8: [dos] path must not hold control characters $hint"
expect_fault "a drive folder with \\n" $'[drives]\nC = "."\nD = "d:\\new"\n' \
  "site.toml:3:5: [drives] D: folder $WORK/site/d:\\x0Aew does not exist $hint"
# A control character written as such is no path in double quotes: no hint.
expect_fault "a \\u0001 escape" $'[dos]\npath = "C:\\u0001"\n' \
  "site.toml:2:8: [dos] path must not hold control characters"

clock() { printf '[server]\nclock = %s\n' "$1"; }
expect_fault "an hour of 25" "$(clock 1993-03-22T25:00:00)" \
  "site.toml:2:22: the hour of a time must be 0 to 23 (found 25)"
expect_fault "a minute of 60" "$(clock 1993-03-22T10:60:00)" \
  "site.toml:2:25: the minute of a time must be 0 to 59 (found 60)"
expect_fault "a second of 61" "$(clock 1993-03-22T10:15:61)" \
  "site.toml:2:28: the second of a time must be 0 to 59 (found 61)"
expect_fault "a month of 13" "$(clock 1993-13-22T10:15:00)" \
  "site.toml:2:16: the month of a date must be 1 to 12 (found 13)"
expect_fault "February 30" "$(clock 1993-02-30T10:15:00)" \
  "site.toml:2:19: the day of a date must be 1 to 28 in that month (found 30)"
expect_fault "a day of 0" "$(clock 1993-03-00T10:15:00)" \
  "site.toml:2:19: the day of a date must be 1 to 31 in that month (found 0)"
# The reader's other texts are kept.
expect_fault "a key given twice" $'[dos]\npath = \'C:\\\'\npath = \'D:\\\'\n' \
  "site.toml:3:8: Error while parsing key-value pair: cannot redefine existing string 'path'"

# Every value a fault quotes is cut after 80 characters, "..." after it: a drive key of 1 MB, a
# drive folder and a current directory that do not exist.
long=$(printf 'k%.0s' {1..200})
big_key=$(head -c 1000000 /dev/zero | tr '\0' K)
expect_fault "a drive key of 1 MB" "$(printf '[drives]\n%s = "c"\n' "$big_key")" \
  "site.toml:2:1: [drives] '${big_key:0:80}...' is not a drive letter A to Z"
folder="$WORK/site/$long"
expect_fault "a long drive folder" "$(printf '[drives]\nC = "%s"\n' "$long")" \
  "site.toml:2:5: [drives] C: folder ${folder:0:80}... does not exist"
mkdir -p "$WORK/site/$long.c"
expect_fault "a long current directory" \
  "$(printf '[drives]\nC = "%s.c"\n[dos]\ncurrent = '"'"'C:\\%s'"'"'\n' "$long" "$long")" \
  "site.toml:4:11: [dos] current directory $(printf 'C:\\%s' "${long:0:77}")... does not exist under $(printf '%s' "$WORK/site/$long.c" | cut -c1-80)..."

# The site file named by the environment.
KELVORAN_SITE=nosuch.toml run
expect_status 255 "KELVORAN_SITE naming no file"
expect_out "" "KELVORAN_SITE naming no file"
expect_file_bytes "$WORK/err" \
  $'kelvoran: KELVORAN_SITE=nosuch.toml: cannot read the site file: No such file or directory\n' \
  "KELVORAN_SITE naming no file (standard error)"
printf '[dos]\ncolour = 1\n' >site.toml
KELVORAN_SITE=site.toml run
expect_status 255 "KELVORAN_SITE naming a faulty file"
expect_file_bytes "$WORK/err" $'kelvoran: KELVORAN_SITE=site.toml:2:1: [dos] unknown key \'colour\'\n' \
  "KELVORAN_SITE naming a faulty file (standard error)"
# --site wins over the variable and is named as given.
KELVORAN_SITE=other.toml run --site nosuch.toml
expect_file_bytes "$WORK/err" \
  $'kelvoran: nosuch.toml: cannot read the site file: No such file or directory\n' \
  "--site with KELVORAN_SITE set (standard error)"

finish
