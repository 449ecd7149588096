import Corvel.Design
import QtQuick

// A colour animation that runs with one of the Motion tokens (see MotionNumberAnimation).
ColorAnimation {
    property motionCurve token: Motion.hover

    duration: token.duration
    easing.type: Easing.BezierSpline
    easing.bezierCurve: token.bezier
}
