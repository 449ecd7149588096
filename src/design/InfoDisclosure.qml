import Corvel.Design
import QtQuick

// A disclosure whose header asks a question and whose block explains: a few paragraphs and,
// optionally, a link (`linkLabel` and `linkUrl`) that opens in the user's browser or mail
// program. Only web and mail addresses open; see Links.
DetailsDisclosure {
    id: info

    property string question
    // The paragraphs, each a text shown as it stands.
    property var paragraphs: []
    property string linkLabel
    property url linkUrl

    readonly property bool hasLink: linkLabel.length > 0 && linkUrl.toString().length > 0

    label: question
    startsOpen: false
    alignment: Qt.AlignLeft

    Column {
        spacing: 7

        Repeater {
            model: info.paragraphs
            delegate: CorvelText {
                required property string modelData
                width: parent ? parent.width : 0
                text: modelData
                size: 12
                color: CorvelPalette.inkSecondary
                wrapMode: Text.Wrap
            }
        }

        Item {
            objectName: "linkHolder"
            visible: info.hasLink
            width: link.implicitWidth
            height: link.implicitHeight + 2

            AccentTextLink {
                id: link
                objectName: "link"
                y: 2
                text: info.linkLabel
                onClicked: Links.open(info.linkUrl)
            }
        }
    }
}
