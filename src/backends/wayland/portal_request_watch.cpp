/*
 * Passes the first Response signal of a portal request on to a callback. The constructor connects
 * to the path computed from the token, so the portal call must carry the same token and go out
 * after the watcher exists.
 */
#include "backends/wayland/portal_request_watch.h"

#include <atomic>

namespace jotwing {

namespace {
const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
} // namespace

QString PortalRequestWatch::requestPath(const QDBusConnection& bus, const QString& token) {
    QString sender = bus.baseService();
    if (sender.startsWith(QLatin1Char(':'))) sender.remove(0, 1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender + QLatin1Char('/') + token;
}

QString PortalRequestWatch::nextToken() {
    static std::atomic<unsigned> counter{0};
    return QStringLiteral("jotwing") + QString::number(++counter);
}

// path_ is computed from the bus_ and token_ members, not the moved-from parameters, so both must
// stay declared before it.
PortalRequestWatch::PortalRequestWatch(QDBusConnection bus, QString handleToken, Done done)
    : bus_(std::move(bus)), token_(std::move(handleToken)), path_(requestPath(bus_, token_)), done_(std::move(done)) {
    bus_.connect(kPortal, path_, kRequest, QStringLiteral("Response"), this, SLOT(response(uint, QVariantMap)));
}

PortalRequestWatch::~PortalRequestWatch() {
    bus_.disconnect(kPortal, path_, kRequest, QStringLiteral("Response"), this, SLOT(response(uint, QVariantMap)));
}

void PortalRequestWatch::response(uint code, const QVariantMap& results) {
    if (!done_) return;
    // The callback is moved to a local and done_ cleared first, so a repeated signal finds nothing
    // to call, and no member is used once the callback runs.
    auto done = std::move(done_);
    done_ = nullptr;
    done(code, results);
}

} // namespace jotwing
