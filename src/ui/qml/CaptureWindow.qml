import QtQuick
import Jotwing.Ui

// The capture window's content: a 580-point card in which the user speaks or types one thought
// and confirms it. All state comes from `view` (a CaptureWindowViewBinding); the panel hosting it passes
// the frame and where the card lies in the window.
Item {
    id: root

    required property CaptureWindowViewBinding view
    property real frameWidth: 580
    property real frameHeight: 150
    property real contentX: 0
    property real contentY: 0
    property bool composited: false
    // Ordered in: animations run only then, so that the window appears in its final state.
    property bool shown: false

    readonly property rect shapeRect: Qt.rect(contentX, contentY, card.width, card.height)
    readonly property real shapeRadius: 10

    readonly property bool dark: Theme.dark
    readonly property color accent: Qt.rgba(0.97, 0.39, 0, 1)
    readonly property color primary: dark ? Qt.rgba(1, 1, 1, 0.88) : Qt.rgba(0, 0, 0, 0.85)
    // At least 4.5:1 on the card in both schemes (black at 0.5 gave 3.9:1).
    readonly property color secondary: dark ? Qt.rgba(1, 1, 1, 0.55) : Qt.rgba(0, 0, 0, 0.6)
    readonly property color accentText: dark ? accent : Qt.rgba(0.7, 0.27, 0, 1)
    // The reason a save failed: at least 4.5:1 on the card, light and dark.
    readonly property color failure: dark ? "#ff6b63" : "#c0271e"
    function faded(c, opacity) { return Qt.rgba(c.r, c.g, c.b, c.a * opacity) }

    readonly property bool hintsShown: root.view.showHints && root.view.transcript.length === 0 && !root.view.showParsedPill
    readonly property bool pillShown: root.view.showParsedPill && root.view.hasParsedAction

    Keys.onEscapePressed: (event) => { root.view.cancel(); event.accepted = true }

    SoftShadow {
        target: card
        visible: root.composited
        blur: 32
        corner: 10
        offsetY: 16
        shadowColor: Qt.rgba(0, 0, 0, root.dark ? 0.4 : 0.15)
    }

    Item {
        id: card
        x: root.contentX
        y: root.contentY
        width: root.frameWidth
        height: root.frameHeight
        Behavior on height {
            enabled: root.shown
            Spring { response: 0.35; dampingFraction: 0.75; epsilon: 0.25 }
        }

        // The card: its fill, the translucent material over it, and a 1-point border whose
        // white (dark) or black (light) fades from top to bottom.
        Rectangle {
            anchors.fill: parent
            radius: 10
            color: root.dark ? Qt.rgba(0.12, 0.12, 0.13, 1) : Qt.rgba(0.98, 0.98, 0.98, 1)
        }
        Rectangle {
            id: material
            anchors.fill: parent
            radius: 10
            opacity: 0.7
            color: root.dark ? Qt.rgba(0.17, 0.17, 0.18, 1) : Qt.rgba(0.95, 0.95, 0.96, 1)
        }
        Rectangle {
            anchors.fill: parent
            radius: 10
            gradient: Gradient {
                GradientStop { position: 0; color: root.dark ? Qt.rgba(1, 1, 1, 0.12) : Qt.rgba(0, 0, 0, 0.08) }
                GradientStop { position: 1; color: root.dark ? Qt.rgba(1, 1, 1, 0.04) : Qt.rgba(0, 0, 0, 0.04) }
            }
        }
        Rectangle {
            anchors.fill: parent
            anchors.margins: 1
            radius: 9
            color: root.dark ? Qt.rgba(0.12, 0.12, 0.13, 1) : Qt.rgba(0.98, 0.98, 0.98, 1)
            Rectangle {
                anchors.fill: parent
                radius: 9
                opacity: material.opacity
                color: material.color
            }
        }

        Item {
            id: content
            anchors.fill: parent
            anchors.leftMargin: 20
            anchors.rightMargin: 20
            clip: true

            Column {
                id: column
                width: parent.width
                spacing: 16
                // Centred in the card, as the card's height springs between its three sizes.
                y: Math.round((card.height - implicitHeight) / 2)

                // The header: microphone button, recording state or prompt.
                Row {
                    id: header
                    height: 42
                    spacing: 14

                    Item {
                        id: micButton
                        width: 42
                        height: 42
                        Accessible.role: Accessible.Button
                        Accessible.name: root.view.recording ? "Stop recording" : "Start recording"

                        Rectangle {
                            anchors.fill: parent
                            radius: width / 2
                            color: root.faded(root.accent, 0.2)
                            opacity: root.view.recording ? 1 : 0
                            scale: root.view.recording ? 1 : 0.7
                            Behavior on opacity { enabled: root.shown; Spring { response: 0.3; dampingFraction: 0.6 } }
                            Behavior on scale { enabled: root.shown; Spring { response: 0.3; dampingFraction: 0.6 } }
                        }
                        Symbol {
                            id: micSymbol
                            anchors.centerIn: parent
                            name: root.view.recording ? "stop.circle.fill" : "mic.circle.fill"
                            color: root.view.recording ? root.accent : root.faded(root.primary, 0.6)
                            pointSize: 26
                            // One bounce whenever the recording state changes.
                            SequentialAnimation on scale {
                                id: bounce
                                running: false
                                NumberAnimation { to: 1.18; duration: 90; easing.type: Easing.OutQuad }
                                Spring { to: 1; response: 0.3; dampingFraction: 0.6 }
                            }
                        }
                        Connections {
                            target: root.view
                            function onRecordingChanged() { if (root.shown) bounce.restart() }
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: root.view.toggleRecording()
                        }
                    }

                    Loader {
                        anchors.verticalCenter: parent.verticalCenter
                        sourceComponent: root.view.recording ? recordingState : prompt
                    }
                }

                // The text field: it wraps, shows line breaks (a pasted text of several lines), and
                // grows with its text by up to three lines before it scrolls.
                Rectangle {
                    id: field
                    width: column.width
                    // One line as the text is laid out, and what further lines add (to a limit).
                    readonly property real lineHeight: input.lineCount > 0 ? input.contentHeight / input.lineCount
                                                                           : metrics.height
                    readonly property real extraHeight:
                        Math.min(Math.max(0, input.lineCount - 1) * lineHeight, root.view.maxFieldExtraHeight)
                    height: Math.ceil(lineHeight + extraHeight) + 32
                    radius: 8
                    readonly property bool focused: input.activeFocus
                    color: root.dark ? Qt.rgba(1, 1, 1, focused ? 0.1 : 0.05) : Qt.rgba(0, 0, 0, focused ? 0.06 : 0.03)
                    border.width: focused ? 1.5 : 1
                    border.color: focused ? root.faded(root.accent, 0.5)
                                          : (root.dark ? Qt.rgba(1, 1, 1, 0.1) : Qt.rgba(0, 0, 0, 0.1))
                    Behavior on color { enabled: root.shown; ColorAnimation { duration: 150; easing.type: Easing.OutQuad } }
                    Behavior on border.color { enabled: root.shown; ColorAnimation { duration: 150; easing.type: Easing.OutQuad } }
                    onExtraHeightChanged: root.view.setTextFieldExtraHeight(extraHeight)

                    FontMetrics { id: metrics; font: input.font }

                    Flickable {
                        id: scroller
                        x: 18
                        width: parent.width - 36
                        height: field.lineHeight + field.extraHeight
                        anchors.verticalCenter: parent.verticalCenter
                        contentWidth: width
                        contentHeight: input.contentHeight
                        clip: true
                        interactive: contentHeight > height
                        boundsBehavior: Flickable.StopAtBounds
                        // Keeps the cursor in view as the text grows past the field.
                        function follow(r) {
                            if (r.y < contentY) contentY = r.y
                            else if (r.y + r.height > contentY + height) contentY = r.y + r.height - height
                        }

                        TextEdit {
                            id: input
                            objectName: "captureField"
                            width: scroller.width
                            focus: true
                            wrapMode: TextEdit.Wrap
                            selectByMouse: true
                            textFormat: TextEdit.PlainText
                            font.pixelSize: 19
                            color: root.primary
                            selectionColor: root.faded(root.accent, 0.35)
                            selectedTextColor: root.primary
                            text: root.view.transcript
                            Accessible.role: Accessible.EditableText
                            Accessible.name: placeholder.text
                            // The user's typing goes to the engine; a text from the engine (speech)
                            // puts the cursor after it, to type on.
                            onTextChanged: {
                                if (text !== root.view.transcript) root.view.transcript = text
                                else cursorPosition = length
                            }
                            onActiveFocusChanged: root.view.textFieldFocused = activeFocus
                            onCursorRectangleChanged: scroller.follow(cursorRectangle)
                            // Return saves; Shift+Return starts a new line.
                            Keys.onReturnPressed: (event) => {
                                if (event.modifiers & Qt.ShiftModifier) { event.accepted = false; return }
                                root.view.submit(); event.accepted = true
                            }
                            Keys.onEnterPressed: (event) => { root.view.submit(); event.accepted = true }
                            // One field and nothing to move to: Tab types nothing.
                            Keys.onTabPressed: (event) => { event.accepted = true }
                            Keys.onBacktabPressed: (event) => { event.accepted = true }
                        }
                    }
                    Text {
                        id: placeholder
                        x: scroller.x
                        anchors.verticalCenter: parent.verticalCenter
                        visible: input.text.length === 0 && input.preeditText.length === 0
                        text: "What's on your mind?"
                        font: input.font
                        color: root.secondary
                    }
                    Connections {
                        target: root.view
                        function onTextFieldFocusedChanged() {
                            if (root.view.textFieldFocused && !input.activeFocus) input.forceActiveFocus()
                        }
                    }
                }

                // Why the last save did not reach every place; the text stays in the field.
                Item {
                    id: failureRow
                    objectName: "failureRow"
                    visible: root.view.failureText.length > 0
                    width: column.width
                    height: 14

                    Symbol {
                        id: failureMark
                        anchors.verticalCenter: parent.verticalCenter
                        name: "exclamationmark.circle"
                        color: root.failure
                        pointSize: 12
                    }
                    Text {
                        id: failureLine
                        objectName: "failureText"
                        anchors.left: failureMark.right
                        anchors.leftMargin: 6
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.view.failureText
                        elide: Text.ElideMiddle
                        maximumLineCount: 1
                        font.pixelSize: 12
                        font.weight: Font.Medium
                        color: root.failure
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }

                // Below the field: the example chips while nothing is said, or the parsed action.
                Item {
                    id: tail
                    width: column.width
                    height: root.pillShown ? pillRow.height : (root.hintsShown ? hints.implicitHeight : 0)
                    visible: height > 0.5 || hints.opacity > 0 || pillRow.opacity > 0
                    Behavior on height { enabled: root.shown; Spring { response: 0.35; dampingFraction: 0.75; epsilon: 0.25 } }

                    Column {
                        id: hints
                        objectName: "hints"
                        spacing: 6
                        leftPadding: 2
                        rightPadding: 2
                        opacity: root.hintsShown ? 1 : 0
                        visible: opacity > 0
                        transform: Translate { y: root.hintsShown ? 0 : -12; Behavior on y { enabled: root.shown; Spring { response: 0.3; dampingFraction: 0.75; epsilon: 0.25 } } }
                        Behavior on opacity { enabled: root.shown; NumberAnimation { duration: 200; easing.type: Easing.OutQuad } }

                        Text {
                            text: root.view.hintsTitle
                            font.pixelSize: 11
                            font.weight: Font.DemiBold
                            font.capitalization: Font.AllUppercase
                            font.letterSpacing: 0.5
                            color: root.secondary
                            bottomPadding: 2
                        }
                        Repeater {
                            model: root.view.hintRows
                            Row {
                                required property var modelData
                                spacing: 16
                                Repeater {
                                    model: parent.modelData
                                    // qmllint disable unqualified
                                    HintChip {
                                        required property var modelData
                                        icon: modelData.icon
                                        text: modelData.text
                                        dark: root.dark
                                        accent: root.accent
                                        primary: root.primary
                                    }
                                    // qmllint enable unqualified
                                }
                            }
                        }
                    }

                    Item {
                        id: pillRow
                        objectName: "pillRow"
                        width: parent.width
                        height: 36
                        opacity: 0
                        scale: 0.9
                        visible: opacity > 0

                        states: State {
                            name: "shown"
                            when: root.pillShown
                            PropertyChanges { target: pillRow; opacity: 1; scale: 1 }
                        }
                        transitions: [
                            Transition {
                                to: "shown"
                                enabled: root.shown
                                SequentialAnimation {
                                    PropertyAction { target: pillRow; property: "scale"; value: 0.9 }
                                    ParallelAnimation {
                                        Spring { target: pillRow; property: "scale"; response: 0.35; dampingFraction: 0.7 }
                                        Spring { target: pillRow; property: "opacity"; response: 0.35; dampingFraction: 0.7 }
                                    }
                                }
                            },
                            Transition {
                                from: "shown"
                                enabled: root.shown
                                SequentialAnimation {
                                    ParallelAnimation {
                                        NumberAnimation { target: pillRow; property: "scale"; to: 0.95; duration: 220; easing.type: Easing.OutQuad }
                                        NumberAnimation { target: pillRow; property: "opacity"; to: 0; duration: 220; easing.type: Easing.OutQuad }
                                    }
                                    PropertyAction { target: pillRow; property: "scale"; value: 0.9 }
                                }
                            }
                        ]

                        // After a failed save: what the keys do now.
                        Text {
                            id: retryHint
                            anchors.right: buttons.left
                            anchors.rightMargin: 14
                            anchors.verticalCenter: parent.verticalCenter
                            visible: root.view.failureText.length > 0
                            text: root.view.retryHint
                            font.pixelSize: 12
                            color: root.secondary
                        }

                        Rectangle {
                            id: pill
                            anchors.verticalCenter: parent.verticalCenter
                            readonly property real maxWidth:
                                parent.width - buttons.width - 12 - (retryHint.visible ? retryHint.width + 14 : 0)
                            width: Math.min(pillContent.implicitWidth + 28, maxWidth)
                            height: pillContent.implicitHeight + 18
                            radius: height / 2
                            color: root.faded(root.accent, 0.12)
                            border.width: 1
                            border.color: root.faded(root.accent, 0.4)
                            Row {
                                id: pillContent
                                x: 14
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 8
                                Symbol {
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: root.view.pillSymbol
                                    color: root.accent
                                    pointSize: 13
                                }
                                Text {
                                    id: pillText
                                    objectName: "pillText"
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: Math.min(implicitWidth, pill.maxWidth - 28 - 8 - 16)
                                    text: root.view.pillText
                                    // Read out by screen readers: what the capture will become.
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: text
                                    elide: Text.ElideRight
                                    font.pixelSize: 14
                                    font.weight: Font.DemiBold
                                    color: root.primary
                                }
                            }
                        }

                        Row {
                            id: buttons
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 10

                            Item {
                                width: 36
                                height: 36
                                Accessible.role: Accessible.Button
                                Accessible.name: "Save"
                                Image {
                                    // The accent-coloured shadow of the disc: radius 8, 4 points down.
                                    x: -8
                                    y: -8 + 4
                                    width: 36 + 16
                                    height: 36 + 16
                                    visible: root.composited
                                    source: "image://shadow/8/18/" + String(root.faded(root.accent, 0.4)).substring(1) + "/36"
                                }
                                Symbol {
                                    id: confirmDisc
                                    anchors.fill: parent
                                    name: "disc.gradient"
                                    color: root.accent
                                    sourceSize.width: 72
                                    sourceSize.height: 72
                                }
                                Symbol {
                                    anchors.centerIn: parent
                                    name: "checkmark"
                                    color: "white"
                                    pointSize: 15
                                }
                                MouseArea {
                                    anchors.fill: parent
                                    cursorShape: Qt.PointingHandCursor
                                    onClicked: root.view.confirm()
                                }
                            }
                            Rectangle {
                                width: 36
                                height: 36
                                radius: 18
                                color: root.dark ? Qt.rgba(1, 1, 1, 0.08) : Qt.rgba(0, 0, 0, 0.05)
                                Accessible.role: Accessible.Button
                                Accessible.name: "Cancel"
                                Symbol {
                                    anchors.centerIn: parent
                                    name: "xmark"
                                    color: root.faded(root.primary, 0.5)
                                    pointSize: 13
                                }
                                MouseArea {
                                    anchors.fill: parent
                                    cursorShape: Qt.PointingHandCursor
                                    onClicked: root.view.cancel()
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    // The header's two states and the hint chips read the window's own properties from inside
    // their components; bound components (which Qt 6.4's qmllint would need to see that) build
    // the Loader's items differently, so the check is left out here.
    // qmllint disable unqualified
    Component {
        id: prompt
        Text {
            objectName: "statusText"
            text: root.view.statusText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font.pixelSize: 13
            font.weight: Font.Medium
            color: root.secondary
        }
    }

    Component {
        id: recordingState
        Column {
            spacing: 4
            Row {
                spacing: 4
                Text {
                    text: "Recording"
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    font.capitalization: Font.AllUppercase
                    font.letterSpacing: 0.5
                    color: root.accentText
                }
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 6
                    height: 6
                    radius: 3
                    color: root.faded(root.accent, 0.8)
                }
            }
            // Laid out 4 points high; the bars (4 to 20 points) are centred on that line.
            Item {
                width: 147.5
                height: 4
                WaveformMeter {
                    anchors.verticalCenter: parent.verticalCenter
                    bars: root.view.bars
                    accent: root.accent
                    animated: root.shown
                }
            }
        }
    }
}
