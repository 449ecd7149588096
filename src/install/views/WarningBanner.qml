import Corvel.Design
import QtQuick

// One warning on a tinted card: a warning glyph and the text, which the user can select and copy.
Item {
    id: root

    property string text

    implicitWidth: 320
    implicitHeight: body.height + 32

    CardSurface {
        anchors.fill: parent
        fill: CorvelPalette.warningTint
        cornerRadius: 12
        bordered: false
        elevated: false
    }

    Icon {
        id: glyph
        objectName: "glyph"
        x: 16
        y: 16
        symbol: "exclamationmark.circle.fill"
        size: 15
        color: CorvelPalette.warning
    }

    BannerText {
        id: body
        objectName: "text"
        x: 16 + glyph.width + 10
        y: 16
        width: Math.max(0, root.width - x - 16)
        text: root.text
    }
}
