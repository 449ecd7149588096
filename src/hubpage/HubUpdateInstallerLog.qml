import Corvel.Design
import Corvel.HubPage
import QtQuick

// The "Installer log" disclosure of the Software card: the updater's lines in a 260-pixel console
// with find and marking.
DetailsDisclosure {
    id: root

    required property HubUpdateCardModel model

    objectName: "installerLog"
    label: root.model.texts.installerLog
    alignment: Qt.AlignLeft

    LogConsole {
        objectName: "installerLogConsole"
        width: root.width
        height: 260
        lines: root.model.log
        excerptable: true
        selectable: true
    }
}
