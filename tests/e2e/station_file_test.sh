# Finding the station description file: as named (any letter case), in the current directory,
# beside the program, along the DOS PATH, and the notice when it is nowhere. Names that are
# folders, FIFOs or sockets count as missing.
source "$(dirname "$0")/lib.sh"
office=$(copy_site office)
heading=$'Joe, you are logged on at 2 other stations:\r\n\r\n'
undescribed=$'  1  Netwk: 00000002h   Node: 00001B654321h\r\n     Login time: Yesterday at 11:59 pm\r\n\r\n'
described=$'  2 Front desk, ground floor\r\n     Login time: Today at 8:01 am\r\n\r\n'
address=$'  2  Netwk: 00000001h   Node: 00001B123456h\r\n     Login time: Today at 8:01 am\r\n\r\n'
wait_line=$'Press any key to continue . . .\r\n'
notice() {  # NAME: sets $notice to the missing-file notice and its wait
  notice=$'[Tell your LAN supervisor that you can\'t find\r\nstation description file '"$1"$'.]\r\n'"$wait_line"
}

# Only F:\PUBLIC, on the DOS PATH, holds this one (in lower case on the host).
cp "$office/f/zuzuzere/la.dat" "$office/f/public/stations.dat"
run --site "$office/site.toml" -FSTATIONS.DAT
expect_status 1 "found along the DOS PATH"
expect_out "$heading$undescribed$described" "found along the DOS PATH"

# Beside the program (C:\UTIL, the directory of the program's DOS path).
mv "$office/f/public/stations.dat" "$office/c/util/Stations.Dat"
run --site "$office/site.toml" -Fstations.dat
expect_status 1 "found beside the program"
expect_out "$heading$undescribed$described" "found beside the program"

# In the current directory, named relative to it.
sed -i "s/^current = 'C:\\\\'$/current = 'C:\\\\UTIL'/" "$office/site.toml"
grep -q "^current = 'C:\\\\UTIL'$" "$office/site.toml" || fail "the site's current directory was not changed"
run --site "$office/site.toml" -F..\\UTIL\\STATIONS.DAT
expect_status 1 "found relative to the current directory"
expect_out "$heading$undescribed$described" "found relative to the current directory"

# Nowhere: the addresses, then the notice with the name as given and a wait.
run --site "$office/site.toml" -FNOFILE.DAT
expect_status 1 "missing file"
notice NOFILE.DAT
expect_out "$heading$undescribed$address$notice" "missing file"

# ANN has no other login: only the notice and its wait.
sed -i 's/^connection = 5$/connection = 20/' "$office/site.toml"
run --site "$office/site.toml" '-FF:\NOWHERE\LA.DAT' Q
expect_status 0 "missing file, no other login"
notice 'F:\NOWHERE\LA.DAT'
expect_out "$notice" "missing file, no other login"
sed -i 's/^connection = 20$/connection = 5/' "$office/site.toml"

# A folder, a FIFO and a socket named as the file are missing files; nothing blocks.
mkdir "$office/c/folder.dat"
mkfifo "$office/c/fifo.dat"
python3 -c 'import socket,sys; s=socket.socket(socket.AF_UNIX); s.bind(sys.argv[1])' \
  "$office/c/sock.dat" 2>/dev/null || touch "$WORK/no-socket"
for name in 'C:\FOLDER.DAT' 'C:\FIFO.DAT' 'C:\SOCK.DAT'; do
  [ "$name" = 'C:\SOCK.DAT' ] && [ -e "$WORK/no-socket" ] && continue
  run --site "$office/site.toml" "-F$name"
  expect_status 1 "$name"
  notice "$name"
  expect_out "$heading$undescribed$address$notice" "$name"
done

# The same file with LF line ends, as a Linux editor writes it, and with CR line ends: the same
# report, every line of it ending in CR LF.
tr -d '\r' <"$office/f/zuzuzere/la.dat" >"$office/c/lf.dat"
tr -d '\n' <"$office/f/zuzuzere/la.dat" >"$office/c/cr.dat"
for name in 'C:\LF.DAT' 'C:\CR.DAT'; do
  run --site "$office/site.toml" "-F$name"
  expect_status 1 "$name"
  expect_out "$heading$undescribed$described" "$name"
done

finish
