/*
 * Links the HUD's view and its capture engine to QML in both directions. Outward, each published
 * value passes through `mirror`, which converts it into a cached field and emits that field's
 * signal. Inward, edits and button actions are forwarded to the view or the engine, and what they
 * publish comes back through the same mirrors. The hint texts stay outside that path and are built
 * when asked for.
 */
#include "ui/hud_view_binding.h"

#include "hud/hint_pill.h"
#include "ui/assign_and_notify.h"
#include "ui/qt_text.h"

#include <QVariantMap>

namespace jotwing::ui {

namespace {

// Mirrors `source` into `cache` (handlers run before the published value is stored, so the cache
// holds the new value when the signal goes out), telling QML of every real change.
template <typename T, typename Cache, typename Convert>
Subscription mirror(Published<T>& source, Cache& cache, HUDViewBinding* binding, void (HUDViewBinding::*changed)(),
                    Convert convert) {
    // The handler holds a reference to `cache` and a raw pointer to the binding, so the returned
    // Subscription must not outlive the binding. `convert` is copied in because the parameter ends
    // with this call.
    return source.subscribe([&cache, binding, changed, convert](const T& value) {
        assignAndNotify(binding, changed, cache, convert(value));
    });
}
} // namespace

HUDViewBinding::HUDViewBinding(HUDView& view, QObject* parent) : QObject(parent), view_(view) {
    CaptureEngine& engine = view.captureEngine();
    auto same = [](const auto& v) { return v; };
    subscriptions_.push_back(mirror(engine.transcript, transcript_, this, &HUDViewBinding::transcriptChanged,
                                    [](const std::string& t) { return qt(t); }));
    subscriptions_.push_back(mirror(engine.isRecording, recording_, this, &HUDViewBinding::recordingChanged, same));
    // Pill text, symbol and presence share parsedActionChanged but are mirrored separately. A
    // change of all three emits it three times, and at the first emission the other fields may
    // still hold their old values.
    subscriptions_.push_back(mirror(view.pillText, pillText_, this, &HUDViewBinding::parsedActionChanged,
                                    [](const std::string& t) { return qt(t); }));
    subscriptions_.push_back(mirror(view.pillSymbolName, pillSymbol_, this, &HUDViewBinding::parsedActionChanged,
                                    [](const std::string& t) { return qt(t); }));
    subscriptions_.push_back(mirror(engine.parsedAction, hasParsedAction_, this, &HUDViewBinding::parsedActionChanged,
                                    [](const std::optional<ParsedAction>& a) { return a.has_value(); }));
    subscriptions_.push_back(
        mirror(view.showParsedPill, showParsedPill_, this, &HUDViewBinding::showParsedPillChanged, same));
    subscriptions_.push_back(mirror(view.showHints, showHints_, this, &HUDViewBinding::showHintsChanged, same));
    subscriptions_.push_back(
        mirror(view.textFieldFocused, textFieldFocused_, this, &HUDViewBinding::textFieldFocusedChanged, same));
    subscriptions_.push_back(mirror(view.hudHeight, hudHeight_, this, &HUDViewBinding::hudHeightChanged, same));
    subscriptions_.push_back(mirror(view.statusText, statusText_, this, &HUDViewBinding::statusTextChanged,
                                    [](const std::string& t) { return qt(t); }));
    subscriptions_.push_back(mirror(view.failureText, failureText_, this, &HUDViewBinding::failureTextChanged,
                                    [](const std::string& t) { return qt(t); }));
    subscriptions_.push_back(mirror(view.waveform.bars, bars_, this, &HUDViewBinding::barsChanged,
                                    [](const WaveformView::Bars& b) { return QList<qreal>(b.begin(), b.end()); }));
}

HUDViewBinding::~HUDViewBinding() = default;

void HUDViewBinding::setTranscript(const QString& text) {
    // The cache is not written here: the engine publishes the text and the mirror stores it. The
    // comparison ends the loop a two-way text field would make: once "ab" is published, QML may
    // write "ab" back, which now equals transcript_ and stops.
    if (text == transcript_) return;
    view_.captureEngine().transcript = text.toStdString();
}

void HUDViewBinding::setTextFieldFocused(bool focused) { view_.setTextFieldFocused(focused); }

void HUDViewBinding::setTextFieldExtraHeight(double extra) { view_.setTextFieldExtraHeight(extra); }

QString HUDViewBinding::retryHint() const { return qt(HUDView::retryHintText); }

QString HUDViewBinding::hintsTitle() const { return qt(jotwing::hintsTitle); }

QVariantList HUDViewBinding::hintRows() const {
    QVariantList rows;
    for (const auto& row : hudHintRows) {
        QVariantList chips;
        for (const auto& chip : row)
            chips.push_back(QVariantMap{{QStringLiteral("icon"), qt(chip.icon)}, {QStringLiteral("text"), qt(chip.text)}});
        // push_back adds the row as one nested element. QVariantList::append would splice in a
        // list's elements, turning two rows of two chips into four entries.
        rows.push_back(chips);
    }
    return rows;
}

void HUDViewBinding::toggleRecording() { view_.toggleRecording(); }
void HUDViewBinding::submit() { view_.handleSubmit(); }
void HUDViewBinding::confirm() { view_.saveAndClose(); }
void HUDViewBinding::cancel() { view_.closeHUD(); }

} // namespace jotwing::ui
