#include "backends/wayland/portal_global_shortcuts.h"

#include "input/desktop_shortcut_keys.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusVariant>

#include <utility>

namespace jotwing {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRegistry = QStringLiteral("org.freedesktop.host.portal.Registry");

} // namespace

// One entry of the portal's a(sa{sv}) lists of shortcuts.
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};
using PortalShortcuts = QList<PortalShortcut>;

} // namespace jotwing

Q_DECLARE_METATYPE(jotwing::PortalShortcut)
Q_DECLARE_METATYPE(jotwing::PortalShortcuts)

namespace jotwing {

QDBusArgument& operator<<(QDBusArgument& out, const PortalShortcut& s) {
    out.beginStructure();
    out << s.id << s.properties;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, PortalShortcut& s) {
    in.beginStructure();
    in >> s.id >> s.properties;
    in.endStructure();
    return in;
}

namespace {

void registerTypes() {
    static const bool done = [] {
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<PortalShortcuts>();
        return true;
    }();
    (void)done;
}

// The "shortcuts" of a Response's results: id → trigger description ("" when none given).
QVariantMap triggersOf(const QVariantMap& results) {
    QVariantMap triggers;
    const QVariant value = results.value(QStringLiteral("shortcuts"));
    if (!value.canConvert<QDBusArgument>()) return triggers;
    PortalShortcuts list;
    value.value<QDBusArgument>() >> list;
    for (const auto& s : list)
        triggers.insert(s.id, s.properties.value(QStringLiteral("trigger_description")).toString());
    return triggers;
}

std::string responseFailure(uint code) {
    switch (code) {
    case 1: return "the request was cancelled (response 1)";
    default: return "the portal refused (response " + std::to_string(code) + ")";
    }
}

} // namespace

PortalGlobalShortcuts::PortalGlobalShortcuts(QDBusConnection bus, Log& log) : bus_(std::move(bus)), log_(log) {
    registerTypes();
    if (!bus_.connect(kService, kPath, kInterface, QStringLiteral("Activated"), this, SLOT(onActivated(QDBusMessage))))
        log_.warning("⚠️ GlobalShortcuts portal: cannot watch its Activated signal: " +
                     bus_.lastError().message().toStdString());
}

PortalGlobalShortcuts::~PortalGlobalShortcuts() {
    lifetime_.end();
    bus_.disconnect(kService, kPath, kInterface, QStringLiteral("Activated"), this, SLOT(onActivated(QDBusMessage)));
    if (session_)
        bus_.call(QDBusMessage::createMethodCall(kService, *session_, QStringLiteral("org.freedesktop.portal.Session"),
                                                 QStringLiteral("Close")),
                  QDBus::NoBlock);
}

bool PortalGlobalShortcuts::applies() const {
    auto* names = bus_.interface();
    if (!names) return false;
    if (names->isServiceRegistered(kService).value()) return true;
    const QDBusReply<QStringList> activatable = bus_.call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("ListActivatableNames")), QDBus::Block, 2000);
    return activatable.isValid() && activatable.value().contains(kService);
}

void PortalGlobalShortcuts::request(const QString& method, QList<QVariant> arguments, QVariantMap options, Step step) {
    const QString token = PortalRequestWatch::nextToken();
    options.insert(QStringLiteral("handle_token"), token);
    auto* req = new PortalRequestWatch(bus_, token, [this, token, step](uint code, const QVariantMap& results) {
        std::erase_if(requests_, [&](const auto& r) { return r->handleToken() == token; });
        if (code == 0) step(true, {}, results);
        else step(false, responseFailure(code), results);
    });
    requests_.emplace_back(req);
    auto message = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    arguments.append(options);
    message.setArguments(arguments);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, token, step, method, alive = lifetime_.watch()](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                if (alive.expired()) return;
                const QDBusPendingReply<QDBusObjectPath> reply = *w;
                if (!reply.isError()) return; // the Response follows
                std::erase_if(requests_, [&](const auto& r) { return r->handleToken() == token; });
                step(false, method.toStdString() + ": " + reply.error().name().toStdString() + " " + reply.error().message().toStdString(), {});
            });
}

void PortalGlobalShortcuts::registerAppId(std::function<void()> then) {
    // Newer portals learn a host application's id from a registry; 1.16 has none (the
    // call fails as unknown), and the portal then goes by the caller's own means.
    auto message = QDBusMessage::createMethodCall(kService, kPath, kRegistry, QStringLiteral("Register"));
    message.setArguments({QString::fromLatin1(appId), QVariantMap{}});
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, then, alive = lifetime_.watch()](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        if (alive.expired()) return;
        const QDBusPendingReply<> reply = *w;
        if (reply.isError())
            log_.debug("GlobalShortcuts portal: no app id registry (" + reply.error().name().toStdString() + ")");
        else
            log_.info("🪪 Registered as " + std::string(appId) + " with the portal");
        then();
    });
}

void PortalGlobalShortcuts::createSession(std::function<void(bool, const std::string&)> then) {
    if (session_) {
        then(true, {});
        return;
    }
    registerAppId([this, then] {
        QVariantMap options{{QStringLiteral("session_handle_token"), PortalRequestWatch::nextToken()}};
        request(QStringLiteral("CreateSession"), {}, options, [this, then](bool ok, const std::string& failure, const QVariantMap& results) {
            if (!ok) {
                then(false, "CreateSession: " + failure);
                return;
            }
            const QVariant handle = results.value(QStringLiteral("session_handle"));
            const QString path = handle.canConvert<QDBusObjectPath>() && !handle.value<QDBusObjectPath>().path().isEmpty()
                                     ? handle.value<QDBusObjectPath>().path()
                                     : handle.toString();
            if (path.isEmpty()) {
                then(false, "CreateSession answered no session handle");
                return;
            }
            session_ = path;
            then(true, {});
        });
    });
}

void PortalGlobalShortcuts::list(std::function<void(QVariantMap)> then) {
    request(QStringLiteral("ListShortcuts"), {QVariant::fromValue(QDBusObjectPath(*session_))}, {},
            [then](bool ok, const std::string&, const QVariantMap& results) { then(ok ? triggersOf(results) : QVariantMap{}); });
}

void PortalGlobalShortcuts::bind(std::vector<DesktopShortcut> shortcuts, BindDone done) {
    createSession([this, shortcuts = std::move(shortcuts), done = std::move(done)](bool ok, const std::string& failure) mutable {
        if (!ok) {
            done(ShortcutBinding{false, failure, {}});
            return;
        }
        list([this, shortcuts = std::move(shortcuts), done = std::move(done)](QVariantMap known) mutable {
            bindOn(std::move(shortcuts), std::move(known), std::move(done));
        });
    });
}

void PortalGlobalShortcuts::bindOn(std::vector<DesktopShortcut> shortcuts, QVariantMap known, BindDone done) {
    PortalShortcuts list;
    for (const auto& s : shortcuts) {
        QVariantMap properties{{QStringLiteral("description"), QString::fromStdString(s.description)}};
        if (auto trigger = xdgShortcutTrigger(s.keyCode, s.modifierFlags))
            properties.insert(QStringLiteral("preferred_trigger"), QString::fromStdString(*trigger));
        list.append({QString::fromStdString(s.id), properties});
    }
    request(QStringLiteral("BindShortcuts"),
            {QVariant::fromValue(QDBusObjectPath(*session_)), QVariant::fromValue(list), QString()}, {},
            [shortcuts, known, done](bool ok, const std::string& failure, const QVariantMap& results) {
                if (!ok) {
                    done(ShortcutBinding{false, "BindShortcuts: " + failure, {}});
                    return;
                }
                QVariantMap triggers = triggersOf(results);
                ShortcutBinding binding{true, {}, {}};
                for (const auto& s : shortcuts) {
                    const QString id = QString::fromStdString(s.id);
                    if (!triggers.contains(id)) continue; // not bound
                    QString trigger = triggers.value(id).toString();
                    if (trigger.isEmpty()) trigger = known.value(id).toString();
                    binding.assigned.push_back({s.id, trigger.toStdString(), std::nullopt, 0, HotKeyError::none});
                }
                // An empty list is no success (KWin 5.27 answers so and registers nothing).
                if (binding.assigned.empty() && !shortcuts.empty()) {
                    binding.ok = false;
                    binding.failure = "BindShortcuts answered success with no shortcuts";
                }
                done(std::move(binding));
            });
}

bool PortalGlobalShortcuts::canConfigure() const {
    if (!session_) return false;
    auto message = QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                  QStringLiteral("Get"));
    message.setArguments({kInterface, QStringLiteral("version")});
    const QDBusReply<QDBusVariant> reply = bus_.call(message, QDBus::Block, 2000);
    return reply.isValid() && reply.value().variant().toUInt() >= 2;
}

void PortalGlobalShortcuts::configure() {
    if (!session_) return;
    auto message = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("ConfigureShortcuts"));
    message.setArguments({QVariant::fromValue(QDBusObjectPath(*session_)), QString(), QVariantMap{}});
    bus_.call(message, QDBus::NoBlock);
}

void PortalGlobalShortcuts::onActivated(const QDBusMessage& message) {
    // The whole message: its sender is checked against the portal's owner, and the options
    // arrive as a marshalled map.
    const QList<QVariant> args = message.arguments();
    if (!session_ || !activated_ || args.size() < 2 || message.signature() != QLatin1String("osta{sv}")) return;
    if (auto* names = bus_.interface(); !names || names->serviceOwner(kService).value() != message.service()) return;
    if (args[0].value<QDBusObjectPath>().path() != *session_) return;
    QVariantMap options;
    if (args.size() > 3 && args[3].canConvert<QDBusArgument>()) args[3].value<QDBusArgument>() >> options;
    std::optional<std::string> token;
    if (const QString t = options.value(QStringLiteral("activation_token")).toString(); !t.isEmpty()) token = t.toStdString();
    activated_(args[1].toString().toStdString(), token);
}

} // namespace jotwing
