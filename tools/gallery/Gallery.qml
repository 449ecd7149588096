import Corvel.Design
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Corvel.Gallery

// Every design component in each of its states, on the application's canvas and panel.
ApplicationWindow {
    id: window
    objectName: "gallery"
    width: 1960
    height: 1180
    visible: true
    title: "Corvel design gallery — " + (CorvelPalette.dark ? "dark" : "light")
    color: CorvelPalette.canvas

    Rectangle {
        id: panel
        anchors.fill: parent
        anchors.margins: 10
        radius: 12
        color: CorvelPalette.panel
        border.width: 1
        border.color: CorvelPalette.panelEdge

        RowLayout {
            anchors.fill: parent
            anchors.margins: 24
            spacing: 32

            // Column 1: tokens, typeface, symbols
            ColumnLayout {
                Layout.preferredWidth: 420
                Layout.alignment: Qt.AlignTop
                Layout.fillHeight: false
                spacing: 22

                GallerySection {
                    title: "Palette"
                    GridLayout {
                        columns: 3
                        columnSpacing: 8
                        rowSpacing: 6
                        Repeater {
                            model: CorvelPalette.tokenNames()
                            delegate: RowLayout {
                                id: swatch
                                required property string modelData
                                spacing: 6
                                Layout.preferredWidth: 132
                                Rectangle {
                                    Layout.preferredWidth: 22
                                    Layout.preferredHeight: 22
                                    radius: 6
                                    color: CorvelPalette[swatch.modelData]
                                    border.width: 1
                                    border.color: CorvelPalette.hairline
                                }
                                CorvelText {
                                    Layout.fillWidth: true
                                    text: swatch.modelData
                                    size: 10.5
                                    color: CorvelPalette.inkSecondary
                                    elide: Text.ElideRight
                                }
                            }
                        }
                    }
                }

                GallerySection {
                    title: "Typeface"
                    CorvelText { text: "Set up a hub — 26 bold"; weight: Font.Bold; size: 26 }
                    CorvelText { text: "Ready to install — 24 semibold"; weight: Font.DemiBold; size: 24 }
                    CorvelText { text: "Sign in to the Pi — 17 semibold"; weight: Font.DemiBold; size: 17 }
                    CorvelText { text: "Installing the hub — 13 medium"; weight: Font.Medium; size: 13 }
                    CorvelText { text: "The Pi restarts once on its own — 13 regular"; size: 13; color: CorvelPalette.inkSecondary }
                    CorvelText { text: "12 regular, the most frequent size — 0123456789"; size: 12 }
                    CorvelText { text: "11.5 caption in tertiary ink"; size: 11.5; color: CorvelPalette.inkTertiary }
                    CorvelText { text: "9 regular footnote"; size: 9; color: CorvelPalette.inkTertiary }
                }

                GallerySection {
                    title: "Symbols"
                    GridLayout {
                        columns: 12
                        columnSpacing: 6
                        rowSpacing: 6
                        Repeater {
                            model: Symbols.names()
                            delegate: Rectangle {
                                id: cell
                                required property string modelData
                                Layout.preferredWidth: 28
                                Layout.preferredHeight: 28
                                radius: 7
                                color: CorvelPalette.well
                                Icon {
                                    anchors.centerIn: parent
                                    symbol: cell.modelData
                                    size: 14
                                    color: CorvelPalette.inkSecondary
                                }
                            }
                        }
                    }
                }
            }

            // Column 2: buttons, badges, pills, stat strip, card surfaces
            ColumnLayout {
                Layout.preferredWidth: 460
                Layout.alignment: Qt.AlignTop
                Layout.fillHeight: false
                spacing: 22

                GallerySection {
                    title: "Accent and quiet pills"
                    RowLayout {
                        spacing: 10
                        AccentButtonStyle { objectName: "hoverSample"; text: "Install the hub" }
                        AccentButtonStyle { text: "Pressed"; down: true }
                        AccentButtonStyle { text: "Disabled"; enabled: false }
                        AccentButtonStyle { text: "Small"; size: CorvelButtonSize.Small }
                    }
                    RowLayout {
                        spacing: 10
                        QuietButtonStyle { text: "Cancel" }
                        QuietButtonStyle { text: "Pressed"; down: true }
                        QuietButtonStyle { text: "Disabled"; enabled: false }
                        QuietButtonStyle { text: "Small"; size: CorvelButtonSize.Small }
                    }
                }

                GallerySection {
                    title: "Icon buttons and check again"
                    RowLayout {
                        spacing: 12
                        IconButtonStyle { symbol: "doc.on.doc" }
                        IconButtonStyle { symbol: "sidebar.left"; isOn: true }
                        IconButtonStyle { symbol: "pencil"; down: true }
                        IconButtonStyle { symbol: "eye"; enabled: false }
                        IconButtonStyle { symbol: "eye.slash"; enabled: false; dimsWhenDisabled: false }
                        IconButtonStyle { symbol: "chevron.down"; diameter: 22 }
                        CheckAgainButton { }
                        CheckAgainButton { isChecking: true }
                    }
                }

                GallerySection {
                    title: "Card buttons"
                    RowLayout {
                        spacing: 12
                        Repeater {
                            model: [
                                { label: "Over SSH", detail: "A Pi on your network", down: false, enabled: true },
                                { label: "Pressed", detail: "The ground darkens", down: true, enabled: true },
                                { label: "Disabled", detail: "No card inserted", down: false, enabled: false },
                            ]
                            delegate: CardButtonStyle {
                                id: cardButton
                                required property var modelData
                                Layout.preferredWidth: 140
                                Layout.preferredHeight: 76
                                ground: CorvelPalette.raised
                                radius: 14
                                edge: CorvelPalette.hairline
                                down: modelData.down
                                enabled: modelData.enabled
                                contentItem: ColumnLayout {
                                    spacing: 3
                                    Item { Layout.fillHeight: true }
                                    CorvelText {
                                        Layout.leftMargin: 14
                                        text: cardButton.modelData.label
                                        weight: Font.Medium
                                        size: 13
                                    }
                                    CorvelText {
                                        Layout.leftMargin: 14
                                        text: cardButton.modelData.detail
                                        size: 11.5
                                        color: CorvelPalette.inkSecondary
                                    }
                                    Item { Layout.fillHeight: true }
                                }
                            }
                        }
                    }
                }

                GallerySection {
                    title: "Stat strip"
                    StatStrip {
                        Layout.fillWidth: true
                        stats: [
                            { value: "14", caption: "Devices", tone: StatStripTone.Normal },
                            { value: "2", caption: "Offline devices", tone: StatStripTone.Warning },
                            { value: "—", caption: "Zigbee channel", tone: StatStripTone.Muted },
                            { value: "3", caption: "People who can open this hub", tone: StatStripTone.Normal },
                        ]
                    }
                }

                GallerySection {
                    title: "Badges and floating pills"
                    RowLayout {
                        spacing: 16
                        SoonBadge { }
                        StatusBadge { text: "Running"; tone: StatusBadgeTone.Positive }
                        StatusBadge { text: "Update"; tone: StatusBadgeTone.Warning }
                        StatusBadge { text: "Failed"; tone: StatusBadgeTone.Critical }
                        StatusBadge { text: "Paused"; tone: StatusBadgeTone.Neutral }
                    }
                    RowLayout {
                        spacing: 16
                        HubStatusBadge { connection: HubConnectionState.Checking }
                        HubStatusBadge { connection: HubConnectionState.Online }
                        HubStatusBadge { connection: HubConnectionState.Offline }
                        StatusBadge {
                            Layout.maximumWidth: 110
                            text: "A different hub answers at this address"
                            tone: StatusBadgeTone.Warning
                        }
                    }
                    Rectangle {
                        Layout.fillWidth: true
                        Layout.preferredHeight: 64
                        radius: 10
                        color: CorvelPalette.well
                        border.width: 1
                        border.color: CorvelPalette.wellEdge

                        FloatingPillGroup {
                            anchors.centerIn: parent
                            spacing: 8
                            FloatingPill {
                                Row {
                                    padding: 6
                                    leftPadding: 10
                                    rightPadding: 12
                                    spacing: 5
                                    Icon { symbol: "magnifyingglass"; size: 11; color: CorvelPalette.ink; anchors.verticalCenter: parent.verticalCenter }
                                    CorvelText { text: "Find"; weight: Font.Medium; size: 12; anchors.verticalCenter: parent.verticalCenter }
                                }
                            }
                            FloatingPill {
                                Row {
                                    padding: 6
                                    leftPadding: 10
                                    rightPadding: 12
                                    spacing: 5
                                    Icon { symbol: "doc.on.doc"; size: 11; color: CorvelPalette.ink; anchors.verticalCenter: parent.verticalCenter }
                                    CorvelText { text: "Copy"; weight: Font.Medium; size: 12; anchors.verticalCenter: parent.verticalCenter }
                                }
                            }
                            FloatingPill {
                                tint: CorvelPalette.accent
                                Row {
                                    padding: 6
                                    leftPadding: 10
                                    rightPadding: 12
                                    spacing: 5
                                    Icon { symbol: "arrow.down"; size: 11; color: CorvelPalette.onAccent; anchors.verticalCenter: parent.verticalCenter }
                                    CorvelText { text: "Latest"; weight: Font.Medium; size: 12; color: CorvelPalette.onAccent; anchors.verticalCenter: parent.verticalCenter }
                                }
                            }
                        }
                    }
                }

                GallerySection {
                    title: "Card surface"
                    RowLayout {
                        spacing: 24
                        Item {
                            objectName: "shadowProbe"
                            Layout.preferredWidth: 190
                            Layout.preferredHeight: 90
                            CardSurface { anchors.fill: parent; fill: CorvelPalette.card; cornerRadius: 16 }
                            CorvelText { anchors.centerIn: parent; text: "Elevated, bordered"; size: 12; color: CorvelPalette.inkSecondary }
                        }
                        Item {
                            Layout.preferredWidth: 190
                            Layout.preferredHeight: 90
                            CardSurface { anchors.fill: parent; fill: CorvelPalette.raised; cornerRadius: 16; bordered: false; elevated: false }
                            CorvelText { anchors.centerIn: parent; text: "Flat, no border"; size: 12; color: CorvelPalette.inkSecondary }
                        }
                    }
                    StaggeredAppear {
                        index: 0
                        baseDelay: 0.04
                        Layout.fillWidth: true
                        Layout.preferredHeight: 20
                        CorvelText { text: "Staggered content, shown"; size: 12; color: CorvelPalette.inkSecondary }
                    }
                }
            }

            // Column 3: step and status components
            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                Layout.fillHeight: false
                spacing: 22

                GallerySection {
                    title: "Wizard header"
                    WizardHeader {
                        Layout.fillWidth: true
                        title: "Install over SSH"
                        subtitle: "Corvel signs in to the Pi once, checks that it can run the hub and starts the installer. You can close this window while it runs."
                    }
                }

                GallerySection {
                    title: "Steps"
                    StepRow { Layout.fillWidth: true; state: StepRowState.Done; title: "Sign in to the Pi"; detail: "pi@raspberrypi.local" }
                    StepRow { Layout.fillWidth: true; state: StepRowState.Running; title: "Install the hub"; detail: "Downloading packages…" }
                    StepRow { Layout.fillWidth: true; state: StepRowState.Failed; title: "Start the hub"; detail: "The service stopped after 3 seconds." }
                    StepRow { Layout.fillWidth: true; state: StepRowState.Pending; title: "Claim the hub"; number: 4 }
                    StepRow { Layout.fillWidth: true; state: StepRowState.Pending; title: "Done" }
                }

                GallerySection {
                    title: "Focus panels"
                    FocusPanel {
                        Layout.fillWidth: true
                        icon: "key"
                        tone: FocusTone.Action
                        title: "Sign in to the Pi"
                        message: "Corvel needs the Pi's password once to leave its own key there."
                        RowLayout {
                            spacing: 8
                            AccentButtonStyle { text: "Sign in"; size: CorvelButtonSize.Small }
                            QuietButtonStyle { text: "Back"; size: CorvelButtonSize.Small }
                        }
                    }
                    FocusPanel {
                        Layout.fillWidth: true
                        icon: "powerplug"
                        tone: FocusTone.Waiting
                        title: "Put the card in the Pi and connect the power"
                        message: "No screen or keyboard needed."
                    }
                    FocusPanel {
                        Layout.fillWidth: true
                        icon: "checkmark.seal.fill"
                        tone: FocusTone.Done
                        title: "Your hub is running"
                    }
                    FocusPanel {
                        Layout.fillWidth: true
                        icon: "exclamationmark.triangle.fill"
                        tone: FocusTone.Problem
                        title: "This Pi can't run the hub"
                        message: "It has 512 MB of memory; the hub needs at least 1 GB."
                    }
                }

                GallerySection {
                    title: "Live status"
                    LiveStatus {
                        Layout.fillWidth: true
                        label: "Installing the hub — step 3 of 6"
                        isBusy: true
                        progress: 0.42
                        actionLabel: "Show log"
                        actionHandler: function() {}
                    }
                    LiveStatus {
                        Layout.fillWidth: true
                        label: "Waiting for the computer…"
                        isBusy: true
                    }
                    LiveStatus {
                        Layout.fillWidth: true
                        label: "Checked 12 seconds ago"
                        actionLabel: "Retry"
                        isActionDisabled: true
                        actionHandler: function() {}
                        progress: 1.7
                    }
                }

                GallerySection {
                    title: "Facts"
                    FactRow { Layout.fillWidth: true; icon: "memorychip"; text: "4096 MB of memory — enough for Zigbee and Matter together"; tone: FactRowTone.Positive }
                    FactRow { Layout.fillWidth: true; icon: "dial.medium"; text: "This board is small: one radio at a time"; tone: FactRowTone.Neutral }
                    FactRow { Layout.fillWidth: true; icon: "exclamationmark.triangle"; text: "The card is nearly full"; tone: FactRowTone.Warning }
                }
            }

            // Column 4: fields, disclosures, selection controls, the log console
            ColumnLayout {
                Layout.preferredWidth: 440
                Layout.alignment: Qt.AlignTop
                Layout.fillHeight: false
                spacing: 22

                GallerySection {
                    title: "Text fields"
                    FormRow {
                        Layout.fillWidth: true
                        label: "Hub name"
                        footnote: "Shown in the sidebar and on the hub page."
                        CorvelTextField { width: parent.width; prompt: "Hub name"; text: "Kitchen hub"; size: CorvelFieldSize.large }
                    }
                    RowLayout {
                        spacing: 10
                        CorvelTextField { objectName: "focusedField"; Layout.preferredWidth: 210; prompt: "Find a device"; icon: "magnifyingglass" }
                        CorvelTextField { Layout.preferredWidth: 210; prompt: "Pi password"; kind: CorvelTextFieldKind.Secure; text: "raspberry" }
                    }
                    RowLayout {
                        spacing: 10
                        CorvelTextField { Layout.preferredWidth: 210; prompt: "Pi password"; kind: CorvelTextFieldKind.Secure; text: "raspberry"; revealed: true }
                        CorvelTextField { Layout.preferredWidth: 210; prompt: "Disabled"; text: "pi"; enabled: false }
                    }
                    CorvelTextEditor { Layout.fillWidth: true; Layout.preferredHeight: 70; prompt: "What happened, and what did you expect?" }
                    ReadOnlyText {
                        objectName: "readOnlyText"
                        Layout.fillWidth: true
                        text: "Corvel can't sign in to 10.0.0.5 — select this text to copy it."
                        wrapMode: TextEdit.Wrap
                        color: CorvelPalette.inkSecondary
                    }
                }

                GallerySection {
                    title: "Selection controls"
                    RowLayout {
                        spacing: 14
                        SegmentedPills {
                            objectName: "trackSample"
                            style: SegmentedPillsStyle.Track
                            options: [ { value: "bug", label: "Problem" }, { value: "idea", label: "Idea" }, { value: "other", label: "Other" } ]
                            selection: "idea"
                        }
                        CorvelSwitch { isOn: true; accessibilityLabel: "On" }
                        CorvelSwitch { isOn: false; accessibilityLabel: "Off" }
                        CorvelSwitch { isOn: true; enabled: false; accessibilityLabel: "Disabled" }
                    }
                    SegmentedPills {
                        objectName: "tabsSample"
                        style: SegmentedPillsStyle.Tabs
                        options: [ { value: 0, label: "Overview" }, { value: 1, label: "Devices" }, { value: 2, label: "MQTT" }, { value: 3, label: "Roles" } ]
                        selection: 1
                    }
                }

                GallerySection {
                    title: "Disclosures"
                    DetailsDisclosure {
                        Layout.fillWidth: true
                        label: "Key details"
                        startsOpen: true
                        CorvelText { text: "SHA256:q3Xv…9ZkQ · ed25519 · added today"; size: 12; color: CorvelPalette.inkSecondary }
                    }
                    InfoDisclosure {
                        Layout.fillWidth: true
                        question: "Why does Corvel ask for the Pi's password?"
                        paragraphs: ["Only once, to leave its own key on the Pi.", "The password is never stored."]
                        linkLabel: "How keys work"
                        linkUrl: "https://example.org/keys"
                    }
                }

                GallerySection {
                    title: "Log console"
                    LogConsole {
                        objectName: "galleryConsole"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 190
                        excerptable: true
                        selectable: true
                        refreshable: true
                        lines: [
                            "Dec 16 11:02:01 vantory-hub[812]: starting the installer",
                            "Dec 16 11:02:02 vantory-hub[812]: fetched package libzigbee (412 kB)",
                            "Dec 16 11:02:04 vantory-hub[812]: warning: retry 1 of 3 for the mirror",
                            "Dec 16 11:02:05 vantory-hub[812]: fetched package vantory-core (8 MB)",
                            "Dec 16 11:02:09 vantory-hub[812]: <b>not bold</b> — outside text stays plain",
                            "Dec 16 11:02:10 vantory-hub[812]: service started",
                        ]
                    }
                    LogConsole {
                        objectName: "markingConsole"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 130
                        excerptable: true
                        selectable: true
                        lines: [ "ssh pi@raspberrypi.local", "sudo systemctl status vantory-hub", "journalctl -u vantory-hub -n 200" ]
                        Component.onCompleted: { model.openFind(); model.startMarking(); model.clickLine(0); model.clickLine(2, true) }
                    }
                }
            }
        }
    }
}
