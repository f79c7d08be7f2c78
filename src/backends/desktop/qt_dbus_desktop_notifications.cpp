/*
 * Sends notifications to the desktop's notification service over D-Bus without waiting for it, and
 * turns its signals back into events about our own ids. The first notification after a service
 * appears waits in a queue while the service is asked whether it reads markup; then the queue is
 * sent, and each reply links our id to the service's number. Closing, actions and closed signals
 * go through those two maps, which are emptied when the service changes owner. The asynchronous
 * work hangs on one receiver object, so deleting that object ends what is pending.
 */
#include "backends/desktop/qt_dbus_desktop_notifications.h"


#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QPointer>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

namespace jotwing {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

// Urgency "normal", and a reminder stays on screen until the user answers it.
constexpr unsigned char kUrgencyNormal = 1;
constexpr int kNeverExpire = 0;

NotificationCloseReason closeReason(std::uint32_t code) {
    switch (code) {
    case 1: return NotificationCloseReason::expired;
    case 2: return NotificationCloseReason::dismissed;
    case 3: return NotificationCloseReason::closedByCall;
    default: return NotificationCloseReason::undefined;
    }
}

} // namespace

// Receives the service's signals and owner changes on the main thread.
class NotificationsReceiver : public QObject {
    Q_OBJECT
public:
    explicit NotificationsReceiver(QtDBusDesktopNotifications& owner) : owner_(owner) {}

public Q_SLOTS:
    // The trailing message parameter is filled in by Qt; it carries the unique bus name of the
    // sender, which the owner compares with `owner_`.
    void actionInvoked(uint id, const QString& key, const QDBusMessage& message) {
        owner_.actionInvoked(id, key, message.service());
    }
    void notificationClosed(uint id, uint reason, const QDBusMessage& message) {
        owner_.notificationClosed(id, reason, message.service());
    }

private:
    QtDBusDesktopNotifications& owner_;
};

QtDBusDesktopNotifications::QtDBusDesktopNotifications(QDBusConnection bus, Log& log, Options options)
    : bus_(std::move(bus)), log_(log), options_(std::move(options)),
      receiver_(std::make_unique<NotificationsReceiver>(*this)) {
    // Without a bus the object stays usable: `isAvailable` is false and each `notify` reports
    // failure to its handler.
    if (!bus_.isConnected()) return;
    // Asked of the bus itself, which answers at once; the service is never waited for.
    if (const auto owner = bus_.interface()->serviceOwner(kService); owner.isValid()) owner_ = owner.value();
    // A service that isn't running but can be started by the bus counts as available, because the
    // first call starts it.
    if (const auto names = bus_.interface()->activatableServiceNames(); names.isValid())
        activatable_ = names.value().contains(kService);

    auto* watcher = new QDBusServiceWatcher(kService, bus_, QDBusServiceWatcher::WatchForOwnerChange, receiver_.get());
    QObject::connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, receiver_.get(),
                     [this](const QString&, const QString&, const QString& newOwner) { ownerChanged(newOwner); });
    // The bus delivers only what the service's owner sends; the handlers check the sender again.
    bus_.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), receiver_.get(),
                 SLOT(actionInvoked(uint, QString, QDBusMessage)));
    bus_.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), receiver_.get(),
                 SLOT(notificationClosed(uint, uint, QDBusMessage)));
}

QtDBusDesktopNotifications::~QtDBusDesktopNotifications() {
    if (bus_.isConnected()) {
        bus_.disconnect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), receiver_.get(),
                        SLOT(actionInvoked(uint, QString, QDBusMessage)));
        bus_.disconnect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), receiver_.get(),
                        SLOT(notificationClosed(uint, uint, QDBusMessage)));
    }
    // Pending answers are children of the receiver: they go with it and call nothing.
    receiver_.reset();
}

bool QtDBusDesktopNotifications::isAvailable() const {
    return bus_.isConnected() && (!owner_.isEmpty() || activatable_);
}

void QtDBusDesktopNotifications::ownerChanged(const QString& newOwner) {
    // Taken before `owner_` changes, to compare with the state after it.
    const bool wasAvailable = isAvailable();
    owner_ = newOwner;
    // Another service, other capabilities; the old service's notifications are gone.
    bodyMarkup_.reset();
    capabilitiesRequested_ = false;
    // A new service numbers its notifications afresh, so an old number could otherwise match a
    // wrong one.
    serverIds_.clear();
    ourIds_.clear();
    if (!newOwner.isEmpty()) unavailableLogged_ = false;
    // A new owner is announced even when availability stays true, as when an activatable service
    // starts; the loss of a service that can be started again is not.
    if (isAvailable() != wasAvailable || !newOwner.isEmpty()) availability_.notify(isAvailable());
}

NotificationId QtDBusDesktopNotifications::notify(const NotificationRequest& request, DeliveryHandler delivered) {
    const NotificationId id = nextId_++;
    if (!isAvailable()) {
        reportUnavailable(bus_.isConnected() ? QStringLiteral("no notification service is running")
                                             : QStringLiteral("no session bus: ") + bus_.lastError().message());
        // Reported from the event loop, so the caller has the id before its handler runs, just as
        // with a real answer.
        QTimer::singleShot(0, receiver_.get(), [delivered = std::move(delivered)] {
            if (delivered) delivered(false);
        });
        return id;
    }
    queued_.push_back(Queued{id, request, std::move(delivered)});
    // The markup answer decides how the body is written, so until it is known the request stays
    // queued.
    if (bodyMarkup_) {
        auto queued = std::exchange(queued_, {});
        for (auto& q : queued) send(std::move(q));
    } else {
        requestCapabilities();
    }
    return id;
}

void QtDBusDesktopNotifications::requestCapabilities() {
    // One question serves the notifications queued while it is open.
    if (capabilitiesRequested_) return;
    capabilitiesRequested_ = true;
    const auto call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), receiver_.get());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, receiver_.get(), [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusMessage reply = w->reply();
        // Without an answer, plain text is what every service shows as it is.
        const bool markup = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
                            reply.arguments().first().toStringList().contains(QStringLiteral("body-markup"));
        capabilitiesKnown(markup);
    });
}

void QtDBusDesktopNotifications::capabilitiesKnown(bool bodyMarkup) {
    bodyMarkup_ = bodyMarkup;
    // The queue is emptied before anything is sent, so no entry can go out twice.
    auto queued = std::exchange(queued_, {});
    for (auto& q : queued) send(std::move(q));
}

void QtDBusDesktopNotifications::send(Queued queued) {
    QString body = QString::fromStdString(queued.request.body);
    // A service that reads markup would take the user's text for tags: send it as text.
    if (*bodyMarkup_) body = body.toHtmlEscaped();
    // A flat list of key and label in turn: two actions give four strings.
    QStringList actions;
    for (const auto& action : queued.request.actions)
        actions << QString::fromStdString(action.key) << QString::fromStdString(action.label);
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), options_.desktopEntry);
    // The hint has to travel as a D-Bus byte, hence the unsigned char; an int would have another
    // type on the bus.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(kUrgencyNormal));

    auto call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // The 0 is the id of a notification to replace: none, so each call makes a new one.
    call << options_.appName << 0u << iconFor(queued.request.icon)
         << QString::fromStdString(queued.request.title) << body << actions << hints << kNeverExpire;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), receiver_.get());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, receiver_.get(),
                     [this, id = queued.id, delivered = std::move(queued.delivered)](QDBusPendingCallWatcher* w) {
                         w->deleteLater();
                         const QDBusMessage reply = w->reply();
                         if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
                             const QDBusError error = w->error();
                             // No service at all is told apart from a service that refused: the
                             // first is logged once as unavailable, the second as an error each
                             // time.
                             const bool missing = error.type() == QDBusError::ServiceUnknown ||
                                                  error.name() == QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner");
                             sent(id, delivered, {}, std::nullopt, error.message(), missing);
                             return;
                         }
                         sent(id, delivered, reply.service(), reply.arguments().first().toUInt(), {}, false);
                     });
}

QString QtDBusDesktopNotifications::iconFor(const std::string& name) {
    if (name.empty()) return {};
    // The cache also keeps the warning below to one for each icon name.
    if (const auto it = icons_.find(name); it != icons_.end()) return it->second;
    const QString icon = options_.icon ? options_.icon(QString::fromStdString(name)) : QString::fromStdString(name);
    if (icon != QString::fromStdString(name))
        log_.warning("🔔 The icon \"" + name + "\" is not installed: notifications show " + icon.toStdString());
    return icons_.emplace(name, icon).first->second;
}

void QtDBusDesktopNotifications::sent(NotificationId id, const DeliveryHandler& delivered, const QString& sender,
                                      std::optional<std::uint32_t> serverId, const QString& error,
                                      bool serviceMissing) {
    // The request to close is taken out even when sending failed, since that id will not be shown
    // any more.
    const bool closeNow = closeOnceShown_.erase(id) > 0;
    if (!serverId) {
        if (serviceMissing) reportUnavailable(error);
        else log_.error("❌ Desktop notification failed: " + error.toStdString());
        if (delivered) delivered(false);
        return;
    }
    // A service started on demand is known from its first answer.
    if (owner_.isEmpty()) owner_ = sender;
    unavailableLogged_ = false;
    // Both directions are kept together: if our 5 became the service's 42, `close(5)` finds 42 and
    // a signal about 42 finds 5. They are filled in before the handler runs, so it can already
    // close the notification.
    serverIds_[id] = *serverId;
    ourIds_[*serverId] = id;
    if (delivered) delivered(true);
    if (closeNow) sendClose(*serverId);
}

void QtDBusDesktopNotifications::reportUnavailable(const QString& why) {
    // Warns once until a notification goes through or a new owner appears, which clear the flag.
    if (unavailableLogged_) return;
    unavailableLogged_ = true;
    log_.warning("⚠️ Desktop notifications unavailable: " + why.toStdString());
}

void QtDBusDesktopNotifications::close(NotificationId id) {
    const auto it = serverIds_.find(id);
    if (it == serverIds_.end()) {
        // Still on its way: closed as soon as the service has it.
        if (id < nextId_) closeOnceShown_.insert(id);
        return;
    }
    sendClose(it->second);
}

void QtDBusDesktopNotifications::sendClose(std::uint32_t serverId) {
    auto call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CloseNotification"));
    call << serverId;
    // The answer is not looked at. The ids stay in the maps until the service signals that the
    // notification has closed, or a change of owner clears them.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), receiver_.get());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, &QObject::deleteLater);
}

void QtDBusDesktopNotifications::actionInvoked(std::uint32_t serverId, const QString& key, const QString& sender) {
    // Signals are dropped while no owner is known, and when they come from another sender than the
    // current service.
    if (owner_.isEmpty() || sender != owner_) return;
    const auto it = ourIds_.find(serverId);
    if (it == ourIds_.end()) return; // another application's notification
    actions_.notify(it->second, key.toStdString());
}

void QtDBusDesktopNotifications::notificationClosed(std::uint32_t serverId, std::uint32_t reason, const QString& sender) {
    if (owner_.isEmpty() || sender != owner_) return;
    const auto it = ourIds_.find(serverId);
    if (it == ourIds_.end()) return;
    // Copied before the erase, which ends `it`; observers are told last, when the id is already
    // forgotten.
    const NotificationId id = it->second;
    ourIds_.erase(it);
    serverIds_.erase(id);
    closed_.notify(id, closeReason(reason));
}

} // namespace jotwing

#include "qt_dbus_desktop_notifications.moc"
