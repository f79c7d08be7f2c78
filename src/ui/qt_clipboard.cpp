/*
 * Puts text on the desktop clipboard through Qt and reports whether it arrived, by reading it back
 * and comparing.
 */
#include "ui/qt_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QString>

namespace jotwing {

void QtClipboard::clearContents() {
    if (auto* clipboard = QGuiApplication::clipboard()) clipboard->clear(QClipboard::Clipboard);
}

bool QtClipboard::setString(std::string_view text) {
    auto* clipboard = QGuiApplication::clipboard();
    // Without an application clipboard nothing is set and the caller gets false.
    if (!clipboard) return false;
    const QString value = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    clipboard->setText(value, QClipboard::Clipboard);
    return clipboard->text(QClipboard::Clipboard) == value;
}

} // namespace jotwing
