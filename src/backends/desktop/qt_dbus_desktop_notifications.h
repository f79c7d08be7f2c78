#pragma once

#include "base/log.h"
#include "base/observer_list.h"
#include "platform/desktop_notifications.h"

#include <QDBusConnection>

#include <functional>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace jotwing {

class NotificationsReceiver;

// Desktop notifications through the freedesktop notification service
// (org.freedesktop.Notifications on the session bus). Calls never block on the service: a
// notification is sent once the service's capabilities are known, and its delivery reported
// when the service answers. Signals count only when they come from the unique name that owns the
// service, and only for notifications this object sent. Needs a QCoreApplication; main thread.
class QtDBusDesktopNotifications final : public DesktopNotifications {
public:
    struct Options {
        QString appName = QStringLiteral("Jotwing");
        // The application's .desktop file name without the suffix, which is its identifier.
        QString desktopEntry = QStringLiteral(JOTWING_BUNDLE_ID);
        // What the service is given for an icon name (a theme name, or a file:// URI of the icon
        // where it is not installed); unset: the name itself.
        std::function<QString(const QString& name)> icon;
    };

    QtDBusDesktopNotifications(QDBusConnection bus, Log& log, Options options);
    QtDBusDesktopNotifications(QDBusConnection bus, Log& log) : QtDBusDesktopNotifications(bus, log, Options{}) {}
    ~QtDBusDesktopNotifications() override;
    QtDBusDesktopNotifications(const QtDBusDesktopNotifications&) = delete;
    QtDBusDesktopNotifications& operator=(const QtDBusDesktopNotifications&) = delete;

    bool isAvailable() const override;
    NotificationId notify(const NotificationRequest& request, DeliveryHandler delivered) override;
    void close(NotificationId id) override;
    Subscription observeActions(ActionHandler handler) override { return actions_.add(std::move(handler)); }
    Subscription observeClosed(ClosedHandler handler) override { return closed_.add(std::move(handler)); }
    Subscription observeAvailability(AvailabilityHandler handler) override {
        return availability_.add(std::move(handler));
    }

private:
    friend class NotificationsReceiver; // the QObject that the bus talks to
    struct Queued {
        NotificationId id;
        NotificationRequest request;
        DeliveryHandler delivered;
    };

    void ownerChanged(const QString& newOwner);
    void requestCapabilities();
    void capabilitiesKnown(bool bodyMarkup);
    void send(Queued queued);
    void sent(NotificationId id, const DeliveryHandler& delivered, const QString& sender,
              std::optional<std::uint32_t> serverId, const QString& error, bool serviceMissing);
    void reportUnavailable(const QString& why);
    void actionInvoked(std::uint32_t serverId, const QString& key, const QString& sender);
    void notificationClosed(std::uint32_t serverId, std::uint32_t reason, const QString& sender);
    void sendClose(std::uint32_t serverId);
    // The icon as the service is told it: the installed name, else a file of the icon.
    QString iconFor(const std::string& name);

    QDBusConnection bus_;
    Log& log_;
    Options options_;
    std::unique_ptr<NotificationsReceiver> receiver_;
    QString owner_;            // the unique name owning the service; empty when none
    bool activatable_ = false; // the bus starts the service on demand
    std::optional<bool> bodyMarkup_;
    bool capabilitiesRequested_ = false;
    std::vector<Queued> queued_;
    bool unavailableLogged_ = false;
    NotificationId nextId_ = 1;
    std::unordered_map<NotificationId, std::uint32_t> serverIds_;
    std::unordered_map<std::uint32_t, NotificationId> ourIds_;
    std::unordered_set<NotificationId> closeOnceShown_;
    std::unordered_map<std::string, QString> icons_;
    ObserverList<NotificationId, std::string> actions_;
    ObserverList<NotificationId, NotificationCloseReason> closed_;
    ObserverList<bool> availability_;
};

} // namespace jotwing
