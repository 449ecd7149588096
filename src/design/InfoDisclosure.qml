pragma ComponentBehavior: Bound
import Corvel.Design
import QtQuick

// A disclosure whose header asks a question and whose block explains: a few paragraphs and,
// optionally, a link (`linkLabel` and `linkUrl`) that opens in the user's browser or mail
// program. Only web and mail addresses open; see Links.
Item {
    id: info

    property string question
    // The paragraphs, each a text shown as it stands.
    property var paragraphs: []
    property string linkLabel
    property string linkUrl

    readonly property bool hasLink: linkLabel.length > 0 && linkUrl.length > 0
    readonly property alias disclosure: details.disclosure
    readonly property alias contentItem: details.contentItem

    implicitWidth: details.implicitWidth
    implicitHeight: details.implicitHeight

    DetailsDisclosure {
        id: details
        width: info.width
        label: info.question
        startsOpen: false
        alignment: Qt.AlignLeft

        Column {
            spacing: 7

            Repeater {
                model: info.paragraphs
                delegate: CorvelText {
                    required property string modelData
                    width: info.width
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
}
