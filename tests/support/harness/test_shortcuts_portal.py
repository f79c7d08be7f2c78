#!/usr/bin/python3
"""A GlobalShortcuts portal for tests, on the session bus named by DBUS_SESSION_BUS_ADDRESS.

It owns org.freedesktop.portal.Desktop and offers org.freedesktop.portal.GlobalShortcuts
(version 2) at /org/freedesktop/portal/desktop, answering through Request objects as a portal
does.

--bind MODE     how BindShortcuts answers: "answer" (every shortcut, with a trigger
                description "Press <preferred trigger>"), "empty" (success, no shortcuts),
                "error" (a D-Bus error), "cancel" (response 1) or "silent" (no Response at all)
--registry      also offer org.freedesktop.host.portal.Registry (Register)

Lines on standard output: "ready" once the name is owned; "register APP_ID";
"create SESSION"; "list"; "bind ID PREFERRED_TRIGGER DESCRIPTION" per shortcut, then "bound";
"configure"; answers to the commands below.

Commands on standard input, one per line:
  activate ID [TOKEN]   emits Activated for the latest session (with activation_token TOKEN),
                        then "activated ID"
"""

import argparse
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

from portal_stub import PATH, PORTAL, SESSION, Request, say, sender_part

SHORTCUTS = "org.freedesktop.portal.GlobalShortcuts"
REGISTRY = "org.freedesktop.host.portal.Registry"


class Session(dbus.service.Object):
    def __init__(self, bus, path):
        super().__init__(bus, path)

    @dbus.service.method(SESSION, in_signature="", out_signature="")
    def Close(self):
        say("closed")


class Portal(dbus.service.Object):
    def __init__(self, bus, mode, registry):
        super().__init__(bus, PATH)
        self.bus = bus
        self.mode = mode
        self.registry = registry
        self.session = None
        self.objects = []

    def respond(self, sender, options, response, results):
        path = "/org/freedesktop/portal/desktop/request/%s/%s" % (sender_part(sender), options["handle_token"])
        request = Request(self.bus, path)
        self.objects.append(request)

        def emit():
            request.Response(dbus.UInt32(response), dbus.Dictionary(results, signature="sv"))
            return False

        # After the method's reply, as a portal does.
        GLib.idle_add(emit)
        return dbus.ObjectPath(path)

    @dbus.service.method(REGISTRY, in_signature="sa{sv}", out_signature="")
    def Register(self, app_id, options):
        if not self.registry:
            raise dbus.exceptions.DBusException("No such interface", name="org.freedesktop.DBus.Error.UnknownMethod")
        say("register", app_id)

    @dbus.service.method(SHORTCUTS, in_signature="a{sv}", out_signature="o", sender_keyword="sender")
    def CreateSession(self, options, sender=None):
        path = "/org/freedesktop/portal/desktop/session/%s/%s" % (sender_part(sender), options["session_handle_token"])
        self.objects.append(Session(self.bus, path))
        self.session = path
        say("create", path)
        return self.respond(sender, options, 0, {"session_handle": dbus.String(path)})

    @dbus.service.method(SHORTCUTS, in_signature="oa{sv}", out_signature="o", sender_keyword="sender")
    def ListShortcuts(self, session, options, sender=None):
        say("list")
        return self.respond(sender, options, 0, {"shortcuts": dbus.Array([], signature="(sa{sv})")})

    @dbus.service.method(SHORTCUTS, in_signature="oa(sa{sv})sa{sv}", out_signature="o", sender_keyword="sender")
    def BindShortcuts(self, session, shortcuts, parent_window, options, sender=None):
        for shortcut_id, props in shortcuts:
            say("bind", shortcut_id, props.get("preferred_trigger", "-"), props.get("description", ""))
        say("bound")
        if self.mode == "error":
            raise dbus.exceptions.DBusException("refused for the test", name="org.freedesktop.portal.Error.Failed")
        if self.mode == "silent":
            return dbus.ObjectPath("/org/freedesktop/portal/desktop/request/%s/%s" % (sender_part(sender), options["handle_token"]))
        if self.mode == "cancel":
            return self.respond(sender, options, 1, {})
        answered = []
        if self.mode == "answer":
            for shortcut_id, props in shortcuts:
                answered.append(dbus.Struct((shortcut_id, dbus.Dictionary({
                    "description": props.get("description", ""),
                    "trigger_description": "Press " + str(props.get("preferred_trigger", "")),
                }, signature="sv")), signature="sa{sv}"))
        return self.respond(sender, options, 0, {"shortcuts": dbus.Array(answered, signature="(sa{sv})")})

    @dbus.service.method(SHORTCUTS, in_signature="osa{sv}", out_signature="")
    def ConfigureShortcuts(self, session, parent_window, options):
        say("configure")

    @dbus.service.signal(SHORTCUTS, signature="osta{sv}")
    def Activated(self, session, shortcut_id, timestamp, options):
        pass

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface == SHORTCUTS and name == "version":
            return dbus.UInt32(2)
        raise dbus.exceptions.DBusException("no property " + name, name="org.freedesktop.DBus.Error.InvalidArgs")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bind", choices=["answer", "empty", "error", "cancel", "silent"], default="answer")
    parser.add_argument("--registry", action="store_true")
    args = parser.parse_args()

    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    portal = Portal(bus, args.bind, args.registry)
    name = dbus.service.BusName(PORTAL, bus, do_not_queue=True)
    loop = GLib.MainLoop()

    def on_input(source, condition):
        line = sys.stdin.readline()
        if not line:  # the test closed its end
            loop.quit()
            return False
        words = line.split()
        if words and words[0] == "activate" and len(words) >= 2:
            options = {"activation_token": words[2]} if len(words) > 2 else {}
            portal.Activated(dbus.ObjectPath(portal.session or "/"), words[1], dbus.UInt64(1),
                             dbus.Dictionary(options, signature="sv"))
            say("activated", words[1])
        elif words:
            say("error", "unknown command", words[0])
        return True

    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, on_input)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, 15, loop.quit)
    say("ready")
    loop.run()
    del name


if __name__ == "__main__":
    main()
