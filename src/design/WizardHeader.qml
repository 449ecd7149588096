import Corvel.Design
import QtQuick

// The title and subtitle at the top of a wizard page or a settings window; takes the full width
// it is given and wraps the subtitle.
Item {
    id: root

    property string title
    property string subtitle

    implicitWidth: Math.max(titleText.implicitWidth, subtitleText.implicitWidth)
    implicitHeight: column.height

    Column {
        id: column
        width: root.width
        spacing: 6

        CorvelText {
            id: titleText
            objectName: "title"
            width: parent.width
            text: root.title
            weight: Font.DemiBold
            size: 24
            wrapMode: Text.Wrap
            isHeading: true
        }

        CorvelText {
            id: subtitleText
            objectName: "subtitle"
            width: parent.width
            text: root.subtitle
            size: 13
            color: CorvelPalette.inkSecondary
            wrapMode: Text.Wrap
        }
    }
}
