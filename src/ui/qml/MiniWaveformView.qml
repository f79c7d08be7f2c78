import QtQuick

// The Flow Mode indicator's level meter: eight flat bars, 2 points wide and 2 apart, 3 to 12
// points high, each springing to its new height 20 ms after the one on its left.
WaveformMeter {
    count: 8
    barWidth: 2
    spacing: 2
    maxHeight: 12
    minHeight: 3
    initialFraction: 0.3
    response: 0.25
    dampingFraction: 0.6
    bottomOpacity: 1
}
