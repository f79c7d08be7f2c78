/*
 * Stores keybindings in two members that `put` and `remove` keep in step: `list` holds the order
 * of the paths, `entries` the binding under each path. Both are public, so a test may seed them
 * directly and must then fill both.
 */
#pragma once

#include "platform/custom_keybindings.h"

#include <algorithm>
#include <map>

namespace jotwing::test {

// Custom keybindings kept in memory, in the user's order; a test can make the schema missing
// or writes fail.
class FakeCustomKeybindings final : public CustomKeybindings {
public:
    bool schemaInstalled = true;
    bool failWrites = false;
    std::vector<std::string> list;
    std::map<std::string, CustomKeybinding> entries;

    bool available() const override { return schemaInstalled; }
    std::vector<std::string> paths() const override { return list; }
    std::optional<CustomKeybinding> read(const std::string& path) const override {
        const auto it = entries.find(path);
        if (it == entries.end()) return std::nullopt;
        return it->second;
    }
    bool put(const CustomKeybinding& k) override {
        if (failWrites) return false;
        entries[k.path] = k;
        // Putting a known path again replaces its entry but keeps its place, so `put` adds no path
        // to `list` twice.
        if (std::find(list.begin(), list.end(), k.path) == list.end()) list.push_back(k.path);
        return true;
    }
    bool remove(const std::string& path) override {
        std::erase(list, path);
        entries.erase(path);
        return true;
    }
};

} // namespace jotwing::test
