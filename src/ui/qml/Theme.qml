pragma Singleton
import QtQuick
import Jotwing.Ui

// The colours and type sizes of the application's windows, light or dark as the desktop's look
// (Appearance) is.
QtObject {
    readonly property bool dark: Appearance.dark

    readonly property color accent: Qt.rgba(0.97, 0.39, 0, 1)
    // The accent for text, and for fills under white text: the orange itself is too light for
    // either to reach a contrast of 4.5:1.
    readonly property color accentText: dark ? Qt.rgba(1, 0.55, 0.2, 1) : Qt.rgba(0.7, 0.27, 0, 1)
    readonly property color accentFill: Qt.rgba(0.78, 0.3, 0, 1)
    readonly property color windowBackground: dark ? "#1f1f21" : "#ececee"
    // A group of a form, a card of a list.
    readonly property color groupBackground: dark ? "#2b2b2d" : "#ffffff"
    readonly property color groupBorder: dark ? Qt.rgba(1, 1, 1, 0.07) : Qt.rgba(0, 0, 0, 0.08)
    readonly property color controlBackground: dark ? "#38383b" : "#ffffff"
    readonly property color controlBorder: dark ? Qt.rgba(1, 1, 1, 0.14) : Qt.rgba(0, 0, 0, 0.18)
    readonly property color toolbarBackground: dark ? "#29292b" : "#f6f6f7"
    readonly property color separator: dark ? Qt.rgba(1, 1, 1, 0.09) : Qt.rgba(0, 0, 0, 0.09)
    readonly property color primary: dark ? Qt.rgba(1, 1, 1, 0.88) : Qt.rgba(0, 0, 0, 0.86)
    readonly property color secondary: dark ? Qt.rgba(1, 1, 1, 0.58) : Qt.rgba(0, 0, 0, 0.56)
    readonly property color tertiary: dark ? Qt.rgba(1, 1, 1, 0.3) : Qt.rgba(0, 0, 0, 0.28)
    readonly property color hover: dark ? Qt.rgba(1, 1, 1, 0.05) : Qt.rgba(0, 0, 0, 0.035)
    readonly property color selection: dark ? Qt.rgba(0.97, 0.39, 0, 0.18) : Qt.rgba(0.97, 0.39, 0, 0.14)
    readonly property color focusRing: Qt.rgba(0.97, 0.39, 0, 0.6)
    readonly property color green: dark ? "#30d158" : "#1f9d45"
    readonly property color red: dark ? "#ff8780" : "#c4281f"
    // Under white text (a destructive menu entry that is highlighted).
    readonly property color redFill: "#c4281f"
    readonly property color shadow: Qt.rgba(0, 0, 0, dark ? 0.5 : 0.18)

    readonly property int bodySize: 13
    readonly property int headlineSize: 13
    readonly property int captionSize: 11
    readonly property int caption2Size: 10

    function faded(c: color, opacity: real): color { return Qt.rgba(c.r, c.g, c.b, c.a * opacity) }
}
