import QtQuick
import QtQuick.Controls.Basic as T

// A bordered push button of the windows, in the desktop's light or dark look. Space and Return
// press it while it has the keyboard focus.
T.Button {
    id: control
    required property QtObject theme
    property string symbol: ""
    property bool prominent: false

    focusPolicy: Qt.StrongFocus
    padding: 6
    leftPadding: symbol.length > 0 && text.length === 0 ? 6 : 14
    rightPadding: leftPadding
    font.pixelSize: theme.bodySize
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    contentItem: Row {
        spacing: 6
        Symbol {
            visible: control.symbol.length > 0
            anchors.verticalCenter: parent.verticalCenter
            name: control.symbol
            color: control.prominent ? "white" : control.theme.primary
            pointSize: 12
        }
        Text {
            visible: control.text.length > 0
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            font: control.font
            color: control.prominent ? "white" : control.theme.primary
        }
    }
    background: Rectangle {
        implicitHeight: 26
        radius: 6
        color: control.prominent ? (control.down ? Qt.darker(control.theme.accentFill, 1.15) : control.theme.accentFill)
                                 : (control.down ? control.theme.separator : control.theme.controlBackground)
        border.width: control.prominent ? 0 : 1
        border.color: control.theme.controlBorder
        FocusRing { target: parent; theme: control.theme; shown: control.visualFocus; cornerRadius: 6 }
    }
}
