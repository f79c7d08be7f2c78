import QtQuick
import QtQuick.Controls.Basic as T

// A slim scroll bar that shows only when there is more to see, faint until it is used.
T.ScrollBar {
    id: bar
    padding: 3
    visible: size < 1.0
    contentItem: Rectangle {
        implicitWidth: 6
        radius: 3
        color: Theme.tertiary
        opacity: bar.pressed || bar.hovered || bar.active ? 1 : 0.45
        Behavior on opacity { NumberAnimation { duration: 200 } }
    }
}
