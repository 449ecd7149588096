import Corvel.Design
import Corvel.Shell
import QtQuick

// The main window's content: the sidebar column beside the detail panel, under the window's own
// 36-pixel top band that holds the sidebar toggle and the menus and drags the window.
// MainWindowLoader makes it before the window (the window waits for the graphics driver), so it is
// laid out at the window's first size and fills the window once placed in it.
Item {
    id: content

    objectName: "mainContent"
    implicitWidth: 1280
    implicitHeight: 820
    anchors.fill: parent

    readonly property bool sidebarShown: CorvelShellModel.isSidebarVisible
    readonly property RootController root: RootController {
        services: ShellServices
    }
    // The menus and the Help card ask the window to open its feedback and settings windows.
    signal settingsRequested()
    signal feedbackRequested()

    // The first frame needs the routed page (and browsing); the sweep and the journal upkeep start
    // once it is on screen.
    Component.onCompleted: content.root.route()

    WindowDragArea {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 36
    }

    Item {
        id: sidebarColumn
        objectName: "sidebarColumn"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: content.sidebarShown ? 232 : 0
        clip: true
        opacity: content.sidebarShown ? 1 : 0
        enabled: content.sidebarShown
        Accessible.ignored: !content.sidebarShown
        Behavior on width {
            enabled: !Motion.reduceMotion
            MotionNumberAnimation { token: Motion.reveal }
        }
        Behavior on opacity {
            enabled: !Motion.reduceMotion
            MotionNumberAnimation { token: Motion.reveal }
        }

        CorvelSidebar {
            width: 232
            height: parent.height
            model: content.root.sidebar
            onFeedbackRequested: content.feedbackRequested()
        }
    }

    SidebarToggleButton {
        id: sidebarToggle
        x: 8
        y: 4
        z: 2
    }

    CorvelMenuBar {
        objectName: "menuBar"
        x: sidebarToggle.x + sidebarToggle.width + 6
        y: 4
        z: 2
        onSettingsRequested: content.settingsRequested()
        onFeedbackRequested: content.feedbackRequested()
    }

    ContentPanel {
        id: detail
        objectName: "detailPanel"
        anchors.top: parent.top
        anchors.topMargin: 36
        anchors.left: sidebarColumn.right
        anchors.leftMargin: content.sidebarShown ? 0 : 8
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 8
    }

    Loader {
        id: page
        objectName: "routedPage"
        clip: true
        anchors.fill: detail
        anchors.margins: 1
        // A hub page belongs to one hub: a new selection builds a new page.
        readonly property string identity: content.root.page + ":" + content.root.routedHubID
        // The kind of page the loaded item is (a RoutedPage value), set together with it.
        property int kind: RoutedPage.Empty
        onIdentityChanged: page.show()

        // Each page is loaded by its URL when it is routed, so only the routed page's files
        // are loaded, and a fresh page is built for every new route (a wizard shown anew
        // starts at the target picker whatever stage it was left in).
        function show() {
            page.source = "";
            page.kind = content.root.page;
            switch (page.kind) {
            case RoutedPage.Wizard:
                page.setSource(Qt.resolvedUrl("WizardPage.qml"), { root: content.root });
                break;
            case RoutedPage.DeviceCorvel:
                page.setSource(Qt.resolvedUrl("DeviceCorvelStubView.qml"));
                break;
            case RoutedPage.Integrations:
                page.setSource(Qt.resolvedUrl("IntegrationsStubView.qml"));
                break;
            case RoutedPage.LocalNetworkHub:
                page.setSource(Qt.resolvedUrl("LocalNetworkHubPage.qml"));
                break;
            case RoutedPage.HubDetail:
                page.setSource("qrc:/Corvel/HubPage/HubDetailView.qml", {
                    sessions: content.root.hubSessions,
                    hubStore: content.root.hubStore,
                    hubID: content.root.routedHubID
                });
                break;
            }
            // The page routed before the window exists opens with the window.
            if (content.Window.window)
                pageFade.restart();
        }
        // A newly routed page fades in (at once with reduce motion on).
        MotionNumberAnimation {
            id: pageFade
            target: page
            property: "opacity"
            from: 0
            to: 1
            token: Motion.fade
        }
    }

    // The routed hub's facts reach the local-network page (a hub's own page reads its hub itself).
    // Only once the loaded page is the hub's: a new route names it a moment before its page loads.
    readonly property bool showsHub: page.status === Loader.Ready && page.kind === RoutedPage.LocalNetworkHub
    Binding {
        target: page.item
        property: "hubName"
        value: content.root.routedHubName
        when: content.showsHub
    }
    Binding {
        target: page.item
        property: "hubAddress"
        value: content.root.routedHubAddress
        when: content.showsHub
    }
    Binding {
        target: page.item
        property: "standing"
        value: content.root.accessStanding
        when: page.status === Loader.Ready && page.kind === RoutedPage.LocalNetworkHub
    }
    Connections {
        target: page.status === Loader.Ready && page.kind === RoutedPage.LocalNetworkHub ? page.item : null
        ignoreUnknownSignals: true
        function onAskRequested() {
            content.root.askForAccess();
        }
    }
    // A hub's page closes itself when its hub is forgotten.
    Connections {
        target: page.status === Loader.Ready && page.kind === RoutedPage.HubDetail ? page.item : null
        ignoreUnknownSignals: true
        function onClosed() {
            content.root.hubPageClosed();
        }
    }
}
