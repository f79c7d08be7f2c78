#pragma once

#include <optional>
#include <string>

namespace jotwing {

// Keeps the one restore token that lets the desktop grant typing again without asking.
class RestoreTokenStore {
public:
    virtual ~RestoreTokenStore() = default;
    virtual std::optional<std::string> read() = 0;
    // Replaces the stored token; false when it could not be stored.
    virtual bool write(const std::string& token) = 0;
    virtual void remove() = 0;
};

} // namespace jotwing
