#pragma once

// The two journeys of a set-up (an SD card that installs the hub on the Pi's first boot, or an
// install over SSH on a Pi that already runs), their four numbered steps, and what the step rail
// draws for each step: its state, its two connector halves, its caption and its accessibility
// label. The rail and the header in QML only lay these values out.

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace SetupJourney {
Q_NAMESPACE
QML_ELEMENT
enum Journey { Card, Ssh };
Q_ENUM_NS(Journey)
} // namespace SetupJourney

// Where one step of the rail stands.
namespace JourneyStepState {
Q_NAMESPACE
QML_ELEMENT
enum State { Done, Current, Upcoming };
Q_ENUM_NS(State)
} // namespace JourneyStepState

// How one half of the bar beside a step's mark is drawn. The outer halves of the first and last
// steps keep their place but are hidden.
namespace JourneyConnector {
Q_NAMESPACE
QML_ELEMENT
enum Connector { Hidden, Plain, Reached };
Q_ENUM_NS(Connector)
} // namespace JourneyConnector

struct JourneyStep
{
    int number = 0;  // 1 to 4
    QString title;   // short name of the step
    QString caption; // shown under the title of the current step

    friend bool operator==(const JourneyStep &, const JourneyStep &) = default;
};

// One column of the rail, everything it shows.
struct RailStep
{
    Q_GADGET
    QML_VALUE_TYPE(railStep)
    Q_PROPERTY(int number MEMBER number CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString caption MEMBER caption CONSTANT)
    Q_PROPERTY(int state MEMBER state CONSTANT)
    Q_PROPERTY(bool showsCaption MEMBER showsCaption CONSTANT)
    Q_PROPERTY(int leftConnector MEMBER leftConnector CONSTANT)
    Q_PROPERTY(int rightConnector MEMBER rightConnector CONSTANT)
    Q_PROPERTY(QString accessibilityLabel MEMBER accessibilityLabel CONSTANT)

public:
    int number = 0;
    QString title;
    QString caption;
    int state = JourneyStepState::Upcoming; // JourneyStepState::State
    bool showsCaption = false;
    int leftConnector = JourneyConnector::Plain;  // JourneyConnector::Connector
    int rightConnector = JourneyConnector::Plain; // JourneyConnector::Connector
    QString accessibilityLabel;
};

namespace journeys {

// The four steps, numbered 1 to 4; the third and fourth are the same in both journeys.
QList<JourneyStep> steps(SetupJourney::Journey journey);

// `allDone` marks every step done; otherwise steps before `current` are done, the one at it is
// current and later ones upcoming (so a `current` above 4 shows all done, below 1 none).
JourneyStepState::State stepState(int number, int current, bool allDone);

// "Step 2 of 4, Sign in to it, Once, with your password, you are here".
QString stepAccessibilityLabel(SetupJourney::Journey journey, const JourneyStep &step, JourneyStepState::State state);

QList<RailStep> railSteps(SetupJourney::Journey journey, int current, bool allDone);

QString headerTitle(SetupJourney::Journey journey);
QString headerSubtitle(SetupJourney::Journey journey);

} // namespace journeys

// The journeys for QML: `Journeys.railSteps(SetupJourney.Ssh, 2, false)`.
class Journeys : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE static QList<RailStep> railSteps(int journey, int current, bool allDone);
    Q_INVOKABLE static QString headerTitle(int journey);
    Q_INVOKABLE static QString headerSubtitle(int journey);
    Q_INVOKABLE static int stepCount(int journey);
};
