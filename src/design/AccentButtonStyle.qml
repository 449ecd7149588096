import Corvel.Design
import QtQuick

// The filled accent pill for a screen's main action.
Pill {
    accent: true
}
