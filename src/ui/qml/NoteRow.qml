import QtQuick

// One note of the browser: its text (at most three lines), the orange "Daily Log" label on a
// daily-log record, and when it was created, relative to now. A right click asks for the row's
// menu.
Item {
    id: row
    required property int index
    required property string noteText
    required property bool dailyLog
    required property string relativeDate
    property bool selected: false
    property bool last: false
    signal menuRequested(real x, real y)

    implicitHeight: column.implicitHeight + 16
    Accessible.role: Accessible.ListItem
    Accessible.name: noteText

    Rectangle {
        anchors.fill: parent
        anchors.margins: 4
        radius: 6
        color: row.selected ? Theme.selection : (area.containsMouse ? Theme.hover : "transparent")
    }
    Column {
        id: column
        x: 14
        y: 8
        width: parent.width - 28
        spacing: 8
        topPadding: 4
        bottomPadding: 4
        Text {
            width: parent.width
            text: row.noteText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            font.pixelSize: Theme.bodySize
            color: Theme.primary
        }
        Item {
            width: parent.width
            height: Math.max(label.implicitHeight, date.implicitHeight)
            Row {
                id: label
                visible: row.dailyLog
                spacing: 4
                anchors.verticalCenter: parent.verticalCenter
                Symbol { anchors.verticalCenter: parent.verticalCenter; name: "calendar"; color: Theme.accent; pointSize: 10 }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Daily Log"
                    font.pixelSize: Theme.caption2Size
                    font.weight: Font.Medium
                    color: Theme.accentText
                }
            }
            Text {
                id: date
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: row.relativeDate
                font.pixelSize: Theme.captionSize
                color: Theme.secondary
            }
        }
    }
    Rectangle {
        visible: !row.last
        anchors.bottom: parent.bottom
        x: 14
        width: parent.width - 28
        height: 1
        color: Theme.separator
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: (mouse) => { if (mouse.button === Qt.RightButton) row.menuRequested(mouse.x, mouse.y) }
        onPressAndHold: (mouse) => row.menuRequested(mouse.x, mouse.y)
    }
}
