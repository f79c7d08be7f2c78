#pragma once

#include <string_view>

namespace jotwing {

// The general clipboard (the desktop's clipboard). Main thread only.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Drops whatever the clipboard holds.
    virtual void clearContents() = 0;
    // Puts `text` (UTF-8) on it as plain text; returns whether it is there now.
    virtual bool setString(std::string_view text) = 0;
};

} // namespace jotwing
