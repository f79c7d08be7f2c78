/*
 * Copies a browser's state into the members QML reads, with at most one stateChanged for the whole
 * set. Each publish() replaces everything, so a field left at its default clears what was shown
 * before.
 */
#include "ui/browser_binding.h"

#include "ui/assign_and_notify.h"

namespace jotwing::ui {

BrowserBinding::BrowserBinding(QAbstractItemModel& rows, QObject* parent) : QObject(parent), rows_(&rows) {}

BrowserBinding::~BrowserBinding() = default;

void BrowserBinding::publish(State state) {
    ChangeSet(this, &BrowserBinding::stateChanged)
        .assign(countText_, std::move(state.countText))
        .assign(showsEmptyState_, state.showsEmptyState)
        .assign(emptyTitle_, std::move(state.emptyTitle))
        .assign(emptyHint_, std::move(state.emptyHint))
        .assign(notice_, std::move(state.notice))
        .notify();
}

} // namespace jotwing::ui
