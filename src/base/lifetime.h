#pragma once

#include <memory>
#include <utility>

namespace jotwing {

// What an owner hands to posted jobs and callbacks instead of itself: they hold it weakly and
// do nothing once the owner is gone. Keep it as the owner's last member (or `end` it first in
// the destructor). Main thread only, except `watch` results, which may travel to other threads.
class Lifetime {
public:
    using Watch = std::weak_ptr<const char>;

    Watch watch() const { return token_; }
    void end() { token_.reset(); }

    // `job` made to run only while this lifetime lasts.
    template <typename F>
    auto guard(F job) const {
        return [alive = watch(), job = std::move(job)](auto&&... args) {
            if (!alive.expired()) job(std::forward<decltype(args)>(args)...);
        };
    }

private:
    std::shared_ptr<const char> token_ = std::make_shared<const char>('\0');
};

} // namespace jotwing
