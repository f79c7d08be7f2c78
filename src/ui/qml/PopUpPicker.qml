pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as T

// A pop-up menu of choices (`options`: a list of {label, value}) showing the chosen one; picking
// one calls `picked(value)`. Space, Return or the arrow keys open it from the keyboard.
T.ComboBox {
    id: control
    property var options: []
    property string value: ""
    signal picked(string value)

    model: options
    textRole: "label"
    valueRole: "value"
    currentIndex: {
        for (let i = 0; i < options.length; ++i) if (options[i].value === value) return i
        return -1
    }
    onActivated: (index) => picked(options[index].value)
    // Wide enough for the longest choice, within what a form row has room for.
    implicitWidth: {
        let widest = 0
        for (let i = 0; i < options.length; ++i) widest = Math.max(widest, metrics.advanceWidth(options[i].label))
        return Math.min(360, Math.max(200, Math.ceil(widest) + leftPadding + rightPadding + 40))
    }
    FontMetrics { id: metrics; font: control.font }
    implicitHeight: 26
    font.pixelSize: Theme.bodySize
    focusPolicy: Qt.StrongFocus

    contentItem: Text {
        leftPadding: 10
        rightPadding: 26
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        text: control.currentIndex >= 0 ? control.displayText : "None installed"
        font: control.font
        color: control.currentIndex >= 0 ? Theme.primary : Theme.secondary
    }
    indicator: Rectangle {
        x: control.width - width - 3
        y: 3
        width: 20
        height: control.height - 6
        radius: 4
        color: Theme.accent
        Symbol {
            anchors.centerIn: parent
            name: "chevron.up.chevron.down"
            color: "white"
            pointSize: 9
        }
    }
    background: Rectangle {
        radius: 6
        color: Theme.controlBackground
        border.width: 1
        border.color: Theme.controlBorder
        FocusRing { target: parent; shown: control.visualFocus; cornerRadius: 6 }
    }
    delegate: T.ItemDelegate {
        id: row
        required property var modelData
        required property int index
        width: control.width - 8
        x: 4
        height: 26
        highlighted: control.highlightedIndex === index
        contentItem: Row {
            spacing: 6
            leftPadding: 4
            Symbol {
                anchors.verticalCenter: parent.verticalCenter
                name: "checkmark"
                color: row.highlighted ? "white" : Theme.primary
                pointSize: 10
                opacity: control.currentIndex === row.index ? 1 : 0
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: row.modelData.label
                font: control.font
                color: row.highlighted ? "white" : Theme.primary
            }
        }
        background: Rectangle {
            radius: 4
            color: row.highlighted ? Theme.accentFill : "transparent"
        }
    }
    popup: T.Popup {
        y: control.height + 2
        width: control.width
        implicitHeight: Math.min(implicitContentHeight + topPadding + bottomPadding, 300)
        padding: 4
        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: control.popup.visible ? control.delegateModel : null
            currentIndex: control.highlightedIndex
        }
        background: PopupBackground {}
    }
}
