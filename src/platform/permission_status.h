#pragma once

#include <string_view>

namespace jotwing {

// Whether Jotwing may use the microphone, or speech recognition.
enum class PermissionStatus { notDetermined, restricted, denied, granted };

// The state's name as the log writes it.
constexpr std::string_view permissionStatusName(PermissionStatus status) {
    switch (status) {
    case PermissionStatus::notDetermined: return "not determined";
    case PermissionStatus::restricted: return "restricted";
    case PermissionStatus::denied: return "denied";
    case PermissionStatus::granted: return "granted";
    }
    return "unknown";
}

} // namespace jotwing
