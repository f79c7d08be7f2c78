// The icon a notification names: the installed theme icon, or else a file of the application's
// icon that any notification service can show (Jotwing run from its build folder).
#include "support/fixtures/temp_dir.h"
#include "ui/notification_icon.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QUrl>

#include <gtest/gtest.h>

namespace jotwing::test {
namespace {

QString qs(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<svg/>");
}

TEST(NotificationIcon, AnInstalledIconIsNamedInAnyThemeSizeOrAsAPixmap) {
    struct Case {
        const char* file; // under the icon folder
        bool found;
    } cases[] = {
        {"hicolor/scalable/apps/jotwing.svg", true},
        {"hicolor/48x48/apps/jotwing.png", true},
        {"Adwaita/256x256/apps/jotwing.png", true},
        {"jotwing.png", true}, // a pixmaps folder
        {"hicolor/48x48/apps/jotwing-old.png", false},
        {"hicolor/48x48/jotwing.png", false},
    };
    for (const auto& c : cases) {
        TempDir icons;
        TempDir cache;
        touch(qs(icons.path() / c.file));
        const QString icon = notificationIcon(QStringLiteral("jotwing"), {qs(icons.path())}, qs(cache.path()));
        EXPECT_EQ(icon == QStringLiteral("jotwing"), c.found) << c.file << ": " << icon.toStdString();
    }
}

TEST(NotificationIcon, WithoutAnInstalledIconAFileOfItIsNamed) {
    TempDir icons;
    TempDir cache;
    const QString folder = qs(cache.path() / "Jotwing");
    const QString icon = notificationIcon(QStringLiteral("jotwing"), {qs(icons.path())}, folder);
    ASSERT_TRUE(icon.startsWith(QStringLiteral("file://"))) << icon.toStdString();
    const QString path = QUrl(icon).toLocalFile();
    EXPECT_EQ(path, folder + QStringLiteral("/jotwing.png"));
    const QImage image(path);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(128, 128));
    EXPECT_GT(qAlpha(image.pixel(64, 64)), 200) << "the icon is drawn, not blank";
    // Written once; the next notification names the same file.
    EXPECT_EQ(notificationIcon(QStringLiteral("jotwing"), {qs(icons.path())}, folder), icon);
}

TEST(NotificationIcon, AFolderThatCannotBeMadeFallsBackToTheName) {
    TempDir icons;
    TempDir cache;
    touch(qs(cache.path() / "blocked"));
    const QString folder = qs(cache.path() / "blocked" / "Jotwing"); // under a file
    EXPECT_EQ(notificationIcon(QStringLiteral("jotwing"), {qs(icons.path())}, folder), QStringLiteral("jotwing"));
}

} // namespace
} // namespace jotwing::test
