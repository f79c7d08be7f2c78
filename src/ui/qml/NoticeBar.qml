import QtQuick

// A message about the last action (a note or reminder that was already gone), at the foot of a
// browser, until it is dismissed or the next action.
Rectangle {
    id: bar
    property string text
    signal dismissed()

    visible: text.length > 0
    height: visible ? message.implicitHeight + 16 : 0
    radius: 8
    color: Theme.dark ? "#3a2f2c" : "#fff1ec"
    border.width: 1
    border.color: Theme.faded(Theme.red, 0.35)

    Symbol {
        id: mark
        x: 10
        anchors.verticalCenter: parent.verticalCenter
        name: "exclamationmark.circle"
        color: Theme.red
        pointSize: 13
    }
    Text {
        id: message
        objectName: "notice"
        anchors.left: mark.right
        anchors.leftMargin: 8
        anchors.right: close.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        wrapMode: Text.Wrap
        text: bar.text
        font.pixelSize: Theme.captionSize + 1
        color: Theme.primary
    }
    Item {
        id: close
        anchors.right: parent.right
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        width: 20
        height: 20
        Accessible.role: Accessible.Button
        Accessible.name: "Dismiss"
        Symbol { anchors.centerIn: parent; name: "xmark"; color: Theme.secondary; pointSize: 9 }
        MouseArea { anchors.fill: parent; onClicked: bar.dismissed() }
    }
}
