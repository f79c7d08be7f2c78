/*
 * Opens Qt Quick windows from QML files, each with a binding object built around newly made
 * models. The public openers prepare the binding and pass it to open(), which loads the QML, ties
 * the binding to the window's lifetime and shows the result. A window deletes itself once hidden,
 * so the pointers kept here are guarded ones that turn null on their own.
 */
#include "ui/quick_app_windows.h"

#include "capture/preference_keys.h"
#include "input/hotkey_names.h"
#include "ui/appearance_binding.h"
#include "ui/hotkey_recorder_binding.h"
#include "ui/notes_viewer_binding.h"
#include "ui/onboarding_binding.h"
#include "ui/reminders_viewer_binding.h"
#include "ui/settings_binding.h"
#include "ui/ui_engine.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QScreen>
#include <QVariantMap>

namespace jotwing::ui {

QuickAppWindows::QuickAppWindows(AppWindowServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {}

QuickAppWindows::~QuickAppWindows() {
    for (const auto& window : windows_)
        if (window) delete window.data();
}

QList<QQuickWindow*> QuickAppWindows::openWindows() const {
    QList<QQuickWindow*> open;
    // A closed window stays in the list until its deferred deletion runs, so a non-null pointer
    // alone does not mean open.
    for (const auto& window : windows_)
        if (window && window->isVisible()) open.push_back(window.data());
    return open;
}

QQuickWindow* QuickAppWindows::open(const QString& qmlFile, QObject* view) {
    followAppearance(uiEngine(), services_.appearance);
    QQmlComponent component(&uiEngine(), moduleFile(qmlFile));
    // Passed as an initial property, the view is set before the QML bindings are first evaluated.
    QObject* made = component.isReady()
                        ? component.createWithInitialProperties({{QStringLiteral("view"), QVariant::fromValue(view)}})
                        : nullptr;
    auto* window = qobject_cast<QQuickWindow*>(made);
    // Also reached when the QML root is not a window: `made` is then non-null and has to go too.
    // The view has no parent yet, so it is deleted here, and callers must not use it after open().
    if (!window) {
        services_.log.error("❌ Could not open " + qmlFile.toStdString() + ": " + component.errorString().toStdString());
        delete made;
        delete view;
        return nullptr;
    }
    view->setParent(window); // the models live as long as their window
    // Closed (by its title bar, Escape or its own action): gone, with its models.
    connect(window, &QWindow::visibleChanged, window, [window](bool visible) {
        // Deferred because the signal comes from the window's own code. Any hiding counts, not
        // only closing.
        if (!visible) window->deleteLater();
    });
    windows_.removeAll(nullptr);
    windows_.push_back(window);

    services_.desktop.bringToFront();
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        // The area's origin matters beside another screen: with x 1920, width 1920 and a window
        // 800 wide, the left edge is 1920 + 560 = 2480.
        const QRect area = screen->availableGeometry();
        window->setPosition(area.x() + (area.width() - window->width()) / 2,
                            area.y() + (area.height() - window->height()) / 2);
    }
    window->show();
    window->raise();
    window->requestActivate();
    return window;
}

void QuickAppWindows::openNotesViewer() {
    auto model = services_.makeNotesModel();
    const AppPreferences preferences(services_.preferences);
    model->setCaptureShortcut(
        shortcutText(static_cast<std::uint16_t>(preferences.shownInt(PreferenceKey::hotkeyKeyCode)),
                         preferences.shownInt(PreferenceKey::hotkeyModifierFlags)));
    open(QStringLiteral("NotesViewerWindow.qml"), new NotesViewerBinding(std::move(model)));
}

void QuickAppWindows::openRemindersViewer() {
    auto model = services_.makeRemindersModel();
    open(QStringLiteral("RemindersViewerWindow.qml"), new RemindersViewerBinding(std::move(model)));
}

void QuickAppWindows::openSettings() {
    auto recorder = [this](const HotkeyRecorderVariant& variant) {
        return std::make_unique<HotkeyRecorder>(variant, services_.preferences, services_.notifications, services_.keyEventMonitors,
                                                services_.mainQueue, services_.log);
    };
    open(QStringLiteral("SettingsWindow.qml"),
         new SettingsBinding(services_.makeSettingsModel(),
                             recorder(HotkeyRecorderVariant::capture), recorder(HotkeyRecorderVariant::flow)));
}

void QuickAppWindows::showOnboarding(std::function<void()> onComplete) {
    if (onboardingWindow_) onboardingWindow_->close();
    auto* binding = new OnboardingBinding;
    // The binding comes first because the model's dismiss callback needs it; the guarded pointer
    // makes a late call do nothing once the binding is gone.
    const QPointer<OnboardingBinding> weak(binding);
    binding->setModel(std::make_unique<OnboardingViewModel>(services_.onboardingServices(), std::move(onComplete), [weak] {
        if (weak) weak->requestDismiss();
    }));
    onboardingWindow_ = open(QStringLiteral("OnboardingWindow.qml"), binding);
}

} // namespace jotwing::ui
