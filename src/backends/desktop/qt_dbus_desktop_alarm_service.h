#pragma once

#include "base/log.h"
#include "base/observer_list.h"
#include "platform/desktop_alarm_service.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>

#include <string_view>

namespace jotwing {

// Evolution Data Server's alarm notifier, which GNOME and other desktops start at login: it shows
// the alarms of the tasks in the desktop's task lists (those whose list lets it). It runs while
// its application name is owned on the session bus; the name is watched, so a start or an end is
// seen at once. Main thread, with a Qt event loop.
class QtDBusDesktopAlarmService final : public DesktopAlarmService {
public:
    static constexpr std::string_view serviceName = "org.gnome.Evolution-alarm-notify";

    QtDBusDesktopAlarmService(QDBusConnection bus, Log& log);
    bool isRunning() const override { return running_; }
    Subscription observeRunning(std::function<void(bool)> handler) override { return observers_.add(std::move(handler)); }

private:
    void set(bool running);

    QDBusConnection bus_;
    Log& log_;
    QDBusServiceWatcher watcher_;
    bool running_ = false;
    ObserverList<bool> observers_;
};

} // namespace jotwing
