#pragma once

#include "base/app_events.h"
#include "base/bundle_info.h"
#include "capture/preference_keys.h"
#include "platform/calendar_context.h"
#include "support/fakes/captured_log.h"
#include "support/fakes/fake_serial_worker.h"
#include "support/fakes/memory_preferences.h"
#include "support/fakes/temp_file_system.h"
#include "support/fakes/virtual_time.h"

namespace jotwing::test {

// en_US in New York (a zone with daylight saving), the calendar the tests assume.
CalendarContext fixedCalendar(const char* zone = "America/New_York", const char* locale = "en_US");

// Local wall-clock time in `calendar`'s zone, as an instant (month 1-12).
Instant localTime(const CalendarContext& calendar, int year, int month, int day, int hour = 0, int minute = 0,
                  int second = 0);

// Every foundation fake in one place: virtual time as both queue and clock, captured log,
// in-memory preferences, a fixed calendar, a temp file system and a settable bundle.
struct FakeFoundation {
    VirtualTime time;
    CapturedLog log;
    MemoryPreferences preferences;
    AppEvents notifications;
    CalendarContext calendar = fixedCalendar();
    TempFileSystem files;
    FakeSerialWorker worker;
    BundleInfo bundle{"app.jotwing.Jotwing.tests", "1.0", std::string("42")};

    MainQueue& mainQueue() { return time; }
    Clock& clock() { return time; }
};

} // namespace jotwing::test
