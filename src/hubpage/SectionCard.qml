import Corvel.Design
import QtQuick

// The titled card every section of the hub page sits in: the title (shown as written, medium 12,
// secondary ink) over the content, 12 apart, 16 inside a plain card of radius 12.
//
// The content is a leading-aligned column with `spacing` between its parts; each part sets its
// own width (usually `parent.width`). A section shows while `shown` and while it holds content,
// so a section whose card has not been placed yet stays out of the page.
Item {
    id: card

    property string title
    property bool shown: true
    property real spacing: 12
    default property alias content: body.data
    readonly property bool hasContent: body.children.length > 0

    visible: shown && hasContent
    implicitHeight: column.implicitHeight + 32
    Accessible.role: Accessible.Grouping
    Accessible.name: title

    CardSurface {
        anchors.fill: parent
        fill: CorvelPalette.card
        cornerRadius: 12
        bordered: false
        elevated: false
    }

    Column {
        id: column
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 12

        CorvelText {
            objectName: "sectionTitle"
            width: parent.width
            text: card.title
            weight: Font.Medium
            size: 12
            color: CorvelPalette.inkSecondary
            wrapMode: Text.Wrap
            Accessible.role: Accessible.Heading
            Accessible.name: text
            // A hidden section's title is no heading: a reader lists a window's headings, and
            // a card that brings its own title may show under the same one.
            Accessible.ignored: !card.visible
        }

        Column {
            id: body
            objectName: "sectionBody"
            width: parent.width
            spacing: card.spacing
        }
    }
}
