#include "ui/ui_engine.h"

#include "ui/shadow_image_provider.h"
#include "ui/symbol_image_provider.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>

// The module's C++ types register themselves from the same object file as this function: naming
// it keeps that file in the link, which a static library would otherwise leave out.
void qml_register_types_Jotwing_Ui();

namespace jotwing::ui {

QString moduleResourceDir() { return QStringLiteral(":/qt/qml/Jotwing/Ui"); }

QUrl moduleFile(const QString& fileName) { return QUrl(QStringLiteral("qrc:/qt/qml/Jotwing/Ui/") + fileName); }

QQmlEngine& uiEngine() {
    static QQmlEngine* engine = [] {
        if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
            QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        volatile auto registerTypes = &qml_register_types_Jotwing_Ui;
        (void)registerTypes;
        auto* e = new QQmlEngine(QCoreApplication::instance());
        e->addImportPath(QStringLiteral("qrc:/qt/qml"));
        e->addImageProvider(QStringLiteral("symbol"), new SymbolImageProvider(moduleResourceDir() + "/icons"));
        e->addImageProvider(QStringLiteral("shadow"), new ShadowImageProvider);
        return e;
    }();
    return *engine;
}

} // namespace jotwing::ui
