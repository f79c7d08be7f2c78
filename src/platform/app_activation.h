#pragma once

#include <functional>

namespace jotwing {

// Requests that reach the running application from other processes of the same user: a second
// start of the application, or `jotwing --toggle` / `jotwing --flow` bound to a desktop
// shortcut. Handlers run on the main thread; a missing handler ignores its request.
class AppActivation {
public:
    struct Handlers {
        std::function<void()> onActivate; // the application was started again
        std::function<void()> onToggle;   // show the capture window, or hide it when shown
        std::function<void()> onFlow;     // toggle Flow Mode
    };

    virtual ~AppActivation() = default;
    virtual void setHandlers(Handlers handlers) = 0;
};

} // namespace jotwing
