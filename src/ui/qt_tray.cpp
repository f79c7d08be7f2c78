#include "ui/qt_tray.h"

#include "base/xcb_reply.h"
#include "ui/bolt_icon.h"
#include "ui/desktop_appearance.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPainter>
#include <QScreen>
#include <QImage>
#include <QStyle>
#include <QStyleOptionMenuItem>
#include <QTimer>
#include <QWidgetAction>

#include <xcb/xcb.h>

#include <cctype>
#include <cstdlib>
#include <string>

namespace jotwing {

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const char kBoltSymbol[] = "bolt.fill";

QString qs(const std::string& text) { return QString::fromStdString(text); }

// A title for QAction, where "&" marks a mnemonic.
QString actionText(const std::string& title) { return qs(title).replace(QLatin1Char('&'), QStringLiteral("&&")); }

// The key equivalent with the Command modifier, which is Ctrl on this desktop; an upper-case
// letter adds Shift, as it does for the platform's key equivalents.
QKeySequence shortcutFor(const std::string& key) {
    if (key.empty()) return {};
    std::string text = "Ctrl+";
    if (key.size() == 1 && std::isupper(static_cast<unsigned char>(key[0]))) text += "Shift+";
    if (key.size() == 1) text += static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
    else text += key;
    return QKeySequence::fromString(qs(text), QKeySequence::PortableText);
}

enum class SniState { noBus, noWatcher, noHost, hostRegistered };

SniState statusNotifierState() {
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return SniState::noBus;
    if (!bus.interface()->isServiceRegistered(kWatcherService)) return SniState::noWatcher;
    auto get = QDBusMessage::createMethodCall(kWatcherService, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                              QStringLiteral("Get"));
    get << kWatcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    const QDBusMessage reply = bus.call(get, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return SniState::noHost;
    const QVariant value = qvariant_cast<QDBusVariant>(reply.arguments().first()).variant();
    return value.toBool() ? SniState::hostRegistered : SniState::noHost;
}

bool xembedManagerPresent() {
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11) return false;
    xcb_connection_t* c = x11->connection();
    std::string name = "_NET_SYSTEM_TRAY_S0";
    if (const char* display = std::getenv("DISPLAY")) {
        const std::string d(display);
        const auto dot = d.find('.', d.rfind(':') == std::string::npos ? 0 : d.rfind(':'));
        if (dot != std::string::npos) name = "_NET_SYSTEM_TRAY_S" + std::to_string(std::atoi(d.c_str() + dot + 1));
    }
    auto atomCookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.c_str());
    XcbReply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(c, atomCookie, nullptr));
    if (!atom) return false;
    XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

std::string missingTrayReason() {
    std::string sni;
    switch (statusNotifierState()) {
    case SniState::noBus: sni = "no D-Bus session bus for a StatusNotifierItem host"; break;
    case SniState::noWatcher: sni = "no StatusNotifierItem host on the session bus"; break;
    case SniState::noHost: sni = "a StatusNotifierWatcher without a host on the session bus"; break;
    case SniState::hostRegistered: sni = "a StatusNotifierItem host that appeared after Jotwing started"; break;
    }
    const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
    const std::string xembed = !x11 ? "no X11 display for an XEmbed tray"
                               : xembedManagerPresent() ? "an XEmbed tray manager Qt could not use"
                                                        : "no XEmbed tray manager on the X display";
    return sni + " and " + xembed;
}

// An item whose title shows in two lines: the first in the menu's font at medium weight and the
// label colour, the second smaller in the secondary colour. The menu itself handles the mouse
// and keyboard (this widget lets them through), so the item behaves like its neighbours.
class TwoLineMenuEntry final : public QWidget {
public:
    TwoLineMenuEntry(QAction* action, TwoLineTitle title) : action_(action), title_(std::move(title)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

    QSize sizeHint() const override {
        const auto first = lineOption(0);
        const auto second = lineOption(1);
        const QSize a = lineSize(first);
        const QSize b = lineSize(second);
        return {std::max(a.width(), b.width()), a.height() + b.height() - lineOverlap()};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        auto* menu = qobject_cast<QMenu*>(parentWidget());
        const bool selected = menu && action_ && menu->activeAction() == action_ && action_->isEnabled();

        QStyleOptionMenuItem background = lineOption(0);
        background.text.clear();
        background.rect = rect();
        if (selected) background.state |= QStyle::State_Selected;
        style()->drawControl(QStyle::CE_MenuItem, &background, &painter, menu);

        auto first = lineOption(0);
        auto second = lineOption(1);
        const int firstHeight = lineSize(first).height() - lineOverlap() / 2;
        first.rect = QRect(0, 0, width(), firstHeight);
        second.rect = QRect(0, firstHeight, width(), height() - firstHeight);
        for (auto* option : {&first, &second}) {
            // The lines go over the one selection drawn above, in its text colour: drawn
            // selected, each line would paint a selection of its own, with a seam between them.
            if (selected) {
                QColor text = option->palette.color(QPalette::HighlightedText);
                if (option == &second) text.setAlphaF(0.8f);
                for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
                    option->palette.setColor(role, text);
            }
            style()->drawControl(QStyle::CE_MenuItem, option, &painter, menu);
        }
    }

private:
    static int lineOverlap() { return 6; }

    QSize lineSize(const QStyleOptionMenuItem& option) const {
        const QFontMetrics metrics(option.font);
        const QSize text(metrics.horizontalAdvance(option.text), metrics.height());
        return style()->sizeFromContents(QStyle::CT_MenuItem, &option, text, parentWidget());
    }

    // Line 0 or 1 as a menu item of the current style, so that it lines up with the others.
    QStyleOptionMenuItem lineOption(int line) const {
        QStyleOptionMenuItem option;
        option.initFrom(parentWidget() ? parentWidget() : this);
        option.menuItemType = QStyleOptionMenuItem::Normal;
        option.checkType = QStyleOptionMenuItem::NotCheckable;
        option.maxIconWidth = 0;
        option.reservedShortcutWidth = 0;
        option.state = QStyle::State_None;
        if (action_ && action_->isEnabled()) option.state |= QStyle::State_Enabled;
        option.menuRect = parentWidget() ? parentWidget()->rect() : rect();
        QFont font = parentWidget() ? parentWidget()->font() : this->font();
        if (line == 0) {
            font.setWeight(QFont::Medium);
            option.text = qs(title_.firstLine);
        } else {
            font.setPointSizeF(font.pointSizeF() * 11.0 / 13.0);
            option.text = qs(title_.secondLine);
            // The secondary label colour, also over the selection.
            const QColor secondary = option.palette.color(QPalette::PlaceholderText);
            for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
                option.palette.setColor(role, secondary);
        }
        option.font = font;
        return option;
    }

    QPointer<QAction> action_;
    TwoLineTitle title_;
};

// Calls `changed` whenever the watched widget paints, moves or resizes.
class RepaintFilter final : public QObject {
public:
    explicit RepaintFilter(std::function<void()> changed) : changed_(std::move(changed)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto type = event->type();
        if (type == QEvent::Paint || type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show) changed_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> changed_;
};

// Key equivalents of an open menu. Qt matches an action's shortcut only in the window it
// belongs to, and a tray menu belongs to none: the menu looks for the key itself.
class KeyEquivalentFilter final : public QObject {
public:
    explicit KeyEquivalentFilter(QMenu* root) : root_(root) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
        const auto* key = static_cast<QKeyEvent*>(event);
        const auto modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (!(modifiers & Qt::ControlModifier)) return false;
        const QKeySequence pressed(QKeyCombination(modifiers, static_cast<Qt::Key>(key->key())));
        if (QAction* action = find(root_, pressed)) {
            action->trigger();
            return true;
        }
        return false;
    }

private:
    static QAction* find(QMenu* menu, const QKeySequence& pressed) {
        for (QAction* action : menu->actions()) {
            if (action->menu()) {
                if (QAction* inner = find(action->menu(), pressed)) return inner;
            } else if (action->isEnabled() && !action->shortcut().isEmpty() && action->shortcut() == pressed) {
                return action;
            }
        }
        return nullptr;
    }
    QMenu* root_;
};

// The average colour of the left- and rightmost pixel columns of `image`, where the glyph
// never reaches: the tray's own background.
std::optional<QColor> edgeColor(const QImage& image) {
    if (image.width() < 4 || image.height() < 1) return std::nullopt;
    long r = 0, g = 0, b = 0, n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x : {0, image.width() - 1}) {
            const QColor c = image.pixelColor(x, y);
            r += c.red();
            g += c.green();
            b += c.blue();
            ++n;
        }
    }
    return QColor(static_cast<int>(r / n), static_cast<int>(g / n), static_cast<int>(b / n));
}

} // namespace

// Watches the session bus for a StatusNotifierItem host that appears after the start.
class TrayHostWatch final : public QObject {
    Q_OBJECT
public:
    explicit TrayHostWatch(std::function<void()> appeared)
        : watcher_(kWatcherService, QDBusConnection::sessionBus(), QDBusServiceWatcher::WatchForRegistration),
          appeared_(std::move(appeared)) {
        connect(&watcher_, &QDBusServiceWatcher::serviceRegistered, this, [this] { check(); });
        QDBusConnection::sessionBus().connect(kWatcherService, kWatcherPath, kWatcherService,
                                              QStringLiteral("StatusNotifierHostRegistered"), this,
                                              SLOT(onHostRegistered()));
    }

private Q_SLOTS:
    void onHostRegistered() { check(); }

private:
    void check() {
        if (statusNotifierState() == SniState::hostRegistered && appeared_) appeared_();
    }

    QDBusServiceWatcher watcher_;
    std::function<void()> appeared_;
};

QtTray::QtTray(Log& log, DesktopAppearance& appearance) : log_(log), appearance_(appearance) {
    statusNotifierAtStart_ = statusNotifierState() == SniState::hostRegistered;
    if (!statusNotifierAtStart_) hostWatch_ = std::make_unique<TrayHostWatch>([this] { trayHostAppeared(); });
}

QtTray::~QtTray() = default;

bool QtTray::isAvailable() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

std::unique_ptr<TrayItem> QtTray::makeItem() {
    return std::make_unique<QtTrayItem>(*this, log_, appearance_);
}

void QtTray::trayHostAppeared() {
    if (QSystemTrayIcon::isSystemTrayAvailable()) return; // an XEmbed tray shows the icon already
    // Called from the watch's own slot: delete it later.
    if (hostWatch_) hostWatch_.release()->deleteLater();
    if (!restart_) {
        log_.warning("⚠️ A StatusNotifierItem host appeared after Jotwing started - restart Jotwing to show its icon there");
        return;
    }
    log_.info("🔄 A StatusNotifierItem host appeared - restarting Jotwing to show its icon there");
    // WORKAROUND: Qt chooses between D-Bus and XEmbed trays once per process (it caches whether
    // a StatusNotifierItem host exists), so a host that comes later needs a new process.
    auto restart = std::move(restart_);
    restart_ = nullptr;
    QTimer::singleShot(0, qApp, std::move(restart));
}

QtTrayItem::QtTrayItem(QtTray& bar, Log& log, DesktopAppearance& appearance)
    : bar_(bar), log_(log), appearance_(appearance), root_(std::make_unique<QMenu>()),
      tray_(std::make_unique<QSystemTrayIcon>()) {
    root_->setToolTipsVisible(true);
    keyFilter_ = std::make_unique<KeyEquivalentFilter>(root_.get());
    root_->installEventFilter(keyFilter_.get());
    QObject::connect(root_.get(), &QMenu::aboutToShow, root_.get(), [this] {
        if (!needsUpdate_ || updating_) return;
        updating_ = true;
        needsUpdate_();
        updating_ = false;
    });
    if (bar_.usesStatusNotifierHost()) {
        // The host shows the menu, read over D-Bus.
        tray_->setContextMenu(root_.get());
        // Qt tells hosts that the item is no menu, so a left click reaches the application:
        // open the menu at the pointer, where X11 lets an application place it.
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            QObject::connect(tray_.get(), &QSystemTrayIcon::activated, root_.get(),
                             [this](QSystemTrayIcon::ActivationReason why) {
                                 if (why == QSystemTrayIcon::Trigger) root_->popup(QCursor::pos());
                             });
        }
    } else {
        // An XEmbed tray leaves the menu to the application: a left click opens it too, as a
        // tray icon's click does, and it opens beside the icon rather than over it.
        QObject::connect(tray_.get(), &QSystemTrayIcon::activated, root_.get(), [this](QSystemTrayIcon::ActivationReason why) {
            if (why == QSystemTrayIcon::Trigger || why == QSystemTrayIcon::Context) popUpAtIcon();
        });
    }
    connections_.push_back(QObject::connect(&appearance_, &DesktopAppearance::changed, root_.get(), [this] { applyAppearance(); }));
    connections_.push_back(QObject::connect(&appearance_, &DesktopAppearance::trayManagerChanged, root_.get(),
                                            [this] { trayManagerChanged(); }));
    applyAppearance();
    tray_->show();
    watchTrayWidget();
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        shownLogged_ = true;
    } else {
        log_.warning("⚠️ No system tray to show the Jotwing icon in (" + missingTrayReason() +
                  ") - Jotwing keeps running, its hotkeys work, and the icon appears when a tray does");
    }
}

QtTrayItem::~QtTrayItem() {
    for (auto& c : connections_) QObject::disconnect(c);
    tray_->hide();
    tray_.reset();
    for (auto& sub : submenus_)
        if (sub) delete sub.data();
}

void QtTrayItem::setImage(const std::string& symbolName, const std::string& accessibilityDescription) {
    // The bolt is the one symbol drawn here, and the item shows it from the start.
    if (symbolName != kBoltSymbol)
        log_.error("❌ Unknown tray icon symbol \"" + symbolName + "\" - keeping the icon as it is");
    tray_->setToolTip(qs(accessibilityDescription));
}

void QtTrayItem::setMenu(MenuModel menu) {
    model_ = std::move(menu);
    rebuild();
}

void QtTrayItem::setMenuAboutToShow(std::function<void()> handler) { needsUpdate_ = std::move(handler); }

bool QtTrayItem::isShown() const { return tray_->isVisible() && QSystemTrayIcon::isSystemTrayAvailable(); }

void QtTrayItem::rebuild() {
    // Old actions may be on the stack (a rebuild from an open menu): remove now, delete later.
    for (QAction* action : root_->actions()) {
        root_->removeAction(action);
        if (action->parent() == root_.get()) action->deleteLater();
    }
    for (auto& sub : submenus_)
        if (sub) sub->deleteLater();
    submenus_.clear();
    fill(root_.get(), model_);
    applyAppearance();
}

void QtTrayItem::fill(QMenu* menu, const MenuModel& model) {
    for (const MenuItem& item : model) {
        if (item.kind == MenuItem::Kind::separator) {
            menu->addSeparator();
            continue;
        }
        QAction* action = nullptr;
        if (!item.submenu.empty()) {
            auto* sub = new QMenu(actionText(item.title));
            sub->setToolTipsVisible(true);
            sub->installEventFilter(keyFilter_.get());
            submenus_.emplace_back(sub);
            fill(sub, item.submenu);
            action = menu->addMenu(sub);
        } else if (item.attributedTitle) {
            auto* widgetAction = new QWidgetAction(menu);
            widgetAction->setText(actionText(item.title));
            widgetAction->setDefaultWidget(new TwoLineMenuEntry(widgetAction, *item.attributedTitle));
            menu->addAction(widgetAction);
            action = widgetAction;
        } else {
            action = new QAction(actionText(item.title), menu);
            menu->addAction(action);
        }
        action->setEnabled(item.enabled);
        if (item.checked) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        if (!item.toolTip.empty()) action->setToolTip(qs(item.toolTip));
        if (!item.keyEquivalent.empty()) {
            action->setShortcut(shortcutFor(item.keyEquivalent));
            action->setShortcutVisibleInContextMenu(true);
        }
        if (item.action) {
            QObject::connect(action, &QAction::triggered, root_.get(), [this, run = item.action] {
                // A key equivalent triggers without closing the menu; close it as a click does.
                root_->hide();
                // Run after the menu has closed and this action has left the stack: the action may
                // show a modal alert or set a new menu.
                QTimer::singleShot(0, root_.get(), run);
            });
        }
    }
}

void QtTrayItem::applyAppearance() {
    auto backdrop = appearance_.backdrop();
    backdrop.panelColor = panelColor_;
    const QColor glyph = trayGlyphColor(backdrop);
    if (glyph != glyph_) {
        glyph_ = glyph;
        tray_->setIcon(boltGlyphIcon(glyph));
    }
    const bool darkOverLight =
        appearance_.prefersDark() && QGuiApplication::palette().color(QPalette::Window).lightness() >= 128;
    const QPalette palette = darkOverLight ? darkMenuPalette(QGuiApplication::palette()) : QPalette();
    root_->setPalette(palette);
    for (auto& sub : submenus_)
        if (sub) sub->setPalette(palette);
}

void QtTrayItem::trayManagerChanged() {
    panelColor_.reset();
    watchTrayWidget();
    const bool available = QSystemTrayIcon::isSystemTrayAvailable();
    if (available && !shownLogged_) log_.info("✅ System tray found - the Jotwing icon is shown");
    if (!available && shownLogged_)
        log_.warning("⚠️ The system tray went away - the Jotwing icon returns when a tray does");
    shownLogged_ = available;
}

void QtTrayItem::watchTrayWidget() {
    // Qt draws an XEmbed tray icon in a widget of its own, made anew for each tray manager.
    if (bar_.usesStatusNotifierHost()) return;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() != QLatin1String("QSystemTrayIconSys")) continue;
        if (!trayWidgetFilter_) trayWidgetFilter_ = std::make_unique<RepaintFilter>([this] { requestSample(); });
        widget->removeEventFilter(trayWidgetFilter_.get());
        widget->installEventFilter(trayWidgetFilter_.get());
    }
    // A panel may paint its own background only after it has embedded the icon, which makes
    // nothing of ours paint again: look at it once more when it has settled.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        for (const int ms : {250, 1000, 3000}) QTimer::singleShot(ms, root_.get(), [this] { requestSample(); });
}

void QtTrayItem::requestSample() {
    if (samplePending_) return;
    samplePending_ = true;
    QTimer::singleShot(0, root_.get(), [this] { samplePanel(); });
}

void QtTrayItem::samplePanel() {
    samplePending_ = false;
    const QRect area = tray_->geometry();
    QScreen* screen = QGuiApplication::screenAt(area.center());
    if (!area.isValid() || !screen || !QSystemTrayIcon::isSystemTrayAvailable()) return;
    const QPoint origin = area.topLeft() - screen->geometry().topLeft();
    const auto sampled =
        edgeColor(screen->grabWindow(0, origin.x(), origin.y(), area.width(), area.height()).toImage());
    if (!sampled || (panelColor_ && sampled->lightness() / 128 == panelColor_->lightness() / 128)) return;
    panelColor_ = sampled;
    applyAppearance();
}

void QtTrayItem::popUpAtIcon() {
    const QRect icon = tray_->geometry();
    if (!icon.isValid()) {
        root_->popup(QCursor::pos());
        return;
    }
    // Below the icon; above it when the panel is at the bottom of the screen.
    root_->popup(QPoint(icon.left(), icon.bottom() + 1));
    if (root_->geometry().intersects(icon)) root_->move(root_->x(), icon.top() - root_->height());
}

} // namespace jotwing

#include "qt_tray.moc"
