#include "main/session_backends.h"

#include <gtest/gtest.h>

#include <vector>

namespace jotwing {
namespace {

TEST(SessionBackends, WaylandTypingTakesTheBestMechanismTheCompositorOffers) {
    struct Case {
        bool virtualKeyboard;
        WaylandTyping expected;
    };
    const std::vector<Case> cases = {
        {true, WaylandTyping::virtualKeyboard},
        {false, WaylandTyping::none},
    };
    for (const auto& c : cases) {
        WaylandTypingFacts facts;
        facts.virtualKeyboard = c.virtualKeyboard;
        EXPECT_EQ(chooseWaylandTyping(facts), c.expected) << c.virtualKeyboard;
    }
}

} // namespace
} // namespace jotwing
