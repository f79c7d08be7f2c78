/*
 * Joins each QML engine's singleton to its appearance source, whichever arrives first: both are
 * kept in a per-engine record, and the later arrival makes the connection.
 */
#include "ui/appearance_binding.h"

#include "ui/assign_and_notify.h"
#include "ui/desktop_appearance.h"

#include <QHash>
#include <QQmlEngine>

namespace jotwing::ui {

namespace {

// What an engine's windows follow, and the engine's singleton once its QML asked for it (the
// engine makes it then, and owns it).
struct EngineLook {
    QPointer<DesktopAppearance> source;
    QPointer<AppearanceBinding> binding;
};

// The entry goes with its engine, so a new engine at the same address starts empty. Use the
// reference before adding another engine, as a hash insertion can move entries.
EngineLook& lookOf(QQmlEngine& engine) {
    static QHash<const QQmlEngine*, EngineLook> looks;
    if (!looks.contains(&engine))
        QObject::connect(&engine, &QObject::destroyed, [key = &engine] { looks.remove(key); });
    return looks[&engine];
}

} // namespace

AppearanceBinding* AppearanceBinding::create(QQmlEngine* engine, QJSEngine*) {
    auto* binding = new AppearanceBinding;
    EngineLook& look = lookOf(*engine);
    look.binding = binding;
    if (look.source) binding->follow(*look.source);
    return binding;
}

void AppearanceBinding::follow(DesktopAppearance& source) {
    if (source_ == &source) return;
    disconnect(connection_);
    source_ = &source;
    connection_ = connect(&source, &DesktopAppearance::darkChanged, this, &AppearanceBinding::read);
    // The signal reports only later changes, so the current look is read now.
    read();
}

void AppearanceBinding::read() {
    // A destroyed source reads as null, leaving dark_ unchanged.
    if (source_) assignAndNotify(this, &AppearanceBinding::darkChanged, dark_, source_->dark());
}

void followAppearance(QQmlEngine& engine, DesktopAppearance& source) {
    EngineLook& look = lookOf(engine);
    look.source = &source;
    if (look.binding) look.binding->follow(source);
}

} // namespace jotwing::ui
