#pragma once

#include "base/log.h"
#include "platform/screen_capture.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace jotwing {

// The raw picture KWin describes in its answer: width, height, bytes per line and the QImage
// format number.
struct RawImageLayout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t stride = 0;
    std::uint32_t format = 0;
};

// Why `layout` cannot describe `byteCount` bytes of a picture; nothing when it does.
std::optional<std::string> rawImageProblem(const RawImageLayout& layout, std::size_t byteCount);

// The whole workspace, pointer included, through KWin's org.kde.KWin.ScreenShot2
// CaptureWorkspace: KWin writes the raw pixels into a pipe of ours and describes them in its
// answer; they are saved as PNG. KWin serves only a program whose installed desktop entry lists
// the interface under X-KDE-DBUS-Restricted-Interfaces with its real program path as Exec.
// Any thread with a QCoreApplication; blocks for at most `timeLimit`.
class KWinScreenCapture final : public ScreenCapture {
public:
    explicit KWinScreenCapture(Log& log, std::chrono::milliseconds timeLimit = std::chrono::seconds(10))
        : log_(log), timeLimit_(timeLimit) {}

    // Whether KWin serves ScreenShot2 on the session bus.
    static bool offered();

    std::string name() const override { return "KWin"; }
    bool captureInto(const std::filesystem::path& target) override;

private:
    Log& log_;
    std::chrono::milliseconds timeLimit_;
};

} // namespace jotwing
