#pragma once

#include <string_view>

namespace jotwing {

// The desktop workspace. Main thread only.
class Workspace {
public:
    virtual ~Workspace() = default;
    // Opens a URL. The system's settings deep links ("x-apple.systempreferences:…") are mapped by
    // the implementation to the desktop's own settings panel, or ignored where there is none.
    // Returns whether something was opened.
    virtual bool openURL(std::string_view url) = 0;
};

} // namespace jotwing
