#pragma once

#include "base/log.h"
#include "platform/tray.h"

#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace jotwing {

class DesktopAppearance;
class TrayHostWatch;

// The desktop's status area through QSystemTrayIcon: a StatusNotifierItem over D-Bus where the
// session has a StatusNotifierWatcher with a host when the application starts, else an XEmbed
// icon in the tray manager of the X display. Main thread; needs a QApplication.
class QtTray final : public Tray {
public:
    QtTray(Log& log, DesktopAppearance& appearance);
    ~QtTray() override;

    bool isAvailable() const override;
    std::unique_ptr<TrayItem> makeItem() override;

    // Called once when a StatusNotifierItem host appears while no item can be shown: Qt decides
    // for D-Bus or XEmbed once per process, so only a new process can use that host.
    void setRestartForTrayHost(std::function<void()> restart) { restart_ = std::move(restart); }

    // Whether a StatusNotifierItem host was there when the application started.
    bool usesStatusNotifierHost() const { return statusNotifierAtStart_; }

private:
    friend class QtTrayItem;
    void trayHostAppeared();

    Log& log_;
    DesktopAppearance& appearance_;
    std::function<void()> restart_;
    bool statusNotifierAtStart_ = false;
    std::unique_ptr<TrayHostWatch> hostWatch_;
};

// One tray icon: a QSystemTrayIcon and the QMenu built from the logic's menu model.
class QtTrayItem final : public TrayItem {
public:
    QtTrayItem(QtTray& bar, Log& log, DesktopAppearance& appearance);
    ~QtTrayItem() override;

    void setImage(const std::string& symbolName, const std::string& accessibilityDescription) override;
    void setMenu(MenuModel menu) override;
    void setMenuAboutToShow(std::function<void()> handler) override;
    bool isShown() const override;

    // Opens the menu at the icon, as a click on an XEmbed tray icon does.
    void popUpAtIcon();

    // For tests.
    QMenu* menu() const { return root_.get(); }
    QSystemTrayIcon* trayIcon() const { return tray_.get(); }

private:
    void rebuild();
    void fill(QMenu* menu, const MenuModel& model);
    void applyAppearance();
    void trayManagerChanged();
    void watchTrayWidget();
    void requestSample(); // one sample for any number of requests on one pass
    void samplePanel();

    QtTray& bar_;
    Log& log_;
    DesktopAppearance& appearance_;
    std::unique_ptr<QMenu> root_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    std::vector<QPointer<QMenu>> submenus_;
    MenuModel model_;
    std::function<void()> needsUpdate_;
    bool updating_ = false;
    bool shownLogged_ = false;
    std::vector<QMetaObject::Connection> connections_;
    std::optional<QColor> panelColor_;
    QColor glyph_;
    std::unique_ptr<QObject> trayWidgetFilter_;
    std::unique_ptr<QObject> keyFilter_;
    bool samplePending_ = false;
};

} // namespace jotwing
