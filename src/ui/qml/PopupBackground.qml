import QtQuick

// The rounded card of a menu or pop-up list, with a soft shadow around it.
Item {
    implicitWidth: 168

    SoftShadow {
        target: card
        blur: 12
        corner: 7
        offsetY: 3
        shadowColor: Qt.rgba(0, 0, 0, Theme.dark ? 0.45 : 0.18)
    }
    Rectangle {
        id: card
        anchors.fill: parent
        radius: 7
        color: Theme.dark ? "#333336" : "#fdfdfd"
        border.width: 1
        border.color: Theme.controlBorder
    }
}
