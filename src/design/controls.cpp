/*
 * Holds the sizes and positions of segmented controls and switches as plain functions, which the
 * QML singleton ControlMetrics forwards to. Any style value other than Tabs gets the track's
 * numbers.
 */
#include "design/controls.h"

#include <QQmlEngine>

namespace ControlRules {

namespace {
bool isTabs(int style)
{
    return style == SegmentedPillsStyle::Tabs;
}
} // namespace

qreal segmentRowPadding(int style)
{
    return isTabs(style) ? 0 : 3;
}

qreal segmentHeight(int style)
{
    return isTabs(style) ? 28 : 26;
}

qreal segmentLabelSize(int style)
{
    return isTabs(style) ? 13 : 12.5;
}

qreal segmentLabelPadding(int style)
{
    return isTabs(style) ? 11 : 12;
}

qreal knobDiameter(qreal trackHeight, qreal inset)
{
    return trackHeight - 2 * inset;
}

qreal knobX(qreal trackWidth, qreal trackHeight, qreal inset, bool isOn)
{
    // For a 40 by 24 track with inset 2 the knob is 20 wide, at x = 2 while off and 18 while on.
    return isOn ? trackWidth - knobDiameter(trackHeight, inset) - inset : inset;
}

QString switchValue(bool isOn)
{
    return isOn ? QStringLiteral("On") : QStringLiteral("Off");
}

} // namespace ControlRules

ControlMetrics *ControlMetrics::create(QQmlEngine *engine, QJSEngine *)
{
    return new ControlMetrics(engine);
}
