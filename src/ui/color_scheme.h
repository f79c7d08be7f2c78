#pragma once

#include <QDBusVariant>
#include <QObject>
#include <QString>

#include <optional>

namespace jotwing::ui {

// Whether the desktop asks for light or dark windows, for every window of the application.
// In order: the desktop portal's org.freedesktop.appearance color-scheme (followed through its
// SettingChanged signal); else the GTK theme's name ending in "-dark" (the portal's
// org.gnome.desktop.interface gtk-theme, GTK_THEME, or GTK's settings.ini); else the lightness
// of the application palette's window colour. Main thread only.
class ColorScheme final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool dark READ dark NOTIFY darkChanged)
public:
    enum class Portal { ask, skip };
    explicit ColorScheme(Portal portal = Portal::ask, QObject* parent = nullptr);

    bool dark() const;
    // A fixed scheme, whatever the desktop says (none: follow the desktop again).
    void setOverride(std::optional<bool> dark);

    // The scheme a GTK theme name stands for: dark for "Adwaita-dark", "Yaru-dark", "Adwaita:dark".
    static bool themeNameIsDark(const QString& name);

Q_SIGNALS:
    void darkChanged();

private Q_SLOTS:
    void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void readPortal();
    void update();
    static std::optional<bool> fromGtk();
    static bool fromPalette();

    std::optional<bool> portalScheme_;   // from color-scheme, when it states a preference
    std::optional<bool> portalTheme_;    // from the GTK theme name the portal reports
    std::optional<bool> override_;
    bool dark_ = false;
};

} // namespace jotwing::ui
