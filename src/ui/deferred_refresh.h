#pragma once

#include <QMetaObject>
#include <QObject>

#include <functional>

namespace jotwing::ui {

// Published values tell their subscribers before they store the new value; a binding that reads
// its model's getters (which may combine several values) does so once the change is complete:
// later on the same main-thread pass, once for any number of changes.
class DeferredRefresh {
public:
    DeferredRefresh(QObject* owner, std::function<void()> refresh) : owner_(owner), refresh_(std::move(refresh)) {}

    void request() {
        if (pending_) return;
        pending_ = true;
        QMetaObject::invokeMethod(
            owner_,
            [this] {
                if (!pending_) return; // read already by now()
                pending_ = false;
                refresh_();
            },
            Qt::QueuedConnection);
    }
    // Reads at once (a change the binding made itself).
    void now() {
        pending_ = false;
        refresh_();
    }

private:
    QObject* owner_;
    std::function<void()> refresh_;
    bool pending_ = false;
};

} // namespace jotwing::ui
