#pragma once

#include "platform/autostart.h"

namespace jotwing::test {

// An autostart entry in memory; `failing` makes every change fail and leaves the state.
class FakeAutostart final : public Autostart {
public:
    bool isEnabled() const override { return enabled; }
    bool setEnabled(bool value) override {
        ++changes;
        if (failing) return false;
        enabled = value;
        return true;
    }
    bool enabled = false;
    bool failing = false;
    int changes = 0;
};

} // namespace jotwing::test
