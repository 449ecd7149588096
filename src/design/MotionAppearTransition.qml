import Corvel.Design
import QtQuick

// A positioner's `add` transition: a block that comes (made, or shown again) fades in where it
// lands, with the standard motion; at once while reduce motion is on.
// `Column { add: MotionAppearTransition {} move: MotionMoveTransition {} }`.
Transition {
    id: transition

    property motionCurve token: Motion.standard

    MotionNumberAnimation {
        property: "opacity"
        from: 0
        to: 1
        token: transition.token
    }
}
