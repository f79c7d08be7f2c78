/*
 * Follows whether the alarm service's name is owned on the bus and tells observers of each change.
 * The starting state is asked for once, since the watcher reports only later changes, and is set
 * without a notification.
 */
#include "backends/desktop/qt_dbus_desktop_alarm_service.h"

#include <QDBusConnectionInterface>

namespace jotwing {

QtDBusDesktopAlarmService::QtDBusDesktopAlarmService(QDBusConnection bus, Log& log)
    : bus_(std::move(bus)), log_(log),
      watcher_(QString::fromUtf8(serviceName.data(), static_cast<qsizetype>(serviceName.size())), bus_,
               QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration) {
    QObject::connect(&watcher_, &QDBusServiceWatcher::serviceRegistered, [this] { set(true); });
    QObject::connect(&watcher_, &QDBusServiceWatcher::serviceUnregistered, [this] { set(false); });
    if (bus_.isConnected() && bus_.interface())
        running_ = bus_.interface()->isServiceRegistered(watcher_.watchedServices().value(0)).value();
    if (running_) log_.info("🔔 The desktop's alarm service runs: it tells the reminders that carry its alarms");
}

void QtDBusDesktopAlarmService::set(bool running) {
    // A signal that repeats the known state, as just after construction, is not passed on.
    if (running == running_) return;
    running_ = running;
    observers_.notify(running);
}

} // namespace jotwing
