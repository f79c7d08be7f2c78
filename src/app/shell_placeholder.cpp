/*
 * Puts the status item in place and answers its events. Each opening of the menu builds a new
 * model through statusMenu and hands it to the item, and choosing an entry runs the action set in
 * item() or, for Quit, a call into lifecycle_. The callbacks that use this object are wrapped by
 * lifetime_, which the destructor ends.
 */
#include "app/shell_placeholder.h"

namespace jotwing {

ShellPlaceholder::ShellPlaceholder(StatusBar& statusBar, AppActivation& activation, ApplicationLifecycle& lifecycle,
                                   Log& log)
    : lifecycle_(lifecycle), log_(log) {
    statusItem_ = statusBar.statusItemWithVariableLength();
    statusItem_->setImage("bolt.fill", "Jotwing");
    statusItem_->setMenuNeedsUpdate(lifetime_.guard([this] {
        log_.line("🔄 Menu about to open - refreshing permission status...");
        statusItem_->setMenu(statusMenu());
    }));
    // Set once here as well, so the item has a menu before the first opening asks for an update.
    statusItem_->setMenu(statusMenu());
    // The requests are logged where they arrive; nothing here acts on them yet.
    activation.setHandlers({});
    // done is called before the hook returns, so this object never holds up a quit.
    lifecycle_.setQuitHook(lifetime_.guard([this](const std::function<void()>& done) {
        log_.line("🛑 Nothing in progress to finish");
        done();
    }));
}

ShellPlaceholder::~ShellPlaceholder() {
    // lifecycle_ is only borrowed, so the hook is taken back before this object goes.
    lifecycle_.setQuitHook(nullptr);
    lifetime_.end();
}

MenuItem ShellPlaceholder::item(const std::string& title, const std::string& keyEquivalent) {
    MenuItem entry;
    entry.title = title;
    entry.keyEquivalent = keyEquivalent;
    // The title is captured by value because the action runs long after the parameter's reference
    // has ended.
    entry.action = lifetime_.guard([this, title] { log_.line("▶️ Chosen from the status menu: " + title); });
    return entry;
}

MenuModel ShellPlaceholder::statusMenu() {
    MenuItem permissions;
    permissions.title = "Permissions";
    permissions.submenu = permissionsMenu();
    MenuItem quit;
    quit.title = "Quit";
    quit.keyEquivalent = "q";
    quit.action = lifetime_.guard([this] { lifecycle_.terminate(); });
    return {item("Capture (⌥X)"),
            item("Flow Mode (⌥F)"),
            MenuItem::separator(),
            permissions,
            MenuItem::separator(),
            item("View Notes...", "n"),
            item("View Reminders...", "r"),
            MenuItem::separator(),
            item("Settings...", ","),
            item("Show Tutorial..."),
            MenuItem::separator(),
            quit};
}

MenuModel ShellPlaceholder::permissionsMenu() {
    MenuItem summary;
    summary.title = "⚠️ Action Required";
    summary.enabled = false;
    MenuItem hotkey = item("✅ Global Hotkey");
    hotkey.toolTip = "Hotkey works from any app";
    MenuItem voice = item("⚠️ Voice Capture");
    // Laid out as PermissionMonitor::permissionTitle describes: icon and name first, then four
    // blanks and the subtitle.
    voice.attributedTitle = TwoLineTitle{"⚠️ Voice Capture", "    Click to enable"};
    voice.toolTip = "Click to enable voice capture";
    MenuItem reminders = item("✅ Create Reminders");
    reminders.toolTip = "Can create reminders";
    return {summary,  MenuItem::separator(), hotkey, voice, reminders, MenuItem::separator(),
            item("Why do we need these?"), item("Hotkey not working? Fix it...")};
}

} // namespace jotwing
