import QtQuick

// One group of a grouped form: an optional header above, the rows on a rounded card, an optional
// footer below. The rows go into the card's column.
Column {
    id: section
    property string header: ""
    property string footer: ""
    default property alias rows: content.data

    spacing: 6

    Text {
        visible: section.header.length > 0
        leftPadding: 10
        text: section.header
        font.pixelSize: Theme.headlineSize
        font.weight: Font.DemiBold
        color: Theme.primary
    }
    Rectangle {
        width: section.width
        height: content.implicitHeight + 20
        radius: 8
        color: Theme.groupBackground
        border.width: 1
        border.color: Theme.groupBorder
        Column {
            id: content
            x: 14
            y: 10
            width: parent.width - 28
            spacing: 8
        }
    }
    Text {
        visible: section.footer.length > 0
        width: section.width
        leftPadding: 10
        rightPadding: 10
        text: section.footer
        wrapMode: Text.Wrap
        font.pixelSize: Theme.captionSize
        color: Theme.secondary
        lineHeight: 1.1
    }
}
