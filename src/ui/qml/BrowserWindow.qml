import QtQuick
import QtQuick.Window
import QtQuick.Controls.Basic as T
import Jotwing.Ui

// A browser of rows (notes, reminders): a titled, resizable window with a toolbar (the heading,
// the count and the browser's own buttons), what the browser puts above the list, the rows on an
// inset card (only those on screen are built), the empty state, the notice at the foot and the
// rows' menu of an action and "Delete". The keyboard works the list: the arrows move, the menu key
// or Shift+F10 opens the menu, Delete opens it on "Delete". Each browser gives its rows' delegate,
// which calls openMenu, and what its menu's action does.
Window {
    id: window
    required property BrowserBinding browser
    required property string heading
    required property string emptySymbol
    required property string listName
    property alias rowDelegate: list.delegate
    property string menuName
    property string menuAction
    // The browser's buttons, right of the count.
    property alias toolbarButtons: buttons.data
    // Between the toolbar and the list (a search bar).
    property alias aboveList: above.data
    property bool listTakesFocus: false
    property bool reuseRows: false
    property bool copiesRows: false
    property Item listTab: null
    property Item listBacktab: null
    readonly property alias rowList: list
    // A row shows itself selected while the keyboard or its menu works on it.
    readonly property bool rowsActive: list.activeFocus || menu.opened

    signal copyRequested(int row)
    signal actionChosen(int row)
    signal deleteChosen(int row)

    // A row's delegate asks for the menu at (x, y) of `row`.
    function openMenu(row: Item, index: int, x: real, y: real) {
        list.currentIndex = index
        menu.row = index
        menu.popup(row, x, y)
    }

    // Titled, closable, minimisable and resizable, with its own taskbar entry.
    flags: Qt.Window | Qt.WindowTitleHint | Qt.WindowSystemMenuHint | Qt.WindowMinMaxButtonsHint
           | Qt.WindowCloseButtonHint | Qt.CustomizeWindowHint
    color: Theme.windowBackground

    // qmllint disable unqualified

    Shortcut { sequences: [StandardKey.Cancel, StandardKey.Close]; onActivated: window.close() }

    // qmllint enable unqualified

    Rectangle {
        id: toolbar
        width: parent.width
        height: 44
        color: Theme.toolbarBackground
        Text {
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            text: window.heading
            font.pixelSize: 15
            font.weight: Font.Bold
            color: Theme.primary
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: buttons.children.length > 0 ? 12 : 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            Text {
                objectName: "count"
                anchors.verticalCenter: parent.verticalCenter
                text: window.browser.countText
                font.pixelSize: Theme.captionSize
                color: Theme.secondary
            }
            Row {
                id: buttons
                visible: children.length > 0
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
            }
        }
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.separator }
    }

    Item {
        id: above
        anchors.top: toolbar.bottom
        width: parent.width
        height: childrenRect.height
    }

    Item {
        id: content
        anchors.top: above.bottom
        anchors.bottom: notice.top
        anchors.bottomMargin: notice.visible ? 8 : 0
        width: parent.width

        // The inset list: the rows on a rounded card.
        Rectangle {
            id: card
            visible: list.count > 0
            anchors.fill: parent
            anchors.margins: 12
            radius: 10
            color: Theme.groupBackground
            border.width: 1
            border.color: Theme.groupBorder
        }
        ListView {
            id: list
            objectName: window.listName.toLowerCase() + "List"
            anchors.fill: card
            anchors.margins: 1
            visible: count > 0
            clip: true
            focus: window.listTakesFocus
            model: window.browser.rows
            reuseItems: window.reuseRows
            boundsBehavior: Flickable.StopAtBounds
            currentIndex: -1
            keyNavigationEnabled: true
            activeFocusOnTab: true
            highlightMoveDuration: 0
            Accessible.role: Accessible.List
            Accessible.name: window.listName
            T.ScrollBar.vertical: ThinScrollBar {}
            onActiveFocusChanged: if (activeFocus && currentIndex < 0 && count > 0) currentIndex = 0
            onCountChanged: if (currentIndex >= count) currentIndex = count - 1

            Keys.onMenuPressed: list.openMenuForCurrent(false)
            Keys.onPressed: (event) => {
                if (list.currentIndex < 0) return
                if (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier)) {
                    list.openMenuForCurrent(false); event.accepted = true
                } else if (window.copiesRows && event.matches(StandardKey.Copy)) {
                    window.copyRequested(list.currentIndex); event.accepted = true
                } else if (event.key === Qt.Key_Delete) {
                    // Asks as the menu does: "Delete" is chosen in the menu, Escape keeps the row.
                    list.openMenuForCurrent(true); event.accepted = true
                }
            }
            KeyNavigation.tab: window.listTab
            KeyNavigation.backtab: window.listBacktab
            // Untyped: the screenshot tool calls it with a variant.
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
            visible: window.browser.showsEmptyState
            symbol: window.emptySymbol
            title: window.browser.emptyTitle
            hint: window.browser.emptyHint
        }
    }

    NoticeBar {
        id: notice
        anchors.bottom: parent.bottom
        anchors.bottomMargin: visible ? 12 : 0
        x: 12
        width: parent.width - 24
        text: window.browser.notice
        onDismissed: window.browser.dismissNotice()
    }

    RowMenu {
        id: menu
        objectName: window.menuName
        property int row: -1
        // The keyboard goes back to the list, so that the next key works on it.
        onClosed: if (list.visible) list.forceActiveFocus()
        actionText: window.menuAction
        onActionChosen: window.actionChosen(row)
        onDeleteChosen: window.deleteChosen(row)
    }
}
