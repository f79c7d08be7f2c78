import QtQuick

// A blurred shadow behind `target` (a sibling), `blur` pixels wide, moved down by `offsetY`.
BorderImage {
    id: shadow
    required property Item target
    property int blur: 32
    property int corner: 10
    property color shadowColor: Qt.rgba(0, 0, 0, 0.4)
    property real offsetY: 0

    function hex(c) { return String(c).substring(1) }

    x: target.x - blur
    y: target.y - blur + offsetY
    width: target.width + 2 * blur
    height: target.height + 2 * blur
    border { left: 2 * blur + corner; right: 2 * blur + corner; top: 2 * blur + corner; bottom: 2 * blur + corner }
    horizontalTileMode: BorderImage.Stretch
    verticalTileMode: BorderImage.Stretch
    source: "image://shadow/" + blur + "/" + corner + "/" + hex(shadowColor)
}
