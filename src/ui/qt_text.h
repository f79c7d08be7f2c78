#pragma once

#include <QString>

#include <string_view>

namespace jotwing::ui {

// The logic's UTF-8 text as the QString a binding hands to QML.
inline QString qt(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

} // namespace jotwing::ui
