import Corvel.Design
import Corvel.HubPage
import QtQuick

// The "Installer log" disclosure of the Software card: the updater's lines in a 260-pixel console
// with find and marking, made when the log is first opened.
DetailsDisclosure {
    id: root

    required property HubUpdateCardModel model

    objectName: "installerLog"
    label: root.model.texts.installerLog
    alignment: Qt.AlignLeft

    // Made when the log is first opened; its lines follow the model.
    Loader {
        id: logConsole
        width: root.width
        active: root.contentWanted
        sourceComponent: LogConsole {
            objectName: "installerLogConsole"
            height: 260
            excerptable: true
            selectable: true
        }
    }
    Binding {
        target: logConsole.item
        property: "lines"
        value: root.model.log
        when: logConsole.item !== null
    }
}
