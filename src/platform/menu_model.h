#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace jotwing {

// A title shown in two lines: the first in the menu's regular font and label colour, the second
// smaller and in the secondary colour. The plain `title` of its item stays set beside it.
struct TwoLineTitle {
    std::string firstLine;
    std::string secondLine;
    bool operator==(const TwoLineTitle&) const = default;
};

// One entry of a menu the logic builds afresh each time; the status-bar backend shows it.
struct MenuItem {
    enum class Kind { item, separator };

    Kind kind = Kind::item;
    std::string title;
    std::optional<TwoLineTitle> attributedTitle;
    // The key with the platform's default command modifier ("n" for View Notes...); empty: none.
    std::string keyEquivalent;
    std::string toolTip;
    bool enabled = true;
    bool checked = false; // shown with a check mark
    std::function<void()> action; // none: the item does nothing when chosen
    std::vector<MenuItem> submenu;

    static MenuItem separator() {
        MenuItem item;
        item.kind = Kind::separator;
        return item;
    }
};

using MenuModel = std::vector<MenuItem>;

} // namespace jotwing
