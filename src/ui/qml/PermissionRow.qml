import QtQuick

// One line of the tutorial's permissions page: the permission's symbol and name, and a green
// check when it is granted or an empty circle when not.
Rectangle {
    id: row
    property string icon
    property string text
    property bool granted: false

    width: 300
    height: Math.max(24, name.implicitHeight) + 20
    radius: 8
    color: Qt.rgba(1, 1, 1, 0.05)
    Accessible.role: Accessible.StaticText
    Accessible.name: text + (granted ? ", granted" : ", not granted")

    Item {
        id: iconBox
        x: 16
        width: 24
        height: parent.height
        Symbol {
            anchors.centerIn: parent
            name: row.icon
            color: Qt.rgba(0.97, 0.39, 0, 1)
            pointSize: 16
        }
    }
    Text {
        id: name
        anchors.left: iconBox.right
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: row.text
        font.pixelSize: 15
        font.weight: Font.Medium
        color: "white"
    }
    Symbol {
        objectName: "status-" + row.text
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        name: row.granted ? "checkmark.circle.fill" : "circle"
        color: row.granted ? "#30d158" : Qt.rgba(0.4, 0.4, 0.4, 1)
        pointSize: 18
    }
}
