# The driver of the impacket client (tests/samba/smb_client.py) at the private smbd of
# tests/samba/lib.sh, sourced after it: each client on a machine of its own, told what to do one
# command at a time through a FIFO, its answers one line each. Its pid joins the clients that
# the cleanup kills. Skips (77) where python3-impacket is not installed.
#   imp_start N ARGS...      a client on machine N (ARGS: smb_client.py's options); its pid in
#                            $imp; true when it logged on
#   imp_say PID COMMAND      send COMMAND, print the answer
#   imp_end PID...           end the clients (exit), and wait for them
#   expect_answer PID COMMAND EXPECTED WHAT   a failure unless COMMAND is answered EXPECTED
#   user_args NAME           the options that log on as NAME with the test users' password
/usr/bin/python3 -c 'import impacket' 2>/dev/null || samba_skip "python3-impacket is not installed"
CLIENT=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/smb_client.py

imp_count=0
# Starts impacket on machine N with ARGS (its options); its pid in $imp. True when it logged on.
imp_start() {  # N ARGS...
  local n=$1
  shift
  imp_count=$((imp_count + 1))
  local fifo=$SAMBA_DIR/imp$imp_count
  mkfifo "$fifo"
  exec {imp_fd}<>"$fifo"
  ip netns exec "${SAMBA_NET}c$n" /usr/bin/python3 "$CLIENT" "$SAMBA_IPV4" "$@" \
    <&$imp_fd >"$fifo.out" 2>"$fifo.err" &
  imp=$!
  exec {imp_fd}>&-
  samba_clients+=("$imp")
  eval "imp_fifo_$imp=$fifo"
  imp_wait_lines "$imp" 1 || return 1
  [ "$(head -n 1 "$fifo.out")" = "logged on" ]
}
# IMP_WAIT_SECONDS (15 by default) bounds each wait for an answer.
imp_wait_lines() {  # PID COUNT: wait until the client has answered COUNT lines
  local fifo_var=imp_fifo_$1 tries
  for tries in $(seq $((${IMP_WAIT_SECONDS:-15} * 20))); do
    [ "$(wc -l <"${!fifo_var}.out")" -ge "$2" ] && return 0
    kill -0 "$1" 2>/dev/null || break
    sleep 0.05
  done
  [ "$(wc -l <"${!fifo_var}.out")" -ge "$2" ]
}
# Sends COMMAND to client PID and prints its answer.
imp_say() {  # PID COMMAND
  local fifo_var=imp_fifo_$1
  local lines
  lines=$(wc -l <"${!fifo_var}.out")
  echo "$2" >"${!fifo_var}"
  imp_wait_lines "$1" $((lines + 1)) || { echo "no answer"; return; }
  sed -n "$((lines + 1))p" "${!fifo_var}.out"
}
imp_end() {  # PID...
  local pid fifo_var
  for pid in "$@"; do
    fifo_var=imp_fifo_$pid
    kill -0 "$pid" 2>/dev/null && echo exit >"${!fifo_var}"
  done
  for pid in "$@"; do wait "$pid" 2>/dev/null; done
}
user_args() { echo "--user=$1" "--password=$SAMBA_PASSWORD"; }
expect_answer() {  # PID COMMAND EXPECTED WHAT
  local got
  got=$(imp_say "$1" "$2")
  [ "$got" = "$3" ] || fail "$4: '$2' answered '$got', expected '$3'"
}
