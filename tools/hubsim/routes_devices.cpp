// Devices, rooms, zones, Zigbee joining and remapping. Reading takes "device.read", changing
// and joining "device.control".
//
// A permit-join window counts down on the simulator's clock and closes by itself; the seconds
// asked for are clamped to 254, the most a Zigbee network opens for. Each opening lets the first
// device of state()["joinQueue"] join: a "joined" Zigbee event after 3 seconds, "announced" a
// second later, "interviewing" a second after that, then "interviewed" (or "interview-failed"
// when the entry says "fails") another second later, 3 seconds after "joined", when an
// interviewed device enters the device list. An entry that says "leaves" sends "left" 3 seconds
// after its interview and leaves the device list again.
//
// Remapping asks the hub's agent (409 "ai_not_configured" / "ai_disabled" when it cannot run,
// "no_device" when the device is not on the network) and streams the run as "aiRun" frames.
#include "routes_common.h"

using namespace sim;

namespace {

constexpr int kMostJoinSeconds = 254;
constexpr int kJoinAfterMs = 3000;
constexpr int kStepMs = 1000;          // joined -> announced -> interviewing -> interviewed
constexpr int kLeaveAfterMs = 3000;

// All edits go to a copy that is stored only at the end, so a refusal drops the whole request: a
// good name sent with an unknown roomId changes neither.
SimResponse updateDevice(HubSim &hub, const SimRequest &, const Captures &captures, const QJsonObject &body)
{
    QJsonArray all = list(hub, "devices");
    const qsizetype i = indexOf(all, captures.at(0));
    if (i < 0)
        return notFound(QStringLiteral("No such device."));
    QJsonObject device = all.at(i).toObject();
    if (auto bad = applyName(body, device))
        return *bad;
    if (body.contains(str("roomId"))) {
        const QJsonValue room = body.value(str("roomId"));
        // null takes the device out of its room, a known id moves it, and anything else is
        // refused. A body without roomId leaves the room as it is.
        if (room.isNull()) {
            device.remove(str("roomId"));
        } else if (room.isString() && indexOf(list(hub, "rooms"), room.toString()) >= 0) {
            device.insert(str("roomId"), room.toString());
        } else {
            return badRequest(QStringLiteral("unknown_room"), QStringLiteral("roomId names no room."));
        }
    }
    all.replace(i, device);
    setValue(hub, "devices", all);
    return SimResponse::json(device);
}

// The body is not used, but withBody still demands a JSON object, so the caller sends at least {}.
// An unknown device is reported first, then an agent that cannot run, then a device that is
// offline.
SimResponse remapDevice(HubSim &hub, const SimRequest &, const Captures &captures, const QJsonObject &)
{
    const QJsonArray devices = list(hub, "devices");
    const qsizetype i = indexOf(devices, captures.at(0));
    if (i < 0)
        return notFound(QStringLiteral("No such device."));
    if (auto refused = agentRefusal(hub))
        return *refused;
    const QJsonObject device = devices.at(i).toObject();
    // A device without an "online" field counts as offline.
    if (!device.value(str("online")).toBool())
        return conflict(QStringLiteral("no_device"), QStringLiteral("The device is not on the network."));
    // The hash is empty for a device that finishInterview added, since its "recognition" has none.
    startAgentRun(hub, str("map"), device.value(str("recognition")).toObject().value(str("exposesHash")).toString(),
                  device.value(str("name")).toString());
    return SimResponse::json(QJsonObject{{str("requested"), true}});
}

// ---- Zigbee joining --------------------------------------------------------------------------

void setPermitJoin(HubSim &hub, bool active, qint64 seconds)
{
    QJsonObject window = object(hub, "permitJoinWindow");
    // The earlier window's closing task has to go first, or it would shut the new window early:
    // opened for 60 seconds and again for 120 after 50, the window would close 10 seconds into the
    // second opening.
    hub.clock().cancel(quint64(window.value(str("closeTask")).toDouble()));
    // A closed window is stored as an empty object instead of being removed. The key's presence
    // tells permitJoinFrame that the simulator, no longer the fixture, describes the window.
    window = QJsonObject();
    if (active) {
        window.insert(str("until"), hub.clock().now().addSecs(seconds).toString(Qt::ISODate));
        // The state is changed before the frame is built, so the frame says the window is closed.
        // setPermitJoin sends nothing itself; that is left to its callers, here and in permitJoin.
        const quint64 task = hub.clock().after(seconds * 1000, [&hub] {
            setPermitJoin(hub, false, 0);
            hub.broadcast(permitJoinFrame(hub));
        });
        // JSON numbers are doubles here, which hold a task id exactly up to 2^53.
        window.insert(str("closeTask"), double(task));
    }
    setValue(hub, "permitJoinWindow", window);
}

void zigbeeEvent(HubSim &hub, const QJsonObject &entry, const char *type)
{
    QJsonObject event{{str("at"), nowText(hub)}, {str("type"), str(type)}, {str("ieee"), entry.value(str("ieee"))}};
    if (entry.contains(str("name")))
        event.insert(str("name"), entry.value(str("name")));
    hub.broadcast(QJsonObject{{str("type"), str("zigbeeEvent")}, {str("event"), event}}, str("zigbee"));
}

void finishInterview(HubSim &hub, const QJsonObject &entry)
{
    if (entry.value(str("fails")).toBool()) {
        zigbeeEvent(hub, entry, "interview-failed");
        return;
    }
    zigbeeEvent(hub, entry, "interviewed");
    const QString deviceId = newId("d-");
    QJsonArray devices = list(hub, "devices");
    // A missing name falls back to the entry's "ieee" text. The id is made before the list is
    // changed because the leaving task below needs it to find the device again.
    devices.append(QJsonObject{{str("id"), deviceId},
                               {str("externalId"), entry.value(str("ieee"))},
                               {str("name"), entry.value(str("name")).toString(entry.value(str("ieee")).toString())},
                               {str("online"), true},
                               {str("adapter"), str("zigbee")},
                               {str("needsReview"), false},
                               {str("recognition"), QJsonObject{{str("source"), str("static")},
                                                                {str("uncovered"), QJsonArray()},
                                                                {str("unmapped"), QJsonArray()}}}});
    setValue(hub, "devices", devices);
    if (!entry.value(str("leaves")).toBool())
        return;
    // The entry and the id are captured by value because this call has returned by the time the
    // task runs. The list is read again there, so changes made in those 3 seconds survive, and a
    // device that is already gone is passed over.
    hub.clock().after(kLeaveAfterMs, [&hub, entry, deviceId] {
        zigbeeEvent(hub, entry, "left");
        QJsonArray devices = list(hub, "devices");
        for (qsizetype i = 0; i < devices.size(); ++i) {
            if (devices.at(i).toObject().value(str("id")).toString() == deviceId) {
                devices.removeAt(i);
                break;
            }
        }
        setValue(hub, "devices", devices);
    });
}

void letNextDeviceJoin(HubSim &hub)
{
    QJsonArray queue = list(hub, "joinQueue");
    if (queue.isEmpty())
        return;
    const QJsonObject entry = queue.takeAt(0).toObject();
    // The entry leaves the queue at once, not when the device joins, so a second opening during
    // the wait takes the next device instead of the same one.
    setValue(hub, "joinQueue", queue);
    // Each step schedules the next when it runs, which keeps them in order: 3000, 4000, 5000 and
    // 6000 ms after the opening. The chain does not look at the window, so a device taken from the
    // queue goes on joining after it closes; with "seconds": 1 the window closes 2 seconds before
    // "joined".
    hub.clock().after(kJoinAfterMs, [&hub, entry] {
        zigbeeEvent(hub, entry, "joined");
        addActivity(hub, QStringLiteral("device.joined"), entry.value(str("name")).toString(str("A new device")) + QStringLiteral(" joined the network."));
        hub.clock().after(kStepMs, [&hub, entry] {
            zigbeeEvent(hub, entry, "announced");
            hub.clock().after(kStepMs, [&hub, entry] {
                zigbeeEvent(hub, entry, "interviewing");
                hub.clock().after(kStepMs, [&hub, entry] { finishInterview(hub, entry); });
            });
        });
    });
}

SimResponse permitJoin(HubSim &hub, const SimRequest &, const Captures &, const QJsonObject &body)
{
    const QJsonValue seconds = body.value(str("seconds"));
    // A missing "seconds" is undefined, not a number, and is refused here too.
    if (!isInteger(seconds) || seconds.toDouble() < 0)
        return badRequest(QStringLiteral("invalid_seconds"), QStringLiteral("seconds must be a whole number of at least 0."));
    // 300 becomes 254, and the answer reports the clamped number. 0 closes the window and takes no
    // device from the queue.
    const qint64 n = std::min<qint64>(qint64(seconds.toDouble()), kMostJoinSeconds);
    setPermitJoin(hub, n > 0, n);
    // permitJoinFrame reads the stored window, so this has to follow setPermitJoin.
    hub.broadcast(permitJoinFrame(hub));
    if (n > 0)
        letNextDeviceJoin(hub);
    return SimResponse::json(QJsonObject{{str("permitJoin"), n > 0}, {str("seconds"), n}});
}

} // namespace

namespace sim {

QJsonObject permitJoinFrame(HubSim &hub)
{
    if (!hub.state().contains(str("permitJoinWindow"))) {
        // No window opened yet: as the fixture describes it.
        const QJsonObject window = hub.hubInfo().value(str("zigbee")).toObject().value(str("permitJoin")).toObject();
        return QJsonObject{{str("type"), str("permitJoin")},
                           {str("active"), window.value(str("active")).toBool()},
                           {str("remainingSeconds"), window.value(str("remainingSeconds")).toInteger()}};
    }
    // A closed window has no "until", which parses to an invalid date and so counts as 0 seconds
    // left.
    const QDateTime until = QDateTime::fromString(object(hub, "permitJoinWindow").value(str("until")).toString(), Qt::ISODate);
    const qint64 ms = until.isValid() ? hub.clock().now().msecsTo(until) : 0;
    // Rounds up, so the window stays active until its last millisecond. This also makes up for
    // "until" being written in whole seconds: opened for 60 seconds at 10:00:00.400, it reads
    // 10:01:00, which is 59600 ms away and still shows 60.
    const qint64 remaining = ms > 0 ? (ms + 999) / 1000 : 0;
    return QJsonObject{{str("type"), str("permitJoin")}, {str("active"), remaining > 0}, {str("remainingSeconds"), remaining}};
}

QJsonObject liveHubInfo(HubSim &hub)
{
    QJsonObject info = hub.hubInfo();
    // Until a window has been opened the fixture's own description stands, and a hub without
    // "zigbee" is not given one.
    if (info.contains(str("zigbee")) && hub.state().contains(str("permitJoinWindow"))) {
        QJsonObject zigbee = info.value(str("zigbee")).toObject();
        QJsonObject window = permitJoinFrame(hub);
        // "type" belongs to event frames; the hub's description keeps only "active" and
        // "remainingSeconds".
        window.remove(str("type"));
        // Nested objects are copies, so the window has to be put back into `zigbee`, and `zigbee`
        // into `info`, for the change to show.
        zigbee.insert(str("permitJoin"), window);
        info.insert(str("zigbee"), zigbee);
    }
    return info;
}

QJsonObject hubStatusFrame(HubSim &hub)
{
    const QJsonObject info = liveHubInfo(hub);
    QJsonObject frame{{str("type"), str("hubStatus")}};
    // A part the hub's description lacks is left out of the frame instead of being sent as null.
    for (const char *key : {"zigbee", "radio"}) {
        if (info.contains(str(key)))
            frame.insert(str(key), info.value(str(key)));
    }
    return frame;
}

} // namespace sim

void registerDeviceRoutes(HubSim &hub)
{
    const auto p = [](const char *path) { return QString::fromLatin1(path); };
    hub.route("GET", p("api/v1/devices"), needs("device.read", stateList("devices")));
    // The {} in a path reaches the handler as captures.at(0), here the device's id.
    hub.route("PATCH", p("api/v1/devices/{}"), needs("device.control", withBody<updateDevice>));
    hub.route("POST", p("api/v1/devices/{}/remap"), needs("device.control", withBody<remapDevice>));
    hub.route("POST", p("api/v1/zigbee/permit-join"), needs("device.control", withBody<permitJoin>));
    hub.route("GET", p("api/v1/rooms"), needs("device.read", stateList("rooms")));
    hub.route("GET", p("api/v1/zones"), needs("device.read", stateList("zones")));
}
