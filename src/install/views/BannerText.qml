import Corvel.Design
import QtQuick

// The text of a banner: plain text that wraps and that the user can select and copy, reached by
// Tab with its focus ring.
ReadOnlyText {
    wrapMode: TextEdit.Wrap
    size: 13
}
