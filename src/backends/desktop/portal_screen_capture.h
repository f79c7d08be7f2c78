#pragma once

#include "base/log.h"
#include "platform/screen_capture.h"

#include <chrono>
#include <filesystem>
#include <string>

namespace jotwing {

// Whether the portal's picture at `file` is the portal's own output, to be removed once copied:
// a file inside the user's Pictures folder (when that folder is not the home folder itself).
bool isPortalOutputToRemove(const std::filesystem::path& file, const std::filesystem::path& pictures,
                            const std::filesystem::path& home);

// The whole screen through the desktop portal: org.freedesktop.portal.Screenshot.Screenshot with
// interactive false, then the Response of its Request from the portal. The picture named by the
// answer's file URI is copied to the target; the portal's file is then removed when it lies in
// the user's Pictures folder, where portals save their own. A new connection to the session bus
// on a thread of its own carries the exchange, so the caller's event loop runs nothing meanwhile.
// Any thread with a QCoreApplication.
class PortalScreenCapture final : public ScreenCapture {
public:
    struct Options {
        // A portal that asks the user first (GNOME's "Allow Applications to Take Screenshots?",
        // once) waits for the answer; longer than this counts as no answer.
        std::chrono::milliseconds answerLimit{std::chrono::seconds(90)};
        // The call itself only hands back the request.
        std::chrono::milliseconds callLimit{std::chrono::seconds(10)};
        // Empty: the user's (XDG user directories) and the home folder.
        std::filesystem::path picturesDirectory;
        std::filesystem::path homeDirectory;
    };
    explicit PortalScreenCapture(Log& log) : PortalScreenCapture(log, Options{}) {}
    PortalScreenCapture(Log& log, Options options) : log_(log), options_(std::move(options)) {}

    std::string name() const override { return "the screenshot portal"; }
    bool captureInto(const std::filesystem::path& target) override;

private:
    // The portal's answer: the picture's local path, or nothing after logging why.
    std::optional<std::filesystem::path> ask();
    bool copy(const std::filesystem::path& from, const std::filesystem::path& to);

    Log& log_;
    Options options_;
};

} // namespace jotwing
