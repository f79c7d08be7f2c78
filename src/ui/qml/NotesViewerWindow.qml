import QtQuick
import QtQuick.Window
import QtQuick.Controls.Basic as T

// The notes browser: the notes of the local store, newest first, a search over their texts, the
// count, and per note a menu to copy or delete it. All state comes from `view` (a
// NotesViewerBinding); the list builds only the rows on screen.
Window {
    id: window
    required property QtObject view
    required property QtObject scheme

    title: "Jotwing - All Notes"
    width: 700
    height: 500
    minimumWidth: 600
    minimumHeight: 400
    // Titled, closable, minimisable and resizable, with its own taskbar entry.
    flags: Qt.Window | Qt.WindowTitleHint | Qt.WindowSystemMenuHint | Qt.WindowMinMaxButtonsHint
           | Qt.WindowCloseButtonHint | Qt.CustomizeWindowHint
    color: look.windowBackground

    Theme { id: look; dark: window.scheme.dark }

    Component.onCompleted: view.appear()
    Shortcut { sequences: [StandardKey.Cancel, StandardKey.Close]; onActivated: window.close() }
    Shortcut { sequence: StandardKey.Find; onActivated: search.forceActiveFocus(Qt.ShortcutFocusReason) }

    // Toolbar: the title and the count.
    Rectangle {
        id: toolbar
        width: parent.width
        height: 44
        color: look.toolbarBackground
        Text {
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            text: "Notes"
            font.pixelSize: 15
            font.weight: Font.Bold
            color: look.primary
        }
        Text {
            objectName: "count"
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            text: view.countText
            font.pixelSize: look.captionSize
            color: look.secondary
        }
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: look.separator }
    }

    // Search bar.
    Rectangle {
        id: searchBar
        anchors.top: toolbar.bottom
        width: parent.width
        height: search.implicitHeight + 24
        color: look.controlBackground
        Symbol {
            id: glass
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            name: "magnifyingglass"
            color: look.secondary
            pointSize: 13
        }
        T.TextField {
            id: search
            objectName: "searchField"
            anchors.left: glass.right
            anchors.leftMargin: 8
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            focus: true
            placeholderText: "Search notes..."
            placeholderTextColor: look.secondary
            font.pixelSize: look.bodySize + 1
            color: look.primary
            selectionColor: look.selection
            selectedTextColor: look.primary
            padding: 0
            background: null
            text: view.searchText
            Accessible.name: "Search notes"
            onTextEdited: view.searchText = text
            Keys.onDownPressed: list.forceActiveFocus(Qt.TabFocusReason)
            KeyNavigation.tab: list
        }
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: look.separator }
    }

    Item {
        id: content
        anchors.top: searchBar.bottom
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
            color: look.groupBackground
            border.width: 1
            border.color: look.groupBorder
        }
        ListView {
            id: list
            objectName: "notesList"
            anchors.fill: card
            anchors.margins: 1
            visible: count > 0
            clip: true
            model: view.notes
            reuseItems: true
            boundsBehavior: Flickable.StopAtBounds
            currentIndex: -1
            keyNavigationEnabled: true
            activeFocusOnTab: true
            highlightMoveDuration: 0
            Accessible.role: Accessible.List
            Accessible.name: "Notes"
            T.ScrollBar.vertical: ThinScrollBar { theme: look }
            onActiveFocusChanged: if (activeFocus && currentIndex < 0 && count > 0) currentIndex = 0
            onCountChanged: if (currentIndex >= count) currentIndex = count - 1

            delegate: NoteRow {
                width: list.width
                theme: look
                selected: ListView.isCurrentItem && (list.activeFocus || menu.opened)
                last: index === list.count - 1
                onMenuRequested: (x, y) => {
                    list.currentIndex = index
                    menu.row = index
                    menu.popup(this, x, y)
                }
            }

            Keys.onMenuPressed: list.openMenuForCurrent()
            Keys.onPressed: (event) => {
                if (list.currentIndex < 0) return
                if (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier)) {
                    list.openMenuForCurrent(); event.accepted = true
                } else if (event.matches(StandardKey.Copy)) {
                    view.copyNote(list.currentIndex); event.accepted = true
                } else if (event.key === Qt.Key_Delete) {
                    // Asks as the menu does: "Delete" is chosen in the menu, Escape keeps the note.
                    list.openMenuForCurrent(true); event.accepted = true
                }
            }
            KeyNavigation.backtab: search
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
            symbol: "note.text"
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
        objectName: "noteMenu"
        property int row: -1
        theme: look
        // The keyboard goes back to the list, so that the next key works on it.
        onClosed: if (list.visible) list.forceActiveFocus()
        actionText: "Copy"
        onActionChosen: view.copyNote(row)
        onDeleteChosen: view.deleteNote(row)
    }
}
