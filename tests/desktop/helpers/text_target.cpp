// A Qt application for the desktop tests to type into: one window with a line edit, a password
// field, a multi-line editor and a button, and a second window with a line edit of its own.
// The accessible names say which is which.

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);

    QWidget main;
    main.setWindowTitle(QStringLiteral("Jotwing Text Target"));
    auto* layout = new QVBoxLayout(&main);
    auto* entry = new QLineEdit;
    entry->setAccessibleName(QStringLiteral("entry"));
    auto* password = new QLineEdit;
    password->setEchoMode(QLineEdit::Password);
    password->setAccessibleName(QStringLiteral("password"));
    auto* area = new QTextEdit;
    area->setAccessibleName(QStringLiteral("area"));
    auto* button = new QPushButton(QStringLiteral("Button"));
    button->setAccessibleName(QStringLiteral("button"));
    layout->addWidget(entry);
    layout->addWidget(password);
    layout->addWidget(area);
    layout->addWidget(button);
    main.resize(420, 320);
    main.move(40, 40);

    QWidget other;
    other.setWindowTitle(QStringLiteral("Jotwing Other Window"));
    auto* otherLayout = new QVBoxLayout(&other);
    auto* otherEntry = new QLineEdit;
    otherEntry->setAccessibleName(QStringLiteral("other"));
    otherLayout->addWidget(otherEntry);
    other.resize(300, 80);
    other.move(600, 40);

    other.show();
    main.show();
    entry->setFocus();
    return app.exec();
}
