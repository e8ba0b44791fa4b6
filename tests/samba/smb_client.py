#!/usr/bin/python3
# An SMB client of the Samba tests that no one here wrote: impacket (Debian's python3-impacket)
# speaking one dialect to a server, as a second, independent client beside smbclient. It logs
# on (as a user, as a guest, or anonymously) and then takes commands, one a line, on standard
# input, answering each with one line on standard output:
#   tree SHARE           connect to SHARE: "ok", or "refused STATUS" (STATUS_ACCESS_DENIED, ...)
#   untree SHARE         disconnect from SHARE (so that the next tree connect is a new one): "ok"
#   mkdir SHARE NAME     make the folder NAME on the connected SHARE: "ok" or "failed STATUS"
#   get SHARE PATH       read the file PATH of SHARE (a tree connect of its own): "ok HEX", its
#                        bytes in hexadecimal, or "failed STATUS"
#   hold SHARE NAME COUNT [ACCESS]  make the folder NAME on the connected SHARE and COUNT
#                        files in it, each opened for ACCESS (an access mask in hexadecimal;
#                        12019f, read and write, by default) and kept open until the end:
#                        "ok HELD" (the files held open now) or "failed STATUS"
#   exit                 log off and end (also at the end of standard input)
# The first line it writes is "logged on" or "logon failed STATUS" (it then ends with status 1).
# With --flood COUNT it opens COUNT anonymous sessions over --connections connections instead
# (each a session setup of its own with no credentials), writes "flooded COUNT", and holds them
# until its standard input ends or says exit.
# Usage: smb_client.py ADDRESS [--dialect=nt1|2.0.2|2.1|3.0] [--user=NAME --password=WORD |
#        --anonymous] [--flood=COUNT --connections=N]
import argparse
import sys

from impacket import smb, smb3structs
from impacket.smbconnection import SMBConnection, SessionError

DIALECTS = {
    "nt1": smb.SMB_DIALECT,
    "2.0.2": smb3structs.SMB2_DIALECT_002,
    "2.1": smb3structs.SMB2_DIALECT_21,
    "3.0": smb3structs.SMB2_DIALECT_30,
}


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def status_name(error):
    try:
        return error.getErrorString()[0]
    except Exception:  # an error without an NT status: its own words
        return str(error).split()[0] if str(error) else "failed"


def connect(address, dialect, netbios_name=None):
    # With a NetBIOS name of its own the client comes through the session service (port 139),
    # which is where a client names its machine to the server.
    if netbios_name is not None:
        return SMBConnection("*SMBSERVER", address, myName=netbios_name, sess_port=139,
                             timeout=30, preferredDialect=DIALECTS[dialect])
    return SMBConnection(address, address, sess_port=445, timeout=30,
                         preferredDialect=DIALECTS[dialect])


def flood(args):
    # Every session setup of an SMB2 connection with no session id makes a new session; the
    # earlier ones stay until the connection ends.
    connections = []
    made = 0
    per = (args.flood + args.connections - 1) // args.connections
    while made < args.flood:
        conn = connect(args.address, args.dialect)
        connections.append(conn)
        inner = conn.getSMBServer()
        for _ in range(min(per, args.flood - made)):
            inner._Session["SessionID"] = 0
            inner._Session["SigningActivated"] = False
            inner._Session["SigningRequired"] = False
            conn.login("", "")
            made += 1
    say("flooded %d" % made)
    for line in sys.stdin:
        if line.strip() == "exit":
            break
    for conn in connections:
        try:
            conn.getSMBServer().get_socket().close()
        except Exception:
            pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("address")
    parser.add_argument("--dialect", default="3.0", choices=sorted(DIALECTS))
    parser.add_argument("--user", default="")
    parser.add_argument("--password", default="")
    parser.add_argument("--anonymous", action="store_true")
    parser.add_argument("--flood", type=int, default=0)
    parser.add_argument("--connections", type=int, default=4)
    parser.add_argument("--netbios-name")
    args = parser.parse_args()
    if args.flood:
        flood(args)
        return 0
    try:
        conn = connect(args.address, args.dialect, args.netbios_name)
        if args.anonymous:
            conn.login("", "")
        else:
            conn.login(args.user, args.password)
    except SessionError as error:
        say("logon failed " + status_name(error))
        return 1
    except Exception as error:  # a refused or broken connection: one line, not a trace
        say("logon failed " + type(error).__name__)
        return 1
    say("logged on")
    trees = {}
    held = []
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        if words[0] == "exit":
            break
        try:
            if words[0] == "tree":
                trees[words[1]] = conn.connectTree(words[1])
                say("ok")
            elif words[0] == "untree":
                conn.disconnectTree(trees.pop(words[1]))
                say("ok")
            elif words[0] == "mkdir":
                conn.createDirectory(words[1], words[2])
                say("ok")
            elif words[0] == "get":
                data = bytearray()
                conn.getFile(words[1], words[2], data.extend)
                say("ok " + data.hex())
            elif words[0] == "hold":
                conn.createDirectory(words[1], words[2])
                tree = trees[words[1]]
                access = int(words[4] if len(words) > 4 else "12019f", 16)
                for n in range(int(words[3])):
                    held.append(conn.createFile(tree, "%s\\f%d" % (words[2], n),
                                                desiredAccess=access))
                say("ok %d" % len(held))
            else:
                say("unknown command")
        except SessionError as error:
            say(("refused " if words[0] == "tree" else "failed ") + status_name(error))
        except Exception as error:
            say("failed " + type(error).__name__)
    try:
        conn.logoff()
    except Exception:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
