import Corvel.Design
import Corvel.HubAi
import QtQuick

// One provider's block on the keys card: the title with its "Saved" or "Not set up" badge, what
// the key is used for, the key field with Save (and Remove once a key is saved), and where to get
// a key. The typed key lives in the page's AI model until Save, which empties the field at once;
// Return in the field saves nothing.
Column {
    id: root

    required property HubAISettingsModel ai
    required property hubAIKeyBlock key

    readonly property bool isOpenAI: root.key.provider === "openai"

    objectName: "keyBlock_" + root.key.provider
    spacing: 8

    Row {
        spacing: 10

        CorvelText {
            anchors.verticalCenter: parent.verticalCenter
            text: root.key.title
            weight: Font.Medium
            size: 13
        }
        StatusBadge {
            objectName: "keyBadge"
            anchors.verticalCenter: parent.verticalCenter
            text: root.key.saved ? qsTr("Saved") : qsTr("Not set up")
            tone: root.key.saved ? StatusBadgeTone.Positive : StatusBadgeTone.Neutral
        }
    }

    CorvelText {
        objectName: "roleText"
        width: parent.width
        text: root.key.roleText
        color: CorvelPalette.inkSecondary
        wrapMode: Text.Wrap
    }

    Row {
        spacing: 10

        CorvelTextField {
            id: field
            objectName: "keyField"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(320, root.width - 180)
            kind: CorvelTextFieldKind.Secure
            prompt: root.key.prompt
            accessibleLabel: root.key.title
            text: root.isOpenAI ? root.ai.openAIKey : root.ai.aiKey
            onTextEdited: {
                if (root.isOpenAI)
                    root.ai.openAIKey = field.text
                else
                    root.ai.aiKey = field.text
            }
        }
        QuietButtonStyle {
            objectName: "saveKey"
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Save")
            Accessible.name: qsTr("Save the %1").arg(root.key.title)
            enabled: root.isOpenAI ? root.ai.canSaveOpenAIKey : root.ai.canSaveAIKey
            Keys.onReturnPressed: clicked()
            // The model empties the field (through the binding) once it has taken the key.
            onClicked: root.ai.submitKey(root.key.provider)
        }
        QuietButtonStyle {
            objectName: "removeKey"
            anchors.verticalCenter: parent.verticalCenter
            visible: root.key.saved
            text: qsTr("Remove")
            Accessible.name: qsTr("Remove the %1").arg(root.key.title)
            Keys.onReturnPressed: clicked()
            onClicked: root.ai.askToRemoveKey(root.key.provider)
        }
    }

    InfoDisclosure {
        objectName: "keyHelp"
        width: parent.width
        question: root.key.helpQuestion
        paragraphs: root.key.helpParagraphs
        linkLabel: root.key.linkLabel
        linkUrl: root.key.linkUrl
    }
}
