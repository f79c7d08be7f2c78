/*
 * Turns an alert into one log line, its level taken from the alert's style, and answers at once
 * without waiting.
 */
#include "backends/null/unattended_alerts.h"

#include <string>

namespace jotwing {

int UnattendedAlerts::runModal(const AlertRequest& alert) {
    std::string text = alert.informativeText;
    for (char& c : text)
        if (c == '\n') c = ' ';
    const LogLevel level = alert.style == AlertStyle::critical  ? LogLevel::error
                          : alert.style == AlertStyle::warning ? LogLevel::warning
                                                               : LogLevel::info;
    log_.write(level, "⚠️ " + alert.message + (text.empty() ? "" : ": " + text));
    // Buttons count from 0: three give 2, and an alert without buttons gives 0 rather than -1.
    return alert.buttons.empty() ? 0 : static_cast<int>(alert.buttons.size()) - 1;
}

} // namespace jotwing
