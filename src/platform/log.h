#pragma once

#include <string_view>

namespace jotwing {

// One line per event, no levels, no time stamps. Callable from any thread.
class Log {
public:
    virtual ~Log() = default;
    virtual void line(std::string_view text) = 0;
};

// Standard output, flushed per line.
class StdoutLog final : public Log {
public:
    void line(std::string_view text) override;
};

} // namespace jotwing
