/*
 * Connects the capture window's view and engine to QML. Published values flow through mirror()
 * into cached members, and a signal goes out only if the converted value differs from the cached
 * one. User input takes the opposite way: setters and actions call the view or engine and leave
 * the cache alone, so QML sees the outcome once it is published.
 */
#include "ui/capture_window_view_binding.h"

#include "capture_window/hint_pill.h"
#include "ui/assign_and_notify.h"
#include "ui/qt_text.h"

#include <QVariantMap>

namespace jotwing::ui {

namespace {

// Mirrors `source` into `cache` (handlers run before the published value is stored, so the cache
// holds the new value when the signal goes out), telling QML of every real change.
template <typename T, typename Cache, typename Convert>
Subscription mirror(Published<T>& source, Cache& cache, CaptureWindowViewBinding* binding, void (CaptureWindowViewBinding::*changed)(),
                    Convert convert) {
    // The handler keeps a reference to the cache and a pointer to the binding, so `cache` must be
    // a member of that binding and not a local. The value is converted before the comparison, so
    // only a difference QML could see counts as a change.
    return source.subscribe([&cache, binding, changed, convert](const T& value) {
        assignAndNotify(binding, changed, cache, convert(value));
    });
}
} // namespace

CaptureWindowViewBinding::CaptureWindowViewBinding(CaptureWindowView& view, QObject* parent) : QObject(parent), view_(view) {
    CaptureEngine& engine = view.captureEngine();
    auto same = [](const auto& v) { return v; };
    subscriptions_.push_back(mirror(engine.transcript, transcript_, this, &CaptureWindowViewBinding::transcriptChanged,
                                    [](const std::string& t) { return qt(t); }));
    subscriptions_.push_back(mirror(engine.isRecording, recording_, this, &CaptureWindowViewBinding::recordingChanged, same));
    // The pill's text, its symbol and hasParsedAction share parsedActionChanged but are mirrored
    // separately. One change may emit the signal up to three times, and during the first of them
    // the other two members can still hold their old values.
    subscriptions_.push_back(mirror(view.pillText, pillText_, this, &CaptureWindowViewBinding::parsedActionChanged,
                                    [](const std::string& t) { return qt(t); }));
    subscriptions_.push_back(mirror(view.pillSymbolName, pillSymbol_, this, &CaptureWindowViewBinding::parsedActionChanged,
                                    [](const std::string& t) { return qt(t); }));
    // QML learns only whether there is an action, so replacing one action with another emits
    // nothing from here.
    subscriptions_.push_back(mirror(engine.parsedAction, hasParsedAction_, this, &CaptureWindowViewBinding::parsedActionChanged,
                                    [](const std::optional<ParsedAction>& a) { return a.has_value(); }));
    subscriptions_.push_back(
        mirror(view.showParsedPill, showParsedPill_, this, &CaptureWindowViewBinding::showParsedPillChanged, same));
    subscriptions_.push_back(mirror(view.showHints, showHints_, this, &CaptureWindowViewBinding::showHintsChanged, same));
    subscriptions_.push_back(
        mirror(view.textFieldFocused, textFieldFocused_, this, &CaptureWindowViewBinding::textFieldFocusedChanged, same));
    subscriptions_.push_back(mirror(view.windowHeight, windowHeight_, this, &CaptureWindowViewBinding::windowHeightChanged, same));
    subscriptions_.push_back(mirror(view.statusText, statusText_, this, &CaptureWindowViewBinding::statusTextChanged,
                                    [](const std::string& t) { return qt(t); }));
    subscriptions_.push_back(mirror(view.failureText, failureText_, this, &CaptureWindowViewBinding::failureTextChanged,
                                    [](const std::string& t) { return qt(t); }));
    // Copies the bars into a list of qreal, the form QML can read; the lists are compared element
    // by element.
    subscriptions_.push_back(mirror(view.waveform.bars, bars_, this, &CaptureWindowViewBinding::barsChanged,
                                    [](const WaveformView::Bars& b) { return QList<qreal>(b.begin(), b.end()); }));
}

CaptureWindowViewBinding::~CaptureWindowViewBinding() = default;

void CaptureWindowViewBinding::setTranscript(const QString& text) {
    // Stops the echo: when QML writes back the text it has just been given, nothing is published
    // again. transcript_ isn't set here but by the mirror, once the engine publishes the new text.
    if (text == transcript_) return;
    view_.captureEngine().transcript = text.toStdString();
}

// No comparison here: the property changes only when the view publishes textFieldFocused.
void CaptureWindowViewBinding::setTextFieldFocused(bool focused) { view_.setTextFieldFocused(focused); }

void CaptureWindowViewBinding::setTextFieldExtraHeight(double extra) { view_.setTextFieldExtraHeight(extra); }

QString CaptureWindowViewBinding::retryHint() const { return qt(CaptureWindowView::retryHintText); }

QString CaptureWindowViewBinding::hintsTitle() const { return qt(jotwing::hintsTitle); }

// Gives QML a list of rows, each a list of chips, each chip a map with the keys `icon` and `text`.
QVariantList CaptureWindowViewBinding::hintRows() const {
    QVariantList rows;
    for (const auto& row : captureWindowHintRows) {
        QVariantList chips;
        for (const auto& chip : row)
            chips.push_back(QVariantMap{{QStringLiteral("icon"), qt(chip.icon)}, {QStringLiteral("text"), qt(chip.text)}});
        // push_back adds the row as one nested element; append() with a list would join its chips
        // to the outer list and lose the rows.
        rows.push_back(chips);
    }
    return rows;
}

void CaptureWindowViewBinding::toggleRecording() { view_.toggleRecording(); }
void CaptureWindowViewBinding::submit() { view_.handleSubmit(); }
void CaptureWindowViewBinding::confirm() { view_.saveAndClose(); }
void CaptureWindowViewBinding::cancel() { view_.closeCaptureWindow(); }

} // namespace jotwing::ui
