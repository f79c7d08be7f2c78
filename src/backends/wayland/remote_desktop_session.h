#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace jotwing {

// How asking the desktop for a remote-desktop session ended.
struct RemoteDesktopStart {
    enum class Outcome {
        started,  // keyboard access granted
        refused,  // the user refused or dismissed the question, or the desktop refused
        timedOut, // no answer in time
        failed,   // a call failed, or the answer granted no keyboard
    };
    Outcome outcome = Outcome::failed;
    // A new single-use token that lets the next start skip the question, when the desktop gave one.
    std::optional<std::string> restoreToken;
    std::string detail; // for the log; never holds a token
};

// One remote-desktop session of the desktop's, used for its keyboard only: the desktop posts the
// key events to whatever has the keyboard focus. Not thread-safe: one thread at a time.
class RemoteDesktopSession {
public:
    virtual ~RemoteDesktopSession() = default;

    // Whether the desktop offers such sessions with a keyboard at all.
    virtual bool offered() const = 0;
    // Whether the desktop takes a restore token to grant the session again without asking.
    virtual bool restoresGrants() const = 0;
    // Creates and starts a session with keyboard access, offering `restoreToken` when there is one.
    // A session still open is closed first.
    virtual RemoteDesktopStart start(const std::optional<std::string>& restoreToken) = 0;
    // Presses or releases the key of `keysym` (an XKB keysym). False when the session is gone:
    // closed by the desktop, or its service went away.
    virtual bool notifyKeysym(std::uint32_t keysym, bool pressed) = 0;
    // Whether the desktop closed the session since it started.
    virtual bool closed() = 0;
    virtual void close() = 0;
};

} // namespace jotwing
