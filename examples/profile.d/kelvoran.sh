# /etc/profile.d/kelvoran.sh: at an interactive login, name the user's other logins on this
# machine. Silent when there are none (or no session is this login's); never waits for a key.
case $- in
  *i*)
    if command -v kelvoran >/dev/null 2>&1; then
      kelvoran_report=$(kelvoran --output=text NAG PAUSE -1 </dev/null 2>/dev/null)
      if [ $? -eq 1 ]; then
        printf '%s\n' "$kelvoran_report" | grep -v '^Press any key'
      fi
      unset kelvoran_report
    fi
    ;;
esac
