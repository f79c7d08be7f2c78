#pragma once

#include <QAbstractItemModel>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace jotwing::ui {

// What the notes and the reminders browsers have in common for QML (BrowserWindow.qml): the rows
// as a list model, the count, the empty state and the notice at the foot. Main thread only.
class BrowserBinding : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application for its browser windows")
    Q_PROPERTY(QAbstractItemModel* rows READ rows CONSTANT)
    Q_PROPERTY(QString countText READ countText NOTIFY stateChanged)
    Q_PROPERTY(bool showsEmptyState READ showsEmptyState NOTIFY stateChanged)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY stateChanged)
    Q_PROPERTY(QString emptyHint READ emptyHint NOTIFY stateChanged)
    Q_PROPERTY(QString notice READ notice NOTIFY stateChanged)

public:
    ~BrowserBinding() override;

    QAbstractItemModel* rows() const { return rows_; }
    QString countText() const { return countText_; }
    bool showsEmptyState() const { return showsEmptyState_; }
    QString emptyTitle() const { return emptyTitle_; }
    QString emptyHint() const { return emptyHint_; }
    QString notice() const { return notice_; }

    Q_INVOKABLE virtual void dismissNotice() = 0;

Q_SIGNALS:
    void stateChanged();

protected:
    struct State {
        QString countText;
        bool showsEmptyState = false;
        QString emptyTitle;
        QString emptyHint;
        QString notice;
    };
    // `rows` belongs to the subclass and outlives this part of it.
    explicit BrowserBinding(QAbstractItemModel& rows, QObject* parent = nullptr);
    void publish(State state);

private:
    QAbstractItemModel* rows_;
    QString countText_;
    bool showsEmptyState_ = false;
    QString emptyTitle_;
    QString emptyHint_;
    QString notice_;
};

} // namespace jotwing::ui
