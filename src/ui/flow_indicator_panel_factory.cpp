#include "ui/flow_indicator_panel_factory.h"

#include "ui/appearance_binding.h"
#include "ui/flow_mode_indicator_view_binding.h"
#include "ui/quick_panel.h"
#include "ui/ui_engine.h"

#include <QQuickWindow>

namespace jotwing::ui {

std::unique_ptr<Panel> FlowIndicatorPanelFactory::makePanel(const Rect& frame, const PanelOptions& options,
                                                            FlowModeIndicatorView& content) {
    followAppearance(uiEngine(), colorScheme_);
    auto* binding = new FlowModeIndicatorViewBinding(content);
    auto panel = std::make_unique<QuickPanel>(
        frame, options, moduleFile(QStringLiteral("FlowModeIndicatorView.qml")),
        QVariantMap{{QStringLiteral("view"), QVariant::fromValue<QObject*>(binding)}}, composited_);
    binding->setParent(panel.get()); // the binding lives as long as the panel that shows it
    // Told apart from the capture window by window lists and screen readers.
    panel->window()->setTitle(QStringLiteral("Jotwing Flow Mode"));
    return panel;
}

} // namespace jotwing::ui
