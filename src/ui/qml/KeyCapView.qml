import QtQuick

// A drawn key cap with one sign on it.
Rectangle {
    property alias text: label.text
    width: 60
    height: 60
    radius: 8
    color: Qt.rgba(1, 1, 1, 0.1)
    border.width: 2
    border.color: Qt.rgba(1, 1, 1, 0.2)
    Text {
        id: label
        anchors.centerIn: parent
        font.pixelSize: 28
        font.weight: Font.DemiBold
        color: "white"
    }
}
