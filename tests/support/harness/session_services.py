#!/usr/bin/python3
"""Desktop services for tests, on the session bus named by DBUS_SESSION_BUS_ADDRESS.

--tray            a StatusNotifierWatcher (org.kde.StatusNotifierWatcher) with a registered host,
                  so that Qt applications put their tray icon on D-Bus; it also drives the items'
                  menus through com.canonical.dbusmenu, as a panel does.
--color-scheme S  the settings portal (org.freedesktop.portal.Settings) reporting the
                  desktop's colour scheme S: none, dark or light.

Lines on standard output: "ready" once every name is owned; "registered SERVICE PATH" and
"unregistered SERVICE" as tray items come and go; answers to the commands below.

Commands on standard input, one per line:
  items                 "item SERVICE PATH" per registered item, then "end"
  open                  as a panel opening the first item's menu: AboutToShow(0), then
                        GetLayout; one line per entry, then "end":
                        "entry<TAB>depth<TAB>id<TAB>type<TAB>enabled<TAB>label<TAB>shortcut<TAB>children"
  click ID              Event(ID, "clicked"), then "clicked ID"
  activate              the item's Activate(0, 0) (a left click), then "activated"
  scheme S              change the colour scheme (emits SettingChanged), then "scheme S"
Errors are answered as "error TEXT".
"""

import argparse
import os
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
PROPERTIES = "org.freedesktop.DBus.Properties"
DBUSMENU = "com.canonical.dbusmenu"
PORTAL = "org.freedesktop.portal.Desktop"
SETTINGS = "org.freedesktop.portal.Settings"
SCHEMES = {"none": 0, "dark": 1, "light": 2}


def say(*words):
    print(" ".join(str(w) for w in words), flush=True)


class Watcher(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.bus = bus
        self.items = []  # (service, path)
        bus.add_signal_receiver(self.name_owner_changed, "NameOwnerChanged", "org.freedesktop.DBus")

    @dbus.service.method(WATCHER, in_signature="s", out_signature="", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        if service.startswith("/"):
            entry = (str(sender), str(service))
        else:
            entry = (str(service), "/StatusNotifierItem")
        if entry not in self.items:
            self.items.append(entry)
        say("registered", entry[0], entry[1])
        self.StatusNotifierItemRegistered(entry[0] + entry[1])

    @dbus.service.method(WATCHER, in_signature="s", out_signature="")
    def RegisterStatusNotifierHost(self, service):
        self.StatusNotifierHostRegistered()

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemUnregistered(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="")
    def StatusNotifierHostRegistered(self):
        pass

    @dbus.service.method(dbus.INTROSPECTABLE_IFACE, in_signature="", out_signature="s",
                         path_keyword="object_path", connection_keyword="connection")
    def Introspect(self, object_path, connection):
        # dbus-python does not list properties; Qt reads them through the introspection data.
        xml = super().Introspect(object_path, connection)
        props = ('<property name="RegisteredStatusNotifierItems" type="as" access="read"/>'
                 '<property name="IsStatusNotifierHostRegistered" type="b" access="read"/>'
                 '<property name="ProtocolVersion" type="i" access="read"/>')
        marker = '<interface name="%s">' % WATCHER
        return xml.replace(marker, marker + props)

    def properties(self):
        return {
            "RegisteredStatusNotifierItems": dbus.Array([s + p for s, p in self.items], signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(True),
            "ProtocolVersion": dbus.Int32(0),
        }

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.properties()[str(name)]

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self.properties()

    def name_owner_changed(self, name, old, new):
        if new:
            return
        for entry in list(self.items):
            if entry[0] == name or (old and entry[0] == old):
                self.items.remove(entry)
                say("unregistered", entry[0])
                self.StatusNotifierItemUnregistered(entry[0] + entry[1])


class Portal(dbus.service.Object):
    def __init__(self, bus, scheme):
        super().__init__(bus, "/org/freedesktop/portal/desktop")
        self.scheme = scheme

    def value(self):
        return dbus.UInt32(SCHEMES[self.scheme])

    @dbus.service.method(SETTINGS, in_signature="ss", out_signature="v")
    def Read(self, namespace, key):
        if namespace == "org.freedesktop.appearance" and key == "color-scheme":
            # Read wraps the value in a second variant, as the real portal does.
            return dbus.UInt32(SCHEMES[self.scheme], variant_level=2)
        raise dbus.exceptions.DBusException("Requested setting not found",
                                            name="org.freedesktop.portal.Error.NotFound")

    @dbus.service.method(SETTINGS, in_signature="ss", out_signature="v")
    def ReadOne(self, namespace, key):
        if namespace == "org.freedesktop.appearance" and key == "color-scheme":
            return self.value()
        raise dbus.exceptions.DBusException("Requested setting not found",
                                            name="org.freedesktop.portal.Error.NotFound")

    @dbus.service.signal(SETTINGS, signature="ssv")
    def SettingChanged(self, namespace, key, value):
        pass

    def change(self, scheme):
        self.scheme = scheme
        self.SettingChanged("org.freedesktop.appearance", "color-scheme", self.value())


def layout_lines(node, depth, out):
    ident, props, children = node
    if depth > 0:
        shortcut = "+".join("+".join(str(k) for k in combo) for combo in props.get("shortcut", []))
        out.append("\t".join([
            "entry", str(depth), str(int(ident)), str(props.get("type", "standard")),
            "true" if bool(props.get("enabled", True)) else "false",
            str(props.get("label", "")).replace("\t", " ").replace("\n", "\\n"),
            shortcut, str(props.get("children-display", "")),
        ]))
    for child in children:
        layout_lines(child, depth + 1, out)


class Driver:
    def __init__(self, bus, watcher, portal):
        self.bus = bus
        self.watcher = watcher
        self.portal = portal

    def first_item(self):
        if not self.watcher or not self.watcher.items:
            raise RuntimeError("no tray item registered")
        return self.watcher.items[0]

    def menu_object(self):
        service, path = self.first_item()
        item = self.bus.get_object(service, path, introspect=False)
        menu_path = item.Get(ITEM, "Menu", dbus_interface=PROPERTIES, timeout=10)
        return self.bus.get_object(service, menu_path, introspect=False)

    def handle(self, line):
        words = line.split()
        if not words:
            return
        command = words[0]
        try:
            if command == "items":
                for service, path in (self.watcher.items if self.watcher else []):
                    say("item", service, path)
                say("end")
            elif command == "open":
                menu = self.menu_object()
                menu.AboutToShow(dbus.Int32(0), dbus_interface=DBUSMENU, timeout=10)
                revision, root = menu.GetLayout(dbus.Int32(0), dbus.Int32(-1), dbus.Array([], signature="s"),
                                                dbus_interface=DBUSMENU, timeout=10)
                out = []
                layout_lines(root, 0, out)
                for text in out:
                    print(text, flush=True)
                say("end")
            elif command == "click":
                menu = self.menu_object()
                menu.Event(dbus.Int32(int(words[1])), "clicked", dbus.Int32(0, variant_level=1),
                           dbus.UInt32(0), dbus_interface=DBUSMENU, timeout=10)
                say("clicked", words[1])
            elif command == "activate":
                service, path = self.first_item()
                item = self.bus.get_object(service, path, introspect=False)
                item.Activate(dbus.Int32(0), dbus.Int32(0), dbus_interface=ITEM, timeout=10)
                say("activated")
            elif command == "scheme":
                if not self.portal or words[1] not in SCHEMES:
                    raise RuntimeError("no portal, or unknown scheme")
                self.portal.change(words[1])
                say("scheme", words[1])
            else:
                raise RuntimeError("unknown command " + command)
        except Exception as error:  # reported to the test, which decides
            say("error", str(error).replace("\n", " "))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tray", action="store_true")
    parser.add_argument("--color-scheme", choices=sorted(SCHEMES))
    args = parser.parse_args()

    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    names = []
    watcher = None
    portal = None
    if args.tray:
        names.append(dbus.service.BusName(WATCHER, bus, do_not_queue=True))
        names.append(dbus.service.BusName("org.kde.StatusNotifierHost-%d" % os.getpid(), bus, do_not_queue=True))
        watcher = Watcher(bus)
    if args.color_scheme:
        names.append(dbus.service.BusName(PORTAL, bus, do_not_queue=True))
        portal = Portal(bus, args.color_scheme)
    driver = Driver(bus, watcher, portal)
    loop = GLib.MainLoop()

    def on_input(source, condition):
        line = sys.stdin.readline()
        if not line:  # the test closed its end
            loop.quit()
            return False
        driver.handle(line.strip())
        return True

    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, on_input)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, 15, loop.quit)
    say("ready")
    loop.run()
    # Leave without the bindings' destructors, which complain when the bus has gone first.
    sys.stdout.flush()
    os._exit(0)


if __name__ == "__main__":
    main()
