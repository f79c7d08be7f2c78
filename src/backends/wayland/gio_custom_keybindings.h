#pragma once

#include "platform/custom_keybindings.h"

namespace jotwing {

// GNOME's custom keybindings through GSettings (GIO): the list is the key custom-keybindings
// of org.gnome.settings-daemon.plugins.media-keys, each entry the relocatable schema
// org.gnome.settings-daemon.plugins.media-keys.custom-keybinding at its path. Both schemas come
// with gnome-settings-daemon; without them nothing is available. Main thread only.
class GioCustomKeybindings final : public CustomKeybindings {
public:
    bool available() const override;
    std::vector<std::string> paths() const override;
    std::optional<CustomKeybinding> read(const std::string& path) const override;
    bool put(const CustomKeybinding& keybinding) override;
    bool remove(const std::string& path) override;
};

} // namespace jotwing
