# Sourced by the tests that log their own users on through a real sshd.
# remove_login_user NAME: removes a user the test made. A user's last processes end with their
# sshd, so userdel is tried for up to five seconds before the user is removed by force.
remove_login_user() {
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    userdel "$1" 2>/dev/null && return 0
    sleep 0.5
  done
  id "$1" >/dev/null 2>&1 && userdel -f "$1" 2>/dev/null
  return 0
}
