#pragma once

// The contrast ratio of WCAG 2 between two colours, for tests of what the windows draw: 4.5 is
// the least for text (level AA). Header-only, for the tests that link Qt.

#include <QColor>

#include <algorithm>
#include <cmath>

namespace jotwing::test {

// `top` drawn with its alpha over an opaque `bottom`.
inline QColor over(const QColor& top, const QColor& bottom) {
    const double a = top.alphaF();
    return QColor::fromRgbF(static_cast<float>(top.redF() * a + bottom.redF() * (1 - a)),
                            static_cast<float>(top.greenF() * a + bottom.greenF() * (1 - a)),
                            static_cast<float>(top.blueF() * a + bottom.blueF() * (1 - a)));
}

inline double relativeLuminance(const QColor& c) {
    const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// Text of colour `text` (with its alpha) on the opaque `background`.
inline double contrast(const QColor& text, const QColor& background) {
    const double a = relativeLuminance(over(text, background));
    const double b = relativeLuminance(background);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

} // namespace jotwing::test
