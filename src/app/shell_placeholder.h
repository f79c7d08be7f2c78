#pragma once

#include "platform/app_activation.h"
#include "platform/application_lifecycle.h"
#include "platform/lifetime.h"
#include "platform/log.h"
#include "platform/menu_model.h"
#include "platform/status_bar.h"

#include <memory>

namespace jotwing {

// Stands in for the application delegate until it exists: the status item with the status
// menu's final items, titles and key equivalents (the permissions submenu shows one sample
// state), rebuilt at every opening; a chosen item is logged, and Quit quits. Main thread only.
class ShellPlaceholder {
public:
    ShellPlaceholder(StatusBar& statusBar, AppActivation& activation, ApplicationLifecycle& lifecycle, Log& log);
    ~ShellPlaceholder();

    MenuModel statusMenu();

private:
    MenuModel permissionsMenu();
    MenuItem item(const std::string& title, const std::string& keyEquivalent = {});

    ApplicationLifecycle& lifecycle_;
    Log& log_;
    std::unique_ptr<StatusItem> statusItem_;
    Lifetime lifetime_;
};

} // namespace jotwing
