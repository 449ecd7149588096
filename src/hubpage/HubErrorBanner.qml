import Corvel.Design
import QtQuick

// The load-error banner above the selected tab: a warning triangle and the page's sentence, in
// the critical colour on the warning tint.
Rectangle {
    id: banner

    property string text

    implicitHeight: row.implicitHeight + 24
    radius: 12
    color: CorvelPalette.warningTint
    Accessible.role: Accessible.AlertMessage
    Accessible.name: text

    Row {
        id: row
        x: 14
        y: 12
        width: parent.width - 28
        spacing: 10

        Icon {
            objectName: "glyph"
            symbol: "exclamationmark.triangle"
            size: 12
            font.weight: Font.DemiBold
            color: CorvelPalette.critical
            // On the first line of the text.
            y: Math.max(0, (label.lineHeightPixels - height) / 2)
        }

        CorvelText {
            id: label
            objectName: "bannerText"
            readonly property real lineHeightPixels: fontMetrics.height
            width: parent.width - 22
            text: banner.text
            size: 13
            color: CorvelPalette.critical
            wrapMode: Text.Wrap
            Accessible.ignored: true
            FontMetrics {
                id: fontMetrics
                font: label.font
            }
        }
    }
}
