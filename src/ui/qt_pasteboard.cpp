/*
 * Clears and sets the CLIPBOARD selection through Qt, returning false when no clipboard exists or
 * the text read back differs.
 */
#include "ui/qt_pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QString>

namespace jotwing {

void QtPasteboard::clearContents() {
    if (auto* clipboard = QGuiApplication::clipboard()) clipboard->clear(QClipboard::Clipboard);
}

bool QtPasteboard::setString(std::string_view text) {
    auto* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return false;
    // The view need not end in a null byte, so its length is passed.
    const QString value = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    clipboard->setText(value, QClipboard::Clipboard);
    return clipboard->text(QClipboard::Clipboard) == value;
}

} // namespace jotwing
