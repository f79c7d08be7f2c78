#pragma once

#include <QAbstractNativeEventFilter>
#include <QColor>
#include <QObject>
#include <QPalette>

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

// Follows what the tray glyph and the menus depend on: the portal's colour scheme (read
// asynchronously, then followed through its SettingChanged signal), the XEmbed tray manager's
// colour hint, and the application palette. Emits `changed` when any of them changes.
// Main thread; needs a QGuiApplication.
class DesktopAppearance final : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit DesktopAppearance(QObject* parent = nullptr);
    ~DesktopAppearance() override;

    ColorScheme colorScheme() const { return scheme_; }
    TrayBackdrop backdrop() const;
    // Whether menus should be dark: the desktop prefers dark, or states no preference while the
    // platform palette is dark.
    bool prefersDark() const;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

Q_SIGNALS:
    void changed();
    // An XEmbed tray manager appeared on or left the X display.
    void trayManagerChanged();

private Q_SLOTS:
    void onSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void readPortal();
    void setScheme(ColorScheme scheme);
    void watchTrayManager();

    ColorScheme scheme_ = ColorScheme::noPreference;
    std::optional<QColor> trayForeground_;
    std::uint32_t trayManager_ = 0;
    std::uint32_t managerAtom_ = 0;
    std::uint32_t selectionAtom_ = 0;
    std::uint32_t colorsAtom_ = 0;
};

} // namespace jotwing
