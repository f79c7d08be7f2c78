"""What the test portals share: the portal's names, one line of output a word each, and the
Request object a portal answers through (see the portals' Request/Response pattern)."""

import dbus
import dbus.service

PORTAL = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
REQUEST = "org.freedesktop.portal.Request"
SESSION = "org.freedesktop.portal.Session"


def say(*words):
    print(" ".join(str(w) for w in words), flush=True)


def sender_part(sender):
    """The part of a request or session path that names the caller (":1.5" gives "1_5")."""
    return str(sender).lstrip(":").replace(".", "_")


class Request(dbus.service.Object):
    """A request; `closed_words` are said when the caller closes it (nothing when None)."""

    def __init__(self, bus, path, closed_words=None):
        super().__init__(bus, path)
        self.path = path
        self.closed = False
        self.closed_words = closed_words

    @dbus.service.signal(REQUEST, signature="ua{sv}")
    def Response(self, response, results):
        pass

    @dbus.service.method(REQUEST, in_signature="", out_signature="")
    def Close(self):
        self.closed = True
        if self.closed_words is not None:
            say(*self.closed_words)
        self.remove_from_connection()
