import Corvel.Install
import QtQuick

pragma ComponentBehavior: Bound

// One WarningBanner per warning of the install, in order; nothing without warnings. The banners
// stack with the screen's spacing.
Column {
    id: root

    property InstallProgress progress

    width: parent ? parent.width : implicitWidth
    spacing: 12

    Repeater {
        objectName: "banners"
        model: root.progress ? root.progress.warnings : []

        WarningBanner {
            required property string modelData
            width: root.width
            text: modelData
        }
    }
}
