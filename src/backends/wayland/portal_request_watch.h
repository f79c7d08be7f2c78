#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace jotwing {

// One request of an XDG desktop portal: its Response signal on the request object the portal
// makes for the handle token, watched before the call goes out so that no answer is missed.
// The callback gets the response code (0 success, 1 cancelled by the user, 2 other) and the
// results, once; destroying the watcher stops it. Main thread only.
class PortalRequestWatch final : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(uint response, const QVariantMap& results)>;

    PortalRequestWatch(QDBusConnection bus, QString handleToken, Done done);
    ~PortalRequestWatch() override;
    const QString& handleToken() const { return token_; }
    const QString& path() const { return path_; }
    // The object path a portal makes for `token` of the caller on `bus`.
    static QString requestPath(const QDBusConnection& bus, const QString& token);
    // A fresh handle token ("jotwing3").
    static QString nextToken();

private Q_SLOTS:
    void response(uint code, const QVariantMap& results);

private:
    QDBusConnection bus_;
    QString token_;
    QString path_;
    Done done_;
};

} // namespace jotwing
