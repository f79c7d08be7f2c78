/*
 * Builds the capture window: sets up the appearance for the shared engine, wraps the
 * CaptureWindowView in a binding and hands that to CaptureWindow.qml as `view`.
 */
#include "ui/capture_window_factory.h"

#include "ui/appearance_binding.h"
#include "ui/capture_window_view_binding.h"
#include "ui/quick_floating_window.h"
#include "ui/ui_engine.h"

namespace jotwing::ui {

std::unique_ptr<FloatingWindow> CaptureWindowFactory::makeWindow(const Rect& frame, const FloatingWindowOptions& options,
                                                                 CaptureWindowView& content) {
    followAppearance(uiEngine(), colorScheme_);
    // Has no parent yet: the window that will own it takes it as a constructor argument, so the
    // binding must exist first.
    auto* binding = new CaptureWindowViewBinding(content);
    auto panel = std::make_unique<QuickFloatingWindow>(
        frame, options, moduleFile(QStringLiteral("CaptureWindow.qml")),
        QVariantMap{{QStringLiteral("view"), QVariant::fromValue<QObject*>(binding)}}, windows_, composited_);
    binding->setParent(panel.get()); // the binding lives as long as the panel that shows it
    return panel;
}

} // namespace jotwing::ui
