/*
 * Turns motion tokens into a duration and an easing curve for animations. Tokens with a spring get
 * their curve from SpringCurve, which solves the spring exactly and fits a Bézier spline to it
 * over the settle time; the others use a fixed ease-out. curve() keeps the results in a table, and
 * token() hands out a copy that respects the reduced motion setting. The shared instance is either
 * the one given to setShared() or one made on demand.
 */
#include "design/motion.h"

#include "design/desktopsettings.h"

#include <QPointF>
#include <QPointer>
#include <QQmlEngine>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr double kTwoPi = 6.283185307179586;

} // namespace

// Travel of a damped spring released at rest from 0 towards 1, where `response` is the undamped
// period in seconds. Damping below 1 overshoots; 1 and above approach without crossing.
double SpringCurve::position(double t) const
{
    if (t <= 0)
        return 0;
    const double w0 = kTwoPi / response;
    const double z = damping;
    if (z < 1) {
        const double a = z * w0;
        const double wd = w0 * std::sqrt(1 - z * z);
        return 1 - std::exp(-a * t) * (std::cos(wd * t) + (a / wd) * std::sin(wd * t));
    }
    // Critical damping needs its own formula: the other two divide by wd or r1 - r2, which are
    // both 0 here.
    if (z == 1)
        return 1 - std::exp(-w0 * t) * (1 + w0 * t);
    const double s = std::sqrt(z * z - 1);
    const double r1 = -w0 * (z - s);
    const double r2 = -w0 * (z + s);
    return 1 + (r2 * std::exp(r1 * t) - r1 * std::exp(r2 * t)) / (r1 - r2);
}

// The exact derivative of position(), case by case. easingCurve() uses it for the slopes, so a
// change to one formula needs the matching change in the other.
double SpringCurve::velocity(double t) const
{
    if (t <= 0)
        return 0;
    const double w0 = kTwoPi / response;
    const double z = damping;
    if (z < 1) {
        const double a = z * w0;
        const double wd = w0 * std::sqrt(1 - z * z);
        return (w0 * w0 / wd) * std::exp(-a * t) * std::sin(wd * t);
    }
    if (z == 1)
        return w0 * w0 * t * std::exp(-w0 * t);
    const double s = std::sqrt(z * z - 1);
    const double r1 = -w0 * (z - s);
    const double r2 = -w0 * (z + s);
    return r1 * r2 * (std::exp(r1 * t) - std::exp(r2 * t)) / (r1 - r2);
}

double SpringCurve::settleTime(double tolerance) const
{
    const double w0 = kTwoPi / response;
    if (damping < 1) {
        // The distance to rest never exceeds the envelope e^(-ζω0t) / sqrt(1 - ζ²).
        const double a = damping * w0;
        // Solves envelope = tolerance for t. Response 0.28, damping 0.82 and tolerance 0.001 give
        // about 0.41 s.
        return std::log(1 / (tolerance * std::sqrt(1 - damping * damping))) / a;
    }
    // Without overshoot the approach is monotonic: walk until close enough.
    double t = 0;
    // Overshoots the exact moment by at most one step of half a millisecond. The tolerance must be
    // above 0, as position() only approaches 1.
    while (1 - position(t) >= tolerance)
        t += 0.0005;
    return t;
}

QEasingCurve SpringCurve::easingCurve() const
{
    // Cubic Hermite segments through the exact spring, written as Bézier segments; a small linear
    // share of the last tolerance makes the curve end exactly at 1. Breakpoints follow
    // (i / n)^1.6, which keeps the error under 0.1 % of the travel with eight segments.
    const double T = settleTime();
    const double rest = 1 - position(T);
    auto y = [&](double p) { return position(p * T) + p * rest; };
    // Derivative of y by the chain rule: p runs from 0 to 1 while time runs to T, hence the factor
    // T.
    auto dy = [&](double p) { return T * velocity(p * T) + rest; };
    // The exponent crowds the segments at the start, where the spring moves fastest: the first of
    // eight ends near 0.036 instead of 0.125.
    auto breakpoint = [](int i) { return std::pow(double(i) / maxSegments, 1.6); };

    QEasingCurve curve(QEasingCurve::BezierSpline);
    for (int i = 0; i < maxSegments; ++i) {
        const double p0 = breakpoint(i);
        const double p1 = breakpoint(i + 1);
        const double h = p1 - p0;
        const double y0 = y(p0);
        // QEasingCurve needs the spline to end at exactly (1, 1), which rounding in y() could
        // miss.
        const double y1 = i + 1 == maxSegments ? 1.0 : y(p1);
        // Control points a third of the way in, along the end slopes, turn the Hermite form into
        // Bézier. Even spacing in x keeps x linear in the curve parameter.
        curve.addCubicBezierSegment(QPointF(p0 + h / 3, y0 + h / 3 * dy(p0)),
                                    QPointF(p1 - h / 3, y1 - h / 3 * dy(p1)),
                                    QPointF(p1, y1));
    }
    return curve;
}

QVariantList MotionCurve::bezier() const
{
    QVariantList points;
    // Each segment yields two control points and its end point, the start at (0, 0) being implied;
    // eight segments make 48 numbers.
    const QList<QPointF> spline = easing.toCubicSpline();
    points.reserve(spline.size() * 2);
    for (const QPointF &p : spline) {
        points.append(p.x());
        points.append(p.y());
    }
    return points;
}

std::optional<SpringCurve> Motion::spring(Token token)
{
    switch (token) {
    case Token::Control:
        return SpringCurve{0.28, 0.82};
    case Token::Standard:
        return SpringCurve{0.35, 0.8};
    case Token::Selection:
        return SpringCurve{0.42, 0.84};
    case Token::Page:
        return SpringCurve{0.55, 0.88};
    case Token::Reveal:
        return SpringCurve{0.42, 1.0};
    case Token::Appear:
        return SpringCurve{0.45, 0.9};
    case Token::Fade:
    case Token::Hover:
        break;
    }
    // No spring tells curve() to use the ease-out with the time from easeOutSeconds().
    return std::nullopt;
}

double Motion::easeOutSeconds(Token token)
{
    switch (token) {
    case Token::Fade:
        return 0.18;
    case Token::Hover:
        return 0.12;
    default:
        return 0;
    }
}

MotionCurve Motion::curve(Token token)
{
    // Made once per token on first use; the function-local statics are thread-safe.
    static const auto table = [] {
        // Indexed by the token's number, so tokens must count up from 0 without gaps, and a new
        // one needs a larger array.
        std::array<MotionCurve, 8> t;
        for (int i = 0; i < int(t.size()); ++i) {
            const auto tok = Token(i);
            if (const auto s = spring(tok)) {
                // Rounded up so that the animation does not end before the spring has settled.
                t[i].duration = int(std::ceil(s->settleTime() * 1000));
                t[i].easing = s->easingCurve();
            } else {
                QEasingCurve easeOut(QEasingCurve::BezierSpline);
                easeOut.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
                t[i].duration = int(std::lround(easeOutSeconds(tok) * 1000));
                t[i].easing = easeOut;
            }
        }
        return t;
    }();
    return table[size_t(token)];
}

Motion::Motion(DesktopSettings *settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
{
    connect(m_settings, &DesktopSettings::reduceMotionChanged, this, &Motion::changed);
}

namespace {
// Does not own the object; when that is destroyed the pointer turns null and instance() falls back
// to its own.
QPointer<Motion> sharedMotion;
} // namespace

void Motion::setShared(Motion *motion)
{
    sharedMotion = motion;
}

Motion *Motion::instance()
{
    if (sharedMotion)
        return sharedMotion;
    // The settings object is the parent and deletes this instance with itself; the QPointer then
    // turns null, so a later call makes a new one instead of returning a dangling pointer.
    static QPointer<Motion> motion;
    if (!motion)
        motion = new Motion(DesktopSettings::instance(), DesktopSettings::instance());
    return motion;
}

Motion *Motion::create(QQmlEngine *, QJSEngine *)
{
    Motion *m = instance();
    // Without this the engine would take ownership and delete an object that C++ callers share.
    QQmlEngine::setObjectOwnership(m, QQmlEngine::CppOwnership);
    return m;
}

bool Motion::reduceMotion() const
{
    return m_settings->reduceMotion();
}

MotionCurve Motion::token(Token t) const
{
    // A copy, so setting the duration to 0 leaves the cached table intact for when the setting is
    // turned off.
    MotionCurve c = curve(t);
    if (reduceMotion())
        c.duration = 0;
    return c;
}

int Motion::staggerDelay(int index, double baseDelaySeconds)
{
    // Index 3 with a base of 0.1 s gives 190 ms; a negative index counts as 0.
    return int(std::lround((std::max(index, 0) * 0.03 + baseDelaySeconds) * 1000));
}
