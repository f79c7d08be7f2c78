/*
 * Registers global shortcuts with KDE's KGlobalAccel service over D-Bus and passes its key presses
 * on. `bind` registers each action, asks for its keys, reads back which ones KDE granted, then
 * takes the keys from actions bound earlier but no longer wanted. After that it subscribes to the
 * component's signal, which reaches `pressed` and from there the `activated_` callback. `bound_`
 * carries the action ids from one bind to the next, and `componentPath_` is empty until the
 * subscription is made.
 */
#include "backends/wayland/kglobalaccel_shortcuts.h"

#include "base/desktop_kind.h"

#include "input/desktop_shortcut_keys.h"
#include "input/hotkey_names.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QProcess>
#include <QStandardPaths>


namespace jotwing {

namespace {

const QString kService = QStringLiteral("org.kde.kglobalaccel");
const QString kPath = QStringLiteral("/kglobalaccel");
const QString kInterface = QStringLiteral("org.kde.KGlobalAccel");
const QString kComponentInterface = QStringLiteral("org.kde.kglobalaccel.Component");
// A limit for each call, not for a whole bind: three shortcuts make six blocking calls, besides
// those for dropped actions and the component.
constexpr int kCallTimeoutMs = 2000;
// setShortcut's flags: make the keys the active ones (SetPresent) as given, without reading
// them back from KDE's own configuration (NoAutoloading): the user chose them in Jotwing.
constexpr uint kSetPresent = 2;
constexpr uint kNoAutoloading = 4;

bool kdeSession() { return currentDesktopKind() == DesktopKind::kde; }

} // namespace

KGlobalAccelShortcuts::KGlobalAccelShortcuts(QDBusConnection bus, Log& log) : bus_(std::move(bus)), log_(log) {}

KGlobalAccelShortcuts::~KGlobalAccelShortcuts() {
    if (!componentPath_.isEmpty())
        bus_.disconnect(kService, componentPath_, kComponentInterface, QStringLiteral("globalShortcutPressed"), this,
                        SLOT(pressed(QString, QString, qlonglong)));
}

bool KGlobalAccelShortcuts::applies() const {
    // Null when the bus is not connected. In a KDE session the service need not be registered yet
    // for this to apply.
    auto* names = bus_.interface();
    return names && (names->isServiceRegistered(kService).value() || kdeSession());
}

// The order is fixed by KGlobalAccel: component and action ids first, then the display name of
// each. The two ids are what the pressed signal carries back.
QStringList KGlobalAccelShortcuts::actionId(const std::string& action, const std::string& friendlyName) const {
    return {QString::fromLatin1(component), QString::fromStdString(action), QString::fromLatin1(componentFriendlyName),
            QString::fromStdString(friendlyName)};
}

// `done` runs before this returns, exactly once on each path. The first failed registration or key
// request ends the bind with that error and leaves `bound_` as it was.
void KGlobalAccelShortcuts::bind(std::vector<DesktopShortcut> shortcuts, BindDone done) {
    ShortcutBinding binding{true, {}, {}};
    std::set<std::string> wanted;
    for (const auto& s : shortcuts) {
        wanted.insert(s.id);
        const QStringList id = actionId(s.id, s.description);
        auto doRegister = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("doRegister"));
        doRegister.setArguments({id});
        const QDBusMessage registered = bus_.call(doRegister, QDBus::Block, kCallTimeoutMs);
        if (registered.type() == QDBusMessage::ErrorMessage) {
            done(ShortcutBinding{false, "doRegister: " + registered.errorName().toStdString() + " " + registered.errorMessage().toStdString(), {}});
            return;
        }
        // A key with no Qt equivalent leaves the list empty; the action is still registered, but
        // asks for no keys.
        const auto key = qtKeyCombination(s.keyCode, s.modifierFlags);
        QList<int> keys;
        if (key) keys.append(*key);
        auto setShortcut = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("setShortcut"));
        setShortcut.setArguments({id, QVariant::fromValue(keys), kSetPresent | kNoAutoloading});
        const QDBusReply<QList<int>> assigned = bus_.call(setShortcut, QDBus::Block, kCallTimeoutMs);
        if (!assigned.isValid()) {
            done(ShortcutBinding{false, "setShortcut: " + assigned.error().name().toStdString() + " " + assigned.error().message().toStdString(), {}});
            return;
        }
        // Starts out as taken and becomes a success only when the reply holds a key that can be
        // translated back. What is reported is the key KDE granted, which may differ from the one
        // asked for.
        AssignedShortcut result{s.id, {}, std::nullopt, 0, HotKeyError::taken};
        for (const int k : assigned.value()) {
            // Zero stands for an empty slot in the reply, not a key.
            if (k == 0) continue;
            if (const auto stored = storedShortcutOfQtKey(k)) {
                result = {s.id, shortcutText(stored->first, stored->second), stored->first, stored->second, HotKeyError::none};
                break;
            }
        }
        // KDE gives back nothing when another action holds the keys.
        if (result.error == HotKeyError::taken) {
            // A refused shortcut is reported with the keys that were asked for, so the caller can
            // tell which ones were taken.
            result.keyCode = s.keyCode;
            result.modifierFlags = s.modifierFlags;
        }
        binding.assigned.push_back(result);
    }
    // Shortcuts no longer wanted lose their keys.
    for (const auto& old : bound_) {
        if (wanted.count(old)) continue;
        auto setShortcut = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("setShortcut"));
        // Only ids are kept in `bound_`, so the id doubles as the display name. The empty key list
        // is what releases the keys. With {a, b} bound before and {b, c} wanted now, only a gets
        // here.
        setShortcut.setArguments({actionId(old, old), QVariant::fromValue(QList<int>{}), kSetPresent | kNoAutoloading});
        bus_.call(setShortcut, QDBus::Block, kCallTimeoutMs);
    }
    bound_ = std::move(wanted);
    // Comes after the registrations because KGlobalAccel knows the component only once an action
    // of it is registered.
    watchComponent();
    done(std::move(binding));
}

void KGlobalAccelShortcuts::watchComponent() {
    // One subscription serves all later binds. After a failed lookup the path is still empty, so
    // the next bind tries again.
    if (!componentPath_.isEmpty()) return;
    auto get = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("getComponent"));
    get.setArguments({QString::fromLatin1(component)});
    const QDBusReply<QDBusObjectPath> path = bus_.call(get, QDBus::Block, kCallTimeoutMs);
    if (!path.isValid()) {
        log_.warning("⚠️ KGlobalAccel has no component for Jotwing: " + path.error().message().toStdString());
        return;
    }
    componentPath_ = path.value().path();
    // Qt matches the slot by its text at run time, so this signature must stay the same as that of
    // `pressed` and the one in the destructor's disconnect.
    bus_.connect(kService, componentPath_, kComponentInterface, QStringLiteral("globalShortcutPressed"), this,
                 SLOT(pressed(QString, QString, qlonglong)));
}

void KGlobalAccelShortcuts::pressed(const QString& componentUnique, const QString& actionUnique, qlonglong) {
    // Presses are dropped while no callback is set.
    if (componentUnique != QLatin1String(component) || !activated_) return;
    activated_(actionUnique.toStdString(), std::nullopt);
}

bool KGlobalAccelShortcuts::canConfigure() const {
    return !QStandardPaths::findExecutable(QStringLiteral("systemsettings")).isEmpty() ||
           !QStandardPaths::findExecutable(QStringLiteral("kcmshell5")).isEmpty();
}

void KGlobalAccelShortcuts::configure() {
    // Tries the same two programs in the same order as `canConfigure`. With neither installed the
    // kcmshell5 start fails and is logged.
    const bool started = !QStandardPaths::findExecutable(QStringLiteral("systemsettings")).isEmpty()
                             ? QProcess::startDetached(QStringLiteral("systemsettings"), {QStringLiteral("kcm_keys")})
                             : QProcess::startDetached(QStringLiteral("kcmshell5"), {QStringLiteral("kcm_keys")});
    if (!started) log_.warning("⚠️ KDE's shortcut settings did not start");
}

} // namespace jotwing
