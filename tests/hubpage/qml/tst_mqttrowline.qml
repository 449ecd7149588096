import Corvel.Design
import Corvel.HubTabs
import QtQuick
import QtTest

// The inspector's row line draws its texts itself: pixel for pixel what Text items with the same
// fonts, colours, eliding and places draw, for left-to-right and right-to-left topics and
// summaries, cut or whole, with and without "retained".
Item {
    id: scene
    width: 700
    height: 200

    Rectangle {
        anchors.fill: parent
        color: CorvelPalette.well
    }

    MqttRowLook {
        id: look
        font: Typeface.fixedFont(11)
        retainedFont: Typeface.font(Font.Medium, 9)
        chevronFont: Qt.font({ family: Typeface.iconFamily, pixelSize: 10, weight: Font.DemiBold })
        arrowFont: Qt.font({ family: Typeface.iconFamily, pixelSize: 11, weight: Font.DemiBold })
        chevronGlyph: Symbols.glyph("chevron.right")
        upGlyph: Symbols.glyph("arrow.up")
        downGlyph: Symbols.glyph("arrow.down")
        retainedLabel: "retained"
        ink: CorvelPalette.ink
        inkSecondary: CorvelPalette.inkSecondary
        inkTertiary: CorvelPalette.inkTertiary
        accentText: CorvelPalette.accentText
    }

    property var c: ({ time: "", topic: "", summaryLine: "", outgoing: false, retained: false, w: 600 })

    // The header line as plain Text items lay it out: what the row line must draw.
    Item {
        id: ref
        property string time: scene.c.time
        property string topic: scene.c.topic
        property string summaryLine: scene.c.summaryLine
        property bool outgoing: scene.c.outgoing
        property bool retained: scene.c.retained
        width: scene.c.w
        height: 22

        Text {
            id: summaryText
            objectName: "mqttRowSummary"
            readonly property real end: ref.width - 6 - (ref.retained ? retainedText.width + 8 : 0)
            x: topicText.x + topicText.width + 8
            width: Math.max(0, end - x)
            visible: width > 0
            anchors.verticalCenter: parent.verticalCenter
            text: ref.summaryLine
            textFormat: Text.PlainText
            font: look.font
            color: CorvelPalette.inkSecondary
            elide: Text.ElideRight
            maximumLineCount: 1
        }

        Text {
            id: topicText
            objectName: "mqttRowTopic"
            x: arrow.x + 18
            width: Math.min(implicitWidth, Math.max(0, summaryText.end - x))
            anchors.verticalCenter: parent.verticalCenter
            text: ref.topic
            textFormat: Text.PlainText
            font: look.font
            color: CorvelPalette.ink
            elide: Text.ElideMiddle
            maximumLineCount: 1
        }

        Text {
            id: arrow
            x: timeText.x + timeText.width + 8
            width: 10
            height: 10
            anchors.verticalCenter: parent.verticalCenter
            text: ref.outgoing ? look.upGlyph : look.downGlyph
            font: look.arrowFont
            renderType: Text.NativeRendering
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            Accessible.ignored: true
            color: ref.outgoing ? CorvelPalette.accentText : CorvelPalette.inkTertiary
        }

        Text {
            id: timeText
            x: 23
            anchors.verticalCenter: parent.verticalCenter
            text: ref.time
            textFormat: Text.PlainText
            font: look.font
            color: CorvelPalette.inkTertiary
        }

        Text {
            id: retainedText
            anchors.right: parent.right
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            visible: ref.retained
            text: ref.retained ? look.retainedLabel : ""
            textFormat: Text.PlainText
            font: look.retainedFont
            color: CorvelPalette.inkSecondary
            Accessible.ignored: true
        }


    }
    MqttRowLine {
        id: line
        y: 100
        width: scene.c.w
        height: 22
        look: look
        time: scene.c.time
        topic: scene.c.topic
        summaryLine: scene.c.summaryLine
        outgoing: scene.c.outgoing
        retained: scene.c.retained
    }

    TestCase {
        name: "MqttRowLine"
        when: windowShown

        function test_drawsAsTextItems_data() {
            return [
                { tag: "whole", time: "21:48:20", topic: "home/kitchen/lamp", summaryLine: "state=ON",
                  outgoing: false, retained: false, w: 600 },
                { tag: "topic cut in the middle", time: "21:48:20",
                  topic: "home/kitchen/a/very/long/topic/that/is/cut/in/the/middle/for/sure",
                  summaryLine: "state=ON", outgoing: false, retained: true, w: 400 },
                { tag: "summary cut at the end", time: "09:01:02", topic: "garden/sprinkler-11/schedule",
                  summaryLine: "[{\"friendly_name\":\"Device 0\",\"ieee_address\":\"0x00158d00000\"}]",
                  outgoing: true, retained: true, w: 520 },
                { tag: "right-to-left summary cut", time: "21:48:20", topic: "home/מטבח/אור",
                  summaryLine: "שלום עולם זה טקסט ארוך מאוד שצריך להתקצר בסוף השורה הזאת בבקשה",
                  outgoing: true, retained: true, w: 500 },
                { tag: "right-to-left topic cut", time: "21:48:20",
                  topic: "שלום/עולם/ארוך/מאוד/מאוד/מאוד/מאוד/מאוד/מאוד/מאוד", summaryLine: "x=1",
                  outgoing: false, retained: false, w: 300 },
                { tag: "no room for the summary", time: "21:48:20", topic: "home/kitchen/lamp/state",
                  summaryLine: "state=ON", outgoing: false, retained: true, w: 150 }
            ]
        }

        // The pixels in which the row line and the Text items differ.
        function differingPixels() {
            const drawn = grabImage(line)
            const expected = grabImage(ref)
            compare(drawn.width, expected.width)
            compare(drawn.height, expected.height)
            let differing = 0
            for (let x = 0; x < drawn.width; ++x) {
                for (let y = 0; y < drawn.height; ++y) {
                    if (String(drawn.pixel(x, y)) !== String(expected.pixel(x, y)))
                        ++differing
                }
            }
            return differing
        }

        function test_drawsAsTextItems(data) {
            scene.c = data
            wait(50)
            compare(differingPixels(), 0)
        }

        // A line handed new texts while parked draws them once it is no longer parked.
        function test_catchesUpAfterParking() {
            scene.c = test_drawsAsTextItems_data()[0]
            wait(50)
            line.parked = true
            scene.c = test_drawsAsTextItems_data()[2]
            wait(50)
            line.parked = false
            wait(50)
            compare(differingPixels(), 0)
        }
    }
}
