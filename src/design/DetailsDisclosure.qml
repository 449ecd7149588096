import Corvel.Design
import QtQuick
import QtQuick.Templates as T

// A small accent header with a chevron that opens and closes a block of content below it.
// The block is the disclosure's children (`DetailsDisclosure { label: "Show the log"; LogConsole
// { width: parent.width … } }`); it is shown, laid out and measured only while mounted, and
// `disclosure.isMounted` tells content that loads something when it comes on screen. (Children
// rather than a component: Qt 6.4 can neither lint nor bind ids inside a component that another
// file instantiates, and every caller's content refers to its own page.) Opening measures the
// block, then grows it to its height with the reveal motion while the content fades in and
// slides down 10 pixels; closing runs backwards and removes the content when the shrinking ends.
// DisclosureState holds the sequence.
Item {
    id: root

    property string label
    // What a screen reader names the header: the label, unless several headers share it and each
    // says what it is about.
    property string accessibleName: label
    property bool startsOpen: false
    // Where the header sits: Qt.AlignLeft, Qt.AlignHCenter or Qt.AlignRight.
    property int alignment: Qt.AlignLeft
    // False leaves the header without hover and cursor of its own, for a long list that finds
    // the control under the pointer itself and sets the cursor (see `headerButton`): a pointer
    // resting on a scrolling list would otherwise have every row's header walked for each frame.
    property bool takesHover: true
    default property alias content: holder.data

    readonly property DisclosureState disclosure: model
    readonly property alias contentItem: holder
    // True from the block's first mounting on: content that costs much to make and shows only
    // inside the block (a log console) can wait for it in a Loader (`active: contentWanted`),
    // which then builds it before the block is measured.
    readonly property alias contentWanted: block.wanted
    // The header that opens and closes the block (what the pointer clicks).
    readonly property Item headerButton: header

    implicitWidth: Math.max(header.implicitWidth, holder.childrenRect.width)
    implicitHeight: header.height + block.height

    DisclosureState {
        id: model
        startsOpen: root.startsOpen
        reduceMotion: Motion.reduceMotion
        onStateChanged: {
            // A block that was just mounted is measured once it is laid out.
            if (isMounted && !block.wasMounted) {
                block.wanted = true
                measured(block.natural)
            }
            block.wasMounted = isMounted
            block.settle()
        }
        onCollapseStarted: (collapse) => block.animate(0, collapse)
    }

    T.AbstractButton {
        id: header
        objectName: "header"
        x: root.alignment === Qt.AlignHCenter ? (root.width - width) / 2
            : root.alignment === Qt.AlignRight ? root.width - width : 0
        implicitWidth: implicitContentWidth
        implicitHeight: implicitContentHeight
        padding: 0
        focusPolicy: Qt.StrongFocus
        hoverEnabled: root.takesHover
        Accessible.role: Accessible.Button
        Accessible.name: root.accessibleName
        Accessible.description: model.isOpen ? qsTr("Open") : qsTr("Closed")
        onClicked: model.toggle()

        contentItem: Row {
            spacing: 5

            CorvelText {
                objectName: "label"
                anchors.verticalCenter: parent.verticalCenter
                text: root.label
                weight: Font.Medium
                size: 12
                color: CorvelPalette.accentText
            }

            Icon {
                objectName: "chevron"
                anchors.verticalCenter: parent.verticalCenter
                symbol: "chevron.down"
                size: 9
                font.weight: Font.DemiBold
                color: CorvelPalette.accentText
                rotation: model.isRevealed ? 180 : 0
                Behavior on rotation {
                    enabled: model.animates
                    MotionNumberAnimation { token: Motion.reveal }
                }
            }
        }

        FocusRing {
            cornerRadius: 3
            shown: header.visualFocus
        }

        // Made only when the header takes hover, so that without it the header holds nothing
        // the pointer's hover visits.
        Loader {
            anchors.fill: parent
            active: root.takesHover
            sourceComponent: Item {
                HoverCursor { }
            }
        }
    }

    Item {
        id: block
        objectName: "block"
        y: header.height
        width: root.width
        height: 0
        clip: true
        visible: model.isMounted

        // The block's natural height: the content and its 10-pixel top padding.
        readonly property real natural: 10 + holder.childrenRect.height
        property int pendingCollapse: 0

        function target() {
            if (!model.isRevealed)
                return 0
            return model.frameHeight >= 0 ? model.frameHeight : natural
        }

        function animate(to, collapseId) {
            grow.stop()
            pendingCollapse = collapseId
            grow.to = to
            grow.start()
        }

        property bool wasRevealed: false
        property bool wasMounted: false
        property bool wanted: false
        function settle() {
            const revealedNow = model.isRevealed
            const changed = revealedNow !== wasRevealed
            wasRevealed = revealedNow
            if (changed && model.animates) {
                // A collapse animates when DisclosureState hands out its id (collapseStarted).
                if (revealedNow)
                    animate(target(), 0)
                return
            }
            if (grow.running && (changed || grow.to === target()))
                return
            grow.stop()
            height = target()
        }

        onNaturalChanged: if (model.isMounted) model.measured(natural)

        NumberAnimation {
            id: grow
            target: block
            property: "height"
            duration: Motion.reveal.duration
            easing.type: Easing.BezierSpline
            easing.bezierCurve: Motion.reveal.bezier
            onFinished: if (block.pendingCollapse > 0) model.collapseFinished(block.pendingCollapse)
        }

        Item {
            id: holder
            objectName: "content"
            y: 10
            width: block.width
            height: childrenRect.height
            visible: model.isMounted
            opacity: model.isRevealed ? 1 : 0
            transform: Translate {
                y: model.isRevealed ? 0 : -10
                Behavior on y {
                    enabled: model.animates
                    MotionNumberAnimation { token: Motion.control }
                }
            }
            Behavior on opacity {
                enabled: model.animates
                MotionNumberAnimation { token: Motion.control }
            }
        }
    }

    Component.onCompleted: {
        model.appear()
        block.settle()
    }
}
