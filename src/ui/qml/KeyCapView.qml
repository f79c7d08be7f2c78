import QtQuick

// A drawn key cap with one key's name on it; a long name ("Shift") widens the cap.
Rectangle {
    property alias text: label.text
    width: Math.max(60, label.implicitWidth + 32)
    height: 60
    radius: 8
    color: Qt.rgba(1, 1, 1, 0.1)
    border.width: 2
    border.color: Qt.rgba(1, 1, 1, 0.2)
    Text {
        id: label
        anchors.centerIn: parent
        font.pixelSize: text.length > 1 ? 22 : 28
        font.weight: Font.DemiBold
        color: "white"
    }
}
