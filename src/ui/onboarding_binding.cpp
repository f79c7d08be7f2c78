/*
 * Copies the state of the tutorial's view model into plain members that QML reads as properties.
 * Changes published by the model request a refresh, while the actions called from QML run on the
 * model first and then refresh through the same helper. Each refresh reads the state again and
 * reports it through one change set.
 */
#include "ui/onboarding_binding.h"

#include "ui/assign_and_notify.h"

#include <QVariantMap>

namespace jotwing::ui {

OnboardingBinding::OnboardingBinding(QObject* parent) : QObject(parent), refresh_(this, [this] { refresh(); }) {}

// Members go in reverse order of declaration: the subscriptions end first, before the refresh
// helper their callbacks use and the model they watch.
OnboardingBinding::~OnboardingBinding() = default;

// `model` must not be null, since its values are subscribed to at once. The old subscriptions are
// dropped first, as they belong to the model that the next assignment destroys.
void OnboardingBinding::setModel(std::unique_ptr<OnboardingViewModel> model) {
    subscriptions_.clear();
    model_ = std::move(model);
    auto later = [this](const auto&) { refresh_.request(); };
    subscriptions_.push_back(model_->currentStep.subscribeChanges(later));
    subscriptions_.push_back(model_->showHotkeyPulse.subscribeChanges(later));
    subscriptions_.push_back(model_->revision.subscribeChanges(later));
    refresh();
}

int OnboardingBinding::stepCount() const { return OnboardingViewModel::stepCount; }

void OnboardingBinding::refresh() {
    ChangeSet changes(this, &OnboardingBinding::stateChanged);
    QVariantList permissionRows;
    if (model_) {
        const OnboardingStep step = model_->step();
        QStringList keyCaps;
        for (const auto& part : model_->keyCaps()) keyCaps << QString::fromStdString(part);
        changes.assign(currentStep_, model_->currentStep.get())
            .assign(title_, QString::fromStdString(step.title))
            .assign(description_, QString::fromStdString(step.description))
            .assign(icon_, QString::fromStdString(step.icon))
            .assign(action_, QString::fromStdString(step.action))
            .assign(keyCaps_, std::move(keyCaps))
            .assign(hasBackButton_, model_->hasBackButton())
            .assign(showsKeyCaps_, model_->showsKeyCaps())
            .assign(showsPermissionRows_, model_->showsPermissionRows())
            .assign(showHotkeyPulse_, model_->showHotkeyPulse.get());
        // Asked afresh whenever the permissions page is drawn.
        if (model_->showsPermissionRows()) {
            for (const auto& row : model_->permissionRows())
                permissionRows.push_back(QVariantMap{{QStringLiteral("icon"), QString::fromStdString(row.icon)},
                                                     {QStringLiteral("text"), QString::fromStdString(row.text)},
                                                     {QStringLiteral("granted"), row.granted}});
        }
    }
    // Assigned outside the model check, so that leaving the permissions page, or having no model,
    // empties the list instead of keeping old rows.
    changes.assign(permissionRows_, std::move(permissionRows)).notify();
}

void OnboardingBinding::appear() {
    if (!model_) return;
    model_->appear();
    refresh_.now();
}

void OnboardingBinding::back() {
    if (!model_) return;
    model_->back();
    refresh_.now();
}

void OnboardingBinding::primaryAction() {
    if (!model_) return;
    model_->primaryAction();
    refresh_.now();
}

} // namespace jotwing::ui
