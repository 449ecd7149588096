pragma ComponentBehavior: Bound
import Corvel.Design
import Corvel.HubPage
import QtQuick

// One warning block of the radios card (memory pressure, a radio handed back): its head row, the
// sentences under it and the hub's detail as a sentence, 6 apart.
Column {
    id: block

    property hubRadioNotice notice

    spacing: 6

    FactRow {
        width: parent.width
        icon: block.notice.head.icon
        text: block.notice.head.text
        tone: block.notice.head.tone
    }

    Repeater {
        model: block.notice.lines

        CorvelText {
            required property string modelData
            width: block.width
            text: modelData
            size: 12
            color: CorvelPalette.inkSecondary
            wrapMode: Text.Wrap
        }
    }

    CorvelText {
        width: parent.width
        visible: text.length > 0
        text: block.notice.detail
        size: 11
        color: CorvelPalette.inkTertiary
        wrapMode: Text.Wrap
    }
}
