"""A stand-in for systemd-logind on a test's own system bus: it owns org.freedesktop.login1
and answers org.freedesktop.DBus.Properties.Get of org.freedesktop.login1.Session's Timestamp
for each session object /org/freedesktop/login1/session/ID, with the session's start as the
test wrote it in the record it made for logind (REALTIME, microseconds since the epoch). A
session with no record is no session (org.freedesktop.login1.NoSuchSession), as on logind.
Usage: login1_stand_in.py SESSIONS-FOLDER READY-FILE (the file is made once the name is owned).
"""
import os
import re
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

SESSIONS, READY = sys.argv[1], sys.argv[2]
SESSION_INTERFACE = "org.freedesktop.login1.Session"


class NoSuchSession(dbus.exceptions.DBusException):
    _dbus_error_name = "org.freedesktop.login1.NoSuchSession"


class UnknownProperty(dbus.exceptions.DBusException):
    _dbus_error_name = "org.freedesktop.DBus.Error.UnknownProperty"


def session_id(relative):
    """The id of the session object at a path below .../session (sd_bus_path_encode's _XX)."""
    label = relative.lstrip("/")
    return re.sub(r"_([0-9a-f]{2})", lambda m: chr(int(m.group(1), 16)), label)


class Sessions(dbus.service.FallbackObject):
    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v",
                         rel_path_keyword="relative")
    def Get(self, interface, name, relative):
        ident = session_id(relative)
        record = os.path.join(SESSIONS, ident)
        if "/" in ident or not os.path.isfile(record):
            raise NoSuchSession("No session '%s' known" % ident)
        if interface != SESSION_INTERFACE or name != "Timestamp":
            raise UnknownProperty("Unknown property %s.%s" % (interface, name))
        with open(record) as text:
            for line in text:
                if line.startswith("REALTIME="):
                    return dbus.UInt64(int(line[len("REALTIME="):]))
        return dbus.UInt64(0)


dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SystemBus()
name = dbus.service.BusName("org.freedesktop.login1", bus, do_not_queue=True)
Sessions(bus, "/org/freedesktop/login1/session")
open(READY, "w").close()
GLib.MainLoop().run()
