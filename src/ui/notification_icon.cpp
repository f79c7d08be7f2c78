/*
 * Picks the icon string a desktop notification is given: the bare name when an installed icon is
 * found, otherwise a file URI to an image drawn by the application and kept in a folder. The
 * finder fixes that folder once and returns a function that lists the search directories and
 * repeats the lookup on each call. Any failure to write the image falls back to the bare name.
 */
#include "ui/notification_icon.h"

#include "ui/bolt_icon.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

namespace jotwing {

namespace {

const QStringList kExtensions = {QStringLiteral(".png"), QStringLiteral(".svg"), QStringLiteral(".xpm")};

bool hasIconFile(const QString& folder, const QString& name) {
    for (const auto& extension : kExtensions)
        if (QFileInfo::exists(folder + QLatin1Char('/') + name + extension)) return true;
    return false;
}

} // namespace

QStringList iconSearchDirectories() {
    QStringList dirs;
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/.local/share"));
    dirs << dataHome + QStringLiteral("/icons") << QDir::homePath() + QStringLiteral("/.icons");
    const QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
    for (const auto& dir : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) dirs << dir + QStringLiteral("/icons");
    dirs << QStringLiteral("/usr/share/pixmaps");
    return dirs;
}

// Looks for a file directly in each directory, then exactly three levels below it: under
// /usr/share/icons a match would be hicolor/48x48/apps/name.png. A missing directory simply yields
// no entries.
bool iconInstalled(const QString& name, const QStringList& dirs) {
    for (const auto& dir : dirs) {
        if (hasIconFile(dir, name)) return true;
        // <theme>/<size>/<context>/<name>.<ext>
        QDirIterator themes(dir, QDir::Dirs | QDir::NoDotAndDotDot);
        while (themes.hasNext()) {
            QDirIterator sizes(themes.next(), QDir::Dirs | QDir::NoDotAndDotDot);
            while (sizes.hasNext()) {
                QDirIterator contexts(sizes.next(), QDir::Dirs | QDir::NoDotAndDotDot);
                while (contexts.hasNext())
                    if (hasIconFile(contexts.next(), name)) return true;
            }
        }
    }
    return false;
}

QString notificationIcon(const QString& name, const QStringList& dirs, const QString& folder) {
    if (iconInstalled(name, dirs)) return name;
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!QFileInfo::exists(path)) {
        if (!QDir().mkpath(folder)) return name;
        // QSaveFile writes to a temporary file and puts it in place only on commit, so a failed
        // save leaves no half-written image that the exists check would accept next time.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || !boltApplicationImage(128).save(&file, "PNG") || !file.commit())
            return name;
    }
    return QUrl::fromLocalFile(path).toString();
}

std::function<QString(const QString& name)> notificationIconFinder(QString folder) {
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Jotwing");
    return [folder](const QString& name) { return notificationIcon(name, iconSearchDirectories(), folder); };
}

} // namespace jotwing
