/*
 * Carries the indicator view's published status, waveform visibility and bars into cached Qt
 * values that QML reads. The constructor subscribes to each source, and from then on the handlers
 * convert the new value, store it and signal the change. Nothing is written back to the view.
 */
#include "ui/flow_mode_indicator_view_binding.h"

#include "ui/assign_and_notify.h"

namespace jotwing::ui {

FlowModeIndicatorViewBinding::FlowModeIndicatorViewBinding(FlowModeIndicatorView& view, QObject* parent)
    : QObject(parent) {
    // Handlers run before the published value is stored: the new value is the argument.
    subscriptions_.push_back(view.status.subscribe([this](const FlowModeIndicatorView::Status& status) {
        // Four properties share statusChanged, so all are assigned before the single notify. When
        // the status goes from "Saved" in primary to "Failed" in error, QML does not read the new
        // text with the old style.
        ChangeSet(this, &FlowModeIndicatorViewBinding::statusChanged)
            .assign(statusText_, QString::fromStdString(status.text))
            .assign(statusStyle_, styleName(status.style))
            .assign(singleLine_, status.singleLine)
            .assign(keepsEnd_, status.keepsEnd)
            .notify();
    }));
    subscriptions_.push_back(view.showsWaveform.subscribe([this](const bool& shows) {
        assignAndNotify(this, &FlowModeIndicatorViewBinding::showsWaveformChanged, showsWaveform_, shows);
    }));
    subscriptions_.push_back(view.waveform.bars.subscribe([this](const MiniWaveformView::Bars& bars) {
        assignAndNotify(this, &FlowModeIndicatorViewBinding::barsChanged, bars_, QList<qreal>(bars.begin(), bars.end()));
    }));
}

FlowModeIndicatorViewBinding::~FlowModeIndicatorViewBinding() = default;

QString FlowModeIndicatorViewBinding::styleName(FlowModeIndicatorView::TextStyle style) {
    switch (style) {
    case FlowModeIndicatorView::TextStyle::primary: return QStringLiteral("primary");
    case FlowModeIndicatorView::TextStyle::secondary: return QStringLiteral("secondary");
    case FlowModeIndicatorView::TextStyle::error: return QStringLiteral("error");
    case FlowModeIndicatorView::TextStyle::none: break;
    }
    // Reached for `none`, and for an enumerator that has no case above: a null QString, which
    // compares equal to "".
    return {};
}

} // namespace jotwing::ui
