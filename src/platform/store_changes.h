#pragma once

#include "base/subscription.h"

#include <functional>

namespace jotwing {

// Tells that the data of a store may have changed: saved through another store object of this
// process or by another process. Main thread only; the handler runs on the main thread.
class StoreChanges {
public:
    virtual ~StoreChanges() = default;
    [[nodiscard]] virtual Subscription observeChanges(std::function<void()> handler) = 0;
};

} // namespace jotwing
