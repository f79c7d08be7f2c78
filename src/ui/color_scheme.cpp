/*
 * Settles a single dark-or-light answer from several sources and signals only when that answer
 * flips. The constructor works out a first answer from local sources, then subscribes to the
 * portal and asks it for two settings without blocking. Each reply or later change is stored as an
 * optional value, and update() then walks the sources in a fixed order and takes the first one
 * that holds a value. An override goes through the same update(), which is the one place that
 * writes dark_.
 */
#include "ui/color_scheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPalette>
#include <QSettings>
#include <QStandardPaths>

namespace jotwing::ui {

namespace {
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");
const QString kGnomeInterface = QStringLiteral("org.gnome.desktop.interface");
const QString kGtkTheme = QStringLiteral("gtk-theme");

// Read answers a variant that older portals wrap once more.
QVariant unwrap(QVariant value) {
    // Peels at most four layers and stops at the first value that is not a D-Bus variant, so a
    // plain value passes through untouched. A uint 1 wrapped twice takes two turns and comes out
    // as 1.
    for (int depth = 0; depth < 4 && value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>();
         ++depth)
        value = value.value<QDBusVariant>().variant();
    return value;
}

// color-scheme: 1 prefers dark, 2 prefers light, 0 (or anything else) states no preference.
std::optional<bool> schemeFrom(const QVariant& value) {
    bool ok = false;
    // A missing or non-numeric value leaves ok false and counts as no preference, not as 0 read
    // from the desktop.
    const uint v = unwrap(value).toUInt(&ok);
    if (!ok) return std::nullopt;
    if (v == 1) return true;
    if (v == 2) return false;
    return std::nullopt;
}
} // namespace

ColorScheme::ColorScheme(Portal portal, QObject* parent) : QObject(parent) {
    // Gives dark() an answer before any portal reply; both portal values are still empty here, so
    // GTK or the palette decides.
    update();
    if (portal == Portal::skip) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    // Subscribed before the first read, so a change made while the reads are under way is still
    // reported. The slot is looked up by its text at run time, so its parameter types must stay in
    // step with onSettingChanged.
    bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    readPortal();
}

bool ColorScheme::themeNameIsDark(const QString& name) {
    // Only the ending counts, after trimming and lowering the case: " Adwaita-Dark " is dark,
    // "Darkside" is not.
    const QString lower = name.trimmed().toLower();
    return lower.endsWith(QLatin1String("-dark")) || lower.endsWith(QLatin1String(":dark")) ||
           lower.endsWith(QLatin1String("_dark"));
}

bool ColorScheme::dark() const { return dark_; }

void ColorScheme::setOverride(std::optional<bool> dark) {
    override_ = dark;
    update();
}

void ColorScheme::readPortal() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    auto ask = [this, &bus](const QString& group, const QString& key, auto apply) {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
        call << group << key;
        // The watcher is a child of this object and the handler has it as context, so no reply is
        // handled after destruction. A portal that stays silent ends as an error after 2000 ms.
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 2000), this);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, apply](QDBusPendingCallWatcher* w) {
            const QDBusPendingReply<QVariant> reply = *w;
            w->deleteLater();
            if (reply.isError()) return; // no portal, or no such setting: the fallbacks decide
            apply(reply.value());
            update();
        });
    };
    ask(kAppearance, kColorScheme, [this](const QVariant& v) { portalScheme_ = schemeFrom(v); });
    ask(kGnomeInterface, kGtkTheme, [this](const QVariant& v) {
        const QString name = unwrap(v).toString();
        // An empty name clears the value so that the next source is consulted; themeNameIsDark
        // would have called it light.
        portalTheme_ = name.isEmpty() ? std::nullopt : std::optional<bool>(themeNameIsDark(name));
    });
}

void ColorScheme::onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
    if (group == kAppearance && key == kColorScheme) {
        portalScheme_ = schemeFrom(value.variant());
    } else if (group == kGnomeInterface && key == kGtkTheme) {
        const QString name = unwrap(value.variant()).toString();
        portalTheme_ = name.isEmpty() ? std::nullopt : std::optional<bool>(themeNameIsDark(name));
    } else {
        // The signal carries other settings too; leaving here spares update() a needless reading
        // of the GTK files.
        return;
    }
    update();
}

std::optional<bool> ColorScheme::fromGtk() {
    const QString env = qEnvironmentVariable("GTK_THEME");
    // A set GTK_THEME settles the matter either way: a name without a dark ending means light, and
    // the files are not read.
    if (!env.isEmpty()) return themeNameIsDark(env);
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    for (const char* version : {"gtk-4.0", "gtk-3.0"}) {
        const QString path = config + "/" + version + "/settings.ini";
        if (!QFile::exists(path)) continue;
        QSettings ini(path, QSettings::IniFormat);
        ini.beginGroup(QStringLiteral("Settings"));
        const QVariant prefer = ini.value(QStringLiteral("gtk-application-prefer-dark-theme"));
        // Only a true value settles it. With the preference at 0 and the theme "Adwaita-dark", the
        // name below still gives dark; a file with neither entry leaves the choice to the next
        // folder.
        if (prefer.isValid()) {
            const QString text = prefer.toString().trimmed().toLower();
            if (text == QLatin1String("true") || text == QLatin1String("1")) return true;
        }
        const QString theme = ini.value(QStringLiteral("gtk-theme-name")).toString();
        if (!theme.isEmpty()) return themeNameIsDark(theme);
    }
    return std::nullopt;
}

bool ColorScheme::fromPalette() {
    if (!qGuiApp) return false;
    // Lightness runs from 0 to 255, so a white window (255) is light and one of #202020 (32) is
    // dark.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

void ColorScheme::update() {
    bool next = false;
    // These tests ask whether a value is present, not whether it is true: an override of false
    // stops here and gives light.
    if (override_) {
        next = *override_;
    } else if (portalScheme_) {
        next = *portalScheme_;
    } else if (portalTheme_) {
        next = *portalTheme_;
    } else if (const auto gtk = fromGtk()) {
        next = *gtk;
    } else {
        next = fromPalette();
    }
    if (next == dark_) return;
    dark_ = next;
    Q_EMIT darkChanged();
}

} // namespace jotwing::ui
