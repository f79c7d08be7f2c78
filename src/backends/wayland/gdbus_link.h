#pragma once

#include "base/log.h"

#include <chrono>
#include <functional>
#include <set>
#include <memory>
#include <string>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GMainContext GMainContext;
typedef struct _GVariant GVariant;

namespace jotwing {

// A GVariant reference that releases itself.
struct GVariantUnref {
    void operator()(GVariant* value) const;
};
using GVariantRef = std::unique_ptr<GVariant, GVariantUnref>;

// A connection of its own to the session bus (GDBus), whose signals are dispatched only on its
// own main context, while `pump` or `waitUntil` runs. Not thread-safe: one thread at a time.
class GdbusLink {
public:
    using Clock = std::chrono::steady_clock;
    using SignalHandler = std::function<void(GVariant* parameters)>;

    explicit GdbusLink(Log& log);
    ~GdbusLink();
    GdbusLink(const GdbusLink&) = delete;
    GdbusLink& operator=(const GdbusLink&) = delete;

    bool connected() const { return connection_ != nullptr; }
    // This connection's unique name on the bus (":1.42").
    std::string uniqueName() const;

    // A method call that waits for its reply, at most `timeout`. `arguments` is consumed (a
    // floating reference); `replyType` such as "(o)", or null for any. None on an error, then
    // `error` says which.
    GVariantRef call(const std::string& destination, const std::string& path, const std::string& interface,
                     const std::string& method, GVariant* arguments, const char* replyType, std::chrono::milliseconds timeout,
                     std::string* error = nullptr);
    // A property of `interface` at `path`; none when it cannot be read.
    GVariantRef property(const std::string& destination, const std::string& path, const std::string& interface,
                         const std::string& name, std::chrono::milliseconds timeout);

    // `handler` gets the parameters of every matching signal sent by `sender`; until `unsubscribe`.
    unsigned subscribe(const std::string& sender, const std::string& interface, const std::string& member,
                       const std::string& path, SignalHandler handler);
    void unsubscribe(unsigned id);

    // Dispatches the signals that arrived, without waiting.
    void pump();
    // Dispatches signals until `done` holds or `deadline` passes; whether `done` holds.
    bool waitUntil(const std::function<bool()>& done, Clock::time_point deadline);

private:
    Log& log_;
    GMainContext* context_ = nullptr;
    GDBusConnection* connection_ = nullptr;
    std::set<unsigned> subscriptions_;
};

} // namespace jotwing
