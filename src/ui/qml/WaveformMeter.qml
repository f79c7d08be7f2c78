pragma ComponentBehavior: Bound
import QtQuick

// A level meter of `count` bars. `bars` holds the height fraction of each bar; a change of bar i
// starts i × `stepDelay` ms after the change arrives, so that it ripples from left to right, and
// springs to its new height. The defaults draw the capture window's 30-bar meter.
Row {
    id: meter
    property var bars: []
    required property color accent
    property bool animated: true
    property int count: 30
    property real barWidth: 2.5
    property real maxHeight: 20
    property real minHeight: 4
    property real initialFraction: 0.2
    property real response: 0.3
    property real dampingFraction: 0.6
    property int stepDelay: 20
    // The opacity of a bar's bottom end; its top has the full accent.
    property real bottomOpacity: 0.6

    spacing: 2.5
    height: maxHeight

    property var pending: []

    onBarsChanged: {
        const now = Date.now()
        for (let i = 0; i < bars.length && i < count; ++i)
            pending.push({ due: now + i * stepDelay, index: i, value: bars[i] })
        ripple.start()
    }

    Timer {
        id: ripple
        interval: 10
        repeat: true
        onTriggered: {
            const now = Date.now()
            const later = []
            for (const step of meter.pending) {
                if (step.due <= now) {
                    const bar = repeater.itemAt(step.index)
                    if (bar) bar.fraction = step.value
                } else {
                    later.push(step)
                }
            }
            meter.pending = later
            if (later.length === 0) stop()
        }
    }

    Repeater {
        id: repeater
        model: meter.count
        Rectangle {
            property real fraction: meter.initialFraction
            anchors.verticalCenter: parent.verticalCenter
            width: meter.barWidth
            height: Math.min(Math.max(fraction * meter.maxHeight, meter.minHeight), meter.maxHeight)
            radius: meter.barWidth / 2
            gradient: Gradient {
                GradientStop { position: 0; color: meter.accent }
                GradientStop { position: 1; color: Qt.rgba(meter.accent.r, meter.accent.g, meter.accent.b, meter.bottomOpacity) }
            }
            Behavior on fraction {
                enabled: meter.animated
                Spring { response: meter.response; dampingFraction: meter.dampingFraction }
            }
        }
    }
}
