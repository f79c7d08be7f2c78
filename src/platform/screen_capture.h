#pragma once

#include <filesystem>
#include <string>

namespace jotwing {

// Takes a picture of the whole screen, pointer included, as a PNG file. The calling thread blocks
// for at most the implementation's own time bound. Called on one thread at a time.
class ScreenCapture {
public:
    virtual ~ScreenCapture() = default;
    // What the log calls it: "scrot", "grim", "KWin", "the screenshot portal".
    virtual std::string name() const = 0;
    // Writes the picture to `target`, a new name in an empty directory that only this user can
    // enter. True when it says it did; false after logging why, as an error.
    virtual bool captureInto(const std::filesystem::path& target) = 0;
};

} // namespace jotwing
