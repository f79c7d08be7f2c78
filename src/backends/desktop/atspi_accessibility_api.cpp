/*
 * Answers AX-style questions about the focused interface element from what AT-SPI reports over
 * D-Bus. A worker thread with its own GLib loop holds two connections: the session bus, which
 * tells whether accessibility is on and where its bus is, and the accessibility bus, which carries
 * focus events and the calls to applications. When the focus moves, the worker reads the element
 * and publishes it, unchanging from then on, in a mutex-guarded snapshot. Attribute queries answer
 * from that snapshot, so a slow application holds up the worker and not the caller, and an answer
 * can be one read old.
 */
#include "backends/desktop/atspi_accessibility_api.h"

#include <atspi/atspi-constants.h>
#include <gio/gio.h>

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace jotwing {

namespace {

constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
constexpr const char* kText = "org.a11y.atspi.Text";
constexpr const char* kComponent = "org.a11y.atspi.Component";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
constexpr const char* kRegistryBus = "org.a11y.atspi.Registry";
constexpr const char* kRegistryPath = "/org/a11y/atspi/registry";
constexpr const char* kRootPath = "/org/a11y/atspi/accessible/root";
constexpr const char* kEventObject = "org.a11y.atspi.Event.Object";
constexpr const char* kA11yBus = "org.a11y.Bus";
constexpr const char* kA11yBusPath = "/org/a11y/bus";
constexpr const char* kStatus = "org.a11y.Status";
constexpr std::uint32_t kScreen = ATSPI_COORD_TYPE_SCREEN;
constexpr int kWalkLimit = 3000; // elements visited when looking for the focus at start

// `state` is a bit number in the 64-bit set that `statesOf` puts together, not a mask.
bool has(std::uint64_t states, AtspiStateType state) { return (states >> state) & 1u; }

// One element as last read: every attribute the interface offers, each with its error code.
struct Element final : AXUIElement {
    // The unique bus name and object path identify the element on the accessibility bus; a path
    // alone is unique only within one application.
    std::string bus, path;
    AXCopyResult role, subrole, title, selectedTextRange, position;
    // The one range `bounds` was measured for. `copyParameterizedAttributeValue` compares the
    // requested range with it; it stays empty when the element has no text interface or its caret
    // could not be read.
    std::optional<AXRange> boundsRange;
    AXCopyResult bounds{AXError::noValue, std::nullopt};

    // Used when even the role cannot be read: the attributes then carry the same error, so a
    // caller sees the cause whichever one it asks for.
    void failAll(int error) {
        for (auto* r : {&role, &subrole, &title, &selectedTextRange, &position, &bounds}) *r = AXCopyResult{error, std::nullopt};
    }
};

// Made on request from the focused element's bus name. It carries nothing read from the
// application, which is why only its role can be answered.
struct Application final : AXUIElement {
    explicit Application(std::string b) : bus(std::move(b)) {}
    std::string bus;
};

struct SystemWide final : AXUIElement {};

// Reduces GLib and D-Bus errors to the few AX codes that the code below acts on.
// `invalidUIElement` makes `refreshFocused` forget the focus, `cannotComplete` makes `read` warn
// about a silent application, and plain `failure` makes `registerEvent` try the older call form.
// Moving an error to another group changes those reactions too.
int axErrorOf(const GError* error) {
    if (!error) return AXError::success;
    if (error->domain == G_IO_ERROR) {
        if (error->code == G_IO_ERROR_TIMED_OUT || error->code == G_IO_ERROR_CLOSED) return AXError::cannotComplete;
        return AXError::failure;
    }
    if (error->domain == G_DBUS_ERROR) {
        switch (error->code) {
        case G_DBUS_ERROR_SERVICE_UNKNOWN:
        case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
        // The application has left the bus or no longer has the object, so asking again with the
        // same name and path is pointless.
        case G_DBUS_ERROR_UNKNOWN_OBJECT: return AXError::invalidUIElement;
        case G_DBUS_ERROR_UNKNOWN_METHOD:
        case G_DBUS_ERROR_UNKNOWN_INTERFACE:
        // The element exists but does not offer what was asked, which must stay distinct from an
        // element that is gone.
        case G_DBUS_ERROR_UNKNOWN_PROPERTY: return AXError::attributeUnsupported;
        case G_DBUS_ERROR_NO_REPLY:
        case G_DBUS_ERROR_TIMEOUT:
        case G_DBUS_ERROR_TIMED_OUT:
        case G_DBUS_ERROR_DISCONNECTED: return AXError::cannotComplete;
        default: break;
        }
    }
    return AXError::failure;
}

// Owns a GVariant reply, or holds the error of the call.
class Reply {
public:
    Reply() = default;
    // Takes ownership of both pointers. A synchronous GLib call sets one of them: the value on
    // success, the error otherwise.
    Reply(GVariant* value, GError* error) : value_(value), error_(error) {}
    Reply(Reply&& o) noexcept : value_(std::exchange(o.value_, nullptr)), error_(std::exchange(o.error_, nullptr)) {}
    // Swapping hands the old value and error to `o`, whose destructor frees them, so nothing leaks
    // or is freed twice.
    Reply& operator=(Reply&& o) noexcept {
        std::swap(value_, o.value_);
        std::swap(error_, o.error_);
        return *this;
    }
    ~Reply() {
        if (value_) g_variant_unref(value_);
        if (error_) g_error_free(error_);
    }
    explicit operator bool() const { return value_ != nullptr; }
    GVariant* get() const { return value_; }
    // A default-constructed reply has neither value nor error and counts as `failure`.
    int code() const { return value_ ? AXError::success : (error_ ? axErrorOf(error_) : AXError::failure); }
    std::string message() const { return error_ ? error_->message : std::string(); }

private:
    GVariant* value_ = nullptr;
    GError* error_ = nullptr;
};

// GetExtents wraps its four numbers in a struct, hence the doubled parentheses. Only a box with
// neither width nor height is refused: 0 by 16 is kept, since a caret is that thin, while 0 by 0
// gives nothing.
std::optional<AXRect> rectOf(GVariant* v) {
    gint32 x = 0, y = 0, w = 0, h = 0;
    g_variant_get(v, "((iiii))", &x, &y, &w, &h);
    if (h <= 0 && w <= 0) return std::nullopt; // the "0,0,0,0" of a caret at the end, or no answer
    return AXRect{double(x), double(y), double(w), double(h)};
}

} // namespace

// Chooses the AX role in three steps whose order matters: roles that need their own rule, then
// anything with editable text, then a plain table by AT-SPI role. An editable table cell with text
// therefore becomes "AXTextField" and not "AXCell", and an entry that is not editable ends as
// "AXStaticText".
std::string AtspiAccessibilityAPI::roleFor(std::uint32_t atspiRole, std::uint64_t states, bool hasText) {
    const bool editable = has(states, ATSPI_STATE_EDITABLE);
    // These must come before the general text test. An editable combo box usually has text as well
    // and would otherwise be reported as a plain text field. A terminal counts as a text area as
    // soon as it has text, whether or not it reports itself editable.
    switch (atspiRole) {
    case ATSPI_ROLE_PASSWORD_TEXT: return editable ? "AXTextField" : "AXStaticText";
    case ATSPI_ROLE_COMBO_BOX: return editable ? "AXComboBox" : "AXPopUpButton";
    case ATSPI_ROLE_DOCUMENT_WEB: return editable ? "AXWebArea" : "AXGroup";
    case ATSPI_ROLE_TERMINAL: return hasText ? "AXTextArea" : "AXGroup";
    default: break;
    }
    if (hasText && editable) return has(states, ATSPI_STATE_MULTI_LINE) ? "AXTextArea" : "AXTextField";
    switch (atspiRole) {
    case ATSPI_ROLE_PUSH_BUTTON: return "AXButton";
    case ATSPI_ROLE_PUSH_BUTTON_MENU: return "AXMenuButton";
    case ATSPI_ROLE_TOGGLE_BUTTON:
    case ATSPI_ROLE_CHECK_BOX: return "AXCheckBox";
    case ATSPI_ROLE_RADIO_BUTTON:
    case ATSPI_ROLE_PAGE_TAB: return "AXRadioButton";
    case ATSPI_ROLE_MENU_ITEM:
    case ATSPI_ROLE_CHECK_MENU_ITEM:
    case ATSPI_ROLE_RADIO_MENU_ITEM:
    case ATSPI_ROLE_TEAROFF_MENU_ITEM: return "AXMenuItem";
    case ATSPI_ROLE_MENU:
    case ATSPI_ROLE_POPUP_MENU: return "AXMenu";
    case ATSPI_ROLE_MENU_BAR: return "AXMenuBar";
    case ATSPI_ROLE_LIST:
    case ATSPI_ROLE_LIST_BOX: return "AXList";
    case ATSPI_ROLE_TABLE: return "AXTable";
    case ATSPI_ROLE_TREE:
    case ATSPI_ROLE_TREE_TABLE: return "AXOutline";
    case ATSPI_ROLE_TABLE_ROW:
    case ATSPI_ROLE_TREE_ITEM: return "AXRow";
    case ATSPI_ROLE_LIST_ITEM:
    case ATSPI_ROLE_TABLE_CELL:
    case ATSPI_ROLE_COLUMN_HEADER:
    case ATSPI_ROLE_ROW_HEADER: return "AXCell";
    case ATSPI_ROLE_SLIDER: return "AXSlider";
    case ATSPI_ROLE_SPIN_BUTTON: return "AXIncrementor";
    case ATSPI_ROLE_SCROLL_BAR: return "AXScrollBar";
    case ATSPI_ROLE_SCROLL_PANE: return "AXScrollArea";
    case ATSPI_ROLE_PROGRESS_BAR: return "AXProgressIndicator";
    case ATSPI_ROLE_LEVEL_BAR: return "AXLevelIndicator";
    case ATSPI_ROLE_LINK: return "AXLink";
    case ATSPI_ROLE_IMAGE:
    case ATSPI_ROLE_ICON: return "AXImage";
    case ATSPI_ROLE_HEADING: return "AXHeading";
    case ATSPI_ROLE_LABEL:
    case ATSPI_ROLE_STATIC:
    case ATSPI_ROLE_TEXT:
    case ATSPI_ROLE_ENTRY:
    case ATSPI_ROLE_PARAGRAPH:
    case ATSPI_ROLE_CAPTION: return "AXStaticText";
    case ATSPI_ROLE_FRAME:
    case ATSPI_ROLE_WINDOW:
    case ATSPI_ROLE_DIALOG:
    case ATSPI_ROLE_ALERT:
    case ATSPI_ROLE_FILE_CHOOSER: return "AXWindow";
    case ATSPI_ROLE_PAGE_TAB_LIST: return "AXTabGroup";
    case ATSPI_ROLE_TOOL_BAR: return "AXToolbar";
    case ATSPI_ROLE_SPLIT_PANE: return "AXSplitGroup";
    case ATSPI_ROLE_SEPARATOR: return "AXSplitter";
    case ATSPI_ROLE_APPLICATION: return "AXApplication";
    case ATSPI_ROLE_UNKNOWN:
    case ATSPI_ROLE_INVALID: return "AXUnknown";
    default: return "AXGroup";
    }
}

// The thread that speaks AT-SPI. Members marked "thread" are touched only there.
class AtspiAccessibilityAPI::Worker {
public:
    // What callers on other threads may see of the worker. It is copied out whole under the mutex,
    // so the three fields belong to the same moment.
    struct Snapshot {
        bool connected = false;
        bool trusted = false;
        // Replaced by a new object and never changed once published, so a caller may go on reading
        // it after the lock is released and the focus has moved on.
        std::shared_ptr<const Element> focused;
    };

    Worker(Log& log, Options options) : log_(log), options_(options) {
        // A private context keeps the D-Bus callbacks and timers of this class off the
        // application's main loop.
        context_ = g_main_context_new();
        loop_ = g_main_loop_new(context_, FALSE);
    }
    ~Worker() {
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
    }

    // Blocks the caller until the first connection attempt has ended, well or badly, or until
    // `startWait` has passed. In the latter case the worker carries on, and the snapshot says "not
    // connected" until it succeeds.
    void start() {
        thread_ = std::thread([this] { run(); });
        std::unique_lock lock(readyMutex_);
        readyCv_.wait_for(lock, options_.startWait, [this] { return ready_; });
    }

    // The quit is sent as a job because `g_main_loop_run` marks the loop as running when it
    // begins, so a direct quit before that moment would be lost. The join then waits for whatever
    // call the worker is in, so it can take as long as the outstanding calls need.
    void stop() {
        invoke([this] { g_main_loop_quit(loop_); });
        if (thread_.joinable()) thread_.join();
    }

    Snapshot snapshot() const {
        std::lock_guard lock(mutex_);
        return snapshot_;
    }

    void requestRefresh() {
        // Requests made while one is still queued collapse into it, so a caller that polls quickly
        // cannot pile up reads behind a slow application.
        if (refreshPending_.exchange(true)) return;
        invoke([this] {
            // Cleared before the read, not after it: a request that arrives during the read may
            // concern a newer state and has to queue another one.
            refreshPending_ = false;
            refreshFocused();
        });
    }

    // Waits (at most a call's time-out) for the bus's answer, so that the trust read next is the new one.
    void requestEnable() {
        // Shared with the job because the wait below can give up first. The job then still runs
        // later and needs a mutex, condition and flag that outlive this call's stack.
        auto done = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
        auto flag = std::make_shared<bool>(false);
        invoke([this, done, flag] {
            enable();
            std::lock_guard lock(done->first);
            *flag = true;
            done->second.notify_all();
        });
        // After a time-out the caller simply reads whatever trust the snapshot holds. `setTrusted`
        // stores the new value before it searches for the focus, so a long search does not hide
        // it.
        std::unique_lock lock(done->first);
        done->second.wait_for(lock, options_.callTimeout, [&] { return *flag; });
    }

    // Waits until a fresh read of the focus has been published. The job queues behind those
    // already waiting on the thread; false means that `timeout` passed first, and the read may
    // still finish afterwards.
    bool settle(std::chrono::milliseconds timeout) {
        auto done = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
        auto flag = std::make_shared<bool>(false);
        invoke([this, done, flag] {
            refreshFocused();
            std::lock_guard lock(done->first);
            *flag = true;
            done->second.notify_all();
        });
        std::unique_lock lock(done->first);
        return done->second.wait_for(lock, timeout, [&] { return *flag; });
    }

private:
    // Runs `job` on the thread. The job is dropped if the thread has ended.
    void invoke(std::function<void()> job) {
        // On the heap because it crosses threads. The destroy function below deletes it in both
        // cases, after it has run or when the context is freed with the job still queued.
        auto* heap = new std::function<void()>(std::move(job));
        g_main_context_invoke_full(
            context_, G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_REMOVE;
            },
            heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    }

    void markReady() {
        std::lock_guard lock(readyMutex_);
        ready_ = true;
        readyCv_.notify_all();
    }

    void run() {
        // GDBus delivers signals in the context that is the thread's default when the connection
        // and the subscriptions are made. This must therefore come before `connect`, or the
        // callbacks would arrive on another thread and touch the unlocked members.
        g_main_context_push_thread_default(context_);
        connect();
        // Reported before the search for the focus, which may ask thousands of elements, so that
        // the constructor does not wait for it. It is also reported when connecting failed, since
        // a retry is already scheduled then.
        markReady();
        if (bus_) walkForFocus();
        g_main_loop_run(loop_);
        disconnectBus();
        disconnectSession();
        // The timers hold a bare pointer to this worker, so they are removed before the thread
        // ends. Destroying detaches a source from the context; the unref gives up the reference
        // kept in the member.
        if (reconnectSource_) {
            g_source_destroy(reconnectSource_);
            g_source_unref(reconnectSource_);
            reconnectSource_ = nullptr;
        }
        if (geometrySource_) {
            g_source_destroy(geometrySource_);
            g_source_unref(geometrySource_);
            geometrySource_ = nullptr;
        }
        g_main_context_pop_thread_default(context_);
    }

    // --- connections (thread) ---

    void connect() {
        // Also called again by the retry timer, so each step is skipped when its connection still
        // stands: after the loss of the accessibility bus alone, the session connection is reused.
        if (!session_ && !connectSession()) {
            unavailable("no D-Bus session bus (" + lastFailure_ + ")");
            return;
        }
        // Read before the accessibility bus is connected. `setTrusted` does nothing more than
        // store the value while `bus_` is null, and `connectBus` then registers the events itself.
        readTrust();
        if (!bus_) connectBus();
    }

    bool connectSession() {
        GError* error = nullptr;
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (!address) {
            lastFailure_ = error ? error->message : "no address";
            if (error) g_error_free(error);
            return false;
        }
        // A connection of its own instead of the process-wide shared one, because
        // `disconnectSession` closes it, which would cut off other users of a shared one.
        session_ = g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        g_free(address);
        if (!session_) {
            lastFailure_ = error ? error->message : "cannot connect";
            if (error) g_error_free(error);
            return false;
        }
        // The loss of the bus is handled by the "closed" signal below and must not end the whole
        // process.
        g_dbus_connection_set_exit_on_close(session_, FALSE);
        statusSubscription_ = g_dbus_connection_signal_subscribe(
            session_, kA11yBus, kProperties, "PropertiesChanged", kA11yBusPath, kStatus, G_DBUS_SIGNAL_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
               gpointer self) { static_cast<Worker*>(self)->onStatusChanged(parameters); },
            this, nullptr);
        g_signal_connect(session_, "closed", G_CALLBACK(+[](GDBusConnection*, gboolean, GError*, gpointer self) {
                             static_cast<Worker*>(self)->onSessionClosed();
                         }),
                         this);
        return true;
    }

    void disconnectSession() {
        if (!session_) return;
        // Disconnected before the close, so that the "closed" signal caused by closing it here
        // does not come back as a lost connection. The same order is kept in `disconnectBus`.
        g_signal_handlers_disconnect_by_data(session_, this);
        if (statusSubscription_) g_dbus_connection_signal_unsubscribe(session_, statusSubscription_);
        statusSubscription_ = 0;
        g_dbus_connection_close_sync(session_, nullptr, nullptr);
        g_object_unref(session_);
        session_ = nullptr;
    }

    // Both connections are dropped, because the trust and the address of the accessibility bus
    // come from the session. With `session_` null, the retry timer starts again from the session.
    void onSessionClosed() {
        disconnectBus();
        disconnectSession();
        setTrusted(false);
        unavailable("the D-Bus session bus closed");
    }

    // All method calls go through here and block the worker for at most `callTimeout`. A reply of
    // another type than `replyType` is an error, so the callers may unpack a successful reply with
    // the matching format unchecked. Services are not started by a call unless `autoStart` says
    // so; otherwise a mere question could launch one.
    Reply callOn(GDBusConnection* connection, const char* bus, const char* path, const char* interface,
                 const char* method, GVariant* parameters, const char* replyType, bool autoStart = false) {
        if (!connection) {
            // The parameters arrive as a floating reference that the call would have consumed.
            // Without a call it has to be sunk and released here, or it would leak.
            if (parameters) g_variant_unref(g_variant_ref_sink(parameters));
            return Reply(nullptr, g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CLOSED, "not connected"));
        }
        GError* error = nullptr;
        GVariant* value = g_dbus_connection_call_sync(connection, bus, path, interface, method, parameters,
                                                      replyType ? G_VARIANT_TYPE(replyType) : nullptr,
                                                      autoStart ? G_DBUS_CALL_FLAGS_NONE : G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                      static_cast<gint>(options_.callTimeout.count()), nullptr, &error);
        return Reply(value, error);
    }

    Reply call(const std::string& bus, const std::string& path, const char* interface, const char* method,
               GVariant* parameters, const char* replyType) {
        return callOn(bus_, bus.c_str(), path.c_str(), interface, method, parameters, replyType);
    }

    Reply property(const std::string& bus, const std::string& path, const char* interface, const char* name) {
        return call(bus, path, kProperties, "Get", g_variant_new("(ss)", interface, name), "(v)");
    }

    // Anything but a boolean true counts as off, including a failed call, so a session without the
    // status service is reported as not trusted.
    void readTrust() {
        Reply r = callOn(session_, kA11yBus, kA11yBusPath, kProperties, "Get", g_variant_new("(ss)", kStatus, "IsEnabled"),
                         "(v)");
        bool enabled = false;
        if (r) {
            GVariant* inner = nullptr;
            g_variant_get(r.get(), "(v)", &inner);
            if (g_variant_is_of_type(inner, G_VARIANT_TYPE_BOOLEAN)) enabled = g_variant_get_boolean(inner);
            g_variant_unref(inner);
        }
        setTrusted(enabled);
    }

    void onStatusChanged(GVariant* parameters) {
        // (sa{sv}as): the interface, the changed properties, the invalidated ones.
        GVariant* changed = g_variant_get_child_value(parameters, 1);
        gboolean enabled = FALSE;
        const bool present = g_variant_lookup(changed, "IsEnabled", "b", &enabled);
        g_variant_unref(changed);
        // The property may have been announced as changed without its new value, or the signal may
        // concern another property; asking again covers both.
        if (present) setTrusted(enabled);
        else readTrust();
    }

    void enable() {
        if (!session_) return;
        Reply r = callOn(session_, kA11yBus, kA11yBusPath, kProperties, "Set",
                         g_variant_new("(ssv)", kStatus, "IsEnabled", g_variant_new_boolean(TRUE)), nullptr);
        // The value is read back instead of assumed, so trust becomes true only when the service
        // itself reports it.
        if (!r) log_.error("❌ Could not enable accessibility: " + r.message());
        else readTrust();
    }

    void setTrusted(bool trusted) {
        bool switchedOn = false;
        {
            // The lock must end with this block: the search below publishes its result through
            // `setFocused`, which takes the same non-recursive mutex.
            std::lock_guard lock(mutex_);
            // Only the change from off to on counts. The same news can arrive twice, from the read
            // in `enable` and from the PropertiesChanged signal, and the second must not start
            // another search.
            switchedOn = trusted && !snapshot_.trusted;
            snapshot_.trusted = trusted;
        }
        // Switched on while running: applications start to show themselves and to send the events
        // asked for now, with their focus already set somewhere.
        if (switchedOn && bus_) {
            registerEvents();
            focusKey_.reset();
            walkForFocus();
        }
    }

    void connectBus() {
        // Started on demand where the session can start it (a bare X session with at-spi2-core
        // installed has the launcher as a D-Bus service but does not run it).
        Reply r = callOn(session_, kA11yBus, kA11yBusPath, kA11yBus, "GetAddress", nullptr, "(s)", true);
        if (!r) {
            unavailable(r.message());
            return;
        }
        const gchar* address = nullptr;
        // The address is borrowed from the reply, so `r` has to live until the connection has been
        // made.
        g_variant_get(r.get(), "(&s)", &address);
        GError* error = nullptr;
        bus_ = g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        if (!bus_) {
            unavailable(error ? error->message : "cannot connect");
            if (error) g_error_free(error);
            return;
        }
        g_dbus_connection_set_exit_on_close(bus_, FALSE);
        g_signal_connect(bus_, "closed", G_CALLBACK(+[](GDBusConnection*, gboolean, GError*, gpointer self) {
                             auto* worker = static_cast<Worker*>(self);
                             worker->disconnectBus();
                             worker->unavailable("the accessibility bus closed");
                         }),
                         this);
        // Subscribed to any sender and any member of the object events; `onObjectEvent` sorts
        // them. This comes before `registerEvents`, so that no event sent right after the
        // registration is missed.
        eventSubscription_ = g_dbus_connection_signal_subscribe(
            bus_, nullptr, kEventObject, nullptr, nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
            [](GDBusConnection*, const gchar* sender, const gchar* path, const gchar*, const gchar* member,
               GVariant* parameters, gpointer self) {
                static_cast<Worker*>(self)->onObjectEvent(sender ? sender : "", path ? path : "", member ? member : "",
                                                          parameters);
            },
            this, nullptr);
        // Tells of names that come and go: a new registry needs the events registered again, and
        // an application that leaves takes its focus and its cached process id with it.
        ownerSubscription_ = g_dbus_connection_signal_subscribe(
            bus_, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus", nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
               gpointer self) {
                const gchar *name = nullptr, *oldOwner = nullptr, *newOwner = nullptr;
                g_variant_get(parameters, "(&s&s&s)", &name, &oldOwner, &newOwner);
                static_cast<Worker*>(self)->onOwnerChanged(name, newOwner);
            },
            this, nullptr);
        registerEvents();
        {
            std::lock_guard lock(mutex_);
            snapshot_.connected = true;
        }
        // Said only after a logged failure, so an ordinary start stays silent.
        if (reported_) log_.info("✨ Accessibility bus connected");
        reported_ = false;
    }

    // Applications send only the events some listener registered for, with the registry as it
    // runs now: again whenever a registry comes up (it is started on demand, and may be restarted).
    void registerEvents() {
        for (const char* event : {"object:state-changed:focused", "object:state-changed:defunct",
                                  "object:text-caret-moved", "object:text-changed", "object:text-selection-changed"})
            registerEvent(event);
    }

    void registerEvent(const char* event) {
        // Started when it does not run yet: nothing else may have asked for it before the bus was on.
        Reply r = callOn(bus_, kRegistryBus, kRegistryPath, "org.a11y.atspi.Registry", "RegisterEvent",
                         g_variant_new("(s@ass)", event, g_variant_new_strv(nullptr, 0), ""), nullptr, true);
        // Only a general failure, such as arguments the registry does not accept, leads to the
        // older form. After a time-out or with no registry to be found, a second call would merely
        // double the wait.
        if (!r && r.code() == AXError::failure)
            callOn(bus_, kRegistryBus, kRegistryPath, "org.a11y.atspi.Registry", "RegisterEvent", g_variant_new("(s)", event),
                   nullptr, true); // registries older than 2.46
    }

    void disconnectBus() {
        if (!bus_) return;
        g_signal_handlers_disconnect_by_data(bus_, this);
        if (eventSubscription_) g_dbus_connection_signal_unsubscribe(bus_, eventSubscription_);
        if (ownerSubscription_) g_dbus_connection_signal_unsubscribe(bus_, ownerSubscription_);
        eventSubscription_ = ownerSubscription_ = 0;
        g_dbus_connection_close_sync(bus_, nullptr, nullptr);
        g_object_unref(bus_);
        bus_ = nullptr;
        // What was learned over this connection ends with it: bus names are handed out anew on the
        // next one and could then mean other applications.
        focusKey_.reset();
        pids_.clear();
        std::lock_guard lock(mutex_);
        snapshot_.connected = false;
        snapshot_.focused.reset();
    }

    // The bus cannot be reached: said once, then tried again now and then.
    void unavailable(const std::string& why) {
        if (!reported_) log_.warning("❌ Accessibility bus unavailable: " + why);
        reported_ = true;
        // One timer at a time. Several failures in a row, for instance both buses closing, share
        // the retry that is already waiting.
        if (reconnectSource_) return;
        reconnectSource_ = g_timeout_source_new(static_cast<guint>(options_.reconnectInterval.count()));
        g_source_set_callback(
            reconnectSource_,
            [](gpointer self) -> gboolean {
                auto* worker = static_cast<Worker*>(self);
                // Released and cleared before `connect`, because a new failure there calls
                // `unavailable`, which arms the next retry only if the member is null.
                g_source_unref(worker->reconnectSource_);
                worker->reconnectSource_ = nullptr;
                worker->connect();
                if (worker->bus_) worker->walkForFocus();
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
        g_source_attach(reconnectSource_, context_);
    }

    // --- the focus (thread) ---

    bool ownProcess(const std::string& bus) {
        auto it = pids_.find(bus);
        // Asked once per bus name and kept until the name leaves the bus, since focus events are
        // frequent and the question blocks. A failed question is stored as 0, which is never this
        // process's id.
        if (it == pids_.end()) {
            Reply r = callOn(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                             "GetConnectionUnixProcessID", g_variant_new("(s)", bus.c_str()), "(u)");
            guint32 pid = 0;
            if (r) g_variant_get(r.get(), "(u)", &pid);
            it = pids_.emplace(bus, static_cast<pid_t>(pid)).first;
        }
        return it->second == ::getpid();
    }

    void onObjectEvent(const std::string& sender, const std::string& path, const std::string& member, GVariant* parameters) {
        // (siiva{sv}) from GTK, (siiv(so)) from Qt: the detail and the first number come first.
        if (!g_variant_is_container(parameters) || g_variant_n_children(parameters) < 2) return;
        GVariant* d = g_variant_get_child_value(parameters, 0);
        GVariant* n = g_variant_get_child_value(parameters, 1);
        const std::string kind = g_variant_is_of_type(d, G_VARIANT_TYPE_STRING) ? g_variant_get_string(d, nullptr) : "";
        const gint32 detail1 = g_variant_is_of_type(n, G_VARIANT_TYPE_INT32) ? g_variant_get_int32(n) : 0;
        g_variant_unref(d);
        g_variant_unref(n);
        // Both parts must match, as the same object path can exist in several applications.
        const bool isFocused = focusKey_ && focusKey_->first == sender && focusKey_->second == path;
        if (member == "StateChanged" && kind == "focused") {
            if (detail1 == 1) {
                // Focus moving into one of this program's own windows is ignored, so the element
                // in the other application stays the known one.
                if (ownProcess(sender)) return;
                focusKey_ = {sender, path};
                refreshFocused();
            } else if (isFocused) {
                // Losing the focus counts only for the element that is known to have it. If the
                // new element's event arrives before the old one's, the late loss must not wipe
                // out the new focus.
                setFocused(nullptr);
            }
        } else if (member == "StateChanged" && kind == "defunct" && detail1 == 1 && isFocused) {
            setFocused(nullptr);
        } else if (isFocused && (member == "TextCaretMoved" || member == "TextChanged" || member == "TextSelectionChanged")) {
            scheduleGeometryRefresh();
        }
    }

    void onOwnerChanged(const std::string& name, const std::string& newOwner) {
        // The registry is a well-known name: a non-empty new owner means that one has just come
        // up, with no memory of earlier registrations.
        if (name == kRegistryBus && !newOwner.empty()) {
            registerEvents();
            return;
        }
        if (!newOwner.empty()) return;
        pids_.erase(name);
        // An application that ends without a defunct event is noticed here, by its bus name
        // disappearing.
        if (focusKey_ && focusKey_->first == name) setFocused(nullptr);
    }

    void setFocused(std::shared_ptr<const Element> element) {
        // Key and element are cleared together, so a later caret event of the old element no
        // longer matches.
        if (!element) focusKey_.reset();
        std::lock_guard lock(mutex_);
        snapshot_.focused = std::move(element);
    }

    void scheduleGeometryRefresh() {
        // The first event starts the timer and later ones neither add to it nor push it back.
        // Events at 0, 10 and 20 ms thus cause one read at about 30 ms, and steady typing still
        // gets regular updates.
        if (geometrySource_) return;
        geometrySource_ = g_timeout_source_new(30); // typing moves the caret hundreds of times a second
        g_source_set_callback(
            geometrySource_,
            [](gpointer self) -> gboolean {
                auto* worker = static_cast<Worker*>(self);
                g_source_unref(worker->geometrySource_);
                worker->geometrySource_ = nullptr;
                worker->refreshFocused();
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
        g_source_attach(geometrySource_, context_);
    }

    void refreshFocused() {
        // Asked while no focus is known: an application may have come up, or exposed itself
        // only now that accessibility is on, with its focus already set; look (now and then).
        if (!focusKey_ && bus_ && std::chrono::steady_clock::now() - lastWalk_ > std::chrono::seconds(1)) walkForFocus();
        // Still nothing after the search, or no bus to ask: publish "no focus" instead of leaving
        // an old element in the snapshot.
        if (!focusKey_ || !bus_) {
            setFocused(nullptr);
            return;
        }
        auto element = read(focusKey_->first, focusKey_->second);
        // Only a vanished element ends the focus. After a time-out, the element is published with
        // its errors and the key is kept, so the next refresh tries the same element again.
        if (element->role.error == AXError::invalidUIElement) {
            setFocused(nullptr); // it went away
            return;
        }
        setFocused(std::move(element));
    }

    // Reads what the interface offers about one element, in several blocking calls. The role goes
    // first as a test: if it fails, nothing more is asked, so a hung application costs one
    // time-out here instead of one for each attribute.
    std::shared_ptr<Element> read(const std::string& bus, const std::string& path) {
        auto e = std::make_shared<Element>();
        e->bus = bus;
        e->path = path;
        Reply role = call(bus, path, kAccessible, "GetRole", nullptr, "(u)");
        if (!role) {
            e->failAll(role.code());
            if (role.code() == AXError::cannotComplete) {
                // Warned of once per silence: the name is remembered until the application answers
                // again, so repeated refreshes do not fill the log.
                if (!unanswered_.contains(bus))
                    log_.warning("❌ Accessibility: " + bus + " did not answer within " +
                              std::to_string(options_.callTimeout.count()) + " ms");
                unanswered_.insert(bus);
            }
            return e;
        }
        unanswered_.erase(bus);
        guint32 atspiRole = 0;
        g_variant_get(role.get(), "(u)", &atspiRole);

        bool answered = false;
        // A failed call gives no states, and the element is then treated as not editable;
        // `answered` is not needed here.
        const std::uint64_t states = statesOf(bus, path, answered);
        bool hasText = false, hasComponent = false;
        if (Reply r = call(bus, path, kAccessible, "GetInterfaces", nullptr, "(as)")) {
            GVariantIter* it = nullptr;
            const gchar* name = nullptr;
            g_variant_get(r.get(), "(as)", &it);
            while (g_variant_iter_loop(it, "&s", &name)) {
                hasText |= g_strcmp0(name, kText) == 0;
                hasComponent |= g_strcmp0(name, kComponent) == 0;
            }
            g_variant_iter_free(it);
        }

        e->role = {AXError::success, roleFor(atspiRole, states, hasText)};
        // A password entry has the ordinary role "AXTextField"; this subrole is what lets a caller
        // tell it from other fields.
        if (atspiRole == ATSPI_ROLE_PASSWORD_TEXT && has(states, ATSPI_STATE_EDITABLE))
            e->subrole = {AXError::success, std::string("AXSecureTextField")};
        else
            e->subrole = {AXError::noValue, std::nullopt};

        if (Reply r = property(bus, path, kAccessible, "Name")) {
            GVariant* inner = nullptr;
            g_variant_get(r.get(), "(v)", &inner);
            if (g_variant_is_of_type(inner, G_VARIANT_TYPE_STRING)) e->title = {AXError::success, std::string(g_variant_get_string(inner, nullptr))};
            else e->title = {AXError::noValue, std::nullopt};
            g_variant_unref(inner);
        } else {
            e->title = {r.code(), std::nullopt};
        }

        // Kept beyond the position because `readCaret` uses it as the caret's box in an empty
        // text.
        std::optional<AXRect> box;
        if (hasComponent) {
            if (Reply r = call(bus, path, kComponent, "GetExtents", g_variant_new("(u)", kScreen), "((iiii))")) {
                box = rectOf(r.get());
                if (box) e->position = {AXError::success, AXPoint{box->x, box->y}};
                else e->position = {AXError::noValue, std::nullopt};
            } else {
                e->position = {r.code(), std::nullopt};
            }
        } else {
            e->position = {AXError::attributeUnsupported, std::nullopt};
        }

        if (hasText) readCaret(*e, box);
        else e->selectedTextRange = {AXError::attributeUnsupported, std::nullopt};
        return e;
    }

    std::optional<gint32> intProperty(const std::string& bus, const std::string& path, const char* interface, const char* name) {
        Reply r = property(bus, path, interface, name);
        if (!r) return std::nullopt;
        GVariant* inner = nullptr;
        g_variant_get(r.get(), "(v)", &inner);
        std::optional<gint32> value;
        if (g_variant_is_of_type(inner, G_VARIANT_TYPE_INT32)) value = g_variant_get_int32(inner);
        g_variant_unref(inner);
        return value;
    }

    void readCaret(Element& e, const std::optional<AXRect>& box) {
        // Both numbers are needed: the caret alone does not tell whether a character follows it.
        // If either is missing, range and bounds stay without a value.
        const auto caret = intProperty(e.bus, e.path, kText, "CaretOffset");
        const auto count = intProperty(e.bus, e.path, kText, "CharacterCount");
        if (!caret || !count) {
            e.selectedTextRange = {AXError::cannotComplete, std::nullopt};
            return;
        }
        std::optional<std::pair<gint32, gint32>> selection;
        if (Reply n = call(e.bus, e.path, kText, "GetNSelections", nullptr, "(i)")) {
            gint32 selections = 0;
            g_variant_get(n.get(), "(i)", &selections);
            if (selections > 0) {
                if (Reply s = call(e.bus, e.path, kText, "GetSelection", g_variant_new("(i)", 0), "(ii)")) {
                    gint32 start = 0, end = 0;
                    g_variant_get(s.get(), "(ii)", &start, &end);
                    // Only the first selection is looked at, and an empty or reversed one is
                    // ignored; the plain caret is used then.
                    if (end > start) selection = {start, end};
                }
            }
        }
        const auto extents = [&](const char* method, GVariant* args) -> std::optional<AXRect> {
            Reply r = call(e.bus, e.path, kText, method, args, "(iiii)");
            if (!r) return std::nullopt;
            gint32 x = 0, y = 0, w = 0, h = 0;
            g_variant_get(r.get(), "(iiii)", &x, &y, &w, &h);
            if (h <= 0 && w <= 0) return std::nullopt;
            return AXRect{double(x), double(y), double(w), double(h)};
        };

        std::optional<AXRect> bounds;
        if (selection) {
            // AT-SPI gives start and end, an AX range is start and length: a selection from 3 to 7
            // becomes {3, 4}. The call for its box still takes 3 and 7.
            e.boundsRange = AXRange{selection->first, selection->second - selection->first};
            bounds = extents("GetRangeExtents", g_variant_new("(iiu)", selection->first, selection->second, kScreen));
        } else {
            e.boundsRange = AXRange{*caret, 0};
            // An empty text has no character to measure, so the element's own box stands in for
            // the caret, if it has one.
            if (*count == 0) {
                bounds = box;
            } else if (*caret < *count) {
                // Before the end, the caret sits at the left edge of the character that follows
                // it, with no width: for caret 5 of 12, character 5 is measured.
                if (auto c = extents("GetCharacterExtents", g_variant_new("(iu)", *caret, kScreen)))
                    bounds = AXRect{c->x, c->y, 0, c->height};
            } else if (auto c = extents("GetCharacterExtents", g_variant_new("(iu)", *count - 1, kScreen))) {
                bounds = AXRect{c->x + c->width, c->y, 0, c->height};
            }
        }
        // The range succeeds even if no box could be had; only `bounds` then says `noValue`.
        e.selectedTextRange = {AXError::success, *e.boundsRange};
        e.bounds = bounds ? AXCopyResult{AXError::success, *bounds} : AXCopyResult{AXError::noValue, std::nullopt};
    }

    std::vector<std::pair<std::string, std::string>> children(const std::string& bus, const std::string& path) {
        std::vector<std::pair<std::string, std::string>> out;
        Reply r = call(bus, path, kAccessible, "GetChildren", nullptr, "(a(so))");
        if (!r) return out;
        GVariantIter* it = nullptr;
        const gchar *b = nullptr, *p = nullptr;
        g_variant_get(r.get(), "(a(so))", &it);
        while (g_variant_iter_loop(it, "(&s&o)", &b, &p)) out.emplace_back(b, p);
        g_variant_iter_free(it);
        return out;
    }

    // `answered` separates a call that failed from an element with no states set, since both
    // return 0.
    std::uint64_t statesOf(const std::string& bus, const std::string& path, bool& answered) {
        Reply r = call(bus, path, kAccessible, "GetState", nullptr, "(au)");
        answered = static_cast<bool>(r);
        if (!r) return 0;
        GVariant* array = g_variant_get_child_value(r.get(), 0);
        gsize n = 0;
        const auto* words = static_cast<const guint32*>(g_variant_get_fixed_array(array, &n, sizeof(guint32)));
        std::uint64_t states = 0;
        if (n > 0) states |= words[0];
        // The states come as two 32-bit words, low word first. State 33, for example, is bit 1 of
        // the second word and lands on bit 33 here.
        if (n > 1) states |= std::uint64_t(words[1]) << 32;
        g_variant_unref(array);
        return states;
    }

    // At start only: the focused element of the active window of some application.
    void walkForFocus() {
        // Set before the search, since `refreshFocused` uses it to start no more than about one
        // search a second while no focus is known. Searches also follow a reconnect and
        // accessibility being switched on.
        lastWalk_ = std::chrono::steady_clock::now();
        // Counted over all applications and windows together, so the limit bounds the whole search
        // and not one window.
        int visited = 0;
        for (const auto& [appBus, appPath] : children(kRegistryBus, kRootPath)) {
            if (ownProcess(appBus)) continue;
            for (const auto& window : children(appBus, appPath)) {
                bool answered = false;
                if (!has(statesOf(window.first, window.second, answered), ATSPI_STATE_ACTIVE)) {
                    // Leaves this application's remaining windows out, because each further
                    // question would probably cost another time-out.
                    if (!answered) break; // the application does not answer: skip it
                    continue;
                }
                std::vector<std::pair<std::string, std::string>> stack = children(window.first, window.second);
                // Depth-first with an explicit stack, so a deeply nested interface cannot exhaust
                // the thread's own stack. The child pushed last is visited first.
                while (!stack.empty() && visited < kWalkLimit) {
                    auto node = stack.back();
                    stack.pop_back();
                    ++visited;
                    const std::uint64_t states = statesOf(node.first, node.second, answered);
                    if (!answered) continue;
                    if (has(states, ATSPI_STATE_FOCUSED)) {
                        focusKey_ = node;
                        // The key is set by now, so this call reads the element and does not start
                        // a search of its own.
                        refreshFocused();
                        return;
                    }
                    // Tested after the focus, so a focused element of this kind is still found.
                    // Below it nothing is searched: hidden parts cannot hold the focus of
                    // interest, and containers that manage their descendants, such as big tables,
                    // can have huge numbers of children.
                    if (!has(states, ATSPI_STATE_SHOWING) || has(states, ATSPI_STATE_MANAGES_DESCENDANTS)) continue;
                    for (auto& child : children(node.first, node.second)) stack.push_back(std::move(child));
                }
            }
        }
    }

    Log& log_;
    // Constant after construction, so both the calling threads and the worker read it without a
    // lock.
    const Options options_;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    std::thread thread_;

    // thread
    GDBusConnection* session_ = nullptr;
    GDBusConnection* bus_ = nullptr;
    guint statusSubscription_ = 0, eventSubscription_ = 0, ownerSubscription_ = 0;
    GSource* reconnectSource_ = nullptr;
    GSource* geometrySource_ = nullptr;
    // Bus name and object path of the element that has the focus; empty while none is known. The
    // snapshot's element is read from this key.
    std::optional<std::pair<std::string, std::string>> focusKey_;
    std::map<std::string, pid_t> pids_;
    std::set<std::string> unanswered_;
    bool reported_ = false;
    std::string lastFailure_;
    std::chrono::steady_clock::time_point lastWalk_{};

    // Set by callers and cleared by the worker, hence atomic.
    std::atomic<bool> refreshPending_{false};
    // Guards `snapshot_` alone. It is held only to copy or replace fields, never across a D-Bus
    // call, so callers do not wait for an application.
    mutable std::mutex mutex_;
    Snapshot snapshot_;
    std::mutex readyMutex_;
    std::condition_variable readyCv_;
    bool ready_ = false;
};

AtspiAccessibilityAPI::AtspiAccessibilityAPI(Log& log, Options options)
    : worker_(std::make_shared<Worker>(log, options)) {
    worker_->start();
}

// The thread has to be joined before the worker is destroyed: its callbacks hold a bare pointer to
// the worker, and destroying a joinable `std::thread` ends the process.
AtspiAccessibilityAPI::~AtspiAccessibilityAPI() { worker_->stop(); }

// With `prompt` this switches accessibility on directly, without asking the user anything, and
// blocks for up to one call's time-out. Without it the answer comes straight from the snapshot.
bool AtspiAccessibilityAPI::isProcessTrusted(bool prompt) {
    if (prompt) worker_->requestEnable();
    return worker_->snapshot().trusted;
}

AXUIElementRef AtspiAccessibilityAPI::createSystemWide() { return std::make_shared<SystemWide>(); }

AXCopyResult AtspiAccessibilityAPI::copyAttributeValue(const AXUIElementRef& element, std::string_view attribute) {
    if (dynamic_cast<const SystemWide*>(element.get())) {
        const auto snap = worker_->snapshot();
        // The missing connection is reported before the missing trust, so `apiDisabled` means that
        // a bus is there and only needs switching on.
        if (!snap.connected) return {AXError::cannotComplete, std::nullopt};
        if (!snap.trusted) return {AXError::apiDisabled, std::nullopt};
        if (attribute == AXAttribute::focusedUIElement) {
            // The answer below comes from the snapshot already taken, so a caller that asks
            // repeatedly sees each refresh one question later. Use `settle` where the new state
            // has to be waited for.
            worker_->requestRefresh(); // for the next question
            if (!snap.focused) return {AXError::noValue, std::nullopt};
            return {AXError::success, AXUIElementRef(snap.focused)};
        }
        if (attribute == AXAttribute::focusedApplication) {
            if (!snap.focused) return {AXError::noValue, std::nullopt};
            return {AXError::success, AXUIElementRef(std::make_shared<Application>(snap.focused->bus))};
        }
        return {AXError::attributeUnsupported, std::nullopt};
    }
    if (const auto* e = dynamic_cast<const Element*>(element.get())) {
        if (attribute == AXAttribute::role) return e->role;
        if (attribute == AXAttribute::subrole) return e->subrole;
        if (attribute == AXAttribute::title) return e->title;
        if (attribute == AXAttribute::selectedTextRange) return e->selectedTextRange;
        if (attribute == AXAttribute::position) return e->position;
        return {AXError::attributeUnsupported, std::nullopt};
    }
    if (dynamic_cast<const Application*>(element.get())) {
        if (attribute == AXAttribute::role) return {AXError::success, std::string("AXApplication")};
        return {AXError::attributeUnsupported, std::nullopt};
    }
    // Reached for a null element too, as `dynamic_cast` turns a null pointer into null in each
    // test above.
    return {AXError::invalidUIElement, std::nullopt};
}

AXCopyResult AtspiAccessibilityAPI::copyParameterizedAttributeValue(const AXUIElementRef& element,
                                                                    std::string_view attribute, const AXValue& parameter) {
    const auto* e = dynamic_cast<const Element*>(element.get());
    if (!e) return {AXError::invalidUIElement, std::nullopt};
    if (attribute != AXAttribute::boundsForRange) return {AXError::attributeUnsupported, std::nullopt};
    const auto range = axValueGetRange(parameter);
    if (!range) return {AXError::illegalArgument, std::nullopt};
    // Only the box measured together with the element is known; another range would need a
    // blocking call to the application. The caller should therefore pass on the
    // `selectedTextRange` it got from this same element.
    if (!e->boundsRange || *range != *e->boundsRange) return {AXError::noValue, std::nullopt};
    return e->bounds;
}

bool AtspiAccessibilityAPI::settle(std::chrono::milliseconds timeout) { return worker_->settle(timeout); }

} // namespace jotwing
