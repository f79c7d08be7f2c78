#pragma once

#include "base/time.h"
#include "platform/calendar_context.h"

#include <memory>
#include <string>

#include <unicode/reldatefmt.h>

namespace jotwing {

// A date as a time relative to now, in the user's locale: the largest calendar unit in which the
// two differ by at least one ("2 hr. ago", "in 3 days"), in short units ("2 hr. ago") or
// abbreviated ones ("2h ago"). One formatter per thread.
class RelativeDateFormatter {
public:
    enum class UnitsStyle { shortUnits, abbreviated };

    RelativeDateFormatter(const CalendarContext& calendar, UnitsStyle style);
    ~RelativeDateFormatter();
    RelativeDateFormatter(const RelativeDateFormatter&) = delete;
    RelativeDateFormatter& operator=(const RelativeDateFormatter&) = delete;

    std::string localizedString(Instant date, Instant relativeTo) const;
    // The day of `date` relative to the day of `relativeTo`: "today", "tomorrow", "in 3 days",
    // "2 days ago", in weeks, months or years further out.
    std::string localizedDay(Instant date, Instant relativeTo) const;

private:
    const CalendarContext& calendar_;
    std::unique_ptr<icu::RelativeDateTimeFormatter> formatter_;
};

} // namespace jotwing
