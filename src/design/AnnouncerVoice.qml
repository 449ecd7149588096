import QtQuick

// One of an Announcer's notification nodes (see Announcer.qml).
Item {
    id: voice

    property string words

    width: 1
    height: 1
    visible: false
    Accessible.role: Accessible.Notification
    Accessible.name: words

    function say(text: string) {
        // Hidden, renamed and shown again, so a sentence said twice is heard twice.
        voice.visible = false
        voice.words = text
        voice.visible = true
    }
}
