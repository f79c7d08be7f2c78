/*
 * Takes a screenshot by asking the desktop portal over D-Bus and copying the picture it names.
 * captureInto() drives the steps: ask() runs on a temporary thread while the caller blocks, copy()
 * writes the target, and the portal's file is removed last, and only if isPortalOutputToRemove()
 * agrees. Inside ask(), a local event loop waits until PortalResponse stores the answer or a timer
 * runs out. Failures are logged where they happen and reach the caller as an empty path or false.
 */
#include "backends/desktop/portal_screen_capture.h"

#include "base/time.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace jotwing {

namespace fs = std::filesystem;

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
// No screen is this big.
constexpr off_t kMostBytes = off_t{1} << 30;

// Resolves links in the part of the path that exists and keeps the rest as written. Errors become
// an empty path, which the removal check takes as a reason to refuse for the Pictures folder and
// the file's parent.
fs::path canonicalOrEmpty(const fs::path& p) {
    std::error_code error;
    auto out = fs::weakly_canonical(p, error);
    return error ? fs::path() : out;
}

} // namespace

// The Request's Response, caught on the thread of the exchange.
class PortalResponse : public QObject {
    Q_OBJECT
public:
    explicit PortalResponse(QEventLoop& loop) : loop_(loop) {}
    bool answered = false;
    // Read only once `answered` is true, so this starting value is never taken for the portal's
    // answer.
    uint code = 2;
    QVariantMap results;

public Q_SLOTS:
    void response(uint answer, const QVariantMap& values) {
        answered = true;
        code = answer;
        results = values;
        // quit() has no effect on a loop that is not running yet, which is why `answered` is
        // recorded as well.
        loop_.quit();
    }

private:
    QEventLoop& loop_;
};

// Decides on a deletion, so a path that is empty or cannot be resolved for the file or Pictures
// gives false. With Pictures at /home/me/Pictures, a file there named a.png has the relative path
// "a.png" and may go; /home/me/a.png becomes "../a.png" and stays.
bool isPortalOutputToRemove(const fs::path& file, const fs::path& pictures, const fs::path& home) {
    if (pictures.empty() || file.empty()) return false;
    const fs::path folder = canonicalOrEmpty(pictures);
    // If Pictures were the home folder or the root, almost any file of the user would count as
    // lying inside it.
    if (folder.empty() || folder == canonicalOrEmpty(home) || folder == folder.root_path()) return false;
    // The file's own name is kept: a link is judged by where it is, never by what it points to.
    const fs::path place = canonicalOrEmpty(file.parent_path());
    if (place.empty()) return false;
    const fs::path relative = (place / file.filename()).lexically_relative(folder);
    if (relative.empty() || relative == ".") return false;
    const std::string first = relative.begin()->string();
    return first != ".." && first != ".";
}

std::optional<fs::path> PortalScreenCapture::ask() {
    // Qt keeps connections by name across the process and hands back the existing one for a known
    // name, so each call needs a fresh number to get its own connection.
    static std::atomic<unsigned> connections{0};
    const QString connectionName = QStringLiteral("jotwing-screenshot-portal-%1").arg(++connections);
    std::optional<fs::path> picture;
    {
        // The inner block makes `bus` and the response object go away before disconnectFromBus()
        // is called below with the same name.
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
        if (!bus.isConnected()) {
            log_.error("❌ The screenshot portal cannot be reached: no session bus (" +
                       bus.lastError().message().toStdString() + ")");
            QDBusConnection::disconnectFromBus(connectionName);
            return std::nullopt;
        }
        // A random 64-bit number as 16 hex digits padded with zeros: 255 gives
        // "jotwing_00000000000000ff".
        const QString token = QStringLiteral("jotwing_%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
        // The request path can be worked out in advance from the connection's unique name: ":1.42"
        // loses its colon and becomes "1_42", so the handle ends in "/request/1_42/" and the
        // token.
        QString sender = bus.baseService().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        QString handle = kPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;

        QEventLoop loop;
        // Declared after the loop, so it is destroyed first and its reference to the loop stays
        // valid for its whole life.
        PortalResponse response(loop);
        // Subscribed before asking, so that a quick answer is not missed; only the portal's own
        // signals (the owner of its name) reach the slot.
        bus.connect(kService, handle, kRequest, QStringLiteral("Response"), &response, SLOT(response(uint, QVariantMap)));

        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.portal.Screenshot"),
                                                           QStringLiteral("Screenshot"));
        // No parent window: the capture window is hidden before the shot.
        call << QString() << QVariantMap{{QStringLiteral("handle_token"), token}, {QStringLiteral("interactive"), false}};
        const QDBusMessage reply = bus.call(call, QDBus::Block, static_cast<int>(options_.callLimit.count()));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            log_.error("❌ The screenshot portal cannot be asked: " + reply.errorName().toStdString() + ": " +
                       reply.errorMessage().toStdString());
        } else {
            const QString given = qvariant_cast<QDBusObjectPath>(reply.arguments().constFirst()).path();
            if (!given.isEmpty() && given != handle) {
                // A portal older than handle tokens: its own path.
                bus.disconnect(kService, handle, kRequest, QStringLiteral("Response"), &response,
                               SLOT(response(uint, QVariantMap)));
                // Close, sent further down when time runs out, must go to this path as well, so
                // the variable itself is replaced.
                handle = given;
                bus.connect(kService, handle, kRequest, QStringLiteral("Response"), &response,
                            SLOT(response(uint, QVariantMap)));
            }
            QTimer limit;
            limit.setSingleShot(true);
            // The timer ends the same loop as the answer does, so after exec() only `answered`
            // tells the two apart.
            QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
            limit.start(options_.answerLimit);
            // An answer that is already in must skip exec(): its quit() is past, and the loop
            // would run until the time limit.
            if (!response.answered) loop.exec();
            if (!response.answered) {
                log_.error("❌ The screenshot portal gave no answer within " + describeLimit(options_.answerLimit));
                // Takes down a dialog still waiting for the user.
                bus.call(QDBusMessage::createMethodCall(kService, handle, kRequest, QStringLiteral("Close")), QDBus::Block,
                         1000);
            } else if (response.code == 1) {
                log_.error("❌ The screenshot portal: the screenshot was declined (response 1)");
            } else if (response.code != 0) {
                log_.error("❌ The screenshot portal ended the request without a picture (response " +
                           std::to_string(response.code) +
                           "); the desktop's privacy settings may deny screenshots to applications");
            } else {
                const QString uri = response.results.value(QStringLiteral("uri")).toString();
                const QUrl url(uri, QUrl::StrictMode);
                if (!url.isValid() || !url.isLocalFile() || url.toLocalFile().isEmpty())
                    log_.error("❌ The screenshot portal named no local file: \"" + uri.toStdString() + "\"");
                else picture = fs::path(url.toLocalFile().toStdString());
            }
        }
    }
    QDBusConnection::disconnectFromBus(connectionName);
    return picture;
}

bool PortalScreenCapture::copy(const fs::path& from, const fs::path& to) {
    // O_NOFOLLOW makes the open fail if the last path component is a link. O_NONBLOCK keeps the
    // open of a named pipe from waiting for a writer; the type check that follows then turns the
    // pipe down.
    const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (in < 0) {
        log_.error("❌ The screenshot portal's picture cannot be read: " + from.string() + ": " + std::strerror(errno));
        return false;
    }
    struct stat info{};
    // Checked on the open descriptor rather than the path, so the file examined is the very one
    // that is read, even if the name is reused meanwhile.
    if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMostBytes) {
        ::close(in);
        log_.error("❌ The screenshot portal's picture is not a regular file: " + from.string());
        return false;
    }
    // O_EXCL means the target must not exist yet: an existing file is an error and is left
    // untouched. The new file can be read and written by its owner only.
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        ::close(in);
        log_.error("❌ Cannot write the portal's picture to " + to.string() + ": " + std::strerror(errno));
        return false;
    }
    bool ok = true;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        // write() may take less than it was given. If 40000 of 65536 bytes go out, the next turn
        // sends the remaining 25536 from offset 40000.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok) break;
    }
    // Saved at once, because the close calls below may overwrite the errno of a failed read or
    // write.
    const int error = errno;
    ::close(in);
    // Some file systems report a failed write only at close, so the copy does not count as done
    // before this succeeds.
    if (::close(out) != 0) ok = false;
    if (!ok) log_.error("❌ Cannot copy the portal's picture " + from.string() + ": " + std::strerror(error));
    return ok;
}

bool PortalScreenCapture::captureInto(const fs::path& target) {
    std::optional<fs::path> picture;
    // The lambda writes to a local of this function through a reference. That holds because wait()
    // returns only after the thread has ended, and `picture` is not read before then.
    QThread* exchange = QThread::create([this, &picture] { picture = ask(); });
    exchange->start();
    exchange->wait();
    delete exchange;
    if (!picture) return false;
    // Must come before the removal below: after a failed copy the portal's file may be the only
    // picture there is.
    if (!copy(*picture, target)) return false;
    const fs::path pictures =
        !options_.picturesDirectory.empty()
            ? options_.picturesDirectory
            : fs::path(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation).toStdString());
    const fs::path home = !options_.homeDirectory.empty() ? options_.homeDirectory : fs::path(QDir::homePath().toStdString());
    // The unlink runs only when the location check passes. If it fails, a warning is enough, since
    // the target already holds the picture and the capture has succeeded.
    if (isPortalOutputToRemove(*picture, pictures, home) && ::unlink(picture->c_str()) != 0)
        log_.warning("⚠️ The screenshot portal's own copy stays at " + picture->string() + ": " + std::strerror(errno));
    return true;
}

} // namespace jotwing

#include "portal_screen_capture.moc"
