pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as T
import Jotwing.Ui

// The notes browser: the notes of the local store, newest first, a search over their texts, the
// count, and per note a menu to copy or delete it (Ctrl+C copies the selected one). All state
// comes from `view`.
BrowserWindow {
    id: window
    required property NotesViewerBinding view

    browser: window.view
    title: "Jotwing - All Notes"
    width: 700
    height: 500
    minimumWidth: 600
    minimumHeight: 400
    heading: "Notes"
    listName: "Notes"
    emptySymbol: "note.text"
    menuName: "noteMenu"
    menuAction: "Copy"
    reuseRows: true
    copiesRows: true
    listBacktab: search

    Component.onCompleted: window.view.appear()
    // qmllint disable unqualified
    Shortcut { sequence: StandardKey.Find; onActivated: search.forceActiveFocus(Qt.ShortcutFocusReason) }
    // qmllint enable unqualified

    aboveList: Rectangle {
        width: parent.width
        height: search.implicitHeight + 24
        color: Theme.controlBackground
        Symbol {
            id: glass
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            name: "magnifyingglass"
            color: Theme.secondary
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
            placeholderTextColor: Theme.secondary
            font.pixelSize: Theme.bodySize + 1
            color: Theme.primary
            selectionColor: Theme.selection
            selectedTextColor: Theme.primary
            padding: 0
            background: null
            text: window.view.searchText
            Accessible.name: "Search notes"
            onTextEdited: window.view.searchText = text
            Keys.onDownPressed: window.rowList.forceActiveFocus(Qt.TabFocusReason)
            KeyNavigation.tab: window.rowList
        }
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.separator }
    }

    rowDelegate: NoteRow {
        width: window.rowList.width
        selected: ListView.isCurrentItem && window.rowsActive
        last: index === window.rowList.count - 1
        onMenuRequested: (x, y) => window.openMenu(this, index, x, y)
    }

    onCopyRequested: (row) => window.view.copyNote(row)
    onActionChosen: (row) => window.view.copyNote(row)
    onDeleteChosen: (row) => window.view.deleteNote(row)
}
