import QtQuick
import Jotwing.Ui

// A hotkey recorder: the button that shows the shortcut ("Alt+X"), or "Press keys..." on an orange
// tint while it waits for one, and the small reset button beside it. The key presses themselves
// are taken by the recorder (`recorder`, a HotkeyRecorderBinding) before any window sees them.
Row {
    id: view
    required property HotkeyRecorderBinding recorder
    property string accessibleName: ""

    spacing: 8

    // The application's own font, for the words around a shortcut.
    FontMetrics { id: applicationFont }

    Item {
        id: button
        objectName: "recorderButton"
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(120, label.implicitWidth + 24)
        height: label.implicitHeight + 12
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: view.accessibleName + ": " + label.text
        Keys.onSpacePressed: view.start()
        Keys.onReturnPressed: view.start()
        Keys.onEnterPressed: view.start()

        Rectangle {
            id: frame
            anchors.fill: parent
            radius: 6
            color: view.recorder.isRecording ? Theme.faded(Theme.accent, 0.1) : Theme.controlBackground
            border.width: 1
            border.color: view.recorder.isRecording ? Theme.accent
                                                    : (Theme.dark ? Qt.rgba(0.6, 0.6, 0.6, 0.35) : Qt.rgba(0.5, 0.5, 0.5, 0.3))
            FocusRing { target: frame; shown: button.activeFocus && !view.recorder.isRecording; cornerRadius: 6 }
        }
        Text {
            id: label
            anchors.centerIn: parent
            text: view.recorder.isRecording ? "Press keys..." : view.recorder.shortcutText
            color: view.recorder.isRecording ? Theme.secondary : Theme.primary
            font.pixelSize: view.recorder.isRecording ? Theme.bodySize : 14
            font.weight: view.recorder.isRecording ? Font.Normal : Font.DemiBold
            font.family: view.recorder.isRecording ? applicationFont.font.family : "DejaVu Sans Mono"
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: view.start()
        }
    }

    Item {
        id: reset
        objectName: "resetButton"
        anchors.verticalCenter: parent.verticalCenter
        width: 22
        height: 22
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: view.recorder.resetHelpText
        Keys.onSpacePressed: view.recorder.resetToDefault()
        Keys.onReturnPressed: view.recorder.resetToDefault()
        Keys.onEnterPressed: view.recorder.resetToDefault()

        Rectangle {
            anchors.fill: parent
            radius: 5
            color: resetArea.pressed ? Theme.separator : (resetArea.containsMouse ? Theme.hover : "transparent")
        }
        Symbol {
            anchors.centerIn: parent
            name: "arrow.counterclockwise"
            color: Theme.secondary
            pointSize: 12
        }
        FocusRing { target: reset; shown: reset.activeFocus; cornerRadius: 5 }
        MouseArea {
            id: resetArea
            anchors.fill: parent
            hoverEnabled: true
            onClicked: view.recorder.resetToDefault()
        }
        HelpTip {
            text: view.recorder.resetHelpText
            visible: resetArea.containsMouse || reset.activeFocus
        }
    }

    function start() {
        button.forceActiveFocus(Qt.MouseFocusReason)
        view.recorder.startRecording()
    }
}
