import QtQuick

// One reminder of the browser: the circle (a green check once completed; a click on it completes
// the reminder) and the title, the notes in at most two lines, and the due date and time with how
// far off it is beside a clock, red when it is past. A right click asks for the row's menu.
Item {
    id: row
    required property int index
    required property string title
    required property string notes
    required property string dueText
    required property bool overdue
    required property bool completed
    property bool selected: false
    property bool last: false
    signal menuRequested(real x, real y)
    signal completeRequested()

    readonly property color dueColor: overdue ? Theme.red : Theme.secondary

    implicitHeight: column.implicitHeight + 16
    Accessible.role: Accessible.ListItem
    Accessible.name: title

    Rectangle {
        anchors.fill: parent
        anchors.margins: 4
        radius: 6
        color: row.selected ? Theme.selection
                            : (area.containsMouse || circleArea.containsMouse ? Theme.hover : "transparent")
    }
    // Under the row's content, so that the completion circle takes its own clicks.
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: (mouse) => { if (mouse.button === Qt.RightButton) row.menuRequested(mouse.x, mouse.y) }
        onPressAndHold: (mouse) => row.menuRequested(mouse.x, mouse.y)
    }
    Column {
        id: column
        x: 14
        y: 8
        width: parent.width - 28
        spacing: 8
        topPadding: 4
        bottomPadding: 4
        Row {
            width: parent.width
            spacing: 8
            Item {
                objectName: "completionCircle"
                width: 18
                height: Math.max(18, titleText.lineHeightOfFirst)
                Accessible.role: Accessible.Button
                Accessible.name: "Mark Complete"
                Symbol {
                    anchors.centerIn: parent
                    name: row.completed ? "checkmark.circle.fill" : "circle"
                    color: row.completed ? Theme.green : Theme.accent
                    pointSize: 14
                    scale: circleArea.pressed ? 0.85 : (circleArea.containsMouse ? 1.12 : 1)
                }
                MouseArea {
                    id: circleArea
                    anchors.fill: parent
                    anchors.margins: -4
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    enabled: !row.completed
                    onClicked: row.completeRequested()
                }
            }
            Text {
                id: titleText
                readonly property real lineHeightOfFirst: fontMetrics.height
                width: parent.width - 26
                text: row.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
                font.pixelSize: Theme.bodySize
                font.strikeout: row.completed
                color: Theme.primary
                FontMetrics { id: fontMetrics; font: titleText.font }
            }
        }
        Text {
            visible: row.notes.length > 0
            width: parent.width
            leftPadding: 25
            text: row.notes
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.pixelSize: Theme.captionSize
            color: Theme.secondary
        }
        Row {
            objectName: "due"
            visible: row.dueText.length > 0
            leftPadding: 25
            spacing: 4
            Symbol { anchors.verticalCenter: parent.verticalCenter; name: "clock"; color: row.dueColor; pointSize: 10 }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: row.dueText
                font.pixelSize: Theme.captionSize
                color: row.dueColor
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
}
