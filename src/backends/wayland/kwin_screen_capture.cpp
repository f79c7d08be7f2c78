#include "backends/wayland/kwin_screen_capture.h"

#include "base/time.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusUnixFileDescriptor>
#include <QImage>
#include <QVariantMap>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace jotwing {

namespace {

const QString kService = QStringLiteral("org.kde.KWin");
const QString kPath = QStringLiteral("/org/kde/KWin/ScreenShot2");
const QString kInterface = QStringLiteral("org.kde.KWin.ScreenShot2");
// No screen is this big; a larger answer is not a picture.
constexpr std::size_t kMostBytes = std::size_t{1} << 30;
constexpr std::uint32_t kMostSide = 1u << 15;

using Clock = std::chrono::steady_clock;

// Reads `fd` to its end, or until `deadline` passes or more than kMostBytes arrived.
struct PipeReader {
    int fd;
    Clock::time_point deadline;
    std::string bytes;
    bool ended = false;
    std::string error;

    void run() {
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) {
                error = "the picture did not arrive in time";
                return;
            }
            pollfd p{fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 250)));
            if (ready < 0 && errno != EINTR) {
                error = std::string("cannot wait for the picture: ") + std::strerror(errno);
                return;
            }
            if (ready <= 0) continue;
            char buffer[65536];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n == 0) {
                ended = true;
                return;
            }
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN) continue;
                error = std::string("cannot read the picture: ") + std::strerror(errno);
                return;
            }
            bytes.append(buffer, static_cast<std::size_t>(n));
            if (bytes.size() > kMostBytes) {
                error = "the picture is larger than any screen";
                return;
            }
        }
    }
};

std::uint32_t number(const QVariantMap& map, const char* key) { return map.value(QString::fromLatin1(key)).toUInt(); }

std::string thisProgram() {
    std::error_code error;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string("this program") : path.string();
}

} // namespace

std::optional<std::string> rawImageProblem(const RawImageLayout& layout, std::size_t byteCount) {
    if (layout.width == 0 || layout.height == 0) return "the picture has no size";
    if (layout.width > kMostSide || layout.height > kMostSide || std::uint64_t{layout.stride} * layout.height > kMostBytes)
        return "the picture is larger than any screen";
    if (layout.format <= QImage::Format_Invalid || layout.format >= QImage::NImageFormats)
        return "unknown pixel format " + std::to_string(layout.format);
    const auto bits = QImage::toPixelFormat(static_cast<QImage::Format>(layout.format)).bitsPerPixel();
    if (std::uint64_t{layout.stride} * 8 < std::uint64_t{layout.width} * bits)
        return "a line of " + std::to_string(layout.stride) + " bytes is too short for " + std::to_string(layout.width) +
               " pixels";
    const std::uint64_t expected = std::uint64_t{layout.stride} * layout.height;
    if (expected != byteCount)
        return "expected " + std::to_string(expected) + " bytes, received " + std::to_string(byteCount);
    return std::nullopt;
}

bool KWinScreenCapture::offered() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(kService)) return false;
    QDBusMessage introspect = QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                                             QStringLiteral("Introspect"));
    const QDBusMessage reply = bus.call(introspect, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
    return reply.arguments().constFirst().toString().contains(QStringLiteral("interface name=\"") + kInterface + "\"");
}

bool KWinScreenCapture::captureInto(const std::filesystem::path& target) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        log_.error(std::string("❌ KWin screenshot: cannot make a pipe: ") + std::strerror(errno));
        return false;
    }
    PipeReader reader{fds[0], Clock::now() + timeLimit_, {}, false, {}};
    std::thread reading([&reader] { reader.run(); });

    QDBusMessage reply;
    {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CaptureWorkspace"));
        const QVariantMap options{{QStringLiteral("include-cursor"), true}, {QStringLiteral("native-resolution"), true}};
        // The message keeps a copy of the write end: once it is gone KWin holds the only one, and
        // the reader sees the end when KWin has written the picture (or refused).
        call << options << QVariant::fromValue(QDBusUnixFileDescriptor(fds[1]));
        ::close(fds[1]);
        reply = QDBusConnection::sessionBus().call(call, QDBus::Block, static_cast<int>(timeLimit_.count()));
    }
    QVariantMap results;
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        results = qdbus_cast<QVariantMap>(reply.arguments().constFirst());
    // Without an answer no writer is left either (or the reader's deadline has passed with the call's).
    reading.join();
    ::close(fds[0]);

    if (reply.type() == QDBusMessage::ErrorMessage) {
        const std::string name = reply.errorName().toStdString();
        const std::string message = reply.errorMessage().toStdString();
        if (name.ends_with(".NoAuthorized"))
            log_.error("❌ KWin refused the screenshot: it allows ScreenShot2 only to a program whose installed "
                       "desktop entry lists it in X-KDE-DBUS-Restricted-Interfaces and names " + thisProgram() +
                       " as Exec (" + message + ")");
        else if (name == "org.freedesktop.DBus.Error.NoReply" || name == "org.freedesktop.DBus.Error.Timeout")
            log_.error("❌ KWin gave no screenshot within " + describeLimit(timeLimit_));
        else log_.error("❌ KWin could not take the screenshot: " + name + ": " + message);
        return false;
    }
    if (reply.type() != QDBusMessage::ReplyMessage) {
        log_.error("❌ KWin could not take the screenshot: no answer on the session bus");
        return false;
    }
    if (!reader.error.empty()) {
        log_.error("❌ KWin screenshot: " + reader.error);
        return false;
    }
    const QString type = results.value(QStringLiteral("type")).toString();
    if (type != QStringLiteral("raw")) {
        log_.error("❌ KWin screenshot: an answer of type \"" + type.toStdString() + "\" where raw pixels were asked");
        return false;
    }
    const RawImageLayout layout{number(results, "width"), number(results, "height"), number(results, "stride"),
                                number(results, "format")};
    if (const auto problem = rawImageProblem(layout, reader.bytes.size())) {
        log_.error("❌ KWin screenshot: " + *problem);
        return false;
    }
    const QImage image(reinterpret_cast<const uchar*>(reader.bytes.data()), static_cast<int>(layout.width),
                       static_cast<int>(layout.height), static_cast<qsizetype>(layout.stride),
                       static_cast<QImage::Format>(layout.format));
    if (!image.save(QString::fromStdString(target.string()), "PNG")) {
        log_.error("❌ KWin screenshot: cannot write the PNG to " + target.string());
        return false;
    }
    return true;
}

} // namespace jotwing
