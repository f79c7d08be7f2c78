pragma ComponentBehavior: Bound
import QtQuick
import Jotwing.Ui

// The reminders browser: the open reminders of "Jotwing Inbox", the count and a refresh button,
// and per reminder a menu to mark it complete or delete it. All state comes from `view`.
BrowserWindow {
    id: window
    required property RemindersViewerBinding view

    browser: window.view
    title: "Jotwing - Reminders"
    width: 600
    height: 500
    minimumWidth: 500
    minimumHeight: 400
    heading: "Reminders"
    listName: "Reminders"
    emptySymbol: "bell.slash"
    menuName: "reminderMenu"
    menuAction: "Mark Complete"
    listTakesFocus: true
    listTab: refresh

    Component.onCompleted: window.view.fetchReminders()
    // qmllint disable unqualified
    Shortcut { sequence: StandardKey.Refresh; onActivated: window.view.fetchReminders() }
    // qmllint enable unqualified

    // Tab from the refresh button: to the list while it shows rows.
    function afterRefresh(): Item {
        if (rowList.count > 0) return rowList
        return refresh
    }

    toolbarButtons: PushButton {
        id: refresh
        objectName: "refreshButton"
        symbol: "arrow.clockwise"
        Accessible.name: "Refresh"
        onClicked: window.view.fetchReminders()
        KeyNavigation.tab: window.afterRefresh()
    }

    rowDelegate: ReminderRow {
        width: window.rowList.width
        selected: ListView.isCurrentItem && window.rowsActive
        last: index === window.rowList.count - 1
        onMenuRequested: (x, y) => window.openMenu(this, index, x, y)
        onCompleteRequested: window.view.completeReminder(index)
    }

    onActionChosen: (row) => window.view.completeReminder(row)
    onDeleteChosen: (row) => window.view.deleteReminder(row)
}
