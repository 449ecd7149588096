import Corvel.Design
import Corvel.Install
import QtQuick

// The error of an install on a tinted card: a critical glyph, the heading "Something went wrong"
// and the text, which the user can select and copy (the heading cannot be selected).
Item {
    id: root

    property string text

    implicitWidth: 320
    implicitHeight: stack.height + 32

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
        symbol: "exclamationmark.triangle.fill"
        size: 15
        color: CorvelPalette.critical
    }

    Column {
        id: stack
        x: 16 + glyph.width + 10
        y: 16
        width: Math.max(0, root.width - x - 16)
        spacing: 3

        CorvelText {
            objectName: "heading"
            width: parent.width
            text: InstallViewTexts.errorHeading
            weight: Font.DemiBold
            size: 13
            wrapMode: Text.Wrap
        }

        BannerText {
            objectName: "text"
            width: parent.width
            text: root.text
        }
    }
}
