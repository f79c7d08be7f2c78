/*
 * Builds the capture panel: sets up the appearance for the shared engine, wraps the HUDView in a
 * binding and hands that to CaptureWindow.qml as `view`.
 */
#include "ui/capture_panel_factory.h"

#include "ui/appearance_binding.h"
#include "ui/hud_view_binding.h"
#include "ui/quick_panel.h"
#include "ui/ui_engine.h"

namespace jotwing::ui {

std::unique_ptr<Panel> CapturePanelFactory::makePanel(const Rect& frame, const PanelOptions& options, HUDView& content) {
    followAppearance(uiEngine(), colorScheme_);
    // Created without a parent because the panel, its later owner, needs it as a constructor
    // argument.
    auto* binding = new HUDViewBinding(content);
    auto panel = std::make_unique<QuickPanel>(
        frame, options, moduleFile(QStringLiteral("CaptureWindow.qml")),
        QVariantMap{{QStringLiteral("view"), QVariant::fromValue<QObject*>(binding)}}, composited_);
    binding->setParent(panel.get()); // the binding lives as long as the panel that shows it
    return panel;
}

} // namespace jotwing::ui
