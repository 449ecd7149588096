pragma ComponentBehavior: Bound
import Corvel.Design
import Corvel.HubPage
import QtQuick

// The content of "Recent activity": the newest entries, each the hub's own sentence with its time
// of day, or "Nothing yet.".
Column {
    id: list

    required property HubPageModel page

    objectName: "activityList"
    spacing: 8

    // Entries merged in from the event stream fade in at the top and push the others down, with
    // the standard motion (at once while reduce motion is on).
    add: MotionAppearTransition {}
    move: MotionMoveTransition {}

    CorvelText {
        objectName: "nothingYet"
        visible: rows.count === 0
        width: parent.width
        text: list.page.texts.nothingYet
        size: 13
        color: CorvelPalette.inkTertiary
    }

    Repeater {
        id: rows
        model: list.page.activityRows

        delegate: Item {
            id: row
            required property string message
            required property string time

            width: list.width
            implicitHeight: Math.max(messageText.implicitHeight, timeText.implicitHeight)
            Accessible.role: Accessible.StaticText
            Accessible.name: row.time.length > 0 ? row.message + ", " + row.time : row.message

            CorvelText {
                id: messageText
                objectName: "activityMessage"
                width: parent.width - timeText.width - 10
                text: row.message
                size: 13
                wrapMode: Text.Wrap
                Accessible.ignored: true
            }

            CorvelText {
                id: timeText
                objectName: "activityTime"
                anchors.right: parent.right
                // On the first line of the message.
                anchors.baseline: messageText.top
                anchors.baselineOffset: messageText.baselineOffset
                text: row.time
                size: 11
                color: CorvelPalette.inkTertiary
                Accessible.ignored: true
            }
        }
    }
}
