pragma ComponentBehavior: Bound
import Corvel.Design
import QtQuick

// A card with a row of figures, each a value over a caption, sharing the width equally.
// `stats` is a list of { value: string, caption: string, tone: StatStripTone }; both texts are
// shown verbatim. A changed value rolls into place with the standard motion. The small caption
// is in secondary ink: tertiary ink at this size reads below 4.5:1 as drawn on the card.
Item {
    id: root

    property var stats: []

    implicitHeight: row.implicitHeight
    implicitWidth: 480

    CardSurface {
        anchors.fill: parent
        fill: CorvelPalette.card
        cornerRadius: 12
        bordered: false
        elevated: false
    }

    Row {
        id: row
        width: root.width

        Repeater {
            id: figures
            model: root.stats

            delegate: Item {
                id: figure
                required property var modelData
                required property int index
                readonly property string value: String(modelData.value ?? "")
                readonly property string caption: String(modelData.caption ?? "")
                readonly property int tone: modelData.tone ?? StatStripTone.Normal

                width: root.width / Math.max(1, figures.count)
                implicitHeight: column.implicitHeight + 26
                height: implicitHeight

                Accessible.role: Accessible.StaticText
                Accessible.name: value + ", " + caption

                PlainRect {
                    objectName: "divider"
                    visible: figure.index > 0
                    width: 1
                    height: parent.height
                    color: CorvelPalette.hairline
                }

                Column {
                    id: column
                    x: 16
                    y: 13
                    width: parent.width - 32
                    spacing: 3

                    CorvelText {
                        id: valueText
                        objectName: "statValue"
                        width: parent.width
                        text: figure.value
                        weight: Font.Medium
                        size: 22
                        color: Tones.statValueColor(figure.tone, CorvelPalette.dark)
                        maximumLineCount: 1
                        elide: Text.ElideRight
                        transform: Translate { id: roll; y: 0 }

                        onTextChanged: if (!Motion.reduceMotion) rollIn.restart()

                        ParallelAnimation {
                            id: rollIn
                            MotionNumberAnimation {
                                target: roll; property: "y"; from: 10; to: 0
                                token: Motion.standard
                            }
                            MotionNumberAnimation {
                                target: valueText; property: "opacity"; from: 0; to: 1
                                token: Motion.standard
                            }
                        }
                    }

                    CorvelText {
                        objectName: "statCaption"
                        width: parent.width
                        text: figure.caption
                        size: 11.5
                        color: CorvelPalette.inkSecondary
                        maximumLineCount: 1
                        elide: Text.ElideMiddle
                    }
                }
            }
        }
    }
}
