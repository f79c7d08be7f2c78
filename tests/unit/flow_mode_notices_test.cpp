/*
 * Checks which desktop notices Flow Mode sends and closes, using a fake notification service on
 * virtual time. Error notices follow from assigning the published state, while the listening
 * notice comes and goes through show and hide. Titles and closed identifiers are compared after
 * queued work has run, so both the order and the number of notices count.
 */
#include "flow/flow_mode_notices.h"
#include "support/fakes/fake_desktop_notifications.h"
#include "support/fakes/virtual_time.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace jotwing {
namespace {

using test::FakeDesktopNotifications;
using test::VirtualTime;

// Declaration order matters: notices is built from state and notifications, so it comes after them
// and is destroyed before them.
struct Rig {
    VirtualTime time;
    Published<FlowModeState> state{FlowModeState::idle()};
    FakeDesktopNotifications notifications{time};
    FlowModeNotices notices{state, notifications};

    std::vector<std::string> titles() const {
        std::vector<std::string> out;
        for (const auto& s : notifications.sent) out.push_back(s.request.title);
        return out;
    }
};

TEST(FlowModeNotices, SayWhileFlowModeListensAndWhyItStopped) {
    struct Case {
        const char* name;
        std::function<void(Rig&)> steps;
        std::vector<std::string> titles;
        std::vector<NotificationId> closed;
    };
    const std::vector<Case> cases = {
        {"listening, then stopped",
         [](Rig& r) {
             r.state = FlowModeState::listening();
             r.notices.show(std::nullopt);
             r.notices.show(AXPoint{3, 4}); // shown once while it listens
             r.state = FlowModeState::idle();
             r.notices.hide();
         },
         {"Flow Mode is listening"},
         {1}},
        {"a refused start says why",
         [](Rig& r) { r.state = FlowModeState::error("No text field has the focus"); },
         {"Flow Mode"},
         {}},
        {"a run that stops by itself takes the listening notice away and says why",
         [](Rig& r) {
             // The error arrives while the listening notice is still up, so it gets identifier 2;
             // hide then closes 1 and leaves the reason on screen.
             r.notices.show(std::nullopt);
             r.state = FlowModeState::error("The desktop ended typing");
             r.notices.hide();
         },
         {"Flow Mode is listening", "Flow Mode"},
         {1}},
        {"hidden twice closes once",
         [](Rig& r) {
             r.notices.show(std::nullopt);
             r.notices.hide();
             r.notices.hide();
         },
         {"Flow Mode is listening"},
         {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        c.steps(rig);
        rig.time.runUntilIdle();
        EXPECT_EQ(rig.titles(), c.titles);
        EXPECT_EQ(rig.notifications.closedByCall, c.closed);
    }
}

TEST(FlowModeNotices, TheErrorNoticeCarriesTheReasonAndTheListeningOneIsTakenAwayAtTheEnd) {
    VirtualTime time;
    Published<FlowModeState> state{FlowModeState::idle()};
    FakeDesktopNotifications notifications{time};
    {
        // The inner scope ends the notices while the state and the fake live on, so the effects of
        // the destructor can be examined.
        FlowModeNotices notices{state, notifications};
        state = FlowModeState::error("Typing into other applications is not available in this session");
        ASSERT_EQ(notifications.sent.size(), 1u);
        EXPECT_EQ(notifications.sent[0].request.body, "Typing into other applications is not available in this session");
        // The error notice took identifier 1, so this one is 2, the identifier the destructor must
        // close.
        notices.show(std::nullopt);
    }
    EXPECT_EQ(notifications.closedByCall, std::vector<NotificationId>{2}) << "gone with the notices";
    // Assigning the state now must reach no observer of the destroyed object; the count stays at
    // the two notices sent before.
    state = FlowModeState::error("after the end");
    EXPECT_EQ(notifications.sent.size(), 2u) << "no notice after the end";
}

} // namespace
} // namespace jotwing
