#pragma once

// The rules of the hub's Zigbee network on its page, as pure functions: how long an opening asks
// for, the countdown's text, which join events show and how each reads, and what the coordinator
// problem card holds. The pairing card and the coordinator problem card apply them; the tests
// check them as tables. Nothing here reads a clock: the time is passed in.

#include "hubpage/radiosrules.h"
#include "records/devices.h"
#include "records/hubinfo.h"
#include "records/stream.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>

// What the coordinator problem card shows for one problem of the hub's.
struct HubCoordinatorProblem
{
    Q_GADGET
    QML_VALUE_TYPE(hubCoordinatorProblem)
    Q_PROPERTY(QString summary MEMBER summary CONSTANT)
    Q_PROPERTY(bool showsFirmwareSteps MEMBER showsFirmwareSteps CONSTANT)
    Q_PROPERTY(QString detail MEMBER detail CONSTANT)
    Q_PROPERTY(bool showsDetail MEMBER showsDetail CONSTANT)
    Q_PROPERTY(bool showsProtocolNote MEMBER showsProtocolNote CONSTANT)
public:
    QString summary;                // the hub's own words, in the warning banner
    bool showsFirmwareSteps = false; // the coordinator's firmware is too old: the update steps
    QString detail;                 // the hub's error text, exactly as sent
    bool showsDetail = false;       // a detail that is not empty: the disclosure
    bool showsProtocolNote = false; // under the detail, for firmware that is too old
    friend bool operator==(const HubCoordinatorProblem &, const HubCoordinatorProblem &) = default;
};

// The fixed texts of the Zigbee section: the pairing card and the coordinator problem card.
struct ZigbeeTexts
{
    Q_GADGET
    QML_VALUE_TYPE(zigbeeTexts)
    Q_PROPERTY(QString pairTitle MEMBER pairTitle CONSTANT)
    Q_PROPERTY(QString pairingNow MEMBER pairingNow CONSTANT)
    Q_PROPERTY(QString openNetwork MEMBER openNetwork CONSTANT)
    Q_PROPERTY(QString closeNetwork MEMBER closeNetwork CONSTANT)
    Q_PROPERTY(QString updateTitle MEMBER updateTitle CONSTANT)
    Q_PROPERTY(QStringList firmwareSteps MEMBER firmwareSteps CONSTANT)
    Q_PROPERTY(QString flasherLink MEMBER flasherLink CONSTANT)
    Q_PROPERTY(QString otherCoordinator MEMBER otherCoordinator CONSTANT)
    Q_PROPERTY(QString errorDisclosure MEMBER errorDisclosure CONSTANT)
    Q_PROPERTY(QString protocolNote MEMBER protocolNote CONSTANT)
public:
    QString pairTitle = QStringLiteral("Pair a new Zigbee device");
    QString pairingNow = QStringLiteral("Put the device into pairing mode now. It closes on its own.");
    QString openNetwork = QStringLiteral("Open Network");
    QString closeNetwork = QStringLiteral("Close Network");
    QString updateTitle = QStringLiteral("Update the coordinator");
    // On Linux only Chromium-based browsers reach USB devices from a web page.
    QStringList firmwareSteps{
        QStringLiteral("Unplug the coordinator from the Pi and put it into a USB port on this computer."),
        QStringLiteral("Open the flasher below in Google Chrome, Chromium or Microsoft Edge — other browsers cannot "
                       "talk to USB devices."),
        QStringLiteral("Pick the dongle when the browser asks which device to connect to."),
        QStringLiteral("Check that it offers Zigbee Coordinator firmware, then press Flash. It takes about a minute."),
        QStringLiteral("Put the coordinator back into the Pi — it is picked up on its own, with nothing to re-run "
                       "here."),
    };
    QString flasherLink = QStringLiteral("Open SONOFF's flasher");
    QString otherCoordinator = QStringLiteral(
        "Using a different coordinator? Its maker publishes its own browser flasher, and these steps still apply.");
    QString errorDisclosure = QStringLiteral("Error from Zigbee2MQTT");
    QString protocolNote = QStringLiteral(
        "Those are protocol versions. The flasher shows firmware versions instead — whatever it offers as Stable is "
        "new enough.");
};

namespace zigbeerules {

// Seconds asked of the hub when opening: a hub that reports its permit-join state takes the
// longer window; older ones are asked for the window they always had.
inline constexpr qint64 kPermitJoinWindow = 300;
inline constexpr qint64 kLegacyPermitJoinWindow = 254;
// The most seconds a hub's report may leave on the window: a day.
inline constexpr qint64 kMaxRemainingSeconds = 24 * 60 * 60;
// Join rows shown at most.
inline constexpr int kJoinRowsShown = 6;
// The coordinator maker's web flasher (https only).
QUrl flasherAddress();

// The Zigbee & MQTT tab's Zigbee section holds the pairing card before the hub is known, for a
// hub without a Zigbee status and while Zigbee is connected; the coordinator problem card while
// the hub reports a problem; nothing while Zigbee is down without one.
bool showsPairingCard(const std::optional<HubInfo> &info);
bool showsCoordinatorProblem(const std::optional<HubInfo> &info);

qint64 permitJoinWindowSeconds(const std::optional<HubInfo> &info);
// "Opens the network for " minutes " minutes — long enough to walk to the device and reset it."
QString windowExplanation(qint64 windowSeconds);
// The hub's seconds left, below 0 taken as 0 and above a day as a day, so a hub's number can
// never push the deadline's arithmetic out of range.
qint64 clampRemainingSeconds(qint64 seconds);
// The time left as "m:ss": the seconds to the deadline rounded to the nearest whole number
// (halves away from zero), anything below 1 read as 0; no hour field.
QString countdownText(const QDateTime &deadline, const QDateTime &now);
// "The network is open — " countdownText " left".
QString countdownLine(const QDateTime &deadline, const QDateTime &now);
// The seconds countdownText shows.
qint64 secondsLeft(const QDateTime &deadline, const QDateTime &now);
QString countdownLine(qint64 secondsLeft);
// A screen reader hears the countdown at most this often, and when it ends: read every second it
// would drown out everything else.
inline constexpr qint64 kSpokenCountdownStep = 15;
// The seconds left that the spoken countdown says, given what it said before (none: nothing yet)
// and the seconds left now: it catches up once a step has gone by since it last changed, and
// at the end.
qint64 spokenSecondsLeft(std::optional<qint64> spokenBefore, qint64 secondsLeft);
// What a screen reader is told when the network closes.
QString networkClosedAnnouncement();
// What a screen reader is told of a new join event: the sentence of its row, for a device that
// joined, answered, would not answer or left; nothing for the steps in between.
std::optional<QString> joinAnnouncement(const HubZigbeeEvent &event, const HubFactRow &row);

// One event per device (its latest), devices in the order they first appeared, the last six.
QList<HubZigbeeEvent> zigbeeJoinEvents(const QList<HubZigbeeEvent> &events);
// The first loaded device whose external id is the event's address.
std::optional<HubDeviceSummary> joinedDevice(const HubZigbeeEvent &event, const QList<HubDeviceSummary> &devices);
QString joinEventIcon(const QString &type);
QString joinEventText(const HubZigbeeEvent &event);
int joinEventTone(const QString &type); // a FactRowTone
// The row of one event: an "interviewed" event of a loaded device reads as the device's name and
// its status (`deviceStatus`, the devices tab's short status, lower-cased here); every other
// event as its own sentence.
HubFactRow joinEventRow(const HubZigbeeEvent &event, const std::optional<HubDeviceSummary> &device,
                        const QString &deviceStatus);

HubCoordinatorProblem coordinatorProblemCard(const HubZigbeeProblem &problem);

} // namespace zigbeerules

Q_DECLARE_METATYPE(HubCoordinatorProblem)
Q_DECLARE_METATYPE(ZigbeeTexts)
