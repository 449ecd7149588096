import Corvel.Design
import Corvel.HubPage
import QtQuick

// The Overview tab: the hub's figures over its sections (OverviewSections.qml: one section per
// area that needs the user's eye, then recent activity and the hub's logs).
Column {
    id: tab

    required property HubPageModel page
    // Set when the tab is built before its window exists (the page the window opens on): what
    // comes below the figures is then made once the window's first frame is out, and fades in,
    // so the first frame needs only the header and the figures. Otherwise it is made with the tab.
    property bool sectionsAfterFirstFrame: false

    objectName: "overviewTab"
    spacing: 12

    FirstFrameWatch {
        window: tab.sectionsAfterFirstFrame ? tab.Window.window : null
        onFirstFrameShown: sections.load()
    }
    Component.onCompleted: if (!tab.sectionsAfterFirstFrame) sections.load()

    StatStrip {
        objectName: "overviewStats"
        width: parent.width
        stats: tab.page.overviewStats
        Accessible.role: Accessible.Grouping
        Accessible.name: tab.page.texts.figures
    }

    Loader {
        id: sections
        objectName: "overviewSectionsLoader"
        width: parent.width
        opacity: tab.sectionsAfterFirstFrame ? 0 : 1

        function load() {
            sections.setSource(Qt.resolvedUrl("OverviewSections.qml"), { page: tab.page });
        }
        onLoaded: if (tab.sectionsAfterFirstFrame) sectionsFade.start()

        MotionNumberAnimation {
            id: sectionsFade
            target: sections
            property: "opacity"
            from: 0
            to: 1
            token: Motion.fade
        }
    }
}
