#pragma once

#include <QString>
#include <QUrl>

class QQmlEngine;

namespace jotwing::ui {

// The one QML engine of the application's windows, made on first use on the main thread, with
// the symbol and shadow image providers. The first call also picks Qt Quick's renderer: the
// software one unless QT_QUICK_BACKEND names another (small windows draw fast without a GPU
// context, and the process stays small), so it must come before any Qt Quick window exists.
QQmlEngine& uiEngine();

// A QML file of the Jotwing.Ui module, by its file name ("CaptureWindow.qml").
QUrl moduleFile(const QString& fileName);

// The resource path of the module's folder (":/qt/qml/Jotwing/Ui").
QString moduleResourceDir();

} // namespace jotwing::ui
