#pragma once

#include <QEasingCurve>
#include <QVariantList>
#include <optional>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class DesktopSettings;
class QQmlEngine;
class QJSEngine;

// A damped spring moving from 0 to 1, given as a designer states it: the response (seconds,
// the period of the undamped oscillation) and the damping fraction (1: no overshoot).
struct SpringCurve
{
    double response = 0.35;
    double damping = 0.8;

    double position(double seconds) const;
    double velocity(double seconds) const; // units per second
    // The time after which the spring stays within `tolerance` of its rest position.
    double settleTime(double tolerance = 1e-3) const;
    // The spring over its settle time as a progress curve (0 to 1, ending exactly at 1).
    // Qt 6.4 corrupts memory when a Bézier-spline easing curve has more than 10 segments, so
    // the curve keeps to `maxSegments`, spaced more densely where the spring moves fastest.
    static constexpr int maxSegments = 8;
    QEasingCurve easingCurve() const;
};

// One animation token as Qt Quick animations take it: a duration and an easing curve.
// A duration of 0 means "change at once" (reduce motion).
//
// QML animations take the curve in its documented form, `easing.type: Easing.BezierSpline`
// with `easing.bezierCurve: token.bezier`; MotionNumberAnimation and MotionColorAnimation
// do this, so screens write `MotionNumberAnimation { token: Motion.standard }`.
struct MotionCurve
{
    Q_GADGET
    QML_VALUE_TYPE(motionCurve)
    Q_PROPERTY(int duration MEMBER duration CONSTANT)
    Q_PROPERTY(QVariantList bezier READ bezier CONSTANT)

public:
    int duration = 0;
    QEasingCurve easing;

    // The spline as QML's easing.bezierCurve takes it: x1, y1, x2, y2, x, y for each segment.
    QVariantList bezier() const;

    bool operator==(const MotionCurve &other) const = default;
};

// The animation tokens. Springs become easing curves computed from their response and damping;
// ease-outs are the standard (0, 0, 0.58, 1) curve. While reduce motion is on, every token has
// duration 0, so animations written with these tokens make their change at once.
class Motion : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY changed)
    Q_PROPERTY(MotionCurve control READ control NOTIFY changed)
    Q_PROPERTY(MotionCurve standard READ standard NOTIFY changed)
    Q_PROPERTY(MotionCurve selection READ selection NOTIFY changed)
    Q_PROPERTY(MotionCurve page READ page NOTIFY changed)
    Q_PROPERTY(MotionCurve reveal READ reveal NOTIFY changed)
    Q_PROPERTY(MotionCurve fade READ fade NOTIFY changed)
    Q_PROPERTY(MotionCurve hover READ hover NOTIFY changed)
    // The fade-in spring of staggered page content (not one of the tokens above).
    Q_PROPERTY(MotionCurve appear READ appear NOTIFY changed)

public:
    enum class Token { Control, Standard, Selection, Page, Reveal, Fade, Hover, Appear };
    Q_ENUM(Token)

    // Follows `settings` (which must outlive this object).
    explicit Motion(DesktopSettings *settings, QObject *parent = nullptr);

    // The app's own (DesignObjects), else one over DesktopSettings::instance() made on first use.
    static Motion *instance();
    static void setShared(Motion *motion);
    static Motion *create(QQmlEngine *, QJSEngine *);

    // The spring behind a token; none for the ease-outs.
    static std::optional<SpringCurve> spring(Token token);
    // Duration of an ease-out token in seconds; 0 for springs.
    static double easeOutSeconds(Token token);
    // The token with motion on, whatever the setting.
    static MotionCurve curve(Token token);
    // The same for QML, for the few moves that animate even with reduce motion on.
    Q_INVOKABLE MotionCurve unreduced(int token) const { return curve(Token(token)); }

    bool reduceMotion() const;
    MotionCurve token(Token token) const;
    MotionCurve control() const { return token(Token::Control); }
    MotionCurve standard() const { return token(Token::Standard); }
    MotionCurve selection() const { return token(Token::Selection); }
    MotionCurve page() const { return token(Token::Page); }
    MotionCurve reveal() const { return token(Token::Reveal); }
    MotionCurve fade() const { return token(Token::Fade); }
    MotionCurve hover() const { return token(Token::Hover); }
    MotionCurve appear() const { return token(Token::Appear); }

    // Delay of the staggered fade-in of the index-th item, in milliseconds:
    // index × 30 ms plus the base delay (given in seconds).
    Q_INVOKABLE static int staggerDelay(int index, double baseDelaySeconds);

signals:
    void changed();

private:
    DesktopSettings *m_settings;
};
