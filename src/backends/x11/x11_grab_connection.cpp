/*
 * Passes each key press from an X connection to the main thread and times how long the keyboard
 * stays frozen for it. run() numbers the press in the shared `hold_`, posts handleOnMain() and
 * blocks in hold() until the main thread has stored its answer there or time runs out. The thread
 * reads no further event meanwhile, so presses are treated one at a time.
 */
#include "backends/x11/x11_grab_connection.h"

#include "base/xcb_reply.h"

#include <string>
#include <sys/socket.h>

namespace jotwing {

using SteadyClock = std::chrono::steady_clock;

std::unique_ptr<X11GrabConnection> X11GrabConnection::open(const std::string& displayName, MainQueue& mainQueue,
                                                           Log& log) {
    int screenNumber = 0;
    // An empty name becomes null, which makes xcb read DISPLAY. xcb_connect returns an object even
    // on failure, so the error is asked for separately and the object still freed.
    xcb_connection_t* connection = xcb_connect(displayName.empty() ? nullptr : displayName.c_str(), &screenNumber);
    if (xcb_connection_has_error(connection)) {
        log.error("❌ Could not open a connection to the X display " + displayName + " for the hotkeys");
        xcb_disconnect(connection);
        return nullptr;
    }
    auto it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // `rem` counts the screens left, this one included: with one screen and number 1, a single
    // step brings it to 0 and there is no root to read.
    for (int i = 0; it.rem && i < screenNumber; ++i) xcb_screen_next(&it);
    if (!it.rem) {
        log.error("❌ The X display " + displayName + " has no screen " + std::to_string(screenNumber));
        xcb_disconnect(connection);
        return nullptr;
    }
    return std::unique_ptr<X11GrabConnection>(new X11GrabConnection(connection, it.data->root, mainQueue, log));
}

// `thread_` is declared last, so the other members exist before run() can touch them.
X11GrabConnection::X11GrabConnection(xcb_connection_t* connection, xcb_window_t root, MainQueue& mainQueue, Log& log)
    : connection_(connection), root_(root), mainQueue_(mainQueue), log_(log), thread_([this] { run(); }) {}

X11GrabConnection::~X11GrabConnection() {
    {
        std::lock_guard lock(hold_->mutex);
        hold_->stopping = true;
    }
    hold_->changed.notify_all();
    // Ends the thread's wait for events: the connection reads as broken.
    ::shutdown(xcb_get_file_descriptor(connection_), SHUT_RDWR);
    // Join before disconnecting: hold() may still be using the connection.
    thread_.join();
    xcb_disconnect(connection_);
}

void X11GrabConnection::run() {
    std::uint64_t presses = 0;
    while (XcbReply<xcb_generic_event_t> event{xcb_wait_for_event(connection_)}) {
        if ((event->response_type & 0x7F) == XCB_KEY_PRESS) {
            const auto since = SteadyClock::now();
            // Copied, because the posted job may run after hold() has timed out and this event is
            // gone.
            const auto press = *reinterpret_cast<const xcb_key_press_event_t*>(event.get());
            const std::uint64_t id = ++presses;
            {
                // Reset before the job is posted: the other way round, a quick answer could be
                // wiped and hold() would wait out its limit.
                std::lock_guard lock(hold_->mutex);
                hold_->press = id;
                hold_->handled = false;
                hold_->target.reset();
            }
            mainQueue_.post([this, alive = alive_, id, press] {
                if (!alive.expired()) handleOnMain(id, press);
            });
            hold(id, since);
        }
    }
}

void X11GrabConnection::handleOnMain(std::uint64_t press, const xcb_key_press_event_t& event) {
    if (pressHandler_) pressHandler_(event);
    // The handlers post what they do (showing a window) to the main queue: ask for the target
    // once that has run.
    mainQueue_.post(lifetime_.guard([this, press] {
        const auto target = focusTarget_ ? focusTarget_() : std::nullopt;
        {
            std::lock_guard lock(hold_->mutex);
            if (hold_->press != press) return; // released already
            hold_->handled = true;
            hold_->target = target;
        }
        hold_->changed.notify_all();
    }));
}

void X11GrabConnection::hold(std::uint64_t press, SteadyClock::time_point since) {
    const auto deadline = since + holdLimit;
    std::optional<std::uint32_t> target;
    bool handled = false;
    bool stopping = false;
    {
        std::unique_lock lock(hold_->mutex);
        hold_->changed.wait_until(lock, deadline, [&] { return hold_->handled || hold_->stopping; });
        handled = hold_->handled;
        stopping = hold_->stopping;
        if (handled && !stopping) target = hold_->target;
    }
    // The window was asked for on another connection: wait until the server has given it the
    // focus, so that the keys held back go there.
    bool focused = !target;
    // Asks the server about once a millisecond within what is left of the same deadline: a press
    // handled after 100 ms leaves 50 ms. The focus is checked at least once, even with no time
    // left.
    while (target && !(focused = focusIs(*target)) && SteadyClock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Reached on every path, timeout and shutdown included, because the keyboard stays frozen
    // until this is sent.
    xcb_allow_events(connection_, XCB_ALLOW_ASYNC_KEYBOARD, XCB_CURRENT_TIME);
    xcb_flush(connection_);
    if (!stopping && (!handled || !focused)) {
        const std::string why = handled ? "the window did not get the focus" : "the hotkey was not handled";
        mainQueue_.post([this, alive = alive_, why] {
            if (!alive.expired())
                log_.warning("⚠️ Keys typed after the hotkey were let go after " + std::to_string(holdLimit.count()) +
                          " ms: " + why + " in time");
        });
    }
    std::lock_guard lock(hold_->mutex);
    // Ids start at 1, so an answer that comes in after this matches nothing and is dropped.
    if (hold_->press == press) hold_->press = 0;
}

bool X11GrabConnection::focusIs(std::uint32_t window) {
    XcbReply<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    if (!reply) return true; // the connection is gone: nothing to wait for
    return reply->focus == window;
}

} // namespace jotwing
