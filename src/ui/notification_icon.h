#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace jotwing {

// The folders icon themes are looked up in: $XDG_DATA_HOME/icons, ~/.icons, each
// $XDG_DATA_DIRS/icons, and /usr/share/pixmaps.
QStringList iconSearchDirectories();

// Whether an icon `name` is installed in one of `dirs`: in any theme at any size, or as a file
// named after it directly in the folder (pixmaps).
bool iconInstalled(const QString& name, const QStringList& dirs);

// The icon a notification names: `name` where it is installed, since the notification service
// then finds it in the theme; otherwise (Jotwing run from its build folder) the application's
// icon written once as "<name>.png" into `folder`, as a file:// URI. Without that file, `name`.
QString notificationIcon(const QString& name, const QStringList& dirs, const QString& folder);

// `notificationIcon` with the icon theme folders of the environment, writing into `folder`
// (empty: the user's cache folder), for the desktop notifications' options.
std::function<QString(const QString& name)> notificationIconFinder(QString folder = {});

} // namespace jotwing
