#include "backends/wayland/portal_versions.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>

namespace jotwing {

namespace {
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
} // namespace

std::vector<PortalVersion> readPortalVersions(const std::vector<std::string>& interfaces, std::chrono::milliseconds bound) {
    std::vector<PortalVersion> versions;
    for (const auto& interface : interfaces) versions.push_back({interface, PortalVersion::State::absent, 0});
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return versions;

    const int boundMs = static_cast<int>(bound.count());
    std::vector<QDBusPendingCall> calls;
    for (const auto& interface : interfaces) {
        auto message = QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
        message << QString::fromStdString(interface) << QStringLiteral("version");
        calls.push_back(bus.asyncCall(message, boundMs));
    }
    // Every call is out at once, each with the bound as its time-out: the waits together last
    // as long as the slowest, at most the bound. The waits run no events (a request from another
    // process stays queued until the application is ready for it).
    for (std::size_t i = 0; i < calls.size(); ++i) {
        auto& call = calls[i];
        call.waitForFinished();
        const QDBusMessage reply = call.reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            versions[i].state = reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply")
                                    ? PortalVersion::State::noAnswer
                                    : PortalVersion::State::absent;
            continue;
        }
        bool ok = false;
        const uint version = qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().toUInt(&ok);
        if (ok) versions[i] = {versions[i].interface, PortalVersion::State::offered, version};
    }
    return versions;
}

} // namespace jotwing
