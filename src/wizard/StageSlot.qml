import Corvel.Design
import Corvel.Wizard
import QtQuick

// Holds the page of one stage for its life: it fades in when made and, once the wizard has
// moved on, fades out and destroys itself with its page. The page animation runs whatever the
// reduce-motion setting.
Item {
    id: slot

    required property StageCallbacks callbacks
    required property int kind
    required property var stage
    property QtObject browser
    property QtObject hubStore
    property bool leaving: false
    readonly property Item page: loader.item

    implicitHeight: loader.item ? loader.item.implicitHeight : 0
    enabled: !leaving
    opacity: 0

    Behavior on opacity {
        MotionNumberAnimation { token: Motion.unreduced(Motion.Page) }
    }

    onOpacityChanged: {
        if (leaving && opacity === 0)
            slot.destroy()
    }
    onLeavingChanged: opacity = 0
    Component.onCompleted: opacity = 1

    Loader {
        id: loader
        width: slot.width
        sourceComponent: slot.kind === WizardStageKind.ChooseTarget ? pickerPage : placeholderPage
    }

    Component {
        id: pickerPage
        TargetPickerView {
            callbacks: slot.callbacks
            browser: slot.browser
            hubStore: slot.hubStore
        }
    }

    Component {
        id: placeholderPage
        PlaceholderPage {
            callbacks: slot.callbacks
            stage: slot.stage
        }
    }
}
