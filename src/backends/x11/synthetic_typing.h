#pragma once

#include <atomic>
#include <chrono>

namespace jotwing {

// Marks the spans in which this process posts synthetic key events (Flow Mode's typing), so that
// our own system-wide key monitor can ignore what it records of them. The server reports recorded
// events a little after they were sent, so a span counts as open for a short grace time after it
// ended. Any thread.
class SyntheticTyping {
public:
    static constexpr std::chrono::milliseconds grace{150};

    // Open while it exists.
    class Scope {
    public:
        Scope() { depth().fetch_add(1); }
        ~Scope() {
            lastEnd().store(std::chrono::steady_clock::now().time_since_epoch().count());
            depth().fetch_sub(1);
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };

    static bool active() {
        if (depth().load() > 0) return true;
        const auto end = std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(lastEnd().load()));
        return std::chrono::steady_clock::now() - end < grace;
    }

private:
    static std::atomic<int>& depth() {
        static std::atomic<int> d{0};
        return d;
    }
    static std::atomic<std::chrono::steady_clock::rep>& lastEnd() {
        static std::atomic<std::chrono::steady_clock::rep> e{0}; // the clock's epoch: long past
        return e;
    }
};

} // namespace jotwing
