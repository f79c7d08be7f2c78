#pragma once

#include <functional>

namespace jotwing {

// How the application presents itself. An accessory lives in the status area only: no taskbar
// entry, no main window, and it keeps running when its last window closes.
enum class ActivationPolicy { regular = 0, accessory = 1 };

// The end of the process. Every request to quit (the menu's Quit through `terminate`, or the
// session ending the process with SIGTERM, SIGINT or SIGHUP) first runs the quit hook, so that
// work the user confirmed (a save in progress) is finished; the hook calls `done` when it is,
// and the process then quits. Without a hook the process quits at once. Main thread only.
class ApplicationLifecycle {
public:
    using QuitHook = std::function<void(std::function<void()> done)>;

    virtual ~ApplicationLifecycle() = default;
    virtual void setQuitHook(QuitHook hook) = 0;
    virtual void setActivationPolicy(ActivationPolicy policy) = 0;
    // Asks the application to quit, as the menu's Quit does.
    virtual void terminate() = 0;
};

} // namespace jotwing
