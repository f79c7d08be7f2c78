/*
 * Turns a reminder into a VTODO component and back. A fresh component gets everything written
 * once, a stored one has only the reminder's own properties rewritten in place, and both paths
 * share the same helpers for text, due date and completion. Reading yields the due date as
 * wall-clock fields in the user's zone, and an update relies on that same reading to tell whether
 * the due date changed. Nothing is kept between calls: the current time and the zone come in as
 * arguments.
 */
#include "backends/desktop/eds/eds_vtodo.h"

#include "backends/desktop/eds/gobject_ref.h"

#include <libecal/libecal.h>

#include <chrono>
#include <string>
#include <vector>

namespace jotwing::EdsVtodo {

namespace {

// libical's own copy of the zone, or none for a zone it does not know.
ICalTimezone* builtinZone(const std::string& zoneId) {
    if (zoneId.empty()) return nullptr;
    if (zoneId == "UTC" || zoneId == "Etc/UTC" || zoneId == "GMT") return i_cal_timezone_get_utc_timezone();
    return i_cal_timezone_get_builtin_timezone(zoneId.c_str());
}

// The presence of `c.hour` picks the kind of value: 3 May alone becomes a date, 3 May with hour 14
// and no minute becomes 14:00:00. `readDue` makes the same distinction on the way back.
GObjectRef<ICalTime> dueTime(const DueDateComponents& c, const std::string& zoneId) {
    auto t = adoptRef(i_cal_time_new_null_time());
    i_cal_time_set_date(t.get(), c.year, c.month, c.day);
    if (!c.hour) { // a day alone: DUE;VALUE=DATE, in no zone
        i_cal_time_set_is_date(t.get(), TRUE);
        return t;
    }
    i_cal_time_set_time(t.get(), *c.hour, c.minute.value_or(0), 0);
    i_cal_time_set_is_date(t.get(), FALSE);
    if (ICalTimezone* zone = builtinZone(zoneId)) i_cal_time_set_timezone(t.get(), zone);
    return t;
}

// Fractions of a second are dropped, since iCalendar times count whole seconds.
GObjectRef<ICalTime> utcTime(Instant at) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count();
    return adoptRef(i_cal_time_new_from_timet_with_zone(static_cast<time_t>(seconds), FALSE,
                                                        i_cal_timezone_get_utc_timezone()));
}

// Collects first and removes afterwards: the component holds the position of the first/next walk
// itself, so removing during the walk could make it skip a property.
void removeAll(ICalComponent* component, ICalPropertyKind kind) {
    std::vector<GObjectRef<ICalProperty>> found;
    for (auto p = adoptRef(i_cal_component_get_first_property(component, kind)); p;
         p = adoptRef(i_cal_component_get_next_property(component, kind)))
        found.push_back(std::move(p));
    for (auto& p : found) i_cal_component_remove_property(component, p.get());
}

// Absent and empty text both leave the component without the property, so an empty title reads
// back as none. The component takes ownership of what `make` returns.
void setText(ICalComponent* component, ICalPropertyKind kind, const std::optional<std::string>& text,
             ICalProperty* (*make)(const gchar*)) {
    removeAll(component, kind);
    if (text && !text->empty()) i_cal_component_take_property(component, make(text->c_str()));
}

void setCompletion(ICalComponent* component, bool completed, Instant now) {
    const bool wasCompleted = i_cal_component_get_status(component) == I_CAL_STATUS_COMPLETED;
    // Without a change of state nothing is touched, so editing the title of a task completed last
    // week keeps its completion time, and an open task keeps a status such as IN-PROCESS.
    if (completed == wasCompleted) return;
    // Cleared in both directions: completing a task at 50 percent leaves a single value of 100,
    // and reopening one leaves neither property behind.
    removeAll(component, I_CAL_COMPLETED_PROPERTY);
    removeAll(component, I_CAL_PERCENTCOMPLETE_PROPERTY);
    if (completed) {
        i_cal_component_set_status(component, I_CAL_STATUS_COMPLETED);
        i_cal_component_take_property(component, i_cal_property_new_completed(utcTime(now).get()));
        i_cal_component_take_property(component, i_cal_property_new_percentcomplete(100));
    } else {
        i_cal_component_set_status(component, I_CAL_STATUS_NEEDSACTION);
    }
}

// Removing the old property takes its parameters along, so a former TZID or VALUE=DATE cannot
// cling to the new value. With no due date the removal is all that happens.
void setDue(ICalComponent* component, const std::optional<DueDateComponents>& due, const std::string& zoneId) {
    removeAll(component, I_CAL_DUE_PROPERTY);
    if (due) i_cal_component_set_due(component, dueTime(*due, zoneId).get());
}

// A display alarm at the due moment (a day: at `dateOnlyHour` of it), relative to DUE so that it
// follows a later change of the due date.
ICalComponent* dueAlarm(const std::string& title, const DueDateComponents& due, int dateOnlyHour) {
    // A DATE-valued DUE counts from midnight, so a `dateOnlyHour` of 9 gives PT9H, which is 09:00
    // on that day.
    const std::string trigger = due.hour ? "PT0S" : "PT" + std::to_string(dateOnlyHour) + "H";
    auto alarm = i_cal_component_new_valarm();
    i_cal_component_take_property(alarm, i_cal_property_new_action(I_CAL_ACTION_DISPLAY));
    // iCalendar requires a description in a display alarm, hence the fallback for an untitled
    // reminder.
    i_cal_component_take_property(alarm, i_cal_property_new_description(title.empty() ? "Reminder" : title.c_str()));
    auto triggerValue = adoptRef(i_cal_trigger_new_from_string(trigger.c_str()));
    ICalProperty* triggerProperty = i_cal_property_new_trigger(triggerValue.get());
    // A trigger relates to the start unless told otherwise, and the tasks made here have no
    // DTSTART; END means DUE for a VTODO.
    i_cal_property_take_parameter(triggerProperty, i_cal_parameter_new_related(I_CAL_RELATED_END));
    i_cal_component_take_property(alarm, triggerProperty);
    return alarm;
}

std::optional<std::string> textOf(const gchar* text) {
    if (!text) return std::nullopt;
    return std::string(text);
}

// The zone a DUE names: its TZID among libical's zones, or (a zone the list defines itself)
// none: the time is then read as the wall-clock time it says.
ICalTimezone* zoneOf(ICalProperty* due) {
    auto param = adoptRef(i_cal_property_get_first_parameter(due, I_CAL_TZID_PARAMETER));
    if (!param) return nullptr;
    const gchar* tzid = i_cal_parameter_get_tzid(param.get());
    if (!tzid) return nullptr;
    // Tries the TZID in libical's own prefixed form first, then as a plain location name such as
    // Europe/Berlin.
    if (ICalTimezone* zone = i_cal_timezone_get_builtin_timezone_from_tzid(tzid)) return zone;
    return i_cal_timezone_get_builtin_timezone(tzid);
}

std::optional<DueDateComponents> readDue(ICalComponent* component, const std::string& zoneId) {
    auto property = adoptRef(i_cal_component_get_first_property(component, I_CAL_DUE_PROPERTY));
    if (!property) return std::nullopt;
    auto t = adoptRef(i_cal_property_get_due(property.get()));
    if (!t || i_cal_time_is_null_time(t.get()) || !i_cal_time_is_valid_time(t.get())) return std::nullopt;
    // A bare date is never converted, because a shift between zones could move it to the
    // neighbouring day.
    if (!i_cal_time_is_date(t.get())) {
        ICalTimezone* from = i_cal_time_is_utc(t.get()) ? i_cal_timezone_get_utc_timezone() : zoneOf(property.get());
        ICalTimezone* to = builtinZone(zoneId);
        // For a user in Berlin in summer, 22:30 UTC becomes 00:30 of the next day, so the date
        // fields must be read after this step.
        if (from && to && from != to) i_cal_time_convert_timezone(t.get(), from, to);
    }
    DueDateComponents c;
    c.year = i_cal_time_get_year(t.get());
    c.month = i_cal_time_get_month(t.get());
    c.day = i_cal_time_get_day(t.get());
    if (!i_cal_time_is_date(t.get())) {
        c.hour = i_cal_time_get_hour(t.get());
        c.minute = i_cal_time_get_minute(t.get());
    }
    return c;
}

// One DISPLAY or AUDIO alarm is enough; alarms of another kind, or without an ACTION, do not
// count.
bool hasShownAlarm(ICalComponent* component) {
    for (auto alarm = adoptRef(i_cal_component_get_first_component(component, I_CAL_VALARM_COMPONENT)); alarm;
         alarm = adoptRef(i_cal_component_get_next_component(component, I_CAL_VALARM_COMPONENT))) {
        auto action = adoptRef(i_cal_component_get_first_property(alarm.get(), I_CAL_ACTION_PROPERTY));
        if (!action) continue;
        const ICalPropertyAction kind = i_cal_property_get_action(action.get());
        if (kind == I_CAL_ACTION_DISPLAY || kind == I_CAL_ACTION_AUDIO) return true;
    }
    return false;
}

} // namespace

// The caller owns the returned component. DTSTAMP, CREATED and LAST-MODIFIED all carry the same
// moment, `now`.
ICalComponent* make(const Reminder& reminder, const std::string& uid, const std::string& zoneId, Instant now,
                    int dateOnlyHour) {
    ICalComponent* todo = i_cal_component_new_vtodo();
    i_cal_component_set_uid(todo, uid.c_str());
    auto stamp = utcTime(now);
    i_cal_component_set_dtstamp(todo, stamp.get());
    i_cal_component_take_property(todo, i_cal_property_new_created(stamp.get()));
    i_cal_component_take_property(todo, i_cal_property_new_lastmodified(stamp.get()));
    // Must come before `setCompletion`, which returns early for an open reminder and so leaves
    // this status in place.
    i_cal_component_set_status(todo, I_CAL_STATUS_NEEDSACTION);
    setText(todo, I_CAL_SUMMARY_PROPERTY, reminder.title, i_cal_property_new_summary);
    setText(todo, I_CAL_DESCRIPTION_PROPERTY, reminder.notes, i_cal_property_new_description);
    setDue(todo, reminder.dueDateComponents, zoneId);
    setCompletion(todo, reminder.isCompleted, now);
    // The alarm's trigger is relative to DUE, so without a due date there is none.
    if (reminder.dueDateComponents)
        i_cal_component_take_component(todo, dueAlarm(reminder.title.value_or(""), *reminder.dueDateComponents,
                                                      dateOnlyHour));
    return todo;
}

void update(ICalComponent* stored, const Reminder& reminder, const std::string& zoneId, Instant now, int dateOnlyHour) {
    (void)dateOnlyHour;
    setText(stored, I_CAL_SUMMARY_PROPERTY, reminder.title, i_cal_property_new_summary);
    setText(stored, I_CAL_DESCRIPTION_PROPERTY, reminder.notes, i_cal_property_new_description);
    // Compares in the user's zone and leaves an equal DUE as stored: 20:00 UTC, shown as 22:00 in
    // Berlin, stays in UTC when only the title changes, and so do any seconds the reminder cannot
    // hold.
    if (readDue(stored, zoneId) != reminder.dueDateComponents) setDue(stored, reminder.dueDateComponents, zoneId);
    setCompletion(stored, reminder.isCompleted, now);
    removeAll(stored, I_CAL_LASTMODIFIED_PROPERTY);
    i_cal_component_take_property(stored, i_cal_property_new_lastmodified(utcTime(now).get()));
}

std::optional<Read> read(ICalComponent* component, const std::string& zoneId) {
    if (!component || i_cal_component_isa(component) != I_CAL_VTODO_COMPONENT) return std::nullopt;
    const gchar* uid = i_cal_component_get_uid(component);
    // Tasks are looked up, changed and removed by uid, so one without it is not reported.
    if (!uid || !*uid) return std::nullopt;
    Read out;
    out.uid = uid;
    out.reminder.title = textOf(i_cal_component_get_summary(component));
    out.reminder.notes = textOf(i_cal_component_get_description(component));
    out.reminder.dueDateComponents = readDue(component, zoneId);
    auto completed = adoptRef(i_cal_component_get_first_property(component, I_CAL_COMPLETED_PROPERTY));
    // A COMPLETED property counts as done even when STATUS is missing.
    out.reminder.isCompleted = i_cal_component_get_status(component) == I_CAL_STATUS_COMPLETED || completed != nullptr;
    out.hasShownAlarm = hasShownAlarm(component);
    return out;
}

} // namespace jotwing::EdsVtodo
