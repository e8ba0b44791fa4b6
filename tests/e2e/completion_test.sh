# The bash completion (completion/kelvoran), loaded by bash as bash-completion loads it, and
# once more on its own without bash-completion's helpers: host options before the first "--"
# (also after program words), their values, and the program's words anywhere.
source "$(dirname "$0")/lib.sh"

SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
COMPLETION=$SOURCE/completion/kelvoran
HELPERS=/usr/share/bash-completion/bash_completion

mkdir -p "$WORK/here/sub"
touch "$WORK/here/office.toml"

# The completions offered for a command line that ends where the cursor is, sorted, on one
# line. The words are split as bash splits them for completion: at blanks and around "=".
completions() {  # HELPERS-OR-EMPTY LINE
  (cd "$WORK/here" && bash --norc --noprofile -c '
    helpers=$1 completion=$2 line=$3
    if [ -n "$helpers" ]; then source "$helpers"; fi
    source "$completion"
    spaced=${line//=/ = }
    read -r -a COMP_WORDS <<<"$spaced"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    _kelvoran kelvoran "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " " | sed "s/ $//"
  ' completion "$1" "$COMPLETION" "$2")
}

modes=("")
if [ -f "$HELPERS" ]; then
  modes+=("$HELPERS")
fi
for helpers in "${modes[@]}"; do
  with=${helpers:+with bash-completion}
  with=${with:-on its own}
  while IFS='|' read -r line expected; do
    got=$(completions "$helpers" "$line")
    [ "$got" = "$expected" ] || fail "$with: '$line' completes to '$got', expected '$expected'"
  done <<'EOF'
kelvoran --|-- --all-users --check --ctdb --ctdbd-socket --help --output --pam --sessions --share --site --smb-conf --smbd-pid --smbstatus --station --trace --user --version
kelvoran --ch|--check
kelvoran -|-- --all-users --check --ctdb --ctdbd-socket --help --output --pam --sessions --share --site --smb-conf --smbd-pid --smbstatus --station --trace --user --version -F
kelvoran --sessions=|samba
kelvoran --sessions=samba --st|--station
kelvoran --sessions=samba --user |
kelvoran --smb-conf=off|office.toml
kelvoran -- -|-F
kelvoran -f|-F
kelvoran NAG --si|--site
kelvoran --output |dos json text
kelvoran --output=j|json
kelvoran --site off|office.toml
kelvoran --site=off|office.toml
kelvoran na|NAG
kelvoran --trace p|PAUSE
kelvoran PAUSE |
kelvoran -- --ch|
kelvoran -- NAG v|VERBOSE
kelvoran |-F CLEAR HELP NAG PAUSE Q VERBOSE
EOF
done

finish
