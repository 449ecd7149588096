import Corvel.Design
import QtQuick

// The labelled row of a form: the label over the control, and an optional footnote under it
// that wraps. Give the control `width: parent.width` to fill the row. A control with an
// `accessibleLabel` (a text field, an editor) that has none of its own is named by the label.
Item {
    id: root

    property string label
    property string footnote
    default property alias content: holder.data

    function nameControls() {
        for (let i = 0; i < holder.children.length; ++i) {
            const control = holder.children[i]
            if (control["accessibleLabel"] === "")
                control["accessibleLabel"] = Qt.binding(() => root.label)
        }
    }

    implicitWidth: Math.max(labelText.implicitWidth, holder.childrenRect.width, 200)
    implicitHeight: column.height

    Column {
        id: column
        width: root.width
        spacing: 6

        CorvelText {
            id: labelText
            objectName: "label"
            width: parent.width
            text: root.label
            weight: Font.Medium
            size: 12
            color: CorvelPalette.inkSecondary
            wrapMode: Text.Wrap
        }

        Item {
            id: holder
            objectName: "control"
            width: parent.width
            height: childrenRect.height
            onChildrenChanged: root.nameControls()
        }

        CorvelText {
            objectName: "footnote"
            width: parent.width
            visible: root.footnote.length > 0
            text: root.footnote
            size: 11
            color: CorvelPalette.inkTertiary
            wrapMode: Text.Wrap
        }
    }
}
