import QtQuick

// The accent ring around a control that has the keyboard focus: put it inside the control's
// frame (`target`) and say when it shows.
Rectangle {
    required property Item target
    property bool shown: false
    property real cornerRadius: 6

    anchors.fill: target
    anchors.margins: -3
    color: "transparent"
    border.width: 2
    border.color: Theme.focusRing
    radius: cornerRadius + 3
    visible: shown
}
