#pragma once

#include <QObject>

#include <utility>

namespace jotwing::ui {

// How a binding publishes its values to QML: a value is stored, and the property's NOTIFY signal
// emitted, only when it differs from the one QML last read, so that no binding is evaluated again
// for nothing. Members behind one signal go through one ChangeSet, which emits it once.
template <typename Object, typename Signal>
class ChangeSet {
public:
    ChangeSet(Object* owner, Signal changed) : owner_(owner), changed_(changed) {}

    template <typename T, typename U>
    ChangeSet& assign(T& member, U&& value) {
        if (member == value) return *this;
        member = std::forward<U>(value);
        any_ = true;
        return *this;
    }
    // Emits the signal if any member changed; whether one did.
    bool notify() {
        if (any_) Q_EMIT(owner_->*changed_)();
        return any_;
    }

private:
    Object* owner_;
    Signal changed_;
    bool any_ = false;
};

// One member behind its own signal; whether it changed.
template <typename Object, typename Signal, typename T, typename U>
bool assignAndNotify(Object* owner, Signal changed, T& member, U&& value) {
    return ChangeSet(owner, changed).assign(member, std::forward<U>(value)).notify();
}

} // namespace jotwing::ui
