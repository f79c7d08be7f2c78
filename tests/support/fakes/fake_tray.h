#pragma once

#include "platform/tray.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

namespace jotwing::test {

class FakeTray;

// Records what the logic sets on its tray icon; `open` and `choose` act as the user would.
class FakeTrayItem final : public TrayItem {
public:
    explicit FakeTrayItem(FakeTray* bar) : bar_(bar) {}
    ~FakeTrayItem() override;

    void setImage(const std::string& symbolName, const std::string& accessibilityDescription) override {
        symbol = symbolName;
        description = accessibilityDescription;
    }
    void setMenu(MenuModel model) override {
        menu = std::move(model);
        ++menuSets;
    }
    void setMenuAboutToShow(std::function<void()> handler) override { needsUpdate = std::move(handler); }
    bool isShown() const override { return shown; }

    // The user opens the menu: the update handler runs first, then the menu as it now is shows.
    const MenuModel& open() {
        ++opens;
        if (needsUpdate) needsUpdate();
        return menu;
    }

    // The item reached through the titles (a submenu's title, then an item in it), or null.
    const MenuItem* find(std::initializer_list<std::string> path) const {
        const MenuModel* level = &menu;
        const MenuItem* found = nullptr;
        for (const auto& title : path) {
            if (!level) return nullptr;
            auto it = std::find_if(level->begin(), level->end(), [&](const MenuItem& item) {
                return item.kind == MenuItem::Kind::item && item.title == title;
            });
            if (it == level->end()) return nullptr;
            found = &*it;
            level = &it->submenu;
        }
        return found;
    }

    // Opens the menu and chooses the item: false when it is missing or disabled.
    bool choose(std::initializer_list<std::string> path) {
        open();
        const MenuItem* item = find(path);
        if (!item || !item->enabled) return false;
        auto action = item->action; // the action may replace the menu
        if (action) action();
        return true;
    }

    // Titles of one level, separators as "---".
    static std::vector<std::string> titles(const MenuModel& model) {
        std::vector<std::string> out;
        for (const auto& item : model) out.push_back(item.kind == MenuItem::Kind::separator ? "---" : item.title);
        return out;
    }

    std::string symbol;
    std::string description;
    MenuModel menu;
    std::function<void()> needsUpdate;
    bool shown = true;
    int opens = 0;
    int menuSets = 0;

private:
    FakeTray* bar_;
};

class FakeTray final : public Tray {
public:
    bool isAvailable() const override { return available; }
    std::unique_ptr<TrayItem> makeItem() override {
        auto item = std::make_unique<FakeTrayItem>(this);
        item->shown = available;
        items.push_back(item.get());
        return item;
    }

    // The item made last and still alive, or null.
    FakeTrayItem* item() const { return items.empty() ? nullptr : items.back(); }

    bool available = true;
    std::vector<FakeTrayItem*> items; // alive, in the order made

private:
    friend class FakeTrayItem;
};

inline FakeTrayItem::~FakeTrayItem() { std::erase(bar_->items, this); }

} // namespace jotwing::test
