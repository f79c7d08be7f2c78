#pragma once

#include "platform/calendar_context.h"
#include "platform/clock.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace jotwing {

// The time zone and the locale of date texts as the system has them now, the way the desktop's
// own clock follows them. Zone: TZ when set, else the zone that the /etc/localtime link names
// (`timedatectl set-timezone` replaces the link), else /etc/timezone, else ICU's guess. Locale:
// the POSIX order for date texts, LC_ALL, else LC_TIME, else LANG. A change is looked for at most
// once per `checkInterval` (the environment and two stat calls), so asking is cheap.
class SystemCalendarSettings final : public CalendarSettings {
public:
    struct Options {
        std::filesystem::path localtime = "/etc/localtime";
        std::filesystem::path timezoneFile = "/etc/timezone";
        Duration checkInterval = std::chrono::seconds(1);
    };

    SystemCalendarSettings(const Clock& clock, Options options);
    explicit SystemCalendarSettings(const Clock& clock) : SystemCalendarSettings(clock, Options{}) {}

    std::uint64_t stamp() override;
    icu::Locale locale() override;
    std::unique_ptr<icu::TimeZone> timeZone() override;

    // The POSIX locale name that date texts follow, from the environment.
    static std::string timeLocaleName();
    // "de_DE.UTF-8@euro" gives de_DE; "C", "POSIX" and "" give en_US_POSIX.
    static icu::Locale localeFromPosix(std::string_view name);
    // The zone identifier in a TZ value or a zoneinfo path (":Europe/Paris",
    // "../usr/share/zoneinfo/posix/Asia/Tokyo"); nothing for a path outside a zoneinfo folder.
    static std::optional<std::string> zoneIdFromPath(std::string_view value);

private:
    std::string fingerprint() const;

    const Clock& clock_;
    const Options options_;
    std::mutex mutex_;
    Instant lastCheck_;
    std::string fingerprint_;
    std::uint64_t stamp_ = 1;
};

} // namespace jotwing
