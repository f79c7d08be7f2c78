import QtQuick
import QtQuick.Window
import QtQuick.Controls.Basic as T

// The reminders browser: the open reminders of "Jotwing Inbox", the count and a refresh button,
// and per reminder a menu to mark it complete or delete it. All state comes from `view` (a
// RemindersViewerBinding).
Window {
    id: window
    required property QtObject view
    required property QtObject scheme

    title: "Jotwing - Reminders"
    width: 600
    height: 500
    minimumWidth: 500
    minimumHeight: 400
    // Titled, closable, minimisable and resizable, with its own taskbar entry.
    flags: Qt.Window | Qt.WindowTitleHint | Qt.WindowSystemMenuHint | Qt.WindowMinMaxButtonsHint
           | Qt.WindowCloseButtonHint | Qt.CustomizeWindowHint
    color: look.windowBackground

    Theme { id: look; dark: window.scheme.dark }

    Component.onCompleted: view.fetchReminders()
    Shortcut { sequences: [StandardKey.Cancel, StandardKey.Close]; onActivated: window.close() }
    Shortcut { sequence: StandardKey.Refresh; onActivated: view.fetchReminders() }

    // Toolbar: the title, the count and the refresh button.
    Rectangle {
        id: toolbar
        width: parent.width
        height: 44
        color: look.toolbarBackground
        Text {
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            text: "Reminders"
            font.pixelSize: 15
            font.weight: Font.Bold
            color: look.primary
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            Text {
                objectName: "count"
                anchors.verticalCenter: parent.verticalCenter
                text: view.countText
                font.pixelSize: look.captionSize
                color: look.secondary
            }
            PushButton {
                id: refresh
                objectName: "refreshButton"
                anchors.verticalCenter: parent.verticalCenter
                theme: look
                symbol: "arrow.clockwise"
                Accessible.name: "Refresh"
                onClicked: view.fetchReminders()
                KeyNavigation.tab: list.count > 0 ? list : refresh
            }
        }
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: look.separator }
    }

    Item {
        id: content
        anchors.top: toolbar.bottom
        anchors.bottom: notice.top
        anchors.bottomMargin: notice.visible ? 8 : 0
        width: parent.width

        Rectangle {
            id: card
            visible: list.count > 0
            anchors.fill: parent
            anchors.margins: 12
            radius: 10
            color: look.groupBackground
            border.width: 1
            border.color: look.groupBorder
        }
        ListView {
            id: list
            objectName: "remindersList"
            anchors.fill: card
            anchors.margins: 1
            visible: count > 0
            clip: true
            focus: true
            model: view.reminders
            boundsBehavior: Flickable.StopAtBounds
            currentIndex: -1
            keyNavigationEnabled: true
            activeFocusOnTab: true
            highlightMoveDuration: 0
            Accessible.role: Accessible.List
            Accessible.name: "Reminders"
            T.ScrollBar.vertical: ThinScrollBar { theme: look }
            onActiveFocusChanged: if (activeFocus && currentIndex < 0 && count > 0) currentIndex = 0
            onCountChanged: if (currentIndex >= count) currentIndex = count - 1

            delegate: ReminderRow {
                width: list.width
                theme: look
                selected: ListView.isCurrentItem && (list.activeFocus || menu.opened)
                last: index === list.count - 1
                onMenuRequested: (x, y) => {
                    list.currentIndex = index
                    menu.row = index
                    menu.popup(this, x, y)
                }
                onCompleteRequested: view.completeReminder(index)
            }

            Keys.onMenuPressed: list.openMenuForCurrent()
            Keys.onPressed: (event) => {
                if (list.currentIndex < 0) return
                if (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier)) {
                    list.openMenuForCurrent(); event.accepted = true
                } else if (event.key === Qt.Key_Delete) {
                    // Asks as the menu does: "Delete" is chosen in the menu, Escape keeps the reminder.
                    list.openMenuForCurrent(true); event.accepted = true
                }
            }
            KeyNavigation.tab: refresh
            function openMenuForCurrent(onDelete) {
                if (currentIndex < 0 || !currentItem) return
                menu.row = currentIndex
                menu.popup(currentItem, 24, currentItem.height - 4)
                if (onDelete) menu.highlightDelete()
            }
        }

        EmptyState {
            objectName: "emptyState"
            anchors.fill: parent
            visible: view.showsEmptyState
            theme: look
            symbol: "bell.slash"
            title: view.emptyTitle
            hint: view.emptyHint
        }
    }

    NoticeBar {
        id: notice
        anchors.bottom: parent.bottom
        anchors.bottomMargin: visible ? 12 : 0
        x: 12
        width: parent.width - 24
        theme: look
        text: view.notice
        onDismissed: view.dismissNotice()
    }

    RowMenu {
        id: menu
        objectName: "reminderMenu"
        property int row: -1
        theme: look
        // The keyboard goes back to the list, so that the next key works on it.
        onClosed: if (list.visible) list.forceActiveFocus()
        actionText: "Mark Complete"
        onActionChosen: view.completeReminder(row)
        onDeleteChosen: view.deleteReminder(row)
    }
}
