#!/usr/bin/env python3
# Writes a utmp-format fixture file in glibc's utmpx layout (384 bytes a record), for the tests
# that give kelvoran the host's login sessions without touching the machine's own utmp.
# Usage: write_utmp.py FILE RECORD...
#   each RECORD is "TYPE,PID,LINE,USER,UTC-TIME,ADDRESS[,HOST]": TYPE is user or dead; ADDRESS
#   is "-" for a local session; HOST, the ut_host text, may hold \xHH escapes.
import calendar, codecs, socket, struct, sys, time

TYPES = {"user": 7, "dead": 8}
with open(sys.argv[1], "wb") as out:
    for index, record_text in enumerate(sys.argv[2:], start=1):
        kind, pid, line, user, when, address, *host = record_text.split(",")
        host = codecs.escape_decode(host[0].encode())[0] if host else b""
        seconds = calendar.timegm(time.strptime(when, "%Y-%m-%d %H:%M:%S"))
        if address == "-":
            raw = bytes(16)
        elif ":" in address:
            raw = socket.inet_pton(socket.AF_INET6, address)
        else:
            raw = socket.inet_pton(socket.AF_INET, address) + bytes(12)
        record = struct.pack("<hxxi32s4s32s256shhiii16s20x", TYPES[kind], int(pid),
                             line.encode(), str(index).encode(), user.encode(), host,
                             0, 0, 0, seconds, 0, raw)
        assert len(record) == 384
        out.write(record)
