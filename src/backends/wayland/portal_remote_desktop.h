#pragma once

#include "backends/wayland/gdbus_link.h"
#include "backends/wayland/portal_request.h"
#include "backends/wayland/remote_desktop_session.h"
#include "base/log.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace jotwing {

// A keyboard-only session of the RemoteDesktop portal (org.freedesktop.portal.RemoteDesktop):
// CreateSession, SelectDevices (keyboard; from version 2 on persistent, with the restore token),
// Start, then NotifyKeyboardKeysym. Start may show the desktop's question, so its answer is
// awaited longer than the others'. Constructed anywhere; then one thread at a time.
class PortalRemoteDesktop final : public RemoteDesktopSession {
public:
    static constexpr const char* interface = "org.freedesktop.portal.RemoteDesktop";
    static constexpr std::uint32_t keyboardDevice = 1;
    static constexpr std::uint32_t persistUntilRevoked = 2;

    struct Options {
        std::chrono::milliseconds startAnswer{60000}; // the user may take a while over the question
        std::chrono::milliseconds otherAnswer{10000};
        std::chrono::milliseconds callTimeout{5000};
    };

    explicit PortalRemoteDesktop(Log& log) : PortalRemoteDesktop(log, Options{}) {}
    PortalRemoteDesktop(Log& log, Options options);
    ~PortalRemoteDesktop() override;

    bool offered() const override { return version_ > 0 && (devices_ & keyboardDevice); }
    bool restoresGrants() const override { return version_ >= 2; }
    RemoteDesktopStart start(const std::optional<std::string>& restoreToken) override;
    bool notifyKeysym(std::uint32_t keysym, bool pressed) override;
    bool closed() override;
    void close() override;

    std::uint32_t version() const { return version_; }

private:
    RemoteDesktopStart fail(RemoteDesktopStart::Outcome outcome, std::string detail);

    Log& log_;
    const Options options_;
    GdbusLink link_;
    PortalRequest requests_;
    std::uint32_t version_ = 0;
    std::uint32_t devices_ = 0;
    std::string session_; // its object path, while one is open
    unsigned closedSubscription_ = 0;
    bool closed_ = false;
};

} // namespace jotwing
