/*
 * Lets one process own the application's bus name and lets later ones hand it their request over
 * the session bus. In the first process, claim() registers a Service on the object path and then
 * takes the name; incoming calls go through Service::handleMessage, which checks and answers them
 * and then posts deliver() to the event loop, where the handlers run. In a later process the
 * static send() builds the matching call and turns the answer into an Outcome. Both sides share
 * the name, path, interface and action strings, so these have to change together.
 */
#include "backends/desktop/dbus_app_activation.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QPointer>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

#include <unistd.h>

#include <cstdlib>

#include <optional>

namespace jotwing {

namespace {

// Both the interface served here and the one send() calls.
const QString kInterface = QStringLiteral("org.freedesktop.Application");
constexpr int kCallTimeoutMs = 5000;

// For toggle and flow the text is also the action name send() puts on the wire, so it has to equal
// the strings handleMessage compares with. "activate" only reaches the log, since that request has
// a method of its own.
const char* requestName(DBusAppActivation::Request request) {
    switch (request) {
    case DBusAppActivation::Request::activate: return "activate";
    case DBusAppActivation::Request::toggle: return "toggle";
    case DBusAppActivation::Request::flow: return "flow";
    }
    return "?";
}

// Text from another process as one short log line.
std::string printable(const QString& text) {
    // Counts UTF-16 units: a text of 70 gives its first 64 and "...", one of exactly 64 is shown
    // whole. Control characters such as a line break become '?', so the text can't start a new log
    // line.
    QString shown = text.left(64);
    for (QChar& c : shown)
        if (c.category() == QChar::Other_Control) c = QLatin1Char('?');
    return shown.toStdString() + (text.size() > 64 ? "..." : "");
}

const QString kActivationToken = QStringLiteral("activation-token");
const QString kStartupId = QStringLiteral("desktop-startup-id");

// The token in a request's platform data (its last argument); empty when it carries none.
std::string activationTokenIn(const QDBusMessage& message) {
    const auto arguments = message.arguments();
    if (arguments.isEmpty()) return {};
    // Each method that leads to a request ends in an a{sv}, and handleMessage has compared the
    // signature before this runs, so the last argument is the map.
    const auto data = qdbus_cast<QVariantMap>(arguments.last());
    // The order is the preference: the start-up id counts only when the activation token is
    // absent, empty or not a string.
    for (const auto& key : {kActivationToken, kStartupId}) {
        QVariant value = data.value(key);
        // A value still wrapped as a D-Bus variant would fail the string test below, so the
        // wrapper comes off first.
        if (value.canConvert<QDBusVariant>() && value.typeId() == qMetaTypeId<QDBusVariant>())
            value = qvariant_cast<QDBusVariant>(value).variant();
        if (value.typeId() == QMetaType::QString && !value.toString().isEmpty()) return value.toString().toStdString();
    }
    return {};
}

} // namespace

// Serves the object path as a virtual object, so calls arrive as raw messages and are told apart
// by hand. The owner holds it in service_, which keeps the reference valid for its whole life.
class DBusAppActivation::Service final : public QDBusVirtualObject {
public:
    explicit Service(DBusAppActivation& owner) : owner_(owner) {}

    // Written by hand: a method or argument changed here needs the same change in the signatures
    // handleMessage compares.
    QString introspect(const QString&) const override {
        return QStringLiteral(
            "<interface name=\"org.freedesktop.Application\">"
            "<method name=\"Activate\"><arg type=\"a{sv}\" name=\"platform_data\" direction=\"in\"/></method>"
            "<method name=\"Open\"><arg type=\"as\" name=\"uris\" direction=\"in\"/>"
            "<arg type=\"a{sv}\" name=\"platform_data\" direction=\"in\"/></method>"
            "<method name=\"ActivateAction\"><arg type=\"s\" name=\"action_name\" direction=\"in\"/>"
            "<arg type=\"av\" name=\"parameter\" direction=\"in\"/>"
            "<arg type=\"a{sv}\" name=\"platform_data\" direction=\"in\"/></method>"
            "</interface>");
    }

    // Returning false leaves the message to QtDBus. Once a call has passed the first two tests,
    // each path sends one reply, error or not, and returns true.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.type() != QDBusMessage::MethodCallMessage) return false;
        // D-Bus lets a method call leave out its interface, so an empty one is accepted.
        if (!message.interface().isEmpty() && message.interface() != kInterface) return false;
        const QString member = message.member();
        const QString signature = message.signature();

        // Defence in depth: the session bus is already private to its user.
        const auto uid = connection.interface()->serviceUid(message.service());
        // A failed lookup, as when the caller has already left the bus, is refused like a foreign
        // user.
        if (!uid.isValid() || uid.value() != ::getuid()) {
            owner_.log_.warning("❌ Refused a request from another user's process (" + message.service().toStdString() +
                             ") - only this user's processes may control Jotwing");
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                                                     QStringLiteral("Only the user running Jotwing may control it")));
            return true;
        }

        // Stays empty for Open, which therefore gets its reply but delivers nothing.
        std::optional<Request> request;
        // Name and signature are tested together, so the code below can count on the number and
        // types of the arguments.
        if (member == QLatin1String("Activate") && signature == QLatin1String("a{sv}")) {
            request = Request::activate;
        } else if (member == QLatin1String("Open") && signature == QLatin1String("asa{sv}")) {
            // Nothing here opens files; answer so that the caller does not wait.
        } else if (member == QLatin1String("ActivateAction") && signature == QLatin1String("sava{sv}")) {
            const QString action = message.arguments().value(0).toString();
            if (action == QLatin1String("toggle")) request = Request::toggle;
            else if (action == QLatin1String("flow")) request = Request::flow;
            else {
                owner_.log_.warning("❌ Another process asked for the unknown action \"" + printable(action) + "\"");
                connection.send(message.createErrorReply(
                    QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                    QStringLiteral("Unknown action '%1': the actions are 'toggle' and 'flow'").arg(action)));
                return true;
            }
        } else {
            connection.send(message.createErrorReply(
                QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                QStringLiteral("No method %1 with signature '%2' in %3").arg(member, signature, kInterface)));
            return true;
        }

        // For the sender, "delivered" thus means that the request was accepted, not that its
        // handler has run.
        connection.send(message.createReply());
        if (request) {
            // After the reply: the handler may run a modal window, and the caller should not wait.
            QTimer::singleShot(0, &context_, [this, r = *request, token = activationTokenIn(message)] {
                owner_.deliver(r, token);
            });
        }
        return true;
    }

private:
    DBusAppActivation& owner_;
    QObject context_; // deliveries posted but not run yet end with the service
};

DBusAppActivation::DBusAppActivation(std::string applicationId, Log& log)
    : applicationId_(std::move(applicationId)), log_(log) {}

// The name goes first, so that new callers stop finding this process before its object disappears.
// The object is unregistered while service_ still exists, because the bus connection holds a plain
// pointer to it.
DBusAppActivation::~DBusAppActivation() {
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    if (ownsName_ && bus.interface()) bus.interface()->unregisterService(serviceName(applicationId_));
    if (service_) bus.unregisterObject(objectPath(applicationId_));
}

QString DBusAppActivation::serviceName(const std::string& applicationId) { return QString::fromStdString(applicationId); }

// Object paths allow neither dots nor dashes within an element: "org.my-app.Notes" becomes
// "/org/my_app/Notes".
QString DBusAppActivation::objectPath(const std::string& applicationId) {
    QString path = QStringLiteral("/") + QString::fromStdString(applicationId);
    path.replace(QLatin1Char('.'), QLatin1Char('/'));
    path.replace(QLatin1Char('-'), QLatin1Char('_'));
    return path;
}

// The object is registered before the name is taken, so a request sent the moment the name has an
// owner already finds something to answer it.
DBusAppActivation::Claim DBusAppActivation::claim() {
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) {
        log_.warning("⚠️ No D-Bus session bus - running without single-instance control (jotwing --toggle will not "
                  "reach this instance)");
        return Claim::unavailable;
    }
    if (!service_) {
        service_ = std::make_unique<Service>(*this);
        if (!bus.registerVirtualObject(objectPath(applicationId_), service_.get())) {
            // Cleared so that a later claim() tries the registration again.
            service_.reset();
            log_.warning("⚠️ Could not serve " + objectPath(applicationId_).toStdString() +
                      " on the session bus - running without single-instance control");
            return Claim::unavailable;
        }
    }
    // Without queueing, a taken name is reported at once instead of this process inheriting it
    // later; without replacement, no later process can take it over.
    const auto reply = bus.interface()->registerService(serviceName(applicationId_),
                                                        QDBusConnectionInterface::DontQueueService,
                                                        QDBusConnectionInterface::DontAllowReplacement);
    // The object stays registered here, so a further claim() goes straight to the name.
    if (!reply.isValid()) {
        log_.warning("⚠️ Could not take the bus name " + applicationId_ + " (" + reply.error().message().toStdString() +
                  ") - running without single-instance control");
        return Claim::unavailable;
    }
    if (reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        ownsName_ = true;
        return Claim::primary;
    }
    // Another process answers for the application, so this one stops serving the path and is left
    // to use send().
    bus.unregisterObject(objectPath(applicationId_));
    service_.reset();
    return Claim::alreadyRunning;
}

void DBusAppActivation::setHandlers(Handlers handlers) { handlers_ = std::move(handlers); }

void DBusAppActivation::setActivationTokenHandler(std::function<void(const std::string&)> handler) {
    tokenHandler_ = std::move(handler);
}

// An unset variable becomes an empty string, which send() leaves out of the platform data.
DBusAppActivation::LaunchContext DBusAppActivation::LaunchContext::fromEnvironment() {
    const char* token = std::getenv("XDG_ACTIVATION_TOKEN");
    const char* startupId = std::getenv("DESKTOP_STARTUP_ID");
    return {token ? token : "", startupId ? startupId : ""};
}

// Runs from the event loop, after the caller has its reply. The token handler comes first, so that
// the token is in place when the request's handler brings up a window. A handler that was not set
// is skipped.
void DBusAppActivation::deliver(Request request, const std::string& activationToken) {
    log_.info(std::string("📨 Request from another process: ") + requestName(request) +
              (activationToken.empty() ? "" : " (with an activation token)"));
    if (!activationToken.empty() && tokenHandler_) tokenHandler_(activationToken);
    const std::function<void()>* handler = nullptr;
    switch (request) {
    case Request::activate: handler = &handlers_.onActivate; break;
    case Request::toggle: handler = &handlers_.onToggle; break;
    case Request::flow: handler = &handlers_.onFlow; break;
    }
    if (handler && *handler) (*handler)();
}

// Builds what handleMessage expects: activate becomes Activate with "a{sv}", toggle becomes
// ActivateAction("toggle", empty list, map) with "sava{sv}". The platform data is appended even
// when empty, because the signature needs it.
DBusAppActivation::Outcome DBusAppActivation::send(const std::string& applicationId, Request request,
                                                    const LaunchContext& launch) {
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return {Outcome::Kind::noSessionBus, bus.lastError().message().toStdString()};
    const QString method = request == Request::activate ? QStringLiteral("Activate") : QStringLiteral("ActivateAction");
    auto message = QDBusMessage::createMethodCall(serviceName(applicationId), objectPath(applicationId), kInterface, method);
    if (request != Request::activate) message << QString::fromLatin1(requestName(request)) << QVariantList();
    QVariantMap platformData;
    if (!launch.activationToken.empty()) platformData.insert(kActivationToken, QString::fromStdString(launch.activationToken));
    if (!launch.startupId.empty()) platformData.insert(kStartupId, QString::fromStdString(launch.startupId));
    message << platformData;
    // Otherwise the bus could launch an installed service for the name; this way the call fails
    // with ServiceUnknown, reported below as notRunning.
    message.setAutoStartService(false);
    // Blocks the calling thread, for kCallTimeoutMs at the longest.
    const QDBusMessage reply = bus.call(message, QDBus::Block, kCallTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage) return {Outcome::Kind::delivered, {}};
    const QString error = reply.errorName();
    // Both errors mean that nobody owns the name. Other errors, among them a time-out or a refusal
    // by the service, count as failed.
    if (error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
        error == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        return {Outcome::Kind::notRunning, reply.errorMessage().toStdString()};
    return {Outcome::Kind::failed, (error + QStringLiteral(": ") + reply.errorMessage()).toStdString()};
}

} // namespace jotwing
