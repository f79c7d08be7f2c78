#include "ui/flow_indicator_window_factory.h"

#include "ui/appearance_binding.h"
#include "ui/flow_mode_indicator_view_binding.h"
#include "ui/quick_floating_window.h"
#include "ui/ui_engine.h"

#include <QQuickWindow>

namespace jotwing::ui {

std::unique_ptr<FloatingWindow> FlowIndicatorWindowFactory::makeWindow(const Rect& frame, const FloatingWindowOptions& options,
                                                            FlowModeIndicatorView& content) {
    followAppearance(uiEngine(), colorScheme_);
    auto* binding = new FlowModeIndicatorViewBinding(content);
    auto panel = std::make_unique<QuickFloatingWindow>(
        frame, options, moduleFile(QStringLiteral("FlowModeIndicatorView.qml")),
        QVariantMap{{QStringLiteral("view"), QVariant::fromValue<QObject*>(binding)}}, windows_, composited_);
    binding->setParent(panel.get()); // the binding lives as long as the panel that shows it
    // Told apart from the capture window by window lists and screen readers.
    panel->window()->setTitle(QStringLiteral("Jotwing Flow Mode"));
    return panel;
}

} // namespace jotwing::ui
