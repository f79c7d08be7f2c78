#include "backends/x11/xrecord_key_monitor.h"

#include "backends/x11/synthetic_typing.h"
#include "base/xcb_reply.h"

#include <xcb/record.h>

#include <sys/socket.h>

#include <chrono>
#include <memory>

namespace jotwing {

namespace {

// Categories of a recorded batch.
constexpr std::uint8_t kFromServer = 0;
constexpr std::uint8_t kStartOfData = 4;
constexpr std::uint8_t kEndOfData = 5;
constexpr int kEventSize = 32;

void disconnect(xcb_connection_t* c) {
    if (c) xcb_disconnect(c);
}

} // namespace

std::unique_ptr<XRecordKeyMonitor> XRecordKeyMonitor::start(const std::string& displayName, MainQueue& mainQueue,
                                                            Handler handler, Log& log) {
    auto fail = [&](const std::string& why, xcb_connection_t* control, xcb_connection_t* data) {
        log.warning("⚠️ System-wide key monitor unavailable: " + why);
        disconnect(control);
        disconnect(data);
        return std::unique_ptr<XRecordKeyMonitor>();
    };
    const char* name = displayName.empty() ? nullptr : displayName.c_str();
    xcb_connection_t* control = xcb_connect(name, nullptr);
    xcb_connection_t* data = xcb_connect(name, nullptr);
    if (xcb_connection_has_error(control) || xcb_connection_has_error(data))
        return fail("cannot connect to the X display", control, data);

    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(control, &xcb_record_id);
    if (!extension || !extension->present) return fail("the X server has no RECORD extension", control, data);
    XcbReply<xcb_record_query_version_reply_t> version(
        xcb_record_query_version_reply(control, xcb_record_query_version(control, 1, 13), nullptr));
    if (!version) return fail("the RECORD extension does not answer", control, data);

    const xcb_record_context_t context = xcb_generate_id(control);
    xcb_record_range_t range{};
    range.device_events.first = XCB_KEY_PRESS;
    range.device_events.last = XCB_KEY_RELEASE;
    xcb_record_client_spec_t clients = XCB_RECORD_CS_ALL_CLIENTS;
    if (XcbReply<xcb_generic_error_t> error{
            xcb_request_check(control, xcb_record_create_context_checked(control, context, 0, 1, 1, &clients, &range))}) {
        return fail("the recording context was refused (X error " + std::to_string(error->error_code) + ")", control,
                    data);
    }
    return std::unique_ptr<XRecordKeyMonitor>(
        new XRecordKeyMonitor(control, data, context, mainQueue, std::move(handler), log));
}

XRecordKeyMonitor::XRecordKeyMonitor(xcb_connection_t* control, xcb_connection_t* data, std::uint32_t context,
                                     MainQueue& mainQueue, Handler handler, Log& log)
    : control_(control), data_(data), context_(context), mainQueue_(mainQueue), handler_(std::move(handler)), log_(log) {
    thread_ = std::thread([this, alive = lifetime_.watch()] { run(alive); });
    // Made means recording: a key pressed right after (a hotkey set up again, say) is seen. The
    // server answers the enabling at once; the bound only keeps a server that does not from
    // holding up the caller.
    std::unique_lock lock(startMutex_);
    startChanged_.wait_for(lock, std::chrono::seconds(2), [this] { return startSettled_; });
}

XRecordKeyMonitor::~XRecordKeyMonitor() {
    lifetime_.end();
    stopping_ = true;
    xcb_record_disable_context(control_, context_);
    xcb_flush(control_);
    // Whatever the server does with the request, the blocked read returns once the socket is shut.
    ::shutdown(xcb_get_file_descriptor(data_), SHUT_RDWR);
    thread_.join();
    xcb_record_free_context(control_, context_);
    xcb_flush(control_);
    disconnect(control_);
    disconnect(data_);
}

void XRecordKeyMonitor::settleStart() {
    {
        std::lock_guard lock(startMutex_);
        startSettled_ = true;
    }
    startChanged_.notify_all();
}

// Recording thread: touches only the data connection and posts to the main queue.
void XRecordKeyMonitor::run(Lifetime::Watch alive) {
    const auto cookie = xcb_record_enable_context(data_, context_);
    while (true) {
        XcbReply<xcb_record_enable_context_reply_t> reply(xcb_record_enable_context_reply(data_, cookie, nullptr));
        if (!reply || reply->category == kEndOfData) break;
        if (reply->category == kStartOfData) settleStart();
        if (reply->category != kFromServer) continue;
        const std::uint8_t* bytes = xcb_record_enable_context_data(reply.get());
        const int length = xcb_record_enable_context_data_length(reply.get());
        for (int offset = 0; offset + kEventSize <= length; offset += kEventSize) {
            const std::uint8_t type = bytes[offset] & 0x7F;
            if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) continue;
            if (SyntheticTyping::active()) {
                ignored_.fetch_add(1);
                continue;
            }
            const Key key{type == XCB_KEY_PRESS, bytes[offset + 1]};
            mainQueue_.post([this, alive, key] {
                if (!alive.expired()) handler_(key);
            });
        }
    }
    ended_.store(true);
    settleStart();
    if (!stopping_) {
        mainQueue_.post([this, alive] {
            if (!alive.expired()) log_.warning("⚠️ System-wide key monitor stopped: the X server connection was lost");
        });
    }
}

} // namespace jotwing
