/*
 * Turns Flow Mode's indicator calls and error states into desktop notifications; listening_ holds
 * the id of the notice that is up, so that hide, an error or destruction can close it.
 */
#include "flow/flow_mode_notices.h"

#include <utility>

namespace jotwing {

FlowModeNotices::FlowModeNotices(Published<FlowModeState>& state, DesktopNotifications& notifications)
    : notifications_(notifications),
      stateSub_(state.subscribeChanges([this](const FlowModeState& next) { stateChanged(next); })) {}

FlowModeNotices::~FlowModeNotices() {
    stateSub_.cancel();
    closeListening();
}

void FlowModeNotices::show(std::optional<AXPoint>) {
    // A repeated show keeps the notice already up: a second one would overwrite the only id the
    // first can be closed by.
    if (listening_) return;
    listening_ = notifications_.notify(
        NotificationRequest{"Flow Mode is listening",
                            "What you say is typed into the text field that has the focus. The Flow Mode "
                            "shortcut again stops it.",
                            "audio-input-microphone",
                            {}},
        nullptr);
}

void FlowModeNotices::hide() { closeListening(); }

// A refused start, or a run that stopped by itself, says why: no window of ours can.
void FlowModeNotices::stateChanged(const FlowModeState& state) {
    if (!state.is(FlowModeState::Case::error)) return;
    closeListening();
    notifications_.notify(NotificationRequest{"Flow Mode", state.message(), "dialog-information", {}}, nullptr);
}

void FlowModeNotices::closeListening() {
    // The id is cleared as it is taken, so a further call finds nothing to close.
    if (auto id = std::exchange(listening_, std::nullopt)) notifications_.close(*id);
}

} // namespace jotwing
