#pragma once

#include "platform/app_activation.h"

namespace jotwing::test {

// Delivers the requests of other processes when the test asks.
class FakeAppActivation final : public AppActivation {
public:
    void setHandlers(Handlers h) override { handlers = std::move(h); }

    void activate() const { run(handlers.onActivate); }
    void toggle() const { run(handlers.onToggle); }
    void flow() const { run(handlers.onFlow); }

    Handlers handlers;

private:
    static void run(const std::function<void()>& f) {
        if (f) f();
    }
};

} // namespace jotwing::test
