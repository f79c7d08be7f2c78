/*
 * Works out whether the desktop is dark and what the tray glyph's colour should be judged against,
 * and signals when either may have changed. The override, the portal's answers and palette changes
 * all end in update(), which ranks the stored values afresh, so the order they arrive in doesn't
 * matter. On X11 the tray manager window is tracked as well, for its colour hint. backdrop()
 * gathers the results into the value trayGlyphColor() decides from.
 */
#include "ui/desktop_appearance.h"
#include "base/xcb_reply.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QEvent>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QGuiApplication>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace jotwing {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorSchemeKey = QStringLiteral("color-scheme");
const QString kGnomeInterface = QStringLiteral("org.gnome.desktop.interface");
const QString kGtkThemeKey = QStringLiteral("gtk-theme");

// Named for the glyph's own colour, not the panel's: the light one goes on dark panels.
const QColor kLightGlyph(0xF2, 0xF2, 0xF2);
const QColor kDarkGlyph(0x2E, 0x34, 0x36);

// Read wraps the value in one variant more than SettingChanged does; unwrap both.
QVariant unwrap(QVariant value) {
    // Bounded, so a deeply nested value can't keep the loop going. For a reply to Read, the first
    // two passes remove the two wrappers and the third finds a plain value and stops.
    for (int depth = 0; depth < 3; ++depth) {
        if (value.userType() == qMetaTypeId<QDBusVariant>()) {
            value = qvariant_cast<QDBusVariant>(value).variant();
        } else if (value.userType() == qMetaTypeId<QDBusArgument>()) {
            const auto argument = qvariant_cast<QDBusArgument>(value);
            // A D-Bus argument holding something else, such as an array, stays as it is; the
            // callers then fail to convert it and report no value.
            if (argument.currentType() != QDBusArgument::VariantType) break;
            QDBusVariant inner;
            argument >> inner;
            value = inner.variant();
        } else {
            break;
        }
    }
    return value;
}

// color-scheme: 1 prefers dark, 2 prefers light, 0 (or anything else) states no preference.
std::optional<bool> schemeFromValue(const QVariant& raw) {
    const QVariant value = unwrap(raw);
    bool ok = false;
    const uint number = value.toUInt(&ok);
    // A value that isn't a number counts as no preference, so currentScheme() moves on to the
    // theme name.
    if (!ok) return std::nullopt;
    if (number == 1) return true;
    if (number == 2) return false;
    return std::nullopt;
}

std::optional<bool> themeFromValue(const QVariant& raw) {
    const QString name = unwrap(raw).toString();
    // An empty name says nothing, but any other name decides: "Adwaita" gives false, meaning
    // light, and not none.
    if (name.isEmpty()) return std::nullopt;
    return DesktopAppearance::themeNameIsDark(name);
}

bool gnomeShellDesktop() {
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    // The variable is a colon-separated list, so "ubuntu:GNOME" has to match too.
    return desktop && std::string(desktop).find("GNOME") != std::string::npos;
}

// Null without a GUI application or when Qt doesn't run on X11; callers must check. The connection
// is Qt's own, so it must not be closed here.
xcb_connection_t* xcbConnection() {
    auto* app = qGuiApp;
    if (!app) return nullptr;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The screen number of DISPLAY (":0.1" is screen 1), which Qt uses as its default screen.
int defaultScreenNumber() {
    const char* display = std::getenv("DISPLAY");
    if (!display) return 0;
    const std::string text(display);
    const auto colon = text.rfind(':');
    // Searching from the last colon skips dots in a host name: "my.host:0.1" gives 1, while
    // "my.host:0" has no dot after the colon and gives 0.
    const auto dot = text.find('.', colon == std::string::npos ? 0 : colon);
    if (dot == std::string::npos) return 0;
    return std::atoi(text.c_str() + dot + 1);
}

xcb_atom_t internAtom(xcb_connection_t* c, const std::string& name) {
    // The 0 has the server create an atom that doesn't exist yet, so the names can be compared
    // even if no tray has run so far. Waiting for the reply is a round trip to the server.
    auto cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.c_str());
    XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookie, nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

xcb_window_t rootWindow(xcb_connection_t* c, int screenNumber) {
    auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // Screens can only be reached by stepping through the list; a number past the last one ends
    // with nothing left and yields no window.
    for (int i = 0; it.rem && i < screenNumber; ++i) xcb_screen_next(&it);
    return it.rem ? it.data->root : xcb_window_t{XCB_WINDOW_NONE};
}

// Adds `extra` to the events this client receives from `window`, keeping what Qt selected.
void selectMoreEvents(xcb_connection_t* c, xcb_window_t window, uint32_t extra) {
    auto cookie = xcb_get_window_attributes(c, window);
    XcbReply<xcb_get_window_attributes_reply_t> attrs(xcb_get_window_attributes_reply(c, cookie, nullptr));
    // The window may have gone in the meantime; then there is nothing to select on.
    if (!attrs) return;
    // Setting a mask replaces this client's previous one for the window. As the connection is
    // shared with Qt, leaving out the old bits would cut Qt off from events it needs.
    const uint32_t mask = attrs->your_event_mask | extra;
    xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
}

} // namespace

// The most specific knowledge wins: the tray's own colour, then the panel's, then a panel known to
// be dark, then the scheme, then the window colour. On GNOME with a light scheme the glyph is
// therefore still light. Lightness runs from 0 to 255; a panel of #2B2B2B has 43, below 128, and
// gets the light glyph.
QColor trayGlyphColor(const TrayBackdrop& backdrop) {
    if (backdrop.trayForeground) return *backdrop.trayForeground;
    if (backdrop.panelColor && backdrop.panelColor->isValid())
        return backdrop.panelColor->lightness() < 128 ? kLightGlyph : kDarkGlyph;
    if (backdrop.alwaysDarkPanel) return kLightGlyph;
    switch (backdrop.scheme) {
    case ColorScheme::dark: return kLightGlyph;
    case ColorScheme::light: return kDarkGlyph;
    case ColorScheme::noPreference: break;
    }
    return backdrop.windowColor.isValid() && backdrop.windowColor.lightness() < 128 ? kLightGlyph : kDarkGlyph;
}

std::optional<QColor> trayForegroundFromHint(const std::vector<std::uint32_t>& values) {
    if (values.size() < 3) return std::nullopt;
    // The hint's channels are 16 bits wide and QColor takes 8: 0xEEEE becomes 0xEE, or 238.
    // Without the clamp 0x10000 would become 256, outside QColor's range.
    auto channel = [](std::uint32_t v) { return static_cast<int>(std::min<std::uint32_t>(v, 0xFFFF) >> 8); };
    return QColor(channel(values[0]), channel(values[1]), channel(values[2]));
}

QPalette darkMenuPalette(const QPalette& base) {
    // Roles not set below, such as Highlight, keep the colours of the base palette.
    QPalette p = base;
    const QColor window(0x2B, 0x2B, 0x2B);
    const QColor text(0xEE, 0xEE, 0xEE);
    const QColor disabled(0x7F, 0x7F, 0x7F);
    // Each group is set explicitly because disabled entries need their own text colour.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::Base, QColor(0x23, 0x23, 0x23));
        p.setColor(group, QPalette::AlternateBase, QColor(0x30, 0x30, 0x30));
        p.setColor(group, QPalette::Button, window);
        // Styles etch disabled text with the light colour: on a dark menu that reads as a blur.
        p.setColor(group, QPalette::Light, group == QPalette::Disabled ? window : QColor(0x48, 0x48, 0x48));
        p.setColor(group, QPalette::Midlight, QColor(0x3A, 0x3A, 0x3A));
        p.setColor(group, QPalette::Mid, QColor(0x26, 0x26, 0x26));
        p.setColor(group, QPalette::Dark, QColor(0x1E, 0x1E, 0x1E));
        p.setColor(group, QPalette::Shadow, QColor(0x10, 0x10, 0x10));
        p.setColor(group, QPalette::ToolTipBase, QColor(0x3A, 0x3A, 0x3A));
        p.setColor(group, QPalette::ToolTipText, text);
        p.setColor(group, QPalette::PlaceholderText, QColor(0xA0, 0xA0, 0xA0));
        p.setColor(group, QPalette::HighlightedText, Qt::white);
        const QColor foreground = group == QPalette::Disabled ? disabled : text;
        p.setColor(group, QPalette::WindowText, foreground);
        p.setColor(group, QPalette::Text, foreground);
        p.setColor(group, QPalette::ButtonText, foreground);
    }
    return p;
}

DesktopAppearance::DesktopAppearance(Portal portal, QObject* parent) : QObject(parent) {
    if (auto* app = QCoreApplication::instance()) {
        app->installEventFilter(this);
        app->installNativeEventFilter(this);
    }
    // Gives dark() an answer from the local sources at once; the portal's replies arrive later and
    // may correct it.
    update();
    auto bus = QDBusConnection::sessionBus();
    if (portal == Portal::ask && bus.isConnected()) {
        // Subscribing before reading means a change made between the two isn't missed.
        bus.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"), this,
                    SLOT(onSettingChanged(QString, QString, QDBusVariant)));
        readPortal();
    }
    watchTrayManager();
}

DesktopAppearance::~DesktopAppearance() {
    // The application may already be gone when this object is destroyed, hence the check.
    if (auto* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
}

bool DesktopAppearance::themeNameIsDark(const QString& name) {
    const QString lower = name.trimmed().toLower();
    // Only the ending counts: "Yaru-dark" is dark, "dark-blue" is not. The colon form is how
    // GTK_THEME names a variant, as in "Adwaita:dark".
    return lower.endsWith(QLatin1String("-dark")) || lower.endsWith(QLatin1String(":dark")) ||
           lower.endsWith(QLatin1String("_dark"));
}

void DesktopAppearance::readPortal() {
    // Sends one Read request and returns at once; `apply` stores the answer in the member it
    // belongs to. The watcher is a child of this object, so no reply is handled after its
    // destruction. After 2000 ms without an answer the call finishes with an error, and the stored
    // value stays as it was.
    auto ask = [this](const QString& group, const QString& key, auto apply) {
        auto message =
            QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("Read"));
        message << group << key;
        // Asynchronous: on a desktop the call may start the portal service first.
        auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message, 2000), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, apply](QDBusPendingCallWatcher* call) {
            // deleteLater() because the watcher is still emitting the signal that led here.
            call->deleteLater();
            const QDBusMessage reply = call->reply();
            // No portal, or no such setting: the fallbacks decide.
            if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return;
            apply(reply.arguments().first());
            update();
        });
    };
    ask(kAppearance, kColorSchemeKey, [this](const QVariant& v) { portalScheme_ = schemeFromValue(v); });
    ask(kGnomeInterface, kGtkThemeKey, [this](const QVariant& v) { portalTheme_ = themeFromValue(v); });
}

// The signal reports changes to other settings too, and those are ignored. A value that states
// nothing clears the stored one, so going back to "no preference" lets the next source decide.
void DesktopAppearance::onSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value) {
    if (nameSpace == kAppearance && key == kColorSchemeKey) {
        portalScheme_ = schemeFromValue(value.variant());
    } else if (nameSpace == kGnomeInterface && key == kGtkThemeKey) {
        portalTheme_ = themeFromValue(value.variant());
    } else {
        return;
    }
    update();
}

void DesktopAppearance::setOverride(std::optional<bool> dark) {
    // Portal changes are still stored while an override is in force, so lifting it goes straight
    // to the current state.
    override_ = dark;
    update();
}

std::optional<bool> DesktopAppearance::fromGtkConfig() {
    const QString env = qEnvironmentVariable("GTK_THEME");
    // GTK_THEME decides alone when set: a name without a dark ending means light, and the files
    // aren't read.
    if (!env.isEmpty()) return themeNameIsDark(env);
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // The first file that gives an answer wins; one with neither a dark preference nor a theme
    // name leaves the choice to the next.
    for (const char* version : {"gtk-4.0", "gtk-3.0"}) {
        const QString path = config + "/" + version + "/settings.ini";
        if (!QFile::exists(path)) continue;
        QSettings ini(path, QSettings::IniFormat);
        ini.beginGroup(QStringLiteral("Settings"));
        const QVariant prefer = ini.value(QStringLiteral("gtk-application-prefer-dark-theme"));
        // Only a true value decides. With the preference at 0 and the theme "Adwaita-dark", the
        // theme name still makes the result dark.
        if (prefer.isValid()) {
            const QString text = prefer.toString().trimmed().toLower();
            if (text == QLatin1String("true") || text == QLatin1String("1")) return true;
        }
        const QString theme = ini.value(QStringLiteral("gtk-theme-name")).toString();
        if (!theme.isEmpty()) return themeNameIsDark(theme);
    }
    return std::nullopt;
}

ColorScheme DesktopAppearance::currentScheme() const {
    // The tests ask whether a source has spoken, not what it said: a stored false means light and
    // ends the search just as true does.
    std::optional<bool> stated = override_;
    if (!stated) stated = portalScheme_;
    if (!stated) stated = portalTheme_;
    if (!stated) stated = fromGtkConfig();
    if (!stated) return ColorScheme::noPreference;
    return *stated ? ColorScheme::dark : ColorScheme::light;
}

void DesktopAppearance::update() {
    scheme_ = currentScheme();
    const ColorScheme scheme = scheme_;
    // With no stated scheme, a window colour of lightness below 128 counts as dark.
    const bool next = scheme == ColorScheme::noPreference
                          ? QGuiApplication::palette().color(QPalette::Window).lightness() < 128
                          : scheme == ColorScheme::dark;
    const bool darkChanges = next != dark_;
    // Stored before the signals go out, so their handlers read the new value from dark().
    dark_ = next;
    if (darkChanges) Q_EMIT darkChanged();
    // Emitted even if dark() stays the same, because the tray colour depends on more: going from
    // no preference on a dark palette to a stated dark scheme changes backdrop() but not dark_.
    Q_EMIT changed();
}

// The tray colour and scheme are the ones last stored; the desktop name and the palette are read
// at each call.
TrayBackdrop DesktopAppearance::backdrop() const {
    TrayBackdrop b;
    b.trayForeground = trayForeground_;
    b.scheme = scheme_;
    b.alwaysDarkPanel = gnomeShellDesktop();
    b.windowColor = QGuiApplication::palette().color(QPalette::Window);
    return b;
}

bool DesktopAppearance::eventFilter(QObject* watched, QEvent* event) {
    // An application-wide filter sees the events of other objects as well, so the target is
    // checked. The event itself is passed on.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange) update();
    return QObject::eventFilter(watched, event);
}

// Finds the current tray manager and reads its colours, at startup and again after each relevant X
// event. Outside X11 it does nothing, and the atoms stay unset.
void DesktopAppearance::watchTrayManager() {
    auto* c = xcbConnection();
    if (!c) return;
    // The atoms and the root window's event selection are needed only once; later calls skip them.
    if (selectionAtom_ == XCB_ATOM_NONE) {
        const int screen = defaultScreenNumber();
        selectionAtom_ = internAtom(c, "_NET_SYSTEM_TRAY_S" + std::to_string(screen));
        managerAtom_ = internAtom(c, "MANAGER");
        colorsAtom_ = internAtom(c, "_NET_SYSTEM_TRAY_COLORS");
        // A tray manager announces itself to the root window's StructureNotify listeners.
        if (const auto root = rootWindow(c, screen)) selectMoreEvents(c, root, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    }
    // Cleared first, so the colour of a previous manager doesn't linger when the new one has no
    // hint or there is no manager.
    trayForeground_.reset();
    auto ownerCookie = xcb_get_selection_owner(c, selectionAtom_);
    XcbReply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(c, ownerCookie, nullptr));
    trayManager_ = owner ? owner->owner : xcb_window_t{XCB_WINDOW_NONE};
    // Without a manager there is nothing to read; the MANAGER message of the next one leads back
    // here.
    if (trayManager_ == XCB_WINDOW_NONE) return;
    // Property events report a changed hint, structure events the window's destruction. They are
    // selected before the hint is read, so a change right after the read is still noticed.
    selectMoreEvents(c, trayManager_, XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    // The length counts 32-bit units, so up to 12 values are fetched, of which the first three are
    // used.
    auto propCookie = xcb_get_property(c, 0, trayManager_, colorsAtom_, XCB_ATOM_CARDINAL, 0, 12);
    XcbReply<xcb_get_property_reply_t> prop(xcb_get_property_reply(c, propCookie, nullptr));
    // A missing property has format 0 and ends here, leaving the colour unset.
    if (!prop || prop->format != 32) return;
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(prop.get()));
    // The length is in bytes: 48 bytes make 12 values.
    const int count = xcb_get_property_value_length(prop.get()) / 4;
    trayForeground_ = trayForegroundFromHint(std::vector<std::uint32_t>(data, data + count));
    xcb_flush(c);
}

bool DesktopAppearance::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    // Until the atoms are known there is nothing to compare events with.
    if (eventType != "xcb_generic_event_t" || selectionAtom_ == XCB_ATOM_NONE) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    bool managerChanged = false;
    bool colorsChanged = false;
    // The top bit marks events sent by another client, as the MANAGER announcement is. Without the
    // mask a client message, type 33, would arrive as 161 and match no case.
    switch (event->response_type & ~0x80) {
    case XCB_CLIENT_MESSAGE: {
        const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(event);
        // Managers of other selections announce themselves the same way, so the second data word
        // must name this screen's tray selection.
        managerChanged = m->type == managerAtom_ && m->format == 32 && m->data.data32[1] == selectionAtom_;
        break;
    }
    case XCB_DESTROY_NOTIFY:
        managerChanged = trayManager_ != XCB_WINDOW_NONE &&
                         reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window == trayManager_;
        break;
    case XCB_PROPERTY_NOTIFY: {
        const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        colorsChanged = p->window == trayManager_ && p->atom == colorsAtom_;
        break;
    }
    default: break;
    }
    if (managerChanged || colorsChanged) {
        // Let Qt handle the event first (it docks its tray icon on a new manager).
        QTimer::singleShot(0, this, [this, managerChanged] {
            // Looks the manager up again before signalling, so handlers that call backdrop() get
            // the new colour.
            watchTrayManager();
            Q_EMIT changed();
            if (managerChanged) Q_EMIT trayManagerChanged();
        });
    }
    // False leaves the event to Qt, which needs it too.
    return false;
}

} // namespace jotwing
