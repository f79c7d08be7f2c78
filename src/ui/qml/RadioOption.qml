import QtQuick

// One choice of a radio group: a ring that is filled with the accent while chosen, an optional
// symbol and the label. A click, Space or Return chooses it.
Item {
    id: option
    property string text
    property string symbol: ""
    property bool checked: false
    signal chosen()

    implicitWidth: row.implicitWidth
    implicitHeight: 20
    activeFocusOnTab: true
    Accessible.role: Accessible.RadioButton
    Accessible.name: text
    Accessible.checked: checked
    Keys.onSpacePressed: chosen()
    Keys.onReturnPressed: chosen()
    Keys.onEnterPressed: chosen()

    Row {
        id: row
        anchors.verticalCenter: parent.verticalCenter
        spacing: 7
        Rectangle {
            id: ring
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            radius: 8
            color: option.checked ? Theme.accent : Theme.controlBackground
            border.width: option.checked ? 0 : 1
            border.color: Theme.controlBorder
            Rectangle {
                anchors.centerIn: parent
                width: 6
                height: 6
                radius: 3
                color: "white"
                visible: option.checked
            }
            FocusRing { target: ring; shown: option.activeFocus; cornerRadius: 8 }
        }
        Symbol {
            visible: option.symbol.length > 0
            anchors.verticalCenter: parent.verticalCenter
            name: option.symbol
            color: Theme.secondary
            pointSize: 12
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: option.text
            font.pixelSize: Theme.bodySize
            color: Theme.primary
        }
    }
    MouseArea {
        anchors.fill: parent
        onClicked: option.chosen()
    }
}
