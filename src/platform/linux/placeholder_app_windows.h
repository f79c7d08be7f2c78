#pragma once

#include "platform/app_windows.h"
#include "platform/log.h"

#include <functional>
#include <string>

namespace jotwing {

// The windows the status menu opens, until they are part of the application: each request is
// logged and nothing opens.
class PlaceholderAppWindows final : public AppWindows {
public:
    explicit PlaceholderAppWindows(Log& log) : log_(log) {}
    void openNotesViewer() override { notYet("notes browser"); }
    void openRemindersViewer() override { notYet("reminders browser"); }
    void openSettings() override { notYet("settings window"); }
    void showOnboarding(std::function<void()>) override { notYet("tutorial"); }

private:
    void notYet(const char* window) { log_.line(std::string("⚠️ The ") + window + " is not part of this build yet"); }
    Log& log_;
};

} // namespace jotwing
