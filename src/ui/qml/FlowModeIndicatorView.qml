import QtQuick
import Jotwing.Ui

// The Flow Mode indicator's content: a capsule with a pulsing dot, what is being heard (or what
// Flow Mode is doing) and, while it listens, a small level meter; centred in the panel's frame.
// All state comes from `view` (a FlowModeIndicatorViewBinding); the panel passes the frame and
// where it lies in the window.
Item {
    id: root

    required property FlowModeIndicatorViewBinding view
    property real frameWidth: 220
    property real frameHeight: 40
    property real contentX: 0
    property real contentY: 0
    property bool composited: false
    // Ordered in: the pulse runs only then.
    property bool shown: false

    readonly property rect shapeRect: Qt.rect(capsule.x, capsule.y, capsule.width, capsule.height)
    readonly property real shapeRadius: capsule.height / 2

    readonly property bool dark: Theme.dark
    readonly property color accent: Qt.rgba(0.97, 0.39, 0, 1)
    readonly property color primary: dark ? Qt.rgba(1, 1, 1, 0.88) : Qt.rgba(0, 0, 0, 0.85)
    readonly property color secondary: dark ? Qt.rgba(1, 1, 1, 0.55) : Qt.rgba(0, 0, 0, 0.6)
    // Red that keeps a 5:1 contrast on either fill.
    readonly property color failure: dark ? Qt.rgba(1, 0.42, 0.38, 1) : Qt.rgba(0.84, 0, 0.08, 1)
    function faded(c, opacity) { return Qt.rgba(c.r, c.g, c.b, c.a * opacity) }
    function hex(c) { return String(c).substring(1) }

    // The outer ring of the dot breathes between 0.8 and 0.4.
    property real pulseOpacity: 0.8
    SequentialAnimation {
        running: root.shown
        loops: Animation.Infinite
        NumberAnimation { target: root; property: "pulseOpacity"; from: 0.8; to: 0.4; duration: 800; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1] }
        NumberAnimation { target: root; property: "pulseOpacity"; from: 0.4; to: 0.8; duration: 800; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1] }
        onRunningChanged: if (!running) root.pulseOpacity = 0.8
    }

    // The capsule's shadow: radius 12, 4 points down. The image is the whole shadow of a capsule
    // end to end; its middle column stretches to the capsule's width.
    BorderImage {
        readonly property int blur: 12
        visible: root.composited
        x: capsule.x - blur
        y: capsule.y - blur + 4
        width: capsule.width + 2 * blur
        height: capsule.height + 2 * blur
        border { left: 2 * blur + capsule.height / 2; right: 2 * blur + capsule.height / 2; top: 0; bottom: 0 }
        horizontalTileMode: BorderImage.Stretch
        verticalTileMode: BorderImage.Stretch
        source: "image://shadow/" + blur + "/" + capsule.height / 2 + "/" + root.hex(Qt.rgba(0, 0, 0, root.dark ? 0.5 : 0.2))
                + "/" + (2 * (blur + capsule.height / 2) + 1) + "x" + capsule.height
    }

    Item {
        id: capsule
        objectName: "capsule"
        readonly property real padding: 14
        width: Math.min(Math.ceil(row.implicitWidth) + 2 * padding, root.frameWidth)
        height: 36
        x: Math.round(root.contentX + (root.frameWidth - width) / 2)
        y: Math.round(root.contentY + (root.frameHeight - height) / 2)

        // Behind the fill, the material: there is no blur of what lies behind on this desktop,
        // so an opaque tone of the material's own.
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: root.dark ? Qt.rgba(0.09, 0.09, 0.1, 1) : Qt.rgba(0.93, 0.93, 0.94, 1)
        }
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: root.dark ? Qt.rgba(0.12, 0.12, 0.13, 1) : "white"
            opacity: 0.9
        }
        // A 1.5-point border inside the edge, accent fading from 0.5 (leading) to 0.2 (trailing).
        Canvas {
            id: border
            anchors.fill: parent
            onWidthChanged: requestPaint()
            onHeightChanged: requestPaint()
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                const w = 1.5
                const r = (height - w) / 2
                const gradient = ctx.createLinearGradient(0, 0, width, 0)
                gradient.addColorStop(0, root.faded(root.accent, 0.5))
                gradient.addColorStop(1, root.faded(root.accent, 0.2))
                ctx.strokeStyle = gradient
                ctx.lineWidth = w
                ctx.beginPath()
                ctx.moveTo(w / 2 + r, w / 2)
                ctx.lineTo(width - w / 2 - r, w / 2)
                ctx.arc(width - w / 2 - r, height / 2, r, -Math.PI / 2, Math.PI / 2, false)
                ctx.lineTo(w / 2 + r, height - w / 2)
                ctx.arc(w / 2 + r, height / 2, r, Math.PI / 2, 3 * Math.PI / 2, false)
                ctx.closePath()
                ctx.stroke()
            }
        }

        Row {
            id: row
            x: capsule.padding
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10

            Item {
                id: dot
                width: 16
                height: 16
                anchors.verticalCenter: parent.verticalCenter
                Rectangle {
                    objectName: "pulseRing"
                    anchors.fill: parent
                    radius: width / 2
                    color: root.faded(root.accent, 0.3)
                    opacity: root.pulseOpacity
                }
                Rectangle {
                    width: 8
                    height: 8
                    radius: 4
                    anchors.centerIn: parent
                    color: root.accent
                }
            }

            // The status text, cut to what fits beside the dot (and the meter): a transcript
            // keeps its end, which is where it grows. Measured first, so that the capsule ends
            // where the text does.
            TextMetrics {
                id: fitted
                font: status.font
                text: root.view.statusText
                elide: root.view.singleLine ? (root.view.keepsEnd ? Qt.ElideLeft : Qt.ElideRight) : Qt.ElideNone
                elideWidth: status.room
            }
            TextMetrics {
                id: fittedWidth
                font: status.font
                text: fitted.elidedText
            }
            Text {
                id: status
                objectName: "statusText"
                readonly property real room: Math.min(150, root.frameWidth - 2 * capsule.padding - dot.width - row.spacing
                                                      - (meter.visible ? meter.width + row.spacing : 0))
                anchors.verticalCenter: parent.verticalCenter
                visible: text.length > 0
                width: Math.min(Math.ceil(fittedWidth.advanceWidth), room)
                text: root.view.singleLine ? fitted.elidedText : root.view.statusText
                font.pixelSize: 12
                font.weight: Font.Medium
                color: root.view.statusStyle === "error" ? root.failure
                     : root.view.statusStyle === "secondary" ? root.secondary : root.primary
                wrapMode: root.view.singleLine ? Text.NoWrap : Text.Wrap
                horizontalAlignment: Text.AlignLeft
            }

            Item {
                id: meter
                objectName: "meter"
                visible: root.view.showsWaveform
                width: 40
                height: 12
                anchors.verticalCenter: parent.verticalCenter
                MiniWaveformView {
                    anchors.centerIn: parent
                    bars: root.view.bars
                    accent: root.accent
                    animated: root.shown
                }
            }
        }
    }
}
