/*
 * Runs the parsers for sway's JSON answers on fixed texts, so no compositor is needed. A helper
 * builds one window tree in which the caller picks the focused node, and the tests check which
 * node is found and where its surface begins. The seat parser gets small hand-written answers, and
 * the connection is tried only on paths that cannot work. Malformed or incomplete input must give
 * an empty result throughout, not an exception.
 */
#include "backends/wayland/sway_ipc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace jotwing {
namespace {

// A GET_TREE answer as sway 1.7 gives it, cut down to what matters: a tiled GTK window, a
// floating Qt one, and the scratchpad; `focus` says which node has the focus.
std::string tree(const std::string& focus) {
    // Yields the bare JSON words true or false. A name that matches no node, such as "nobody",
    // therefore builds a valid tree in which nothing has the focus.
    const auto focused = [&](const std::string& name) { return focus == name ? "true" : "false"; };
    // The first inserted value is wrapped in std::string because two character pointers cannot be
    // added; from there on the left side is already a string.
    return R"({"id": 1, "type": "root", "name": "root", "focused": false,
      "rect": {"x": 0, "y": 0, "width": 1280, "height": 800},
      "nodes": [
        {"id": 2147483647, "type": "output", "name": "__i3", "focused": false, "nodes": [
          {"id": 2147483646, "type": "workspace", "name": "__i3_scratch", "focused": false, "nodes": []}]},
        {"id": 3, "type": "output", "name": "HEADLESS-1", "focused": false,
         "rect": {"x": 0, "y": 0, "width": 1280, "height": 800}, "nodes": [
          {"id": 4, "type": "workspace", "name": "1", "focused": )" + std::string(focused("workspace")) + R"(,
           "rect": {"x": 0, "y": 0, "width": 1280, "height": 800},
           "nodes": [
             {"id": 5, "type": "con", "name": "Jotwing GTK", "focused": )" + focused("gtk") + R"(, "pid": 30401,
              "app_id": "zenity", "rect": {"x": 0, "y": 25, "width": 1280, "height": 775},
              "window_rect": {"x": 2, "y": 0, "width": 1276, "height": 773},
              "geometry": {"x": 0, "y": 0, "width": 200, "height": 120}, "nodes": [], "floating_nodes": []}],
           "floating_nodes": [
             {"id": 10, "type": "floating_con", "name": "Jotwing Text Target", "focused": )" + focused("qt") + R"(,
              "pid": 777, "rect": {"x": 430, "y": 275, "width": 424, "height": 352},
              "window_rect": {"x": 2, "y": 25, "width": 420, "height": 325},
              "geometry": {"x": 23, "y": 17, "width": 420, "height": 325}, "nodes": [], "floating_nodes": []}]}]}]})";
}

TEST(SwayIpc, TheFocusedNodeAndWhereItsSurfaceStarts) {
    struct Case {
        std::string focus;
        std::int64_t id;
        std::string type;
        bool window;
        double surfaceX, surfaceY;
    };
    // The surface starts at rect plus window_rect minus geometry. For the tiled window that is
    // 0+2-0 = 2 and 25+0-0 = 25; for the floating one 430+2-23 = 409 and 275+25-17 = 283.
    const std::vector<Case> cases = {
        {"gtk", 5, "con", true, 2, 25},               // tiled: the container, plus the left border
        {"qt", 10, "floating_con", true, 409, 283},    // floating, with the client's shadow margin
        {"workspace", 4, "workspace", false, 0, 0},    // an empty workspace has the focus
    };
    for (const auto& c : cases) {
        const auto node = parseFocusedNode(tree(c.focus));
        // Must stop the test here, since the lines below dereference the node.
        ASSERT_TRUE(node) << c.focus;
        EXPECT_EQ(node->id, c.id) << c.focus;
        EXPECT_EQ(node->type, c.type) << c.focus;
        EXPECT_EQ(node->isWindow(), c.window) << c.focus;
        // A workspace has no client surface, so the zeros in its row are fillers and are not
        // compared.
        if (!c.window) continue;
        EXPECT_EQ(node->surfaceX(), c.surfaceX) << c.focus;
        EXPECT_EQ(node->surfaceY(), c.surfaceY) << c.focus;
    }
    const auto gtk = parseFocusedNode(tree("gtk"));
    EXPECT_EQ(gtk->name, "Jotwing GTK");
    EXPECT_EQ(gtk->pid, 30401);
    EXPECT_EQ(gtk->rect, (SwayRect{0, 25, 1280, 775}));
}

TEST(SwayIpc, AnswersThatAreNoTreeOrHaveNoFocusGiveNothing) {
    // Two of these are well-formed JSON objects that come close: a reply with no tree in it, and a
    // focused node that lacks the id the caller would need.
    for (const std::string& answer : {std::string(""), std::string("not json"), std::string("[1, 2]"),
                                     std::string(R"({"success": false})"), tree("nobody"),
                                     std::string(R"({"focused": true, "type": "con"})")}) // no id
        EXPECT_FALSE(parseFocusedNode(answer)) << answer;
}

TEST(SwayIpc, TheSeatsFocus) {
    struct Case {
        std::string answer;
        std::optional<std::int64_t> focus;
    };
    // Only an array of seats counts: the bare object with a focus value gives nothing, and so does
    // a seat without one. With two seats the answer is 4, from the first, not 9.
    const std::vector<Case> cases = {
        {R"([{"name": "seat0", "capabilities": 1, "focus": 5, "devices": [{"identifier": "0:0:virtual"}]}])", 5},
        {R"([{"name": "seat0", "focus": 4}, {"name": "seat1", "focus": 9}])", 4}, // the first seat's
        {R"([{"name": "seat0"}])", std::nullopt},
        {R"([])", std::nullopt},
        {R"({"focus": 5})", std::nullopt},
        {"garbage", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseSeatFocus(c.answer), c.focus) << c.answer;
}

TEST(SwayIpc, NoSocketNoConnection) {
    // A failed connection comes back as a false value, so a caller can test it without catching
    // anything.
    EXPECT_FALSE(SwayIpc::connect("/nonexistent/sway-ipc.sock"));
    EXPECT_FALSE(SwayIpc::connect(""));
}

} // namespace
} // namespace jotwing
