pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Window
import QtQuick.Controls.Basic as T
import Jotwing.Ui

// The settings window: one form whose controls write their preference the moment they change.
// All state comes from `view` (a SettingsBinding).
Window {
    id: window
    required property SettingsBinding view

    title: "Jotwing Settings"
    width: 550
    height: 600
    minimumWidth: 550
    maximumWidth: 550
    minimumHeight: 600
    maximumHeight: 600
    flags: Qt.Window | Qt.WindowTitleHint | Qt.WindowSystemMenuHint | Qt.WindowCloseButtonHint
           | Qt.WindowMinimizeButtonHint | Qt.CustomizeWindowHint
    color: Theme.windowBackground

    // Where the answer to the last change that can be refused is shown.
    property string messagePlace: "folder"

    onActiveChanged: if (active) window.view.reload()
    // qmllint disable unqualified
    Shortcut { sequences: [StandardKey.Cancel, StandardKey.Close]; onActivated: window.close() }
    // qmllint enable unqualified

    component Caption: Text {
        width: parent ? parent.width : implicitWidth
        wrapMode: Text.Wrap
        font.pixelSize: Theme.captionSize
        color: Theme.secondary
    }
    component Headline: Text {
        font.pixelSize: Theme.headlineSize
        font.weight: Font.DemiBold
        color: Theme.primary
    }
    component Secondary: Text {
        font.pixelSize: Theme.bodySize
        color: Theme.secondary
    }
    component Label: Text {
        font.pixelSize: Theme.bodySize
        color: Theme.primary
    }
    component Refusal: Text {
        width: parent ? parent.width : implicitWidth
        wrapMode: Text.Wrap
        font.pixelSize: Theme.captionSize
        font.weight: Font.Medium
        color: Theme.red
    }

    Flickable {
        id: scroller
        objectName: "scroller"
        anchors.fill: parent
        contentHeight: form.implicitHeight + 40
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        T.ScrollBar.vertical: ThinScrollBar {}

        // Keeps the control that gets the keyboard focus in view.
        function reveal(item) {
            const p = item.mapToItem(form, 0, 0)
            if (p.y - 20 < contentY) contentY = Math.max(0, p.y - 20)
            else if (p.y + item.height + 20 > contentY + height)
                contentY = Math.min(contentHeight - height, p.y + item.height + 20 - height)
        }
        Connections {
            target: window
            function onActiveFocusItemChanged() {
                const item = window.activeFocusItem
                if (item && item !== scroller.contentItem) scroller.reveal(item)
            }
        }

        Column {
            id: form
            x: 20
            y: 20
            width: scroller.width - 40
            spacing: 18

            FormSection {
                width: form.width
                header: "Capture"
                Column {
                    width: parent.width
                    spacing: 8
                    topPadding: 4
                    bottomPadding: 4
                    Headline { text: "Global Hotkey" }
                    Row {
                        spacing: 8
                        Secondary { anchors.verticalCenter: parent.verticalCenter; text: "Press to capture:" }
                        HotkeyRecorderView {
                            objectName: "captureRecorder"
                            recorder: window.view.captureRecorder
                            accessibleName: "Capture hotkey"
                        }
                    }
                    Refusal { objectName: "captureConflict"; visible: text.length > 0; text: window.view.captureRecorder.conflict }
                    Caption {
                        objectName: "captureDesktopTrigger"
                        visible: window.view.captureDesktopTrigger.length > 0
                        text: "Your desktop: " + window.view.captureDesktopTrigger
                    }
                    Caption { text: "Click the hotkey box and press your desired key combination" }
                }
            }

            FormSection {
                width: form.width
                header: "Flow Mode"
                footer: "Real-time dictation that types into any app. Press the hotkey to start, press again to stop."
                Column {
                    width: parent.width
                    spacing: 8
                    topPadding: 4
                    bottomPadding: 4
                    Row {
                        spacing: 6
                        Symbol { anchors.verticalCenter: parent.verticalCenter; name: "waveform"; color: Theme.accent; pointSize: 15 }
                        Headline { anchors.verticalCenter: parent.verticalCenter; text: "Flow Mode Hotkey" }
                    }
                    Row {
                        spacing: 8
                        Secondary { anchors.verticalCenter: parent.verticalCenter; text: "Press to dictate:" }
                        HotkeyRecorderView {
                            objectName: "flowRecorder"
                            recorder: window.view.flowRecorder
                            accessibleName: "Flow Mode hotkey"
                        }
                    }
                    Refusal { objectName: "flowConflict"; visible: text.length > 0; text: window.view.flowRecorder.conflict }
                    Caption {
                        objectName: "flowDesktopTrigger"
                        visible: window.view.flowDesktopTrigger.length > 0
                        text: "Your desktop: " + window.view.flowDesktopTrigger
                    }
                    PushButton {
                        objectName: "openDesktopShortcuts"
                        visible: window.view.canOpenDesktopShortcuts
                        text: "Change in Desktop Settings..."
                        onClicked: window.view.openDesktopShortcuts()
                    }
                    Caption { text: "Types directly into any focused text field as you speak" }
                }
            }

            FormSection {
                width: form.width
                header: "Behavior"
                footer: "Auto-detect: Phrases like 'remind me to...' create reminders, everything else becomes notes."
                Row {
                    spacing: 12
                    Label { width: 120; text: "Default Action"; topPadding: 1 }
                    Column {
                        spacing: 6
                        Repeater {
                            model: window.view.defaultActionOptions
                            RadioOption {
                                required property var modelData
                                objectName: "defaultAction-" + modelData.value
                                text: modelData.label
                                checked: window.view.defaultAction === modelData.value
                                onChosen: window.view.defaultAction = modelData.value
                            }
                        }
                    }
                }
            }

            FormSection {
                width: form.width
                footer: "Appends each capture to a dated note (e.g., 'Daily Log - 2025-11-18') for quick journaling."
                Item {
                    width: parent.width
                    height: 22
                    Label { anchors.verticalCenter: parent.verticalCenter; text: "Append to Daily Log" }
                    ToggleSwitch {
                        objectName: "appendToDailyLog"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        accessibleName: "Append to Daily Log"
                        checked: window.view.appendToDailyLog
                        onToggled: (on) => window.view.appendToDailyLog = on
                    }
                }
            }

            FormSection {
                width: form.width
                header: "Notes Storage"
                footer: "Notes Folder: each note is also written as a Markdown file into the notes folder below. Jotwing Only: notes stay in Jotwing's own store on this computer."
                Row {
                    spacing: 12
                    Label { width: 120; text: "Save Location"; topPadding: 1 }
                    Column {
                        spacing: 6
                        Repeater {
                            model: window.view.saveLocationOptions
                            RadioOption {
                                required property var modelData
                                objectName: "saveNotesTo-" + modelData.value
                                text: modelData.label
                                symbol: modelData.icon
                                checked: window.view.saveNotesTo === modelData.value
                                onChosen: window.view.saveNotesTo = modelData.value
                            }
                        }
                    }
                }
                Row {
                    objectName: "syncHint"
                    visible: window.view.showsSyncHint
                    spacing: 6
                    topPadding: 4
                    Symbol { anchors.verticalCenter: parent.verticalCenter; name: "checkmark.circle.fill"; color: Theme.green; pointSize: 12 }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(implicitWidth, form.width - 60)
                        text: window.view.syncHintText
                        elide: Text.ElideMiddle
                        font.pixelSize: Theme.captionSize
                        color: Theme.secondary
                    }
                }
            }

            FormSection {
                width: form.width
                header: "Reminders"
                Column {
                    width: parent.width
                    spacing: 8
                    topPadding: 4
                    bottomPadding: 4
                    Row {
                        spacing: 6
                        Symbol { anchors.verticalCenter: parent.verticalCenter; name: "bell.badge.fill"; color: Theme.accent; pointSize: 14 }
                        Headline { anchors.verticalCenter: parent.verticalCenter; text: "Reminders Integration" }
                    }
                    Caption {
                        text: window.view.saveRemindersTo === "desktop"
                              ? "✓ In the desktop's task lists, synced by its accounts, with a notification when due"
                              : "✓ Kept by Jotwing, with a desktop notification when due"
                    }
                    Caption { text: "✓ Detects: 'tomorrow', 'in 2 hours', 'Monday morning'" }
                    Caption { text: "✓ Saves to 'Jotwing Inbox' list" }
                    Item {
                        width: parent.width
                        height: 26
                        Label { anchors.verticalCenter: parent.verticalCenter; text: "Save reminders to" }
                        PopUpPicker {
                            objectName: "saveRemindersTo"
                            anchors.right: parent.right
                            options: window.view.saveRemindersToOptions
                            value: window.view.saveRemindersTo
                            Accessible.name: "Save reminders to"
                            onPicked: (value) => window.view.saveRemindersTo = value
                        }
                    }
                    Caption {
                        objectName: "reminderDestination"
                        text: window.view.reminderDestination
                    }
                    PushButton {
                        objectName: "moveReminders"
                        visible: window.view.offersReminderMove
                        text: window.view.reminderMoveTitle
                        onClicked: window.view.moveRemindersToDesktop()
                    }
                    Caption {
                        objectName: "reminderMoveResult"
                        visible: text.length > 0
                        text: window.view.reminderMoveResult
                    }
                }
                Item {
                    width: parent.width
                    height: 26
                    Label { anchors.verticalCenter: parent.verticalCenter; text: "Reminders without a time" }
                    PopUpPicker {
                        objectName: "dateOnlyReminderHour"
                        anchors.right: parent.right
                        options: window.view.dateOnlyReminderHourOptions
                        value: window.view.dateOnlyReminderHour
                        Accessible.name: "Notify reminders without a time at"
                        onPicked: (value) => window.view.dateOnlyReminderHour = value
                    }
                }
                Caption { text: "A reminder for a day, such as 'tomorrow', is notified at this hour of that day." }
            }

            FormSection {
                width: form.width
                header: "Speech Recognition"
                footer: "Speech is recognised offline by PocketSphinx: your voice never leaves this computer."
                Item {
                    width: parent.width
                    height: 26
                    Label { anchors.verticalCenter: parent.verticalCenter; text: "Speech Model" }
                    PopUpPicker {
                        objectName: "speechModel"
                        anchors.right: parent.right
                        options: window.view.speechModelOptions
                        value: window.view.speechModel
                        onPicked: (value) => window.view.speechModel = value
                    }
                }
            }

            FormSection {
                width: form.width
                header: "Startup"
                footer: "Adds Jotwing to the programs your desktop starts when you log in."
                Item {
                    width: parent.width
                    height: 22
                    Label { anchors.verticalCenter: parent.verticalCenter; text: "Start at login" }
                    ToggleSwitch {
                        objectName: "startAtLogin"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        accessibleName: "Start at login"
                        checked: window.view.startAtLogin
                        onToggled: (on) => { window.messagePlace = "startup"; window.view.startAtLogin = on }
                    }
                }
                Refusal { visible: text.length > 0 && window.messagePlace === "startup"; text: window.view.message }
            }

            FormSection {
                width: form.width
                header: "Notes Folder"
                footer: "Notes are written into this folder as Markdown files. An existing Markdown vault works: what is there is never overwritten."
                Row {
                    width: parent.width
                    spacing: 8
                    T.TextField {
                        id: folderField
                        objectName: "notesFolder"
                        width: parent.width - chooseButton.width - parent.spacing
                        height: 26
                        text: window.view.notesFolder
                        font.pixelSize: Theme.bodySize
                        color: Theme.primary
                        selectionColor: Theme.selection
                        selectedTextColor: Theme.primary
                        leftPadding: 8
                        rightPadding: 8
                        verticalAlignment: TextInput.AlignVCenter
                        Accessible.name: "Notes folder"
                        background: Rectangle {
                            radius: 6
                            color: Theme.controlBackground
                            border.width: 1
                            border.color: folderField.activeFocus ? Theme.focusRing : Theme.controlBorder
                        }
                        onAccepted: { window.messagePlace = "folder"; if (window.view.setNotesFolder(text)) text = Qt.binding(() => window.view.notesFolder) }
                        onActiveFocusChanged: if (!activeFocus) text = Qt.binding(() => window.view.notesFolder)
                    }
                    PushButton {
                        id: chooseButton
                        objectName: "chooseFolder"
                        text: "Choose..."
                        onClicked: { window.messagePlace = "folder"; window.view.chooseNotesFolder(window) }
                    }
                }
                Refusal {
                    objectName: "folderMessage"
                    visible: text.length > 0 && window.messagePlace === "folder"
                    text: window.view.message
                }
            }
        }
    }
}
