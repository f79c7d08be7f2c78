#pragma once

#include "base/lifetime.h"
#include "base/log.h"
#include "platform/main_queue.h"

#include <xcb/xcb.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace jotwing {

// Every key press and release on the display, whichever client gets it, through the RECORD
// extension: one connection of its own controls the recording, another receives it on a
// thread of its own. Each key goes to the main queue; keys this process typed itself
// (`SyntheticTyping`) are left out. When the server goes away the thread ends by itself and
// says so in the log. xcb rather than Xlib: a lost Xlib connection ends the whole process.
class XRecordKeyMonitor {
public:
    struct Key {
        bool press = false;
        xcb_keycode_t keycode = 0;
    };
    using Handler = std::function<void(const Key&)>;

    // Recording, or none (with the reason in the log) when the display cannot record.
    // `handler` runs on the main thread, and never after the monitor is destroyed.
    static std::unique_ptr<XRecordKeyMonitor> start(const std::string& displayName, MainQueue& mainQueue,
                                                    Handler handler, Log& log);
    ~XRecordKeyMonitor();
    XRecordKeyMonitor(const XRecordKeyMonitor&) = delete;
    XRecordKeyMonitor& operator=(const XRecordKeyMonitor&) = delete;

    // False once the recording thread has ended.
    bool recording() const { return !ended_.load(); }
    // How many recorded keys were left out as this process's own typing.
    std::uint64_t ignoredKeys() const { return ignored_.load(); }

private:
    XRecordKeyMonitor(xcb_connection_t* control, xcb_connection_t* data, std::uint32_t context, MainQueue& mainQueue,
                      Handler handler, Log& log);
    void run(Lifetime::Watch alive);
    void settleStart();

    xcb_connection_t* control_;
    xcb_connection_t* data_;
    std::uint32_t context_;
    MainQueue& mainQueue_;
    Handler handler_;
    Log& log_;
    std::atomic<bool> ended_{false};
    std::atomic<std::uint64_t> ignored_{0};
    std::atomic<bool> stopping_{false};
    // Set once the server has enabled the recording (or the thread ended without it).
    std::mutex startMutex_;
    std::condition_variable startChanged_;
    bool startSettled_ = false;
    Lifetime lifetime_;
    std::thread thread_;
};

} // namespace jotwing
