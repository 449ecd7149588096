import Corvel.Design
import QtQuick

// Tells a screen reader about a change the user must hear while looking elsewhere: a hub that
// went offline, a device that joined, a step of an install that is done. Qt 6.4's AT-SPI bridge
// drops Qt's own alert event, so an announcement is a notification node that comes on screen
// with the sentence as its name, which screen readers speak as they do a desktop notification.
// A reader asks for the name after the event, so each announcement takes the next of a few such
// nodes: one said right after another keeps its own words. It draws nothing and takes no input:
// place one in a view that is shown, and call say(). Deciding what is worth saying, and how
// often, is the model's.
Item {
    id: announcer

    // What was said last; empty before the first announcement.
    property string sentence
    property int next: 0

    width: 1
    height: 1

    function say(text: string) {
        if (text.length === 0)
            return
        const node = voices.itemAt(announcer.next) as AnnouncerVoice
        announcer.next = (announcer.next + 1) % voices.count
        announcer.sentence = text
        node.say(text)
    }

    Repeater {
        id: voices
        model: 4
        delegate: AnnouncerVoice { }
    }
}
