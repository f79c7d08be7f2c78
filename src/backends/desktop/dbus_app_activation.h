#pragma once

#include "base/log.h"
#include "platform/app_activation.h"

#include <QString>

#include <functional>

#include <memory>
#include <string>

namespace jotwing {

// Single instance and remote control over the session bus. The first instance owns the
// application identifier as a bus name ("app.jotwing.Jotwing") and serves
// org.freedesktop.Application on the matching path ("/app/jotwing/Jotwing"): Activate (a
// second start), Open (no files to open: answered and ignored) and ActivateAction with the
// actions "toggle" and "flow". Later processes find the name taken and send their request.
//
// The session bus admits only its own user's connections; the service also refuses callers
// whose Unix user differs from its own. Main thread; needs a QCoreApplication.
class DBusAppActivation final : public AppActivation {
public:
    enum class Claim {
        primary,        // this process is the application
        alreadyRunning, // another process owns the name
        unavailable,    // no session bus, or the name could not be taken: run on without it
    };
    enum class Request { activate, toggle, flow };
    struct Outcome {
        enum class Kind { delivered, notRunning, noSessionBus, failed };
        Kind kind = Kind::failed;
        std::string detail; // the bus's error message when not delivered
    };

    DBusAppActivation(std::string applicationId, Log& log);
    ~DBusAppActivation() override; // gives the name back
    DBusAppActivation(const DBusAppActivation&) = delete;
    DBusAppActivation& operator=(const DBusAppActivation&) = delete;

    // What the program that sends a request was given by whoever started it, passed on in the
    // request's platform data ("activation-token", "desktop-startup-id"), so that the window the
    // request brings up may take the keyboard focus.
    struct LaunchContext {
        std::string activationToken; // XDG_ACTIVATION_TOKEN (Wayland, xdg-activation)
        std::string startupId;       // DESKTOP_STARTUP_ID (startup notification)
        static LaunchContext fromEnvironment();
    };

    // Serves the interface and takes the bus name. Logs why when it is unavailable.
    Claim claim();
    void setHandlers(Handlers handlers) override;
    // Called with the activation token a request carried, before the request's handler. On
    // Wayland the token is "activation-token", else "desktop-startup-id" (GTK 3 sends its
    // xdg-activation token there).
    void setActivationTokenHandler(std::function<void(const std::string& token)> handler);

    // Sends `request` to the running instance and waits up to 5 s for its answer. Never starts
    // an instance.
    static Outcome send(const std::string& applicationId, Request request,
                        const LaunchContext& launch = LaunchContext::fromEnvironment());

    static QString serviceName(const std::string& applicationId);
    static QString objectPath(const std::string& applicationId);

private:
    class Service;
    void deliver(Request request, const std::string& activationToken);

    std::string applicationId_;
    Log& log_;
    Handlers handlers_;
    std::function<void(const std::string&)> tokenHandler_;
    std::unique_ptr<Service> service_;
    bool ownsName_ = false;
};

} // namespace jotwing
