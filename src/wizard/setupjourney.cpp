/*
 * Builds the step list of either journey and works out from the current step number how each step
 * looks in the rail. The functions in `journeys` take the enum and do the work, while the
 * `Journeys` class turns the plain integers that come from QML into that enum and forwards.
 * Results are built afresh on each call and nothing is stored.
 */
#include "wizard/setupjourney.h"

namespace journeys {

QList<JourneyStep> steps(SetupJourney::Journey journey)
{
    // Steps must stay in order and numbered without gaps: railSteps finds the outer ends by list
    // position but the state by number.
    QList<JourneyStep> list;
    if (journey == SetupJourney::Card) {
        list << JourneyStep{1, QStringLiteral("Prepare the card"), QStringLiteral("Here, on this computer")}
             << JourneyStep{2, QStringLiteral("Move it to the Pi"), QStringLiteral("Card in, power on")};
    } else {
        list << JourneyStep{1, QStringLiteral("Find your Pi"), QStringLiteral("On this network")}
             << JourneyStep{2, QStringLiteral("Sign in to it"), QStringLiteral("Once, with your password")};
    }
    list << JourneyStep{3, QStringLiteral("It installs itself"), QStringLiteral("Corvel watches")}
         << JourneyStep{4, QStringLiteral("Claim your hub"), QStringLiteral("It's yours")};
    return list;
}

JourneyStepState::State stepState(int number, int current, bool allDone)
{
    if (allDone || number < current)
        return JourneyStepState::Done;
    return number == current ? JourneyStepState::Current : JourneyStepState::Upcoming;
}

QString stepAccessibilityLabel(SetupJourney::Journey journey, const JourneyStep &step, JourneyStepState::State state)
{
    // The title is filled in last, so a percent sign followed by a digit in it would not be taken
    // for a marker by a later arg call.
    QString label = QStringLiteral("Step %1 of %2, %3").arg(step.number).arg(steps(journey).size()).arg(step.title);
    // Only the current step reads out its caption, just as railSteps shows the caption only there.
    // A finished step reads "Step 1 of 4, Find your Pi, done".
    switch (state) {
    case JourneyStepState::Done:
        return label + QStringLiteral(", done");
    case JourneyStepState::Current:
        return label + QStringLiteral(", ") + step.caption + QStringLiteral(", you are here");
    case JourneyStepState::Upcoming:
        break;
    }
    return label + QStringLiteral(", not started");
}

QList<RailStep> railSteps(SetupJourney::Journey journey, int current, bool allDone)
{
    const QList<JourneyStep> all = steps(journey);
    QList<RailStep> rail;
    // With current at 2, step 1 is Hidden and Reached, step 2 Reached and Plain, step 3 Plain on
    // both sides and step 4 Plain and Hidden. The two halves that meet between neighbours always
    // agree, because a step is done exactly when the next one is no longer upcoming.
    for (qsizetype i = 0; i < all.size(); ++i) {
        const JourneyStep &step = all.at(i);
        const JourneyStepState::State state = stepState(step.number, current, allDone);
        RailStep r;
        r.number = step.number;
        r.title = step.title;
        r.caption = step.caption;
        r.state = state;
        r.showsCaption = state == JourneyStepState::Current;
        // The bar into a step is reached once the user got there; the bar out of it once it is done.
        r.leftConnector = i == 0 ? JourneyConnector::Hidden
            : state == JourneyStepState::Upcoming ? JourneyConnector::Plain : JourneyConnector::Reached;
        r.rightConnector = i == all.size() - 1 ? JourneyConnector::Hidden
            : state == JourneyStepState::Done ? JourneyConnector::Reached : JourneyConnector::Plain;
        r.accessibilityLabel = stepAccessibilityLabel(journey, step, state);
        rail << r;
    }
    return rail;
}

QString headerTitle(SetupJourney::Journey journey)
{
    return journey == SetupJourney::Card ? QStringLiteral("Set up a hub from an SD card")
                                         : QStringLiteral("Set up a hub on a Raspberry Pi");
}

QString headerSubtitle(SetupJourney::Journey journey)
{
    return journey == SetupJourney::Card
        ? QStringLiteral("The card carries the whole setup: put it in the Pi and the hub installs itself. "
                         "About ten minutes, mostly unattended.")
        : QStringLiteral("Corvel finds your Pi, signs in once, and the Pi installs the hub itself. About five "
                         "minutes, mostly unattended — you can close this and come back.");
}

} // namespace journeys

namespace {
SetupJourney::Journey journeyOf(int value)
{
    // Any number other than Card becomes Ssh, so an unexpected value from QML still gives a full
    // journey.
    return value == SetupJourney::Card ? SetupJourney::Card : SetupJourney::Ssh;
}
} // namespace

QList<RailStep> Journeys::railSteps(int journey, int current, bool allDone)
{
    // The `journeys::` prefix is essential here and in the methods below. Without it the name
    // would resolve to this method itself, the enum would convert to int, and the call would
    // recurse without end.
    return journeys::railSteps(journeyOf(journey), current, allDone);
}

QString Journeys::headerTitle(int journey)
{
    return journeys::headerTitle(journeyOf(journey));
}

QString Journeys::headerSubtitle(int journey)
{
    return journeys::headerSubtitle(journeyOf(journey));
}

int Journeys::stepCount(int journey)
{
    return int(journeys::steps(journeyOf(journey)).size());
}
