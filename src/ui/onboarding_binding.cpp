/*
 * Turns the tutorial's view model into Qt properties. The model comes through setModel() after
 * construction, because its dismiss action refers to this binding; until then the actions do
 * nothing and the current step is 0. Model changes request a deferred refresh, while the user's
 * own actions call now() on it after the model has moved on.
 */
#include "ui/onboarding_binding.h"

#include <QVariantMap>

namespace jotwing::ui {

OnboardingBinding::OnboardingBinding(QObject* parent) : QObject(parent), refresh_(this, [this] { refresh(); }) {}

OnboardingBinding::~OnboardingBinding() = default;

void OnboardingBinding::setModel(std::unique_ptr<OnboardingViewModel> model) {
    // The subscriptions go first, because the assignment below destroys the old model they were
    // made on.
    subscriptions_.clear();
    model_ = std::move(model);
    auto later = [this](const auto&) { refresh_.request(); };
    subscriptions_.push_back(model_->currentStep.subscribeChanges(later));
    subscriptions_.push_back(model_->showHotkeyPulse.subscribeChanges(later));
    subscriptions_.push_back(model_->revision.subscribeChanges(later));
    refresh();
}

int OnboardingBinding::currentStep() const { return model_ ? model_->currentStep.get() : 0; }
int OnboardingBinding::stepCount() const { return OnboardingViewModel::stepCount; }

void OnboardingBinding::refresh() {
    if (model_) {
        const OnboardingStep step = model_->step();
        title_ = QString::fromStdString(step.title);
        description_ = QString::fromStdString(step.description);
        icon_ = QString::fromStdString(step.icon);
        action_ = QString::fromStdString(step.action);
        // The caps are appended one by one, so without this every refresh would add them again.
        keyCaps_.clear();
        for (const auto& part : model_->keyCaps()) keyCaps_ << QString::fromStdString(part);
    }
    // Emptied on every refresh, also when the page has no permission rows, so that leaving the
    // permissions page leaves none behind.
    permissionRows_.clear();
    // Asked afresh whenever the permissions page is drawn.
    if (model_ && model_->showsPermissionRows()) {
        for (const auto& row : model_->permissionRows())
            permissionRows_.push_back(QVariantMap{{QStringLiteral("icon"), QString::fromStdString(row.icon)},
                                                  {QStringLiteral("text"), QString::fromStdString(row.text)},
                                                  {QStringLiteral("granted"), row.granted}});
    }
    Q_EMIT stateChanged();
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
