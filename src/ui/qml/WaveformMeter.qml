import QtQuick

// The 30-bar level meter. `bars` holds the height fraction of each bar; a change of bar i starts
// i × 20 ms after the change arrives, so that it ripples from left to right, and springs to its
// new height.
Row {
    id: meter
    property var bars: []
    required property color accent
    property bool animated: true

    spacing: 2.5
    height: 20

    property var pending: []

    onBarsChanged: {
        const now = Date.now()
        for (let i = 0; i < bars.length && i < 30; ++i)
            pending.push({ due: now + i * 20, index: i, value: bars[i] })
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
        model: 30
        Rectangle {
            property real fraction: 0.2
            anchors.verticalCenter: parent.verticalCenter
            width: 2.5
            height: Math.max(fraction * 20, 4)
            radius: 1.25
            gradient: Gradient {
                GradientStop { position: 0; color: meter.accent }
                GradientStop { position: 1; color: Qt.rgba(meter.accent.r, meter.accent.g, meter.accent.b, 0.6) }
            }
            Behavior on fraction {
                enabled: meter.animated
                Spring { response: 0.3; dampingFraction: 0.6 }
            }
        }
    }
}
