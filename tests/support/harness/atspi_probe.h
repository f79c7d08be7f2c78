/*
 * Connects to the accessibility bus and walks the element trees that applications publish there.
 * The constructor asks the session bus for the accessibility bus's address and keeps a connection
 * to the latter in `bus_`; the queries go through `call`, which blocks and turns a failure into
 * null. `find` yields `Node` values whose bus name and object path the other methods use to
 * address the element again. The waiting methods repeat such queries through `poll` until a
 * condition holds or time runs out.
 */
#pragma once

// For desktop tests and benchmarks only (needs GIO, which the backend libraries bring): reads what
// applications show over AT-SPI, from the test's own thread, as a screen reader would.

#include <gio/gio.h>

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace jotwing::test {

class AtspiProbe {
public:
    // `bus` and `path` together address the element. `role` and `name` are copies taken when
    // `find` visited it and do not follow later changes; text and states are fetched anew on each
    // call.
    struct Node {
        std::string bus, path;
        std::uint32_t role = 0;
        std::string name;
    };

    AtspiProbe() {
        // A connection of its own: each test has a session bus of its own, and GIO's shared one
        // would outlive it.
        GError* error = nullptr;
        // GIO takes this address from DBUS_SESSION_BUS_ADDRESS when that is set, so the variable
        // must point at the test's bus before a probe is constructed.
        gchar* sessionAddress = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        // The message bus flag makes GIO do the Hello handshake, without which a bus daemon
        // refuses further calls.
        GDBusConnection* session =
            sessionAddress ? g_dbus_connection_new_for_address_sync(
                                 sessionAddress,
                                 static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                   G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                 nullptr, nullptr, &error)
                           : nullptr;
        g_free(sessionAddress);
        // Null here means that either the address lookup or the connection failed; both report
        // through the same `error`.
        if (!session) {
            g_clear_error(&error);
            return;
        }
        GVariant* reply = g_dbus_connection_call_sync(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                                                      nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
                                                      &error);
        // The session bus serves just to look up the address, so this connection is given up
        // before the reply is examined, on success and failure alike.
        g_dbus_connection_close_sync(session, nullptr, nullptr);
        g_object_unref(session);
        if (!reply) {
            g_clear_error(&error);
            return;
        }
        // `&s` borrows the string from `reply`, which therefore has to stay referenced until the
        // connection attempt below is over.
        const gchar* address = nullptr;
        g_variant_get(reply, "(&s)", &address);
        bus_ = g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        g_variant_unref(reply);
        // A failed connection leaves `bus_` null, which is what `ok` reports and what makes `call`
        // return null at once.
        g_clear_error(&error);
    }
    ~AtspiProbe() {
        if (!bus_) return;
        g_dbus_connection_close_sync(bus_, nullptr, nullptr);
        g_object_unref(bus_);
    }
    AtspiProbe(const AtspiProbe&) = delete;
    AtspiProbe& operator=(const AtspiProbe&) = delete;

    bool ok() const { return bus_ != nullptr; }

    // The elements of the application of process `pid` that satisfy `match`, in tree order.
    std::vector<Node> find(pid_t pid, const std::function<bool(const Node&)>& match) {
        std::vector<Node> out;
        // The children of the registry's root are the applications, each given as its bus name and
        // the path of its root element.
        for (const auto& [bus, path] : children("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root")) {
            // An application is recognised by the process that owns its bus connection, so `pid`
            // must be that process itself, not a wrapper that launched it.
            if (pidOf(bus) != pid) continue;
            std::vector<std::pair<std::string, std::string>> stack = {{bus, path}};
            int visited = 0;
            // The limit applies to each application root and ends the walk even if the tree is
            // huge or changes into a cycle while it is read.
            while (!stack.empty() && visited++ < 5000) {
                // Taken from the front while children are appended at the back, so the walk goes
                // level by level: a root with children A and B, where A has a child A1, is visited
                // as root, A, B, A1. The pair is copied, which keeps it valid after the erase.
                const auto [b, p] = stack.front();
                stack.erase(stack.begin());
                Node node{b, p, role(b, p), name(b, p)};
                if (match(node)) out.push_back(node);
                auto kids = children(b, p);
                stack.insert(stack.end(), kids.begin(), kids.end());
            }
        }
        return out;
    }
    // The first such element, once the application shows one (at most `timeout`).
    std::optional<Node> waitFor(pid_t pid, const std::function<bool(const Node&)>& match,
                                std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        return poll<Node>(timeout, [&]() -> std::optional<Node> {
            auto found = find(pid, match);
            if (found.empty()) return std::nullopt;
            return found.front();
        });
    }

    std::optional<std::string> text(const Node& node) {
        // Offsets 0 and -1 ask for the whole text, -1 standing for its end.
        GVariant* reply = call(node.bus, node.path, "org.a11y.atspi.Text", "GetText", g_variant_new("(ii)", 0, -1), "(s)");
        if (!reply) return std::nullopt;
        const gchar* s = nullptr;
        g_variant_get(reply, "(&s)", &s);
        std::string out = s ? s : "";
        g_variant_unref(reply);
        return out;
    }
    // Waits until the element's text satisfies `done` (at most `timeout`); the last text read.
    std::string waitForText(const Node& node, const std::function<bool(const std::string&)>& done,
                            std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        std::string last;
        // The result of `poll` is not needed: `last` holds the text of the final attempt either
        // way, so after a timeout the caller can show what was there instead. A failed read counts
        // as empty text.
        poll<bool>(timeout, [&]() -> std::optional<bool> {
            last = text(node).value_or("");
            if (done(last)) return true;
            return std::nullopt;
        });
        return last;
    }
    std::string waitForText(const Node& node, const std::string& expected,
                            std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        return waitForText(node, [&](const std::string& t) { return t == expected; }, timeout);
    }

    // Asks the application to focus the element.
    bool grabFocus(const Node& node) {
        GVariant* reply = call(node.bus, node.path, "org.a11y.atspi.Component", "GrabFocus", nullptr, "(b)");
        // False covers both a failed call and an application that answered that it did not take
        // the focus.
        if (!reply) return false;
        gboolean ok = FALSE;
        g_variant_get(reply, "(b)", &ok);
        g_variant_unref(reply);
        return ok;
    }
    bool setText(const Node& node, const std::string& text) {
        GVariant* reply = call(node.bus, node.path, "org.a11y.atspi.EditableText", "SetTextContents",
                               g_variant_new("(s)", text.c_str()), "(b)");
        if (!reply) return false;
        g_variant_unref(reply);
        return true;
    }

    // The state set as one number in which bit n is AT-SPI state n. It arrives as 32-bit words,
    // low word first: state 33 is bit 1 of `words[1]`, and shifting by 32 puts it at bit 33. A
    // failed call gives 0, the same as no states set.
    std::uint64_t states(const Node& node) {
        GVariant* reply = call(node.bus, node.path, "org.a11y.atspi.Accessible", "GetState", nullptr, "(au)");
        if (!reply) return 0;
        GVariant* array = g_variant_get_child_value(reply, 0);
        gsize n = 0;
        // `words` points into `array`, so both references are released after the bits have been
        // copied out.
        const auto* words = static_cast<const guint32*>(g_variant_get_fixed_array(array, &n, sizeof(guint32)));
        std::uint64_t bits = 0;
        if (n > 0) bits |= words[0];
        if (n > 1) bits |= std::uint64_t(words[1]) << 32;
        g_variant_unref(array);
        g_variant_unref(reply);
        return bits;
    }

    std::uint32_t role(const std::string& bus, const std::string& path) {
        GVariant* reply = call(bus, path, "org.a11y.atspi.Accessible", "GetRole", nullptr, "(u)");
        if (!reply) return 0;
        std::uint32_t r = 0;
        g_variant_get(reply, "(u)", &r);
        g_variant_unref(reply);
        return r;
    }

private:
    // Runs `attempt` until it returns an engaged optional. The clock is checked after an attempt,
    // so even a zero timeout gives one try, and an attempt in progress is not cut short: the wait
    // can overrun by the time its D-Bus calls take.
    template <typename T, typename F>
    static std::optional<T> poll(std::chrono::milliseconds timeout, F attempt) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (auto r = attempt()) return r;
            if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    // The caller owns the returned reply and must unref it. GIO checks the reply against
    // `replyType` and reports a mismatch as an error, so callers can unpack a non-null reply with
    // the matching format string. Errors are dropped because elements and applications may vanish
    // during a walk; they then show up as empty names, no children or role 0.
    GVariant* call(const std::string& bus, const std::string& path, const char* interface, const char* method,
                   GVariant* parameters, const char* replyType) {
        if (!bus_) return nullptr;
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(bus_, bus.c_str(), path.c_str(), interface, method, parameters,
                                                      G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        g_clear_error(&error);
        return reply;
    }
    std::string name(const std::string& bus, const std::string& path) {
        GVariant* reply = call(bus, path, "org.freedesktop.DBus.Properties", "Get",
                               g_variant_new("(ss)", "org.a11y.atspi.Accessible", "Name"), "(v)");
        if (!reply) return {};
        // A property value comes wrapped in a variant. Unpacking `v` yields a new reference, which
        // is released separately from `reply`.
        GVariant* inner = nullptr;
        g_variant_get(reply, "(v)", &inner);
        std::string out = g_variant_is_of_type(inner, G_VARIANT_TYPE_STRING) ? g_variant_get_string(inner, nullptr) : "";
        g_variant_unref(inner);
        g_variant_unref(reply);
        return out;
    }
    std::vector<std::pair<std::string, std::string>> children(const std::string& bus, const std::string& path) {
        std::vector<std::pair<std::string, std::string>> out;
        GVariant* reply = call(bus, path, "org.a11y.atspi.Accessible", "GetChildren", nullptr, "(a(so))");
        if (!reply) return out;
        GVariantIter* it = nullptr;
        const gchar *b = nullptr, *p = nullptr;
        // `b` and `p` borrow from the reply on each step; `emplace_back` copies them into strings
        // before it is released.
        g_variant_get(reply, "(a(so))", &it);
        while (g_variant_iter_loop(it, "(&s&o)", &b, &p)) out.emplace_back(b, p);
        g_variant_iter_free(it);
        g_variant_unref(reply);
        return out;
    }
    // Asks the bus daemon itself, which knows the process behind each connection. The -1 for a
    // failed call matches no real process, so `find` skips an application that has just gone.
    pid_t pidOf(const std::string& bus) {
        GVariant* reply = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "GetConnectionUnixProcessID", g_variant_new("(s)", bus.c_str()), "(u)");
        if (!reply) return -1;
        guint32 pid = 0;
        g_variant_get(reply, "(u)", &pid);
        g_variant_unref(reply);
        return static_cast<pid_t>(pid);
    }

    // Owned by the probe; null when any step of the constructor failed.
    GDBusConnection* bus_ = nullptr;
};

} // namespace jotwing::test
