import Corvel.Design
import Corvel.HubPage
import QtQuick
import QtQuick.Templates as T

// The page of one claimed hub: the header band over the content column, in a vertical scroll
// view. The content is the missing-hub notice while another hub answers at the address;
// otherwise the banner (the load's sentence or a card's failure, when there is one) over the
// selected tab. Each tab is
// a file of its own (OverviewTab.qml, DevicesTab.qml, ZigbeeMqttTab.qml, PeopleTab.qml,
// AiTab.qml), built anew whenever it is selected.
//
// The window hands in its hub sessions, the shared store and the hub's id; `closed` tells it
// that the page has to go (the hub was forgotten).
Item {
    id: view

    property HubSessions sessions
    property QtObject hubStore
    property string hubID
    readonly property HubPageModel model: pageModel
    readonly property string hubName: pageModel.displayName

    signal closed()

    objectName: "hubPage"

    HubPageModel {
        id: pageModel
        sessions: view.sessions
        hubStore: view.hubStore
        hubID: view.hubID
        onClosed: view.closed()
        onTabChanged: {
            view.showContent();
            tabFade.restart();
        }
        onHeaderChanged: if (pageModel.replaced !== view.showsNotice) view.showContent()
    }

    // The load's sentence, or a card's failure that came after it.
    HubPageBanner {
        id: banner
        page: pageModel
    }

    // Whether the missing-hub notice is what the content column shows.
    property bool showsNotice: false

    // Builds the content column anew: the notice, or the selected tab. (Each by its file, with
    // the page handed in: Qt 6.4's Loader cannot build a bound component.)
    function showContent() {
        view.showsNotice = pageModel.replaced;
        if (view.showsNotice) {
            tabContent.source = "";
            if (notice.status === Loader.Null)
                notice.setSource(Qt.resolvedUrl("MissingHubNotice.qml"), { page: pageModel });
            return;
        }
        notice.source = "";
        const properties = { page: pageModel };
        // The page the window opens on is built before its window: the Overview's sections then
        // come once the window's first frame is out.
        if (pageModel.tab === HubTab.Overview)
            properties.sectionsAfterFirstFrame = view.Window.window === null;
        tabContent.setSource(Qt.resolvedUrl(view.tabFile(pageModel.tab)), properties);
    }
    function tabFile(tab: int): string {
        switch (tab) {
        case HubTab.Devices:
            return "DevicesTab.qml";
        case HubTab.Zigbee:
            return "ZigbeeMqttTab.qml";
        case HubTab.People:
            return "PeopleTab.qml";
        case HubTab.Ai:
            return "AiTab.qml";
        default:
            return "OverviewTab.qml";
        }
    }
    Component.onCompleted: view.showContent()

    // Moves the keyboard focus into a newly chosen tab: its first control, when it has one.
    function focusTabContent() {
        const content = tabContent.item as Item;
        if (!content)
            return;
        const first = content.nextItemInFocusChain(true);
        for (let p = first; p; p = p.parent) {
            if (p === content) {
                first.forceActiveFocus(Qt.TabFocusReason);
                return;
            }
        }
    }

    Timer {
        id: focusLater
        interval: 0
        onTriggered: view.focusTabContent()
    }

    Flickable {
        id: scroller
        objectName: "pageScroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: pageColumn.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        T.ScrollBar.vertical: T.ScrollBar {
            id: scrollBar
            policy: T.ScrollBar.AsNeeded
            padding: 2
            minimumSize: 0.08
            contentItem: Rectangle {
                implicitWidth: 6
                radius: 3
                color: CorvelPalette.inkTertiary
                opacity: scrollBar.size < 1 ? (scrollBar.active ? 0.8 : 0.45) : 0
            }
        }

        // A click on an empty place of the page ends keyboard editing.
        MouseArea {
            width: scroller.width
            height: Math.max(scroller.height, pageColumn.implicitHeight)
            onClicked: scroller.forceActiveFocus()
        }

        Column {
            id: pageColumn

            readonly property real inset: Math.max(28, (scroller.width - 820) / 2 + 28)
            readonly property real columnWidth: Math.min(820, scroller.width) - 56

            width: scroller.width

            HubPageHeader {
                id: header
                objectName: "headerBand"
                x: pageColumn.inset
                width: pageColumn.columnWidth
                topPadding: 20
                page: pageModel
                // Once the new tab is built.
                onTabChosen: focusLater.restart()
            }

            Column {
                id: content
                objectName: "contentColumn"
                x: pageColumn.inset
                width: pageColumn.columnWidth
                topPadding: 40
                bottomPadding: 28
                spacing: 12

                Loader {
                    id: notice
                    objectName: "missingHubNoticeLoader"
                    visible: pageModel.replaced
                    width: parent.width
                }

                HubErrorBanner {
                    objectName: "loadErrorBanner"
                    visible: !pageModel.replaced && banner.text.length > 0
                    width: parent.width
                    text: banner.text
                }

                Loader {
                    id: tabContent
                    objectName: "tabContent"
                    visible: !pageModel.replaced
                    width: parent.width

                    MotionNumberAnimation {
                        id: tabFade
                        target: tabContent
                        property: "opacity"
                        from: 0
                        to: 1
                        token: Motion.fade
                    }
                }
            }
        }
    }
}
