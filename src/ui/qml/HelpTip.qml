import QtQuick
import QtQuick.Controls.Basic as T

// A tooltip in the windows' look, shown after a short delay while `visible` asks for it.
T.ToolTip {
    id: tip
    delay: 600
    padding: 6
    leftPadding: 8
    rightPadding: 8
    y: parent ? parent.height + 4 : 0
    font.pixelSize: Theme.captionSize
    contentItem: Text {
        text: tip.text
        font: tip.font
        color: Theme.primary
    }
    background: Rectangle {
        radius: 5
        color: Theme.dark ? "#3a3a3d" : "#fbfbfb"
        border.width: 1
        border.color: Theme.controlBorder
    }
}
