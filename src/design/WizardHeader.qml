import Corvel.Design
import QtQuick
import QtQuick.Layouts

// The title and subtitle at the top of a wizard page or a settings window.
ColumnLayout {
    id: root

    property string title
    property string subtitle

    spacing: 6

    CorvelText {
        Layout.fillWidth: true
        text: root.title
        weight: Font.DemiBold
        size: 24
        wrapMode: Text.Wrap
        Accessible.role: Accessible.Heading
    }

    CorvelText {
        Layout.fillWidth: true
        text: root.subtitle
        size: 13
        color: Palette.inkSecondary
        wrapMode: Text.Wrap
    }
}
