#include "ui/quick_app_windows.h"

#include "capture/preference_keys.h"
#include "input/hotkey_names.h"
#include "platform/linux/composition_root.h"
#include "platform/linux/desktop_appearance.h"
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

QuickAppWindows::QuickAppWindows(CompositionRoot& root, KeyEventMonitors& keyEventMonitors, DesktopAppearance& colorScheme,
                                 QObject* parent)
    : QObject(parent), root_(root), keyEventMonitors_(keyEventMonitors), colorScheme_(colorScheme) {}

QuickAppWindows::~QuickAppWindows() {
    for (const auto& window : windows_)
        if (window) delete window.data();
}

QList<QQuickWindow*> QuickAppWindows::openWindows() const {
    QList<QQuickWindow*> open;
    for (const auto& window : windows_)
        if (window && window->isVisible()) open.push_back(window.data());
    return open;
}

QQuickWindow* QuickAppWindows::open(const QString& qmlFile, QObject* view) {
    QQmlComponent component(&uiEngine(), moduleFile(qmlFile));
    QObject* made = component.isReady()
                        ? component.createWithInitialProperties(
                              QVariantMap{{QStringLiteral("view"), QVariant::fromValue(view)},
                                          {QStringLiteral("scheme"), QVariant::fromValue<QObject*>(&colorScheme_)}})
                        : nullptr;
    auto* window = qobject_cast<QQuickWindow*>(made);
    if (!window) {
        root_.log.error("❌ Could not open " + qmlFile.toStdString() + ": " + component.errorString().toStdString());
        delete made;
        delete view;
        return nullptr;
    }
    view->setParent(window); // the models live as long as their window
    // Closed (by its title bar, Escape or its own action): gone, with its models.
    connect(window, &QWindow::visibleChanged, window, [window](bool visible) {
        if (!visible) window->deleteLater();
    });
    windows_.removeAll(nullptr);
    windows_.push_back(window);

    root_.workspace.activateIgnoringOtherApps();
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (screen) {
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
    auto model = std::make_unique<NotesViewModel>(root_.notesBrowserServices(), root_.makeNotesEngine());
    const AppPreferences preferences(root_.preferences);
    model->setCaptureShortcut(
        shortcutText(static_cast<std::uint16_t>(preferences.shownInt(PreferenceKey::hotkeyKeyCode)),
                         preferences.shownInt(PreferenceKey::hotkeyModifierFlags)));
    open(QStringLiteral("NotesViewerWindow.qml"), new NotesViewerBinding(std::move(model)));
}

void QuickAppWindows::openRemindersViewer() {
    auto model = std::make_unique<RemindersViewModel>(root_.remindersBrowserServices(), root_.makeReminderStore());
    open(QStringLiteral("RemindersViewerWindow.qml"), new RemindersViewerBinding(std::move(model)));
}

void QuickAppWindows::openSettings() {
    auto recorder = [this](const HotkeyRecorderVariant& variant) {
        return std::make_unique<HotkeyRecorder>(variant, root_.preferences, root_.notifications, keyEventMonitors_,
                                                root_.mainQueue, root_.log);
    };
    open(QStringLiteral("SettingsWindow.qml"),
         new SettingsBinding(std::make_unique<SettingsViewModel>(root_.settingsServices()),
                             recorder(HotkeyRecorderVariant::capture), recorder(HotkeyRecorderVariant::flow)));
}

void QuickAppWindows::showOnboarding(std::function<void()> onComplete) {
    if (onboardingWindow_) onboardingWindow_->close();
    auto* binding = new OnboardingBinding;
    const QPointer<OnboardingBinding> weak(binding);
    binding->setModel(std::make_unique<OnboardingViewModel>(root_.onboardingServices(), std::move(onComplete), [weak] {
        if (weak) weak->requestDismiss();
    }));
    onboardingWindow_ = open(QStringLiteral("OnboardingWindow.qml"), binding);
}

} // namespace jotwing::ui
