import QtQuick

// An icon by its symbol name ("bell.fill"), drawn in one colour at about the size of a glyph of
// `pointSize` pixels.
Image {
    id: symbol
    property string name
    property color color: "black"
    property real pointSize: 13

    function hex(c) { return String(c).substring(1) }

    width: Math.round(pointSize * 1.2)
    height: width
    sourceSize.width: width * 2
    sourceSize.height: height * 2
    fillMode: Image.PreserveAspectFit
    smooth: true
    source: name.length > 0 ? "image://symbol/" + name + "?color=" + hex(color) : ""
}
