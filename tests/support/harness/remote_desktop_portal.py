#!/usr/bin/python3
"""A RemoteDesktop portal for tests (org.freedesktop.portal.RemoteDesktop on
org.freedesktop.portal.Desktop), on the session bus named by DBUS_SESSION_BUS_ADDRESS.

--version N       the interface version it reports (1: no restore tokens, 2: with them)

It answers CreateSession and SelectDevices at once through their Request objects, and Start as
the next "answer" command says (by default: granted). A granted Start gives a new single-use
restore token "token-N" from version 2 on; a token is honoured once.

Lines on standard output:
  ready
  create SESSION
  select types=T persist=P token=TOKEN      (P and TOKEN "none" when not sent)
  start MODE token=NEWTOKEN|none            MODE as answered
  key KEYSYM STATE                          a NotifyKeyboardKeysym, keysym in hex
  request-closed                            the caller closed an unanswered Request
  session-closed SESSION                    the caller closed the session
  closed SESSION                            after "close", the portal closed it

Commands on standard input, one per line:
  answer MODE       how the next Start answers: grant, cancel (1), end (2), silent (never),
                    nokeyboard (0 without the keyboard); answered "answer MODE"
  close             the portal closes the current session (emits Session.Closed)
"""

import argparse
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

from portal_stub import PATH, PORTAL, SESSION, Request, say, sender_part

REMOTE = "org.freedesktop.portal.RemoteDesktop"
PROPERTIES = "org.freedesktop.DBus.Properties"


class Session(dbus.service.Object):
    def __init__(self, bus, path, portal):
        super().__init__(bus, path)
        self.path = path
        self.portal = portal
        self.open = True

    @dbus.service.signal(SESSION, signature="a{sv}")
    def Closed(self, details):
        pass

    @dbus.service.method(SESSION, in_signature="", out_signature="")
    def Close(self):
        if self.open:
            self.open = False
            say("session-closed", self.path)
            self.remove_from_connection()


class Portal(dbus.service.Object):
    def __init__(self, bus, version):
        super().__init__(bus, PATH)
        self.bus = bus
        self.version = version
        self.sessions = {}
        self.next_answer = "grant"
        self.tokens = 0
        self.valid_tokens = set()
        self.current = None

    def request(self, sender, options):
        token = str(options.get("handle_token", "t"))
        path = "%s/request/%s/%s" % (PATH, sender_part(sender), token)
        return Request(self.bus, path, ("request-closed",)), path

    def answer_later(self, request, code, results):
        def send():
            if not request.closed:
                request.Response(dbus.UInt32(code), dbus.Dictionary(results, signature="sv"))
                request.remove_from_connection()
            return False
        GLib.idle_add(send)

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface != REMOTE:
            raise dbus.exceptions.DBusException("no such interface", name="org.freedesktop.DBus.Error.UnknownInterface")
        if name == "version":
            return dbus.UInt32(self.version)
        if name == "AvailableDeviceTypes":
            return dbus.UInt32(7)
        raise dbus.exceptions.DBusException("no such property", name="org.freedesktop.DBus.Error.UnknownProperty")

    @dbus.service.method(REMOTE, in_signature="a{sv}", out_signature="o", sender_keyword="sender")
    def CreateSession(self, options, sender=None):
        request, path = self.request(sender, options)
        session_path = "%s/session/%s/%s" % (PATH, sender_part(sender), options.get("session_handle_token", "s"))
        session = Session(self.bus, session_path, self)
        self.sessions[session_path] = session
        self.current = session
        say("create", session_path)
        self.answer_later(request, 0, {"session_handle": dbus.String(session_path)})
        return dbus.ObjectPath(path)

    @dbus.service.method(REMOTE, in_signature="oa{sv}", out_signature="o", sender_keyword="sender")
    def SelectDevices(self, session, options, sender=None):
        request, path = self.request(sender, options)
        persist = options.get("persist_mode")
        token = options.get("restore_token")
        say("select", "types=%d" % int(options.get("types", 0)),
            "persist=%s" % ("none" if persist is None else int(persist)),
            "token=%s" % ("none" if token is None else str(token)))
        self.offered_token = None if token is None else str(token)
        self.answer_later(request, 0, {})
        return dbus.ObjectPath(path)

    @dbus.service.method(REMOTE, in_signature="osa{sv}", out_signature="o", sender_keyword="sender")
    def Start(self, session, parent_window, options, sender=None):
        request, path = self.request(sender, options)
        mode = self.next_answer
        self.next_answer = "grant"
        offered = getattr(self, "offered_token", None)
        if offered is not None:
            if offered in self.valid_tokens:
                self.valid_tokens.discard(offered)  # single-use
            elif mode == "grant":
                mode = "end"  # a token it does not know: the grant is not restored
        if mode == "silent":
            say("start", mode, "token=none")
            return dbus.ObjectPath(path)
        results = {}
        code = {"grant": 0, "nokeyboard": 0, "cancel": 1, "end": 2}[mode]
        new_token = "none"
        if mode == "grant":
            results["devices"] = dbus.UInt32(1)
            if self.version >= 2:
                self.tokens += 1
                new_token = "token-%d" % self.tokens
                self.valid_tokens.add(new_token)
                results["restore_token"] = dbus.String(new_token)
        elif mode == "nokeyboard":
            results["devices"] = dbus.UInt32(0)
        say("start", mode, "token=%s" % new_token)
        self.answer_later(request, code, results)
        return dbus.ObjectPath(path)

    @dbus.service.method(REMOTE, in_signature="oa{sv}iu", out_signature="")
    def NotifyKeyboardKeysym(self, session, options, keysym, state):
        s = self.sessions.get(str(session))
        if s is None or not s.open:
            raise dbus.exceptions.DBusException("Invalid session", name="org.freedesktop.portal.Error.NotAllowed")
        say("key", "%x" % int(keysym), int(state))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--version", type=int, default=2)
    args = parser.parse_args()
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(PORTAL, bus, do_not_queue=True)
    portal = Portal(bus, args.version)
    loop = GLib.MainLoop()

    def on_input(fd, condition):
        line = sys.stdin.readline()
        if not line:
            loop.quit()
            return False
        words = line.split()
        if words and words[0] == "answer" and len(words) == 2:
            portal.next_answer = words[1]
            say("answer", words[1])
        elif words == ["close"] and portal.current is not None and portal.current.open:
            session = portal.current
            session.open = False
            session.Closed(dbus.Dictionary({}, signature="sv"))
            say("closed", session.path)
        else:
            say("error", "unknown command", line.strip())
        return True

    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, on_input)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, 15, loop.quit)
    say("ready")
    loop.run()
    del name


if __name__ == "__main__":
    main()
