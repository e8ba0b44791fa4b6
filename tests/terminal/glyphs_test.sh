# The report on a real terminal (standard output is the tmux pane): each line drawn with the
# DOS glyphs. A station description holding escape sequences (title, erase, reset, cursor and
# device reports) leaves the pane's title and the earlier lines alone and is shown as glyphs;
# the PAUSE after it still waits for a real key, since the terminal was asked nothing. MÜLLER,
# code page 437 letters and a UTF-8 description show right in a UTF-8 locale, and as '?' in the
# C locale.
source "$(dirname "$0")/lib.sh"

# MÜLLER here at connection 5 and at three other stations, described in F:\BÄRO\LA.DAT and
# (the same lines) in F:\ZUZU\LA.DAT.
make_site() {
  mkdir -p "$WORK/c" "$WORK/f/bäro" "$WORK/f/zuzu"
  {
    printf '[drives]\nC = "c"\nF = "f"\n\n[server]\nclock = 1993-03-22T10:15:00\n\n'
    printf '[workstation]\nconnection = 5\n\n'
    for n in 5 12 17 20; do
      printf '[[connection]]\nnumber = %d\nuser = "MÜLLER"\n' "$n"
      printf 'login = 1993-03-22T08:%02d:00\nnode = "0000000000%02d"\n\n' "$n" "$n"
    done
  } >"$WORK/site.toml"
  {
    printf '00000000  000000000012 B\x81ro M\x81nchen \x84\x94\x82 \xb3\xc4\r\n'
    printf '00000000  000000000017 B\xc3\xbcro Z\xc3\xbcrich \xe2\x82\xac\r\n'
    printf '00000000  000000000020 \e]0;PWNED\a\e[2J\ec\e[6n\e[c\r\n'
  } >"$WORK/f/bäro/la.dat"
  cp "$WORK/f/bäro/la.dat" "$WORK/f/zuzu/la.dat"
}
make_site

# Runs kelvoran in a new pane with its standard output on the pane, in the locale given,
# after setting the pane's title and writing an earlier line.
start_on_screen() {  # LOCALE WORDS...
  local locale=$1
  shift
  tmux -L "$SOCKET" kill-server >/dev/null 2>&1
  rm -f "$WORK/status" "$WORK/before" "$WORK/after" "$WORK/pid"
  {
    echo 'cd "$(dirname "$0")"'
    echo 'stty -g >before'
    echo "printf '\\033]2;before-title\\007'"
    echo "printf '%s\\n' 'An earlier line'"
    # The subshell becomes kelvoran, so its process id is kelvoran's.
    printf '(echo $BASHPID >pid; export LC_ALL=%q; exec ' "$locale"
    printf '%q ' "$KELVORAN" --site "$WORK/site.toml" "$@"
    echo '2>err)'
    echo 'echo $? >status.new'
    echo 'stty -g >after; mv status.new status'
    echo 'exec sleep 600'
  } >"$WORK/case.sh"
  tmux_new -u new-session -d -x 100 -y 30 "bash $WORK/case.sh" ||
    fail "tmux could not start a session"
}
title() { tmux -L "$SOCKET" display-message -p '#{pane_title}'; }
expect_screen() {  # TEXT WHAT
  screen_has "$1" || fail "$2: the screen lacks '$1'"
}

start_on_screen C.UTF-8 '-Ff:\bäro\la.dat' PAUSE
wait_until 20 screen_has "Press any key to continue" || fail "UTF-8: no prompt"
expect_screen "An earlier line" "UTF-8: the earlier line"
expect_screen "Müller, you are logged on at 3 other stations:" "UTF-8: the heading"
expect_screen "  1 Büro München äöé │─" "UTF-8: code page 437 letters"
expect_screen "  2 Büro Zürich €" "UTF-8: a UTF-8 description"
expect_screen "  3 ←]0;PWNED•←[2J←c←[6n←[c" "UTF-8: escape sequences as glyphs"
[ "$(title)" = "before-title" ] || fail "UTF-8: the pane's title became '$(title)'"
# Asked nothing, the terminal has sent nothing: the wait goes on until a key is pressed.
expect_waiting "UTF-8: the PAUSE after a device report"
keys x
expect_end 10 1 "UTF-8"
[ -s "$WORK/err" ] && fail "UTF-8: standard error: $(cat "$WORK/err")"

start_on_screen C '-FF:\ZUZU\LA.DAT'
expect_end 20 1 "C locale"
expect_screen "An earlier line" "C locale: the earlier line"
expect_screen "M?ller, you are logged on at 3 other stations:" "C locale: the heading"
expect_screen "  1 B?ro M?nchen ??? ??" "C locale: code page 437 letters"
expect_screen "  2 B?ro Z?rich ?" "C locale: a UTF-8 description"
expect_screen "  3 ?]0;PWNED??[2J?c?[6n?[c" "C locale: escape sequences"
[ "$(title)" = "before-title" ] || fail "C locale: the pane's title became '$(title)'"

finish
