import QtQuick

// One example phrase with its symbol, in a capsule. It does not react to clicks.
Rectangle {
    id: chip
    required property string icon
    required property string text
    required property bool dark
    required property color accent
    required property color primary

    implicitWidth: row.implicitWidth + 20
    implicitHeight: row.implicitHeight + 12
    radius: height / 2
    color: dark ? Qt.rgba(1, 1, 1, 0.08) : Qt.rgba(0, 0, 0, 0.04)
    border.width: 1
    border.color: dark ? Qt.rgba(1, 1, 1, 0.12) : Qt.rgba(0, 0, 0, 0.08)

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        Symbol {
            anchors.verticalCenter: parent.verticalCenter
            name: chip.icon
            color: chip.accent
            pointSize: 10
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: chip.text
            wrapMode: Text.NoWrap
            font.pixelSize: 11
            font.weight: Font.Medium
            color: chip.primary
            opacity: 0.75
        }
    }
}
