#pragma once

#include <optional>
#include <string>
#include <vector>

namespace jotwing {

// One of the user's custom keyboard shortcuts of GNOME: a name, the command it runs and the
// key combination (a GTK accelerator, "<Alt>x"), kept under a path of its own.
struct CustomKeybinding {
    std::string path; // "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/NAME/"
    std::string name;
    std::string command;
    std::string binding;
    bool operator==(const CustomKeybinding&) const = default;
};

// The user's custom keybindings in the desktop's settings. Main thread only.
class CustomKeybindings {
public:
    virtual ~CustomKeybindings() = default;
    // Whether the desktop's settings have custom keybindings at all (their schema is installed).
    virtual bool available() const = 0;
    // The paths of the user's custom keybindings, in their order.
    virtual std::vector<std::string> paths() const = 0;
    virtual std::optional<CustomKeybinding> read(const std::string& path) const = 0;
    // Writes the keybinding and puts its path at the end of the list when it is not in it yet;
    // the others stay as they are. False when it could not be written.
    virtual bool put(const CustomKeybinding& keybinding) = 0;
    // Takes the path out of the list and clears what it held.
    virtual bool remove(const std::string& path) = 0;
};

} // namespace jotwing
