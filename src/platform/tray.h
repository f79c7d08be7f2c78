#pragma once

#include "platform/menu_model.h"

#include <functional>
#include <memory>
#include <string>

namespace jotwing {

// The item this application shows in the desktop's status area (the tray), with its menu.
// Main thread only.
class TrayItem {
public:
    virtual ~TrayItem() = default;

    // The icon: a symbol by name ("bolt.fill", a lightning bolt) drawn as a template, in the
    // colour that suits the status area. The description names the item to screen readers and
    // in its tooltip. An unknown symbol is logged and leaves the icon as it was.
    virtual void setImage(const std::string& symbolName, const std::string& accessibilityDescription) = 0;

    // Replaces the whole menu; an open menu shows the change at once. Item actions run on the
    // main thread after the menu has closed, so an action may set a new menu.
    virtual void setMenu(MenuModel menu) = 0;

    // Called each time the menu is about to open, before it is shown: the place to set a fresh
    // menu with `setMenu`.
    virtual void setMenuAboutToShow(std::function<void()> handler) = 0;

    // Whether the desktop shows the item now.
    virtual bool isShown() const = 0;
};

// The desktop's status area.
class Tray {
public:
    virtual ~Tray() = default;

    // Whether the desktop has a status area to show items in right now.
    virtual bool isAvailable() const = 0;

    // A new item sized to its icon. It is made even while there is no status area and appears
    // as soon as one does; it stays until destroyed.
    virtual std::unique_ptr<TrayItem> makeItem() = 0;
};

} // namespace jotwing
