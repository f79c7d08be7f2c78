pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Window
import Jotwing.Ui

// The first-run tutorial: four pages (welcome, the hotkey, the permissions, how to capture) on a
// dark background whatever the desktop's scheme, with a progress bar, Back and the page's primary
// button. All state comes from `view` (an OnboardingBinding); it asks to be closed once the last
// page is finished.
Window {
    id: window
    required property OnboardingBinding view

    title: "Welcome to Jotwing"
    width: 700
    height: 600
    minimumWidth: 700
    maximumWidth: 700
    minimumHeight: 600
    maximumHeight: 600
    flags: Qt.Window | Qt.WindowTitleHint | Qt.WindowSystemMenuHint | Qt.WindowCloseButtonHint
           | Qt.CustomizeWindowHint | Qt.WindowStaysOnTopHint
    color: Qt.rgba(0.08, 0.08, 0.09, 1)

    readonly property color orange: Qt.rgba(0.97, 0.39, 0, 1)
    // Under the primary button's white label: the orange itself gives only 3.1:1.
    readonly property color orangeFill: Qt.rgba(0.78, 0.3, 0, 1)
    function white(opacity) { return Qt.rgba(1, 1, 1, opacity) }
    function grey(level) { return Qt.rgba(level, level, level, 1) }

    Component.onCompleted: window.view.appear()
    Connections {
        target: window.view
        function onDismissRequested() { window.close() }
    }
    // qmllint disable unqualified
    Shortcut { sequences: [StandardKey.Cancel, StandardKey.Close]; onActivated: window.close() }
    // qmllint enable unqualified
    Shortcut { sequences: ["Return", "Enter"]; onActivated: primary.activated() }

    // 1. Progress bar.
    Row {
        id: progress
        objectName: "progress"
        x: 60
        y: 40
        width: parent.width - 120
        spacing: 8
        Repeater {
            model: window.view.stepCount
            Rectangle {
                required property int index
                width: (progress.width - progress.spacing * (window.view.stepCount - 1)) / window.view.stepCount
                height: 3
                radius: 2
                color: index <= window.view.currentStep ? window.orange : window.white(0.2)
                Behavior on color { ColorAnimation { duration: 350; easing.type: Easing.InOutQuad } }
            }
        }
    }

    // 3. The page, centred between the progress bar and the buttons.
    Item {
        id: pageArea
        anchors.top: progress.bottom
        anchors.topMargin: 20
        anchors.bottom: buttons.top
        anchors.bottomMargin: 20
        width: parent.width

        Column {
            id: page
            objectName: "page"
            anchors.centerIn: parent
            width: parent.width - 120
            spacing: 24
            transform: Translate { id: slide }
            // A page taller than the room it has (the permissions page) is drawn a little smaller.
            scale: Math.min(1, pageArea.height / implicitHeight)

            Rectangle {
                id: iconCircle
                anchors.horizontalCenter: parent.horizontalCenter
                width: 100
                height: 100
                radius: 50
                color: Qt.rgba(0.97, 0.39, 0, 0.15)
                Symbol {
                    id: pageIcon
                    anchors.centerIn: parent
                    name: window.view.icon
                    color: window.orange
                    pointSize: 44
                    SequentialAnimation on scale {
                        id: pulse
                        running: window.view.showHotkeyPulse && window.view.currentStep === 1
                        loops: Animation.Infinite
                        NumberAnimation { to: 1.1; duration: 1000; easing.type: Easing.InOutQuad }
                        NumberAnimation { to: 1.0; duration: 1000; easing.type: Easing.InOutQuad }
                        onRunningChanged: if (!running) pageIcon.scale = 1
                    }
                }
            }
            Text {
                objectName: "title"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: window.view.title
                Accessible.role: Accessible.Heading
                Accessible.name: text
                font.pixelSize: 32
                font.weight: Font.Bold
                color: "white"
            }
            // The description, its paragraphs a little apart rather than a whole empty line.
            Column {
                objectName: "description"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(500, parent.width)
                spacing: 12
                Accessible.role: Accessible.StaticText
                Accessible.name: window.view.description
                Repeater {
                    model: window.view.description.split("\n\n")
                    Text {
                        required property string modelData
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: modelData
                        font.pixelSize: 17
                        lineHeightMode: Text.FixedHeight
                        lineHeight: 17 * 1.2 + 6
                        color: window.grey(0.7)
                    }
                }
            }
            Row {
                objectName: "keyCaps"
                visible: window.view.showsKeyCaps
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 12
                topPadding: 8
                // The capture shortcut as it is now: a cap per key, "+" between them.
                Repeater {
                    model: window.view.keyCaps
                    Row {
                        id: cap
                        required property string modelData
                        required property int index
                        spacing: 12
                        Text {
                            visible: cap.index > 0
                            anchors.verticalCenter: parent.verticalCenter
                            anchors.verticalCenterOffset: 4
                            text: "+"
                            font.pixelSize: 24
                            font.weight: Font.Bold
                            color: window.grey(0.5)
                        }
                        KeyCapView { text: cap.modelData }
                    }
                }
            }
            Column {
                objectName: "permissionRows"
                visible: window.view.showsPermissionRows
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 12
                topPadding: 16
                Repeater {
                    model: window.view.permissionRows
                    PermissionRow {
                        required property var modelData
                        icon: modelData.icon
                        text: modelData.text
                        granted: modelData.granted
                    }
                }
            }
        }
    }

    // 5. Buttons.
    Row {
        id: buttons
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 40
        x: 60
        width: parent.width - 120
        height: 50
        spacing: 16
        TutorialButton {
            id: back
            objectName: "backButton"
            visible: window.view.hasBackButton
            width: 120
            text: "Back"
            textColor: window.grey(0.7)
            weight: Font.DemiBold
            fill: window.white(0.1)
            onActivated: window.view.back()
        }
        Item { width: buttons.width - primary.width - (back.visible ? back.width + 2 * buttons.spacing : buttons.spacing); height: 1 }
        TutorialButton {
            id: primary
            objectName: "primaryButton"
            width: 180
            focus: true
            text: window.view.action
            textColor: "white"
            weight: Font.Bold
            fill: window.orangeFill
            onActivated: window.view.primaryAction()
        }
    }

    // A page change springs the new page in from the side it comes from.
    property int shownStep: 0
    Connections {
        target: window.view
        function onStateChanged() {
            if (window.view.currentStep === window.shownStep) return
            slide.x = window.view.currentStep > window.shownStep ? 40 : -40
            page.opacity = 0
            window.shownStep = window.view.currentStep
            pageIn.restart()
            if (!primary.activeFocus && !back.activeFocus) primary.forceActiveFocus()
            if (!back.visible && back.activeFocus) primary.forceActiveFocus()
        }
    }
    ParallelAnimation {
        id: pageIn
        Spring { target: slide; property: "x"; to: 0; response: 0.3; dampingFraction: 0.7; epsilon: 0.25 }
        Spring { target: page; property: "opacity"; to: 1; response: 0.3; dampingFraction: 1 }
    }

    component TutorialButton: Rectangle {
        id: button
        property string text
        property color textColor
        property int weight
        property color fill
        signal activated()
        height: 50
        radius: 8
        color: fill
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: text
        Keys.onSpacePressed: activated()
        // The focus ring shows once the keyboard has moved the focus.
        Keys.onTabPressed: (event) => { window.keyboardUsed = true; event.accepted = false }
        Keys.onBacktabPressed: (event) => { window.keyboardUsed = true; event.accepted = false }
        Text {
            anchors.centerIn: parent
            text: button.text
            font.pixelSize: 16
            font.weight: button.weight
            color: button.textColor
        }
        Rectangle {
            anchors.fill: parent
            anchors.margins: -3
            radius: 11
            color: "transparent"
            border.width: 2
            border.color: Qt.rgba(1, 1, 1, 0.5)
            visible: button.activeFocus && window.keyboardUsed
        }
        Rectangle {
            anchors.fill: parent
            radius: 8
            color: "black"
            opacity: mouse.pressed ? 0.15 : 0
        }
        MouseArea {
            id: mouse
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: button.activated()
        }
    }
    property bool keyboardUsed: false
}
