pragma ComponentBehavior: Bound
import Corvel.Design
import Corvel.Shell
import QtQuick
import QtQuick.Layouts

// The sidebar column: claimed hubs with their status, the set-up entry, the announced
// features, the nearby-hubs and update cards, and Help. The column is one stop of the Tab
// chain: there the selected row holds the keyboard focus (a screen reader reads its name and
// status), Up and Down move the selection, and a hub row's menu opens with Shift+F10 or the Menu
// key. Tab goes on to the cards and Help.
FocusScope {
    id: sidebar

    required property SidebarModel model
    // Whether the focused row shows the focus ring: after the keyboard reached the column, not
    // after a click.
    property bool showsFocus: false

    // The Help card's "Send feedback": the window opens the feedback window.
    signal feedbackRequested()

    objectName: "sidebar"
    activeFocusOnTab: true
    Accessible.role: Accessible.Pane
    Accessible.name: ShellTexts.sidebar
    Keys.onUpPressed: {
        sidebar.showsFocus = true;
        sidebar.model.moveSelection(SidebarModel.Up);
    }
    Keys.onDownPressed: {
        sidebar.showsFocus = true;
        sidebar.model.moveSelection(SidebarModel.Down);
    }
    onActiveFocusChanged: {
        if (activeFocus && !clicking)
            sidebar.showsFocus = true;
    }
    property bool clicking: false
    // Whether the Help card was given the focus (it hands it back to Help when it closes).
    property bool cardHasFocus: false

    // `byKeyboard`: the row was chosen with Space or Return (it had the focus), read before the
    // choice changes what the column shows.
    function choose(kind: int, byKeyboard: bool) {
        sidebar.model.select(kind, "");
        sidebar.focusAfterChoice(byKeyboard);
    }
    // A row chosen with Space or Return keeps the ring; a click hides it.
    function focusAfterChoice(byKeyboard: bool) {
        if (byKeyboard)
            sidebar.showsFocus = true;
        else
            sidebar.focusAfterClick();
    }
    function focusAfterClick() {
        sidebar.clicking = true;
        sidebar.showsFocus = false;
        sidebar.forceActiveFocus();
        sidebar.clicking = false;
    }

    component SectionHeader: CorvelText {
        leftPadding: 10
        rightPadding: 10
        height: 26
        verticalAlignment: Text.AlignVCenter
        weight: Font.Medium
        size: 11.5
        color: CorvelPalette.inkTertiary
        isHeading: true
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        anchors.bottomMargin: 10
        spacing: 0

        WindowDragArea {
            Layout.fillWidth: true
            Layout.preferredHeight: 44
        }

        Flickable {
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentHeight: sections.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            FollowsFocus.enabled: true

            Column {
                id: sections
                width: parent.width
                spacing: 16
                bottomPadding: 12

                Column {
                    width: parent.width
                    spacing: 1
                    SectionHeader { text: ShellTexts.myHubs }
                    Repeater {
                        model: sidebar.model
                        delegate: HubRow {
                            id: hubRow
                            width: sections.width
                            sidebarModel: sidebar.model
                            focus: selected
                            showsFocus: sidebar.showsFocus
                            onChosen: byKeyboard => sidebar.focusAfterChoice(byKeyboard)
                            onMenuClosed: sidebar.forceActiveFocus()
                        }
                    }
                    DestinationRow {
                        id: setupHubRow
                        objectName: "setupHubRow"
                        width: parent.width
                        symbol: "plus"
                        Accessible.name: ShellTexts.setUpHub
                        quiet: true
                        focus: isSelected
                        showsFocus: sidebar.showsFocus
                        isSelected: sidebar.model.hasSelection && sidebar.model.selectionKind === DestinationKind.SetupHub
                        onClicked: sidebar.choose(DestinationKind.SetupHub, setupHubRow.activeFocus)
                    }
                }
                Column {
                    width: parent.width
                    spacing: 1
                    SectionHeader { text: ShellTexts.corvelSection }
                    DestinationRow {
                        id: deviceCorvelRow
                        objectName: "deviceCorvelRow"
                        width: parent.width
                        symbol: "wand.and.stars"
                        Accessible.name: ShellTexts.deviceCorvel
                        showsSoon: true
                        focus: isSelected
                        showsFocus: sidebar.showsFocus
                        isSelected: sidebar.model.hasSelection && sidebar.model.selectionKind === DestinationKind.DeviceCorvel
                        onClicked: sidebar.choose(DestinationKind.DeviceCorvel, deviceCorvelRow.activeFocus)
                    }
                    DestinationRow {
                        id: integrationsRow
                        objectName: "integrationsRow"
                        width: parent.width
                        symbol: "puzzlepiece.extension"
                        Accessible.name: ShellTexts.integrations
                        showsSoon: true
                        focus: isSelected
                        showsFocus: sidebar.showsFocus
                        isSelected: sidebar.model.hasSelection && sidebar.model.selectionKind === DestinationKind.Integrations
                        onClicked: sidebar.choose(DestinationKind.Integrations, integrationsRow.activeFocus)
                    }
                }
            }
        }

        // The nearby-hubs and update cards, made when they first show (see makeCards) and kept
        // (by their files, with the sidebar or its model handed in: Qt 6.4's Loader cannot build
        // a bound component).
        Loader {
            id: nearbySlot
            Layout.fillWidth: true
            visible: sidebar.model.showsNearbyCard
            onVisibleChanged: sidebar.makeCards()
        }

        Loader {
            id: updateSlot
            Layout.fillWidth: true
            Layout.topMargin: 4
            visible: sidebar.model.showsUpdateCard
            onVisibleChanged: sidebar.makeCards()
        }

        DestinationRow {
            id: helpRow
            objectName: "helpRow"
            Layout.fillWidth: true
            Layout.topMargin: 6
            symbol: "questionmark.circle"
            Accessible.name: ShellTexts.help
            quiet: true
            isSelected: helpMenu.isOpen
            focusPolicy: Qt.TabFocus
            showsFocus: true
            onClicked: {
                if (!helpMenu.card)
                    helpMenu.card = helpCardComponent.createObject(sidebar) as HelpMenuCard;
                const fromKeyboard = helpRow.activeFocus;
                helpMenu.toggle();
                // Chosen from the keyboard, the card takes the focus on its first row.
                if (helpMenu.isOpen && fromKeyboard) {
                    sidebar.cardHasFocus = true;
                    (helpMenu.card as HelpMenuCard).focusFirstRow();
                }
            }
        }
    }

    // The Help card: open while the model says so; a click outside it, Escape or another
    // application closes it (see MenuCardModel), and so does hiding or showing the sidebar. The
    // card is made when Help is first chosen (with createObject, in this file's context: Qt
    // 6.4's Loader cannot build a bound component).
    MenuCardModel {
        id: helpMenu
    }

    function makeCards() {
        if (sidebar.model.showsNearbyCard && nearbySlot.status === Loader.Null)
            nearbySlot.setSource(Qt.resolvedUrl("SidebarNearbyCard.qml"), { sidebar: sidebar });
        if (sidebar.model.showsUpdateCard && updateSlot.status === Loader.Null)
            updateSlot.setSource(Qt.resolvedUrl("SidebarUpdateCard.qml"), { model: sidebar.model });
    }

    Component.onCompleted: makeCards()

    Connections {
        target: CorvelShellModel
        function onSidebarVisibleChanged() {
            helpMenu.close();
        }
    }

    // A card that closes while it holds the focus hands it back to Help.
    Connections {
        target: helpMenu
        function onIsOpenChanged() {
            if (!helpMenu.isOpen && sidebar.cardHasFocus) {
                sidebar.cardHasFocus = false;
                helpRow.forceActiveFocus(Qt.TabFocusReason);
            }
        }
    }

    Component {
        id: helpCardComponent
        HelpMenuCard {
            objectName: "helpCard"
            x: column.x + helpRow.x
            y: column.y + helpRow.y - height - 6
            width: helpRow.width
            height: implicitHeight
            transformOrigin: Item.Bottom
            opacity: helpMenu.isOpen ? 1 : 0
            scale: helpMenu.isOpen ? 1 : 0.97
            visible: opacity > 0
            Behavior on opacity {
                enabled: !Motion.reduceMotion
                MotionNumberAnimation { token: Motion.control }
            }
            Behavior on scale {
                enabled: !Motion.reduceMotion
                MotionNumberAnimation { token: Motion.control }
            }
            onFeedbackChosen: {
                helpMenu.close();
                sidebar.feedbackRequested();
            }
            onLegalPageChosen: page => {
                helpMenu.close();
                LegalPages.open(page);
            }
        }
    }
}
