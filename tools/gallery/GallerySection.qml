import Corvel.Design
import QtQuick
import QtQuick.Layouts

// One titled block of the gallery.
ColumnLayout {
    id: section

    property string title
    default property alias content: body.data

    spacing: 10
    Layout.fillHeight: false

    CorvelText {
        text: section.title
        weight: Font.Bold
        size: 11
        color: CorvelPalette.inkTertiary
        font.capitalization: Font.AllUppercase
        font.letterSpacing: 0.6
    }

    ColumnLayout {
        id: body
        Layout.fillWidth: true
        Layout.fillHeight: false
        spacing: 10
    }
}
