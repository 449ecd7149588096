import Corvel.Design
import QtQuick

// The neutral pill for secondary actions.
Pill {
    accent: false
}
