#include "ui/appearance_binding.h"

#include "platform/linux/desktop_appearance.h"
#include "ui/assign_and_notify.h"

#include <QQmlEngine>

namespace jotwing::ui {

AppearanceBinding::AppearanceBinding(QObject* parent) : QObject(parent) {}

void AppearanceBinding::follow(DesktopAppearance& source) {
    if (source_ == &source) return;
    disconnect(connection_);
    source_ = &source;
    connection_ = connect(&source, &DesktopAppearance::darkChanged, this, &AppearanceBinding::read);
    read();
}

void AppearanceBinding::read() {
    if (source_) assignAndNotify(this, &AppearanceBinding::darkChanged, dark_, source_->dark());
}

void followAppearance(QQmlEngine& engine, DesktopAppearance& source) {
    static const int type = qmlTypeId("Jotwing.Ui", 1, 0, "Appearance");
    auto* appearance = type >= 0 ? engine.singletonInstance<AppearanceBinding*>(type) : nullptr;
    if (!appearance) {
        qWarning("Jotwing: the windows' Appearance type is not registered; they keep the light look");
        return;
    }
    appearance->follow(source);
}

} // namespace jotwing::ui
