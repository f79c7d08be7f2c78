#pragma once

#include "backends/wayland/keyboard_layout.h"
#include "backends/wayland/remote_desktop_session.h"
#include "backends/wayland/restore_token_store.h"
#include "base/log.h"
#include "platform/keyboard_events.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace jotwing {

// Synthetic key strokes through a remote-desktop session of the desktop's (the RemoteDesktop
// portal, or GNOME's own interface), keyboard only: every key is sent as the keysym that the
// active layout carries for it, and the desktop presses the key and the levels it needs. The
// session is opened when Flow Mode starts to listen, with the stored restore token when the
// desktop takes one; the single-use token of every start replaces the stored one, and a token
// the desktop did not honour is dropped, so the next start asks afresh. A character no key of
// the layout carries answers `notInLayout` before anything of it is sent. The key strokes go to
// whatever has the focus: the desktop tells no window, so `lockTarget` locks nothing.
// Constructed on the main thread; everything else on one worker thread at a time.
class RemoteDesktopKeyboard final : public KeyboardEvents {
public:
    using Sleep = std::function<void(std::chrono::microseconds)>;
    // How long a start waits for the layout of a keyboard that appears with the session.
    static constexpr std::chrono::milliseconds layoutWait{1000};

    RemoteDesktopKeyboard(std::unique_ptr<RemoteDesktopSession> session, std::unique_ptr<KeyboardLayout> layout,
                          std::unique_ptr<RestoreTokenStore> tokens, Log& log, Sleep sleep = {});
    ~RemoteDesktopKeyboard() override;
    RemoteDesktopKeyboard(const RemoteDesktopKeyboard&) = delete;
    RemoteDesktopKeyboard& operator=(const RemoteDesktopKeyboard&) = delete;

    bool available() const override { return available_; }
    KeyEventStatus openSession() override;
    void closeSession() override;
    KeyEventStatus lockTarget() override;
    void unlockTarget() override {}
    KeyEventStatus beginRun() override;
    void endRun() override;
    KeyEventStatus postKey(std::uint16_t virtualKey, bool keyDown) override;
    KeyEventStatus postText(std::string_view character) override;
    void pause(std::chrono::microseconds interval) override;

    // The keysym a virtual key code types (with Shift held or not); none for keys Flow Mode never
    // presses.
    static std::optional<std::uint32_t> keysymForVirtualKey(std::uint16_t virtualKey, bool shift);
    // The keysyms one user-perceived character (UTF-8) is typed with; a CR LF pair is one Return,
    // control characters have none.
    static std::vector<std::uint32_t> keysymsForCharacter(std::string_view character);

private:
    KeyEventStatus send(std::uint32_t keysym, bool pressed);
    KeyEventStatus sessionGone();

    std::unique_ptr<RemoteDesktopSession> session_;
    std::unique_ptr<KeyboardLayout> layout_;
    std::unique_ptr<RestoreTokenStore> tokens_;
    Log& log_;
    Sleep sleep_;
    const bool available_;
    bool open_ = false;
    bool shiftHeld_ = false;
    std::map<std::uint16_t, std::uint32_t> keysDown_; // virtual key → the keysym pressed for it
};

} // namespace jotwing
