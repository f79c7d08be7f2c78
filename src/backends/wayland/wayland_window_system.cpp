#include "backends/wayland/wayland_window_system.h"

#include <QGuiApplication>
#include <QRegion>
#include <QWindow>

namespace jotwing {

namespace {
// Qt's xdg-shell plugin hands this variable's token to xdg_activation_v1.activate at the next
// QWindow::requestActivate and then unsets it.
constexpr char kTokenVariable[] = "XDG_ACTIVATION_TOKEN";
constexpr std::size_t kLongestToken = 512;
} // namespace

QWindow* WaylandWindowSystem::find(WindowId window) {
    for (QWindow* candidate : QGuiApplication::topLevelWindows())
        if (candidate->handle() && static_cast<WindowId>(candidate->winId()) == window) return candidate;
    return nullptr;
}

bool WaylandWindowSystem::plausibleToken(const std::string& token) {
    if (token.empty() || token.size() > kLongestToken) return false;
    for (const char c : token)
        if (c <= ' ' || c > '~') return false;
    return true;
}

void WaylandWindowSystem::useActivationToken(const std::string& token) {
    if (!plausibleToken(token)) {
        log_.warning("⚠️ Ignored an activation token that is no plain text of at most 512 characters");
        return;
    }
    token_ = token;
}

bool WaylandWindowSystem::activate(WindowId window) {
    if (token_.empty() && tokenSource_)
        if (auto token = tokenSource_()) useActivationToken(*token);
    QWindow* target = find(window);
    // Compositors act only on a mapped surface: the token waits for the window's first frame
    // (the caller asks again then).
    if (!target || !target->isVisible() || !target->isExposed()) return false;
    if (!token_.empty()) qputenv(kTokenVariable, QByteArray::fromStdString(std::exchange(token_, {})));
    // Without a token Qt asks the compositor for one on the strength of the application's last
    // input event; compositors that prevent focus stealing may then refuse.
    target->requestActivate();
    return true;
}

void WaylandWindowSystem::setInputShape(WindowId window, const std::vector<ShapeRect>& rects) {
    QWindow* target = find(window);
    if (!target) return;
    QRegion region;
    for (const auto& r : rects) region += QRect(r.x, r.y, r.width, r.height);
    // An empty mask means no mask (input everywhere) to Qt: a window that takes no input at all
    // is made with Qt::WindowTransparentForInput instead.
    if (!region.isEmpty()) target->setMask(region);
}

void WaylandWindowSystem::flush() {
    // Qt flushes its Wayland connection each time its event loop goes idle.
}

} // namespace jotwing
