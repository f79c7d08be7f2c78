/*
 * Holds a zone name, a locale name and a change stamp behind one mutex, and builds new ICU objects
 * from the names at each request. Changes go through set, which raises the stamp, so code that
 * remembers the last stamp can tell when what it derived from the settings is stale.
 */
#pragma once

#include "platform/calendar_context.h"

#include <memory>
#include <mutex>
#include <string>

namespace jotwing::test {

// Calendar settings the test changes, as a user changing zone or locale would.
class SettableCalendarSettings final : public CalendarSettings {
public:
    explicit SettableCalendarSettings(std::string zone = "America/New_York", std::string locale = "en_US")
        : zone_(std::move(zone)), locale_(std::move(locale)) {}

    void set(std::string zone, std::string locale) {
        std::lock_guard lock(mutex_);
        zone_ = std::move(zone);
        locale_ = std::move(locale);
        // Raised even if both names stay the same: the first set takes it from 1 to 2.
        ++stamp_;
    }
    // The other name is read under its own short lock, released before set locks the non-recursive
    // mutex.
    void setZone(std::string zone) { set(std::move(zone), localeName()); }
    void setLocale(std::string locale) { set(zoneName(), std::move(locale)); }

    std::uint64_t stamp() override {
        std::lock_guard lock(mutex_);
        ++stamps_;
        return stamp_;
    }
    icu::Locale locale() override { return icu::Locale(localeName().c_str()); }
    std::unique_ptr<icu::TimeZone> timeZone() override {
        return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneName())));
    }
    // How often the settings were asked whether they changed.
    int stampsAsked() const {
        std::lock_guard lock(mutex_);
        return stamps_;
    }

private:
    std::string zoneName() const {
        std::lock_guard lock(mutex_);
        return zone_;
    }
    std::string localeName() const {
        std::lock_guard lock(mutex_);
        return locale_;
    }
    mutable std::mutex mutex_;
    std::string zone_;
    std::string locale_;
    std::uint64_t stamp_ = 1;
    int stamps_ = 0;
};

} // namespace jotwing::test
