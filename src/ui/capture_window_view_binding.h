/*
 * Declares the object CaptureWindow.qml works against. Reading a property returns a cached member
 * or a constant and never calls into the engine, so QML may evaluate its bindings as often as it
 * likes. The writable properties and the invokable methods go to the view or its engine, and their
 * effects come back through the subscriptions held here.
 */
#pragma once

#include "base/subscription.h"
#include "capture_window/capture_window_view.h"

#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QString>
#include <QVariantList>

#include <vector>

namespace jotwing::ui {

// The capture window view's state for QML: mirrors the published state of the CaptureWindowView and its
// capture engine as Qt properties, and passes the user's actions on. Main thread only; the view
// outlives the binding.
class CaptureWindowViewBinding final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application for its capture window")
    Q_PROPERTY(QString transcript READ transcript WRITE setTranscript NOTIFY transcriptChanged)
    Q_PROPERTY(bool recording READ recording NOTIFY recordingChanged)
    Q_PROPERTY(bool hasParsedAction READ hasParsedAction NOTIFY parsedActionChanged)
    Q_PROPERTY(QString pillText READ pillText NOTIFY parsedActionChanged)
    Q_PROPERTY(QString pillSymbol READ pillSymbol NOTIFY parsedActionChanged)
    Q_PROPERTY(bool showParsedPill READ showParsedPill NOTIFY showParsedPillChanged)
    Q_PROPERTY(bool showHints READ showHints NOTIFY showHintsChanged)
    Q_PROPERTY(bool textFieldFocused READ textFieldFocused WRITE setTextFieldFocused NOTIFY textFieldFocusedChanged)
    Q_PROPERTY(double windowHeight READ windowHeight NOTIFY windowHeightChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
    Q_PROPERTY(QString failureText READ failureText NOTIFY failureTextChanged)
    Q_PROPERTY(QString retryHint READ retryHint CONSTANT)
    Q_PROPERTY(QList<qreal> bars READ bars NOTIFY barsChanged)
    Q_PROPERTY(QString hintsTitle READ hintsTitle CONSTANT)
    Q_PROPERTY(QVariantList hintRows READ hintRows CONSTANT)
    Q_PROPERTY(double maxFieldExtraHeight READ maxFieldExtraHeight CONSTANT)

public:
    // Subscribes to the view and its engine for the binding's whole life; `view` is kept by
    // reference.
    explicit CaptureWindowViewBinding(CaptureWindowView& view, QObject* parent = nullptr);
    ~CaptureWindowViewBinding() override;

    QString transcript() const { return transcript_; }
    // Publishes the text through the engine; the getter returns it once the mirror has stored it.
    void setTranscript(const QString& text);
    bool recording() const { return recording_; }
    bool hasParsedAction() const { return hasParsedAction_; }
    QString pillText() const { return pillText_; }
    QString pillSymbol() const { return pillSymbol_; }
    bool showParsedPill() const { return showParsedPill_; }
    bool showHints() const { return showHints_; }
    bool textFieldFocused() const { return textFieldFocused_; }
    void setTextFieldFocused(bool focused);
    double windowHeight() const { return windowHeight_; }
    QString statusText() const { return statusText_; }
    QString failureText() const { return failureText_; }
    QString retryHint() const;
    QList<qreal> bars() const { return bars_; }
    QString hintsTitle() const;
    QVariantList hintRows() const;
    // A constant of the view's class, so QML reads the same limit as the C++ side.
    double maxFieldExtraHeight() const { return CaptureWindowView::maxFieldExtraHeight; }

    // How much taller than one line the field's text is laid out.
    Q_INVOKABLE void setTextFieldExtraHeight(double extra);
    // Only asks the view to toggle; `recording` changes when the engine publishes its new state.
    Q_INVOKABLE void toggleRecording();
    // Return in the text field.
    Q_INVOKABLE void submit();
    // The confirm button.
    Q_INVOKABLE void confirm();
    // Escape, and the cancel button.
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void transcriptChanged();
    void recordingChanged();
    // Stands for hasParsedAction, pillText and pillSymbol together, so QML reads all three again
    // when one of them changes.
    void parsedActionChanged();
    void showParsedPillChanged();
    void showHintsChanged();
    void textFieldFocusedChanged();
    void windowHeightChanged();
    void statusTextChanged();
    void failureTextChanged();
    void barsChanged();

private:
    CaptureWindowView& view_;
    // The cached members below are the values QML last had the chance to read. The mirrors compare
    // against them, so writing one directly would make the next matching change go unannounced.
    QString transcript_;
    bool recording_ = false;
    bool hasParsedAction_ = false;
    QString pillText_;
    QString pillSymbol_;
    bool showParsedPill_ = false;
    // Starts out true, unlike the other flags, so hints count as shown until the view publishes
    // otherwise.
    bool showHints_ = true;
    bool textFieldFocused_ = false;
    double windowHeight_ = 0;
    QString statusText_;
    QString failureText_;
    QList<qreal> bars_;
    // Declared last so that it is destroyed first: the handlers write to the members above, which
    // must still exist as long as a subscription does. A new cached member belongs above this
    // line.
    std::vector<Subscription> subscriptions_;
};

} // namespace jotwing::ui
