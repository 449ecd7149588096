import QtQuick
import QtQuick.Controls.Basic

// A hub row's tooltip, made at the row's first hover. It names the hub, so its text is always
// plain: the style's shared tooltip reads markup in its text (and would fetch the images a name
// could point at).
ToolTip {
    id: tip

    delay: 600
    contentItem: Text {
        text: tip.text
        font: tip.font
        wrapMode: Text.Wrap
        color: tip.palette.toolTipText
        textFormat: Text.PlainText
    }
}
