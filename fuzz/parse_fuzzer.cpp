// Feeds arbitrary bytes to the parser: it must return a record for every input.
#include "capture/parser_engine.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace {
struct FixedClock final : jotwing::Clock {
    jotwing::Instant now() const override { return jotwing::Instant(std::chrono::milliseconds(1'765'900'800'000)); }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static FixedClock clock;
    static const std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone("America/New_York"));
    static const jotwing::CalendarContext calendar(icu::Locale("en_US"), *zone);
    static const jotwing::ParserEngine parser(clock, calendar);
    const auto action = parser.parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (action.confidence < 0.5 || action.confidence > 1.0) __builtin_trap();
    if (action.type == jotwing::ActionType::note && action.confidence != 0.5) __builtin_trap();
    // A date makes a reminder; a day without a time of day is the start of that day.
    if (action.datetime && action.type != jotwing::ActionType::reminder) __builtin_trap();
    if (action.datetime && !action.hasTimeOfDay &&
        calendar.formatFixed(*action.datetime, "HH:mm") != "00:00")
        __builtin_trap();
    (void)action.displayText(calendar, clock.now());
    return 0;
}
