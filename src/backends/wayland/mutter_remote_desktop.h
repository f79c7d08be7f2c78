#pragma once

#include "backends/wayland/gdbus_link.h"
#include "backends/wayland/remote_desktop_session.h"
#include "base/log.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace jotwing {

// A keyboard-only remote-desktop session of GNOME's compositor itself
// (org.gnome.Mutter.RemoteDesktop): CreateSession, Session.Start, NotifyKeyboardKeysym. It asks
// nobody and keeps no grant; GNOME shows that the desktop is remote-controlled while it runs.
// Constructed anywhere; then one thread at a time.
class MutterRemoteDesktop final : public RemoteDesktopSession {
public:
    static constexpr const char* service = "org.gnome.Mutter.RemoteDesktop";
    static constexpr const char* objectPath = "/org/gnome/Mutter/RemoteDesktop";
    static constexpr const char* sessionInterface = "org.gnome.Mutter.RemoteDesktop.Session";

    explicit MutterRemoteDesktop(Log& log, std::chrono::milliseconds callTimeout = std::chrono::milliseconds(5000));
    ~MutterRemoteDesktop() override;

    bool offered() const override { return offered_; }
    bool restoresGrants() const override { return false; }
    RemoteDesktopStart start(const std::optional<std::string>& restoreToken) override;
    bool notifyKeysym(std::uint32_t keysym, bool pressed) override;
    bool closed() override;
    void close() override;

private:
    Log& log_;
    const std::chrono::milliseconds callTimeout_;
    GdbusLink link_;
    bool offered_ = false;
    std::string session_;
    unsigned closedSubscription_ = 0;
    bool closed_ = false;
};

} // namespace jotwing
