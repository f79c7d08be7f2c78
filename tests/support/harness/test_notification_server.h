/*
 * Answers notification calls on a D-Bus connection of its own and keeps what clients sent, for
 * tests to inspect. Qt hands each incoming method call to handleMessage(), which records it,
 * replies and, for a close request, also emits the closing signal. The test acts as the user
 * through invokeAction(), passing an id taken from a recorded call. Calls arrive through Qt's
 * event loop, so that has to run before the records are read.
 */
#pragma once

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QVariantMap>

#include <string>
#include <vector>

namespace jotwing::test {

// A freedesktop notification service for tests, on a bus of the test's own and a connection of
// its own: it records every Notify call, answers with increasing ids, and plays the user with
// `invokeAction`. Header-only, for the tests that link Qt.
class TestNotificationServer final : public QDBusVirtualObject {
public:
    struct Call {
        QString appName;
        uint replacesId = 0;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = -1;
        uint id = 0; // the answer
    };

    static constexpr const char* service = "org.freedesktop.Notifications";
    static constexpr const char* path = "/org/freedesktop/Notifications";

    TestNotificationServer(const std::string& address, QStringList capabilities)
        : name_(QStringLiteral("test-notification-server-%1").arg(++instances())),
          bus_(QDBusConnection::connectToBus(QString::fromStdString(address), name_)),
          capabilities_(std::move(capabilities)) {
        // The object is registered before the service name is claimed, so a client that sees the
        // name appear already finds something to call.
        started_ = bus_.isConnected() && bus_.registerVirtualObject(QString::fromLatin1(path), this) &&
                   bus_.registerService(QString::fromLatin1(service));
    }
    ~TestNotificationServer() override { stop(); }

    bool started() const { return started_; }
    QString uniqueName() const { return bus_.baseService(); }

    // The service goes away, as when the notification daemon quits.
    void stop() {
        // Makes a second call harmless, as when a test stops the server and the destructor does so
        // again.
        if (!bus_.isConnected()) return;
        bus_.unregisterService(QString::fromLatin1(service));
        bus_.unregisterObject(QString::fromLatin1(path));
        QDBusConnection::disconnectFromBus(name_);
        // Qt closes a connection only when its last reference goes. The name is no longer known by
        // now, so this assignment drops our reference and leaves a disconnected object.
        bus_ = QDBusConnection(name_);
    }

    // The user clicks an action: the action, then the notification closes (reason 2).
    void invokeAction(uint id, const QString& key) {
        // The ids and the reason are unsigned, which gives the D-Bus type u that clients of these
        // signals match on.
        emitSignal(QStringLiteral("ActionInvoked"), {id, key});
        emitSignal(QStringLiteral("NotificationClosed"), {id, 2u});
    }

    std::vector<Call> calls;
    std::vector<uint> closedByClient;

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QString member = message.member();
        const QVariantList args = message.arguments();
        QDBusMessage reply;
        // A Notify with another number of arguments is not recorded and ends in the UnknownMethod
        // reply below.
        if (member == QLatin1String("Notify") && args.size() == 8) {
            Call call;
            call.appName = args[0].toString();
            call.replacesId = args[1].toUInt();
            call.icon = args[2].toString();
            call.summary = args[3].toString();
            call.body = args[4].toString();
            call.actions = args[5].toStringList();
            // A variant map arrives still marshalled as a QDBusArgument, which toMap() would not
            // unpack; the string list above needs no such cast.
            call.hints = qdbus_cast<QVariantMap>(args[6]);
            call.expireTimeout = args[7].toInt();
            // Counts up before use, so the first notification gets 1 and the second 2, and 0 is
            // never handed out.
            call.id = ++lastId_;
            calls.push_back(call);
            reply = message.createReply(QVariantList{call.id});
        } else if (member == QLatin1String("GetCapabilities")) {
            reply = message.createReply(QVariantList{capabilities_});
        } else if (member == QLatin1String("CloseNotification") && args.size() == 1) {
            closedByClient.push_back(args[0].toUInt());
            reply = message.createReply();
            // Sent here, ahead of the signal, so the client has its answer before it hears of the
            // closing; returning at once avoids a second reply.
            connection.send(reply);
            emitSignal(QStringLiteral("NotificationClosed"), {args[0].toUInt(), 3u});
            return true;
        } else if (member == QLatin1String("GetServerInformation")) {
            reply = message.createReply(QVariantList{QStringLiteral("test"), QStringLiteral("jotwing"),
                                                     QStringLiteral("1"), QStringLiteral("1.2")});
        } else {
            reply = message.createErrorReply(QDBusError::UnknownMethod, member);
        }
        connection.send(reply);
        return true;
    }

    QString introspect(const QString&) const override { return {}; }

private:
    // Qt shares connections by name, so two servers under one name would get the same connection.
    // The counter gives each instance in the process its own.
    static int& instances() {
        static int n = 0;
        return n;
    }
    void emitSignal(const QString& name, const QVariantList& args) {
        auto signal = QDBusMessage::createSignal(QString::fromLatin1(path), QString::fromLatin1(service), name);
        signal.setArguments(args);
        bus_.send(signal);
    }

    // Must stay declared before bus_: members are initialised in this order, and connecting uses
    // the name.
    QString name_;
    QDBusConnection bus_;
    QStringList capabilities_;
    bool started_ = false;
    uint lastId_ = 0;
};

} // namespace jotwing::test
