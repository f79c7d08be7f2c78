import QtQuick
import QtQuick.Controls.Basic as T

// A bordered push button of the windows, in the desktop's light or dark Theme. Space and Return
// press it while it has the keyboard focus.
T.Button {
    id: control
    property string symbol: ""
    property bool prominent: false

    focusPolicy: Qt.StrongFocus
    padding: 6
    leftPadding: symbol.length > 0 && text.length === 0 ? 6 : 14
    rightPadding: leftPadding
    font.pixelSize: Theme.bodySize
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    contentItem: Row {
        spacing: 6
        Symbol {
            visible: control.symbol.length > 0
            anchors.verticalCenter: parent.verticalCenter
            name: control.symbol
            color: control.prominent ? "white" : Theme.primary
            pointSize: 12
        }
        Text {
            visible: control.text.length > 0
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            font: control.font
            color: control.prominent ? "white" : Theme.primary
        }
    }
    background: Rectangle {
        implicitHeight: 26
        radius: 6
        color: control.prominent ? (control.down ? Qt.darker(Theme.accentFill, 1.15) : Theme.accentFill)
                                 : (control.down ? Theme.separator : Theme.controlBackground)
        border.width: control.prominent ? 0 : 1
        border.color: Theme.controlBorder
        FocusRing { target: parent; shown: control.visualFocus; cornerRadius: 6 }
    }
}
