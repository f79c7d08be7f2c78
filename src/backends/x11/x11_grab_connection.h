#pragma once

#include "base/lifetime.h"
#include "base/log.h"
#include "platform/main_queue.h"

#include <xcb/xcb.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace jotwing {

// The X connection that holds the hot-key grabs, serviced by a thread of its own.
//
// The grabs freeze the keyboard at a press (synchronous keyboard mode), so that keys typed right
// after a hotkey are held back by the server instead of going to the window that had the focus
// before: the window the hotkey opens receives them. The thread lets the keyboard go again
// (AllowEvents) once the main thread has handled the press and the window it names as the focus
// target holds the keyboard focus, at once when it names none, and in any case `holdLimit`
// after the press, so that a busy or hung main thread never leaves the keyboard frozen.
//
// Made and destroyed on the main thread; presses are handed to the main thread through the
// main queue.
class X11GrabConnection {
public:
    static constexpr std::chrono::milliseconds holdLimit{150};

    using PressHandler = std::function<void(const xcb_key_press_event_t& press)>;
    // The window that should receive the keys typed after the press just handled; none when the
    // keys may go wherever the focus is.
    using FocusTarget = std::function<std::optional<std::uint32_t>()>;

    // None (with the reason in the log) when the display cannot be reached.
    static std::unique_ptr<X11GrabConnection> open(const std::string& displayName, MainQueue& mainQueue, Log& log);
    ~X11GrabConnection();
    X11GrabConnection(const X11GrabConnection&) = delete;
    X11GrabConnection& operator=(const X11GrabConnection&) = delete;

    // For grab requests, on the main thread.
    xcb_connection_t* connection() const { return connection_; }
    xcb_window_t root() const { return root_; }

    // Main thread: what a press does, and where the keys after it should go.
    void setPressHandler(PressHandler handler) { pressHandler_ = std::move(handler); }
    void setFocusTarget(FocusTarget target) { focusTarget_ = std::move(target); }

private:
    // What the thread and the main thread share about the press being held.
    struct Hold {
        std::mutex mutex;
        std::condition_variable changed;
        std::uint64_t press = 0;   // the press being held (0: none)
        bool handled = false;      // the main thread has handled it
        bool stopping = false;
        std::optional<std::uint32_t> target;
    };

    X11GrabConnection(xcb_connection_t* connection, xcb_window_t root, MainQueue& mainQueue, Log& log);
    void run();
    void hold(std::uint64_t press, std::chrono::steady_clock::time_point since);
    bool focusIs(std::uint32_t window);
    void handleOnMain(std::uint64_t press, const xcb_key_press_event_t& event);

    xcb_connection_t* connection_;
    xcb_window_t root_;
    MainQueue& mainQueue_;
    Log& log_;
    std::shared_ptr<Hold> hold_ = std::make_shared<Hold>();
    PressHandler pressHandler_;
    FocusTarget focusTarget_;
    Lifetime lifetime_;
    Lifetime::Watch alive_ = lifetime_.watch(); // what the thread hands to its posted jobs
    std::thread thread_;
};

} // namespace jotwing
