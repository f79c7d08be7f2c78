#pragma once

#include "base/log.h"
#include "platform/preferences.h"

#include <functional>
#include <string_view>

namespace jotwing {

// Where reminders go, as "saveRemindersTo" says: Jotwing's own store only, or the desktop's task
// lists (with Jotwing's store beside them for what it holds). Main thread only.
namespace ReminderPlace {

inline constexpr std::string_view jotwingOnly = "jotwing";
inline constexpr std::string_view desktopTaskLists = "desktop";

// Whether the desktop's task lists are chosen; an unknown value reads as Jotwing only.
bool desktopChosen(Preferences& preferences);

// Decides, once, where reminders go when nothing is stored yet: an installation that has run
// before (`existingInstall`: its own store exists) stays with Jotwing's store, as before; a new one
// takes the desktop's task lists where the session has them (`desktopAnswers`, asked only then).
// Stores and logs the decision.
void decideOnce(Preferences& preferences, const std::function<bool()>& existingInstall,
                const std::function<bool()>& desktopAnswers, Log& log);

} // namespace ReminderPlace

} // namespace jotwing
