import QtQuick
import QtQuick.Controls.Basic as T

// The context menu of a browser row, in the windows' look: the row's action ("Copy", "Mark
// Complete") and "Delete", drawn as destructive. The arrow keys, Return and Escape work in it.
T.Menu {
    id: menu
    property string actionText
    signal actionChosen()
    signal deleteChosen()

    padding: 4
    font.pixelSize: Theme.bodySize

    component Entry: T.MenuItem {
        id: entry
        property bool destructive: false
        objectName: "menuItem-" + text
        height: 24
        font: menu.font
        contentItem: Text {
            leftPadding: 8
            verticalAlignment: Text.AlignVCenter
            text: entry.text
            font: entry.font
            color: entry.highlighted ? "white" : (entry.destructive ? Theme.red : Theme.primary)
        }
        background: Rectangle {
            implicitWidth: 160
            radius: 4
            color: entry.highlighted ? (entry.destructive ? Theme.redFill : Theme.accentFill) : "transparent"
        }
    }

    Entry { text: menu.actionText; onTriggered: menu.actionChosen() }
    Entry { text: "Delete"; destructive: true; onTriggered: menu.deleteChosen() }

    // The Delete key opens the menu on "Delete": Return confirms, Escape keeps the row.
    function highlightDelete() { currentIndex = 1 }

    background: PopupBackground {}
}
