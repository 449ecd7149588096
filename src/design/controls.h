#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The two looks of SegmentedPills: a grey track with a raised face on the selected segment
// (pickers), or free-standing segments with a grey capsule under the selected one (tab bars).
namespace SegmentedPillsStyle {
Q_NAMESPACE
QML_ELEMENT
enum Style { Track, Tabs };
Q_ENUM_NS(Style)
} // namespace SegmentedPillsStyle

// Geometry of the selection controls, stated once for the QML that draws them.
namespace ControlRules {

// Padding of the whole row of segments (the track's inset); 0 for tabs.
qreal segmentRowPadding(int style);
qreal segmentHeight(int style);
qreal segmentLabelSize(int style);
// Padding on each side of a segment's label.
qreal segmentLabelPadding(int style);

// The switch's knob: a circle of the track's height less the inset on both sides, `inset` from
// the left end while off and as far right as the inset allows while on.
qreal knobDiameter(qreal trackHeight, qreal inset);
qreal knobX(qreal trackWidth, qreal trackHeight, qreal inset, bool isOn);
// What assistive technologies read as the switch's value.
QString switchValue(bool isOn);

} // namespace ControlRules

class ControlMetrics : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static ControlMetrics *create(QQmlEngine *, QJSEngine *);

    Q_INVOKABLE qreal segmentRowPadding(int style) const { return ControlRules::segmentRowPadding(style); }
    Q_INVOKABLE qreal segmentHeight(int style) const { return ControlRules::segmentHeight(style); }
    Q_INVOKABLE qreal segmentLabelSize(int style) const { return ControlRules::segmentLabelSize(style); }
    Q_INVOKABLE qreal segmentLabelPadding(int style) const { return ControlRules::segmentLabelPadding(style); }
    Q_INVOKABLE qreal knobDiameter(qreal trackHeight, qreal inset) const
    {
        return ControlRules::knobDiameter(trackHeight, inset);
    }
    Q_INVOKABLE qreal knobX(qreal trackWidth, qreal trackHeight, qreal inset, bool isOn) const
    {
        return ControlRules::knobX(trackWidth, trackHeight, inset, isOn);
    }
    Q_INVOKABLE QString switchValue(bool isOn) const { return ControlRules::switchValue(isOn); }

private:
    explicit ControlMetrics(QObject *parent = nullptr) : QObject(parent) {}
};
