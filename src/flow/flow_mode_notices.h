#pragma once

#include "base/published.h"
#include "base/subscription.h"
#include "flow/flow_indicator.h"
#include "flow/flow_mode_state.h"
#include "platform/desktop_notifications.h"

#include <memory>
#include <optional>

namespace jotwing {

// Flow Mode's indicator where no floating window can be shown without taking the keyboard focus
// (Wayland): a desktop notification says that Flow Mode listens, and how to stop it, while it
// does; a refused start or a run that stopped on its own says why in one. Main thread only.
class FlowModeNotices final : public FlowIndicator {
public:
    FlowModeNotices(Published<FlowModeState>& state, DesktopNotifications& notifications);
    ~FlowModeNotices() override;
    FlowModeNotices(const FlowModeNotices&) = delete;
    FlowModeNotices& operator=(const FlowModeNotices&) = delete;

    void show(std::optional<AXPoint>) override;
    void hide() override;
    void updatePosition(AXPoint) override {}

private:
    void stateChanged(const FlowModeState& state);
    void closeListening();

    DesktopNotifications& notifications_;
    std::optional<NotificationId> listening_;
    Subscription stateSub_;
};

} // namespace jotwing
