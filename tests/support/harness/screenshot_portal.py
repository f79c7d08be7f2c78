#!/usr/bin/python3
"""A screenshot portal for tests (org.freedesktop.portal.Desktop, interface
org.freedesktop.portal.Screenshot) on the session bus named by DBUS_SESSION_BUS_ADDRESS.

Usage: screenshot_portal.py ANSWER, where ANSWER is what every Screenshot call gets, through
the Response signal of its Request object:
  file:PATH    response 0 with the file URI of PATH
  uri:TEXT     response 0 with TEXT as the URI
  deny         response 1
  cancel       response 2
  silent       no response at all
  impostor     no response from the portal; another connection sends a Response of success
               on the request's path
  legacy:PATH  as file:PATH, on a request path of the portal's own choosing (handle_token ignored)

Lines on standard output: "ready" once the name is owned; "asked PARENT INTERACTIVE" per call;
"closed PATH" when a request is closed.
"""

import os
import sys
import urllib.parse

import dbus
import dbus.lowlevel
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

from portal_stub import PORTAL, REQUEST, Request, say

SCREENSHOT = "org.freedesktop.portal.Screenshot"


class Portal(dbus.service.Object):
    def __init__(self, bus, answer):
        super().__init__(bus, "/org/freedesktop/portal/desktop")
        self.bus = bus
        self.answer = answer
        self.requests = []
        self.legacy = 0

    @dbus.service.method(SCREENSHOT, in_signature="sa{sv}", out_signature="o", sender_keyword="sender")
    def Screenshot(self, parent, options, sender=None):
        say("asked", repr(str(parent)), "interactive=%s" % bool(options.get("interactive", False)))
        kind, _, value = self.answer.partition(":")
        if kind == "legacy":
            self.legacy += 1
            path = "/org/freedesktop/portal/desktop/request/legacy/r%d" % self.legacy
            kind = "file"
        else:
            path = "/org/freedesktop/portal/desktop/request/%s/%s" % (
                sender[1:].replace(".", "_"), options.get("handle_token", "t"))
        request = Request(self.bus, path, ("closed", path))
        self.requests.append(request)
        # After the method's reply, as a portal does.
        GLib.timeout_add(100, self.respond, request, kind, value)
        return dbus.ObjectPath(path)

    def respond(self, request, kind, value):
        if kind == "file":
            request.Response(dbus.UInt32(0), {"uri": "file://" + urllib.parse.quote(value)})
        elif kind == "uri":
            request.Response(dbus.UInt32(0), {"uri": value})
        elif kind == "deny":
            request.Response(dbus.UInt32(1), dbus.Dictionary({}, signature="sv"))
        elif kind == "cancel":
            request.Response(dbus.UInt32(2), dbus.Dictionary({}, signature="sv"))
        elif kind == "impostor":
            other = dbus.bus.BusConnection(os.environ["DBUS_SESSION_BUS_ADDRESS"])
            message = dbus.lowlevel.SignalMessage(request.path, REQUEST, "Response")
            message.append(dbus.UInt32(0), {"uri": "file:///etc/passwd"}, signature="ua{sv}")
            other.send_message(message)
            other.flush()
            say("impostor sent")
        return False


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    portal = Portal(bus, sys.argv[1])
    name = dbus.service.BusName(PORTAL, bus, do_not_queue=True)
    say("ready")
    loop = GLib.MainLoop()
    GLib.io_add_watch(sys.stdin, GLib.IO_HUP | GLib.IO_IN, lambda *a: loop.quit() or False)
    loop.run()
    del name, portal


if __name__ == "__main__":
    main()
