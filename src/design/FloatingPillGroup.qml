import QtQuick
import QtQuick.Layouts

// Floating pills side by side, vertically centred, `spacing` apart.
RowLayout {
    spacing: 8
    Layout.fillWidth: false
    Layout.fillHeight: false
}
