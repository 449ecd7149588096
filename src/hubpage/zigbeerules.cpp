/*
 * Turns hub records and passed-in times into what the Zigbee section shows and speaks. For the
 * countdown, secondsLeft reduces a deadline to whole seconds, which feed the printed text, while
 * spokenSecondsLeft thins them out for speech. For joins, the event list is cut to one event per
 * device, joinedDevice looks up the matching device, and joinEventRow combines the two into a row
 * whose text joinAnnouncement can reuse. No changing state is kept here, so the caller holds the
 * deadline and the last spoken value.
 */
#include "hubpage/zigbeerules.h"

#include "design/tones.h"

#include <QHash>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace zigbeerules {

QUrl flasherAddress()
{
    return QUrl(u"https://dongle.sonoff.tech/sonoff-dongle-flasher/"_s);
}

bool showsCoordinatorProblem(const std::optional<HubInfo> &info)
{
    return info && info->zigbee && info->zigbee->problem;
}

bool showsPairingCard(const std::optional<HubInfo> &info)
{
    // A problem outranks the connection: with both connected and a problem set this is false, so
    // the two cards never show together.
    return !info || !info->zigbee || (!info->zigbee->problem && info->zigbee->connected);
}

qint64 permitJoinWindowSeconds(const std::optional<HubInfo> &info)
{
    // An unknown hub and one without a Zigbee status also fall back to the shorter window.
    return info && info->zigbee && info->zigbee->permitJoin ? kPermitJoinWindow : kLegacyPermitJoinWindow;
}

QString windowExplanation(qint64 windowSeconds)
{
    // Integer division drops the odd seconds: 300 reads as 5 minutes, 254 as 4.
    return u"Opens the network for "_s + QString::number(windowSeconds / 60)
        + u" minutes — long enough to walk to the device and reset it."_s;
}

qint64 clampRemainingSeconds(qint64 seconds)
{
    return std::clamp<qint64>(seconds, 0, kMaxRemainingSeconds);
}

qint64 secondsLeft(const QDateTime &deadline, const QDateTime &now)
{
    // Milliseconds are kept until the rounding, so 500 ms left still reads as 1 and 499 ms as 0. A
    // deadline already passed gives a negative number and ends as 0.
    const double left = double(now.msecsTo(deadline)) / 1000.0;
    const qint64 seconds = std::llround(left); // halves away from zero
    return seconds < 1 ? 0 : seconds;
}

namespace {

QString minutesAndSeconds(qint64 seconds)
{
    // Minutes do not wrap at 60: 3725 seconds reads as 62:05. The count must not be negative,
    // which both callers see to.
    return u"%1:%2"_s.arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

QString countdownText(const QDateTime &deadline, const QDateTime &now)
{
    return minutesAndSeconds(secondsLeft(deadline, now));
}

QString countdownLine(const QDateTime &deadline, const QDateTime &now)
{
    return countdownLine(secondsLeft(deadline, now));
}

QString countdownLine(qint64 secondsLeft)
{
    return u"The network is open — "_s + minutesAndSeconds(std::max<qint64>(0, secondsLeft)) + u" left"_s;
}

qint64 spokenSecondsLeft(std::optional<qint64> spokenBefore, qint64 secondsLeft)
{
    // After 60 was spoken, 46 still answers 60, and 45 answers 45. A count above the last spoken
    // one, as after a reopening, is taken at once instead of waiting for a step.
    if (!spokenBefore || secondsLeft <= 0 || secondsLeft > *spokenBefore
        || *spokenBefore - secondsLeft >= kSpokenCountdownStep)
        return std::max<qint64>(0, secondsLeft);
    return *spokenBefore;
}

QString networkClosedAnnouncement()
{
    return u"The network is closed."_s;
}

std::optional<QString> joinAnnouncement(const HubZigbeeEvent &event, const HubFactRow &row)
{
    static const QStringList told{u"joined"_s, u"interviewed"_s, u"interview-failed"_s, u"left"_s};
    if (!told.contains(event.type))
        return std::nullopt;
    return row.text;
}

QList<HubZigbeeEvent> zigbeeJoinEvents(const QList<HubZigbeeEvent> &events)
{
    QStringList order;
    QHash<QString, HubZigbeeEvent> latest;
    for (const HubZigbeeEvent &event : events) {
        // The first sighting fixes a device's place while the insert overwrites its event: A1, B1,
        // A2 gives A2, B1. This takes the list to run from oldest to newest.
        if (!latest.contains(event.ieee))
            order.append(event.ieee);
        latest.insert(event.ieee, event);
    }
    QList<HubZigbeeEvent> out;
    // With eight devices the loop starts at index 2, dropping the two that appeared first even if
    // their latest events are recent.
    for (qsizetype i = std::max<qsizetype>(0, order.size() - kJoinRowsShown); i < order.size(); ++i)
        out.append(latest.value(order.at(i)));
    return out;
}

std::optional<HubDeviceSummary> joinedDevice(const HubZigbeeEvent &event, const QList<HubDeviceSummary> &devices)
{
    for (const HubDeviceSummary &device : devices)
        if (device.externalId && *device.externalId == event.ieee)
            return device;
    return std::nullopt;
}

QString joinEventIcon(const QString &type)
{
    if (type == u"joined"_s || type == u"announced"_s)
        return u"antenna.radiowaves.left.and.right"_s;
    if (type == u"interviewing"_s)
        return u"ellipsis.circle"_s;
    if (type == u"interviewed"_s)
        return u"checkmark.circle"_s;
    if (type == u"interview-failed"_s)
        return u"exclamationmark.triangle"_s;
    // Both "left" and a type not listed above end here; joinEventText shows the bare label for an
    // unlisted type.
    return u"minus.circle"_s;
}

QString joinEventText(const HubZigbeeEvent &event)
{
    const QString label = event.name.value_or(event.ieee);
    if (event.type == u"joined"_s)
        return label + u" joined the network"_s;
    if (event.type == u"announced"_s)
        return label + u" announced itself"_s;
    if (event.type == u"interviewing"_s)
        return u"Asking "_s + label + u" what it is…"_s;
    if (event.type == u"interviewed"_s)
        return label + u" answered the hub’s questions"_s;
    if (event.type == u"interview-failed"_s)
        return label + u" joined but wouldn’t answer. Reset it and pair it again."_s;
    if (event.type == u"left"_s)
        return label + u" left the network"_s;
    return label;
}

int joinEventTone(const QString &type)
{
    if (type == u"interviewed"_s)
        return FactRowTone::Positive;
    if (type == u"interview-failed"_s)
        return FactRowTone::Warning;
    return FactRowTone::Neutral;
}

HubFactRow joinEventRow(const HubZigbeeEvent &event, const std::optional<HubDeviceSummary> &device,
                        const QString &deviceStatus)
{
    if (event.type == u"interviewed"_s && device) {
        // A device that needs review gets the warning look although its interview succeeded.
        const bool review = device->needsReview;
        return HubFactRow{review ? u"exclamationmark.triangle"_s : u"checkmark.circle"_s,
                          device->name + u" — "_s + deviceStatus.toLower(),
                          int(review ? FactRowTone::Warning : FactRowTone::Positive)};
    }
    return HubFactRow{joinEventIcon(event.type), joinEventText(event), joinEventTone(event.type)};
}

HubCoordinatorProblem coordinatorProblemCard(const HubZigbeeProblem &problem)
{
    HubCoordinatorProblem card;
    card.summary = problem.summary;
    card.showsFirmwareSteps = problem.kind == u"firmware-too-old"_s;
    card.detail = problem.detail.value_or(QString());
    // An absent detail and an empty one are both hidden. The protocol note explains the detail, so
    // it needs the detail as well as the firmware case.
    card.showsDetail = !card.detail.isEmpty();
    card.showsProtocolNote = card.showsDetail && card.showsFirmwareSteps;
    return card;
}

} // namespace zigbeerules
