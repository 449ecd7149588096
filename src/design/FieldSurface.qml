import QtQuick

// The area behind a text field that makes the whole field, padding included, behave as text:
// while live it shows the I-beam and a press anywhere on it calls `pressed` (the field then
// takes the focus) without passing the click on. While not live (a disabled field) it shows no
// cursor of its own and lets clicks through.
MouseArea {
    property bool isLive: true

    enabled: isLive
    acceptedButtons: Qt.LeftButton
    cursorShape: Qt.IBeamCursor
}
