/*
 * Runs a private session bus connection whose signals wait on a main context of its own. The
 * constructor connects with that context as the thread's default, and `subscribe` does the same,
 * so handlers run only when `pump` or `waitUntil` iterates it. Method calls block for their reply
 * and do not dispatch those signals meanwhile. Without a connection the object stays usable: calls
 * fail, subscriptions give 0 and the waiting functions find no signals.
 */
#include "backends/wayland/gdbus_link.h"

#include <gio/gio.h>

namespace jotwing {

void GVariantUnref::operator()(GVariant* value) const {
    if (value) g_variant_unref(value);
}

namespace {

// Makes `context` the thread-default one while it lives: GDBus dispatches a subscription's
// signals on the context that was the default when it was made.
class ContextScope {
public:
    explicit ContextScope(GMainContext* context) : context_(context) { g_main_context_push_thread_default(context_); }
    ~ContextScope() { g_main_context_pop_thread_default(context_); }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

private:
    GMainContext* context_;
};

// `data` is the heap copy of the handler made in `subscribe`. The parameters are borrowed for the
// length of the call, so a handler that keeps them must take its own reference.
void onSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters, gpointer data) {
    static_cast<GdbusLink::SignalHandler*>(data)->operator()(parameters);
}

// GDBus frees a handler once no signal can reach it any more, on the subscribing context.
void freeHandler(gpointer data) { delete static_cast<GdbusLink::SignalHandler*>(data); }

} // namespace

GdbusLink::GdbusLink(Log& log) : log_(log), context_(g_main_context_new()) {
    ContextScope scope(context_);
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (address) {
        // A new connection rather than the process-wide one from `g_bus_get_sync`, so closing it
        // in the destructor cuts off nobody else. The message bus flag makes GDBus say Hello,
        // which is what yields a unique name.
        connection_ = g_dbus_connection_new_for_address_sync(
            address, static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                       G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        g_free(address);
    }
    if (!connection_) {
        log_.warning(std::string("⚠️ No session bus for the desktop's typing session: ") +
                     (error && error->message ? error->message : "unknown error"));
    } else {
        // With this set, GDBus would end the whole process when the bus goes away.
        g_dbus_connection_set_exit_on_close(connection_, FALSE);
    }
    g_clear_error(&error);
}

GdbusLink::~GdbusLink() {
    if (connection_) {
        // Unsubscribing comes first, since it is what queues the freeing of each handler on
        // `context_`. The context must therefore outlive the connection and be iterated once more
        // before it is released.
        for (const unsigned id : subscriptions_) g_dbus_connection_signal_unsubscribe(connection_, id);
        g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
    }
    pump(); // the handlers are freed on this context
    g_main_context_unref(context_);
}

std::string GdbusLink::uniqueName() const {
    const char* name = connection_ ? g_dbus_connection_get_unique_name(connection_) : nullptr;
    return name ? name : "";
}

GVariantRef GdbusLink::call(const std::string& destination, const std::string& path, const std::string& interface,
                            const std::string& method, GVariant* arguments, const char* replyType,
                            std::chrono::milliseconds timeout, std::string* error) {
    if (!connection_) {
        // GDBus would have consumed the floating arguments; with no call made, sinking and
        // releasing them here keeps the promise that they are consumed either way.
        if (arguments) g_variant_unref(g_variant_ref_sink(arguments));
        if (error) *error = "no session bus";
        return nullptr;
    }
    GError* e = nullptr;
    // A reply whose type differs from `replyType` counts as an error too, so callers can unpack a
    // non-null reply without checking its shape.
    GVariant* reply = g_dbus_connection_call_sync(connection_, destination.c_str(), path.c_str(), interface.c_str(),
                                                  method.c_str(), arguments,
                                                  replyType ? G_VARIANT_TYPE(replyType) : nullptr, G_DBUS_CALL_FLAGS_NONE,
                                                  static_cast<gint>(timeout.count()), nullptr, &e);
    if (!reply && error) *error = e && e->message ? e->message : "unknown error";
    g_clear_error(&e);
    return GVariantRef(reply);
}

GVariantRef GdbusLink::property(const std::string& destination, const std::string& path, const std::string& interface,
                                const std::string& name, std::chrono::milliseconds timeout) {
    auto reply = call(destination, path, "org.freedesktop.DBus.Properties", "Get",
                      g_variant_new("(ss)", interface.c_str(), name.c_str()), "(v)", timeout);
    if (!reply) return nullptr;
    GVariant* value = nullptr;
    // Unpacking "v" gives a new reference to the inner value, which stays valid after `reply` is
    // released on return.
    g_variant_get(reply.get(), "(v)", &value);
    return GVariantRef(value);
}

unsigned GdbusLink::subscribe(const std::string& sender, const std::string& interface, const std::string& member,
                              const std::string& path, SignalHandler handler) {
    if (!connection_) return 0;
    // Pushed before subscribing, as the context is picked at that moment; otherwise signals would
    // go to the thread's usual default and `pump` would never see them.
    ContextScope scope(context_);
    const unsigned id = g_dbus_connection_signal_subscribe(connection_, sender.c_str(), interface.c_str(), member.c_str(),
                                                           path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE, onSignal,
                                                           new SignalHandler(std::move(handler)), freeHandler);
    subscriptions_.insert(id);
    return id;
}

void GdbusLink::unsubscribe(unsigned id) {
    // Unknown ids stop here, among them the 0 that `subscribe` gives without a connection, so
    // `connection_` is set on the next line.
    if (!subscriptions_.erase(id)) return;
    g_dbus_connection_signal_unsubscribe(connection_, id);
}

void GdbusLink::pump() {
    while (g_main_context_iteration(context_, FALSE)) {
    }
}

bool GdbusLink::waitUntil(const std::function<bool()>& done, Clock::time_point deadline) {
    // Signals already queued are taken in before the first check, so they count even when the
    // deadline has passed.
    pump();
    while (!done()) {
        // The cast drops fractions: with 2.7 ms left this is 2, and the timer below gets 3 so that
        // it does not fire before the deadline. Less than 1 ms left counts as passed.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        // Wakes the blocking iteration at the deadline.
        GSource* timer = g_timeout_source_new(static_cast<guint>(left.count()) + 1);
        g_source_set_callback(timer, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
        g_source_attach(timer, context_);
        // Returns after dispatching either a signal or the timer; the loop then asks `done` again
        // and makes a new timer for the time that remains.
        g_main_context_iteration(context_, TRUE);
        g_source_destroy(timer);
        g_source_unref(timer);
    }
    return true;
}

} // namespace jotwing
