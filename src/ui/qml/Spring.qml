import QtQuick

// A spring given as the desktop toolkit describes one: the time of one undamped oscillation
// (`response`, seconds) and the damping fraction (1: no overshoot). SpringAnimation integrates in
// steps of 16 ms, so its constants are the physical ones times the step.
SpringAnimation {
    property real response: 0.3
    property real dampingFraction: 0.7
    readonly property real omega: 2 * Math.PI / response
    spring: omega * omega * 0.016
    damping: Math.min(1, 2 * dampingFraction * omega * 0.016)
    epsilon: 0.005
}
