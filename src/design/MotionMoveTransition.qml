import Corvel.Design
import QtQuick

// A positioner's `move` transition: the blocks below one that comes or goes slide to their new
// place with the standard motion; at once while reduce motion is on (see MotionAppearTransition).
Transition {
    id: transition

    property motionCurve token: Motion.standard

    MotionNumberAnimation {
        properties: "x,y"
        token: transition.token
    }
}
