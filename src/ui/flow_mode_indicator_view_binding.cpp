/*
 * Copies the indicator view's published status, waveform flag and bars into Qt-typed fields, one
 * subscription for each. Each handler converts the new value, compares it with the cached one and
 * emits its signal only after the cache is updated, so a QML getter called from the signal reads
 * the new state.
 */
#include "ui/flow_mode_indicator_view_binding.h"

namespace jotwing::ui {

FlowModeIndicatorViewBinding::FlowModeIndicatorViewBinding(FlowModeIndicatorView& view, QObject* parent)
    : QObject(parent) {
    // Handlers run before the published value is stored: the new value is the argument.
    subscriptions_.push_back(view.status.subscribe([this](const FlowModeIndicatorView::Status& status) {
        const QString text = QString::fromStdString(status.text);
        const QString style = styleName(status.style);
        // The four status fields share one signal, so they are compared together and all stored
        // before it goes out; QML never sees new text with an old style.
        if (text == statusText_ && style == statusStyle_ && status.singleLine == singleLine_ &&
            status.keepsEnd == keepsEnd_)
            return;
        statusText_ = text;
        statusStyle_ = style;
        singleLine_ = status.singleLine;
        keepsEnd_ = status.keepsEnd;
        Q_EMIT statusChanged();
    }));
    subscriptions_.push_back(view.showsWaveform.subscribe([this](const bool& shows) {
        if (shows == showsWaveform_) return;
        showsWaveform_ = shows;
        Q_EMIT showsWaveformChanged();
    }));
    subscriptions_.push_back(view.waveform.bars.subscribe([this](const MiniWaveformView::Bars& bars) {
        // Converted first, so that the comparison is between lists of the same type.
        QList<qreal> next(bars.begin(), bars.end());
        if (next == bars_) return;
        bars_ = std::move(next);
        Q_EMIT barsChanged();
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
    // Reached for none, and for a value outside the enumeration.
    return {};
}

} // namespace jotwing::ui
