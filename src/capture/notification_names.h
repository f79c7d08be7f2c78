#pragma once

#include <string_view>

namespace jotwing::NotificationName {
inline constexpr std::string_view hotkeyChanged = "hotkeyChanged";
inline constexpr std::string_view flowHotkeyChanged = "flowHotkeyChanged";
inline constexpr std::string_view accessibilityPermissionChanged = "accessibilityPermissionChanged";
inline constexpr std::string_view hotkeyRegistrationFailed = "hotkeyRegistrationFailed";
// "saveRemindersTo" changed: reminders are read from and saved to other places from now on.
inline constexpr std::string_view saveRemindersToChanged = "saveRemindersToChanged";
// The hour at which reminders without a time of day are notified has changed.
inline constexpr std::string_view dateOnlyReminderHourChanged = "dateOnlyReminderHourChanged";
} // namespace jotwing::NotificationName
