#pragma once

#include <functional>

namespace jotwing {

// The application's own windows that the status menu opens. Each call makes a new window, brings
// the application to the front and gives the window the focus. Main thread only.
class AppWindows {
public:
    virtual ~AppWindows() = default;
    virtual void openNotesViewer() = 0;
    virtual void openRemindersViewer() = 0;
    virtual void openSettings() = 0;
    // Closes the tutorial window that is open, if any, and opens a new one at its first page.
    // `onComplete` runs when the user finishes the last page.
    virtual void showOnboarding(std::function<void()> onComplete) = 0;
};

} // namespace jotwing
