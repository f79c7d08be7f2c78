#pragma once

namespace jotwing {

// Starting the application when the user logs in (an autostart entry of the desktop session).
// Main thread only.
class Autostart {
public:
    virtual ~Autostart() = default;
    virtual bool isEnabled() const = 0;
    // Returns whether the entry now is as asked; a failure is logged by the implementation.
    virtual bool setEnabled(bool enabled) = 0;
};

} // namespace jotwing
