import Corvel.Design
import Corvel.HubPage
import QtQuick

// A section card standing in for a feature the hub's build predates: the section's title over
// one note that says updating the hub adds it. The note wraps; the card grows with it.
SectionCard {
    id: note

    property string text

    CorvelText {
        objectName: "noteText"
        width: parent.width
        text: note.text
        size: 13
        color: CorvelPalette.inkSecondary
        wrapMode: Text.Wrap
    }
}
