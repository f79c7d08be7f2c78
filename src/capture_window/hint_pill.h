#pragma once

#include <array>
#include <string_view>

namespace jotwing {

// One example chip of the capture window: a symbol (by its platform symbol name) and a phrase.
struct HintPill {
    std::string_view icon;
    std::string_view text;
};

inline constexpr std::string_view hintsTitle = "Try saying...";

// The example chips, two rows of two, shown while nothing has been said.
inline constexpr std::array<std::array<HintPill, 2>, 2> captureWindowHintRows{{
    {{{"note.text", "Quick meeting note"}, {"photo.on.rectangle", "Screenshot this"}}},
    {{{"bell", "Remind me tomorrow"}, {"clock", "Call John at 3pm"}}},
}};

} // namespace jotwing
