import QtQuick

// What a browser shows when it has nothing to list: a large symbol, a headline and a hint, all in
// the secondary colour, centred in the space given.
Item {
    id: empty
    property string symbol
    property string title
    property string hint

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 40, 420)
        spacing: 16
        Symbol {
            anchors.horizontalCenter: parent.horizontalCenter
            name: empty.symbol
            color: Theme.secondary
            pointSize: 48
        }
        Text {
            objectName: "emptyTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: empty.title
            font.pixelSize: Theme.headlineSize + 2
            font.weight: Font.DemiBold
            color: Theme.secondary
        }
        Text {
            objectName: "emptyHint"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: empty.hint
            font.pixelSize: Theme.captionSize
            color: Theme.secondary
        }
    }
}
