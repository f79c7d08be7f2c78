/*
 * Offers the indicator's published values to QML as read-only properties. The getters return
 * copies cached here, which handlers subscribed in the constructor update before emitting the
 * matching signal. Data flows one way, from the view to QML, since no property has a setter.
 */
#pragma once

#include "base/subscription.h"
#include "flow/flow_mode_indicator_view.h"

#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QString>

#include <vector>

namespace jotwing::ui {

// The Flow Mode indicator view's state for QML. `statusStyle` is "primary", "secondary", "error"
// or empty (nothing to say). Main thread only; the view outlives the binding.
class FlowModeIndicatorViewBinding final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application for its Flow Mode indicator")
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusChanged)
    Q_PROPERTY(QString statusStyle READ statusStyle NOTIFY statusChanged)
    Q_PROPERTY(bool singleLine READ singleLine NOTIFY statusChanged)
    Q_PROPERTY(bool keepsEnd READ keepsEnd NOTIFY statusChanged)
    Q_PROPERTY(bool showsWaveform READ showsWaveform NOTIFY showsWaveformChanged)
    Q_PROPERTY(QList<qreal> bars READ bars NOTIFY barsChanged)

public:
    // `view` is used only to subscribe; no reference to it is kept in a member.
    explicit FlowModeIndicatorViewBinding(FlowModeIndicatorView& view, QObject* parent = nullptr);
    ~FlowModeIndicatorViewBinding() override;

    QString statusText() const { return statusText_; }
    QString statusStyle() const { return statusStyle_; }
    bool singleLine() const { return singleLine_; }
    bool keepsEnd() const { return keepsEnd_; }
    bool showsWaveform() const { return showsWaveform_; }
    // Returned by value at little cost: QList shares its data until one of the copies is modified.
    QList<qreal> bars() const { return bars_; }

    static QString styleName(FlowModeIndicatorView::TextStyle style);

Q_SIGNALS:
    void statusChanged();
    void showsWaveformChanged();
    void barsChanged();

private:
    QString statusText_;
    QString statusStyle_;
    bool singleLine_ = false;
    bool keepsEnd_ = false;
    bool showsWaveform_ = false;
    QList<qreal> bars_;
    // Declared last so that it is destroyed first, while the fields its handlers write still
    // exist.
    std::vector<Subscription> subscriptions_;
};

} // namespace jotwing::ui
