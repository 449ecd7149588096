import Corvel.Design
import QtQuick

// A number animation that runs with one of the Motion tokens:
// `Behavior on scale { MotionNumberAnimation { token: Motion.control } }`.
// With reduce motion on the token's duration is 0 and the change happens at once.
NumberAnimation {
    property motionCurve token: Motion.standard

    duration: token.duration
    easing.type: Easing.BezierSpline
    easing.bezierCurve: token.bezier
}
