#pragma once

#include <QAbstractNativeEventFilter>
#include <QColor>
#include <QObject>
#include <QPalette>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class QDBusVariant;

namespace jotwing {

// The desktop's light or dark preference, as the freedesktop settings portal reports it
// (org.freedesktop.appearance color-scheme: 0 none, 1 dark, 2 light).
enum class ColorScheme { noPreference, dark, light };

// What decides the colour of the tray glyph.
struct TrayBackdrop {
    std::optional<QColor> trayForeground; // an XEmbed tray's _NET_SYSTEM_TRAY_COLORS hint
    std::optional<QColor> panelColor;     // the XEmbed tray's background, as seen around the icon
    ColorScheme scheme = ColorScheme::noPreference;
    bool alwaysDarkPanel = false; // GNOME Shell's top bar is dark in either scheme
    QColor windowColor;           // the application palette's window colour
};

// The glyph colour for a tray drawn over that backdrop.
QColor trayGlyphColor(const TrayBackdrop& backdrop);

// The foreground colour of a _NET_SYSTEM_TRAY_COLORS value (twelve 16-bit channels: foreground,
// error, warning, success), or nothing when the value is malformed.
std::optional<QColor> trayForegroundFromHint(const std::vector<std::uint32_t>& values);

// A palette for menus when the desktop prefers dark and the platform theme gave a light one.
QPalette darkMenuPalette(const QPalette& base);

// The one source of the desktop's light or dark look, for the tray and every window of the
// application. Whether windows and menus are dark, in order: an override; the settings portal's
// org.freedesktop.appearance color-scheme when it states a preference; the GTK theme's name
// ending in "-dark" (the portal's org.gnome.desktop.interface gtk-theme, GTK_THEME, or GTK's
// settings.ini); else the lightness of the application palette's window colour. The portal is
// read asynchronously, then followed through its SettingChanged signal. For the tray glyph it
// also follows the XEmbed tray manager's colour hint. Emits `changed` when anything changes,
// and `darkChanged` when `dark` does. Main thread; needs a QGuiApplication.
class DesktopAppearance final : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
    Q_PROPERTY(bool dark READ dark NOTIFY darkChanged)
public:
    enum class Portal { ask, skip };
    explicit DesktopAppearance(Portal portal = Portal::ask, QObject* parent = nullptr);
    ~DesktopAppearance() override;

    // The portal's color-scheme, else the GTK theme's, else no preference.
    ColorScheme colorScheme() const { return scheme_; }
    TrayBackdrop backdrop() const;
    // Whether windows and menus should be dark.
    bool dark() const { return dark_; }
    bool prefersDark() const { return dark_; }
    // A fixed scheme, whatever the desktop says (none: follow the desktop again).
    void setOverride(std::optional<bool> dark);

    // The scheme a GTK theme name stands for: dark for "Adwaita-dark", "Yaru-dark", "Adwaita:dark".
    static bool themeNameIsDark(const QString& name);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

Q_SIGNALS:
    void changed();
    void darkChanged();
    // An XEmbed tray manager appeared on or left the X display.
    void trayManagerChanged();

private Q_SLOTS:
    void onSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void readPortal();
    // Worked out again at each change of what decides it, not at each question: the GTK
    // settings are files, and the tray asks at every opening of its menu.
    void update();
    ColorScheme currentScheme() const;
    void watchTrayManager();
    static std::optional<bool> fromGtkConfig();

    std::optional<bool> portalScheme_; // color-scheme, when it states a preference
    std::optional<bool> portalTheme_;  // from the GTK theme name the portal reports
    std::optional<bool> override_;
    ColorScheme scheme_ = ColorScheme::noPreference;
    bool dark_ = false;
    std::optional<QColor> trayForeground_;
    std::uint32_t trayManager_ = 0;
    std::uint32_t managerAtom_ = 0;
    std::uint32_t selectionAtom_ = 0;
    std::uint32_t colorsAtom_ = 0;
};

} // namespace jotwing
