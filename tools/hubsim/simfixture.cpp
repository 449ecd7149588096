/*
 * Reshapes a HubSim's stored JSON so that the simulator shows a particular situation: an unclaimed
 * hub, many devices, a failing radio, an old version, a history of AI runs. The data lives in two
 * places, the hub info, which is copied out and set back whole, and the state, which is changed
 * through a reference. The functions build on what is already there and don't reset it, so calls
 * combine and their order can matter. Devices take their rooms from the room list, for example,
 * and exchangeVariety() looks for a run that setAIRunCount() can create.
 */
#include "simfixture.h"

#include "hubsim.h"
#include "routes_common.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>

#include <functional>
#include <iterator>

namespace {

// Decodes UTF-8 because some of the texts, such as the key hints with their "…", are not ASCII.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// QJsonObject values are copies, so the edited part has to be inserted again and the info set
// back; without both steps the edit would be lost. A missing part reads as an empty object, so the
// edit then creates it.
void editHub(HubSim &hub, const char *key, const std::function<void(QJsonObject &)> &edit)
{
    QJsonObject info = hub.hubInfo();
    QJsonObject part = info.value(s(key)).toObject();
    edit(part);
    info.insert(s(key), part);
    hub.setHubInfo(info);
}

// The same copy, edit and insert as editHub(), for one object in the state. It doesn't suit lists:
// an array under `key` would read as an empty object and be overwritten.
void editState(HubSim &hub, const char *key, const std::function<void(QJsonObject &)> &edit)
{
    QJsonObject part = hub.state().value(s(key)).toObject();
    edit(part);
    hub.state().insert(s(key), part);
}

} // namespace

namespace SimFixture {

// "claimed" is a plain value at the top level of the info, not inside a part, so editHub() can't
// be used for it.
void withoutOwner(HubSim &hub)
{
    QJsonObject info = hub.hubInfo();
    info.insert(s("claimed"), false);
    hub.setHubInfo(info);
}

// Replaces the whole device list. Everything about a device follows from its index, so the same
// count and rooms give the same devices on every run, and a larger count extends the list without
// changing the earlier ones. The different cycle lengths (7, 8, 9, 11, 13) mix the properties. A
// count of 0 leaves an empty list.
void setDeviceCount(HubSim &hub, int count)
{
    static const char *kinds[] = {"Ceiling light", "Motion sensor", "Door sensor", "Smart plug", "Thermostat", "Blind",
                                  "Leak sensor", "Wall switch"};
    static const char *sources[] = {"static", "custom-fields", "ai", "imported", "none"};
    const QJsonArray rooms = hub.state().value(s("rooms")).toArray();
    QJsonArray devices;
    for (int i = 0; i < count; ++i) {
        // The index fills the last eight hex digits, so index 10 gives 0x00158d000000000a.
        const QString ieee = QStringLiteral("0x00158d00%1").arg(i, 8, 16, QLatin1Char('0'));
        // Every seventh device (indexes 6, 13, 20) is on Wi-Fi and so gets neither an external id
        // nor a recognition record.
        const bool zigbee = i % 7 != 6;
        // Ids count from 1 and names are numbered per kind: index 0 is d-0001 "Ceiling light 1",
        // index 8 is d-0009 "Ceiling light 2".
        QJsonObject device{{s("id"), QStringLiteral("d-%1").arg(i + 1, 4, 10, QLatin1Char('0'))},
                           {s("name"), QStringLiteral("%1 %2").arg(s(kinds[i % 8])).arg(i / 8 + 1)},
                           {s("online"), i % 11 != 10},
                           {s("adapter"), zigbee ? s("zigbee") : s("wifi")},
                           {s("needsReview"), i % 13 == 12}};
        if (zigbee)
            device.insert(s("externalId"), ieee);
        // Offline devices take turns among three forms: index 10 has no "offlineElsewhere", index
        // 21 has an empty one, index 32 has one that names a network, and index 43 starts over.
        if (i % 11 == 10 && (i / 11) % 3 == 1)
            device.insert(s("offlineElsewhere"), QJsonObject());
        else if (i % 11 == 10 && (i / 11) % 3 == 2)
            device.insert(s("offlineElsewhere"), QJsonObject{{s("network"), s("Garden-IoT")}});
        // Every ninth device stays without a room. The emptiness check also guards the modulo,
        // which would otherwise divide by zero.
        if (!rooms.isEmpty() && i % 9 != 8)
            device.insert(s("roomId"), rooms.at(i % rooms.size()).toObject().value(s("id")));
        if (zigbee) {
            const QString source = s(sources[i % 5]);
            // The details agree with the source: "none" leaves "state" uncovered, "custom-fields"
            // leaves "sensitivity" unmapped, and the other sources have two empty lists.
            QJsonObject recognition{{s("source"), source},
                                    {s("uncovered"), source == QLatin1String("none") ? QJsonArray{s("state")} : QJsonArray()},
                                    {s("unmapped"), source == QLatin1String("custom-fields") ? QJsonArray{s("sensitivity")} : QJsonArray()}};
            // The hash repeats with the kind, as both use i % 8: indexes 1 and 9 are both motion
            // sensors and share one. Padding with "a" keeps all 64 characters valid hex digits.
            if (source != QLatin1String("none"))
                recognition.insert(s("exposesHash"), QStringLiteral("%1").arg(i % 8, 64, 16, QLatin1Char('a')));
            device.insert(s("recognition"), recognition);
        }
        devices.append(device);
    }
    hub.state().insert(s("devices"), devices);
}

// Replaces zones and rooms together, since rooms refer to zones by id, and then moves the devices
// so that none points at a room that is gone. It can be called before or after setDeviceCount(),
// which picks from the rooms present at that time.
void setRoomCount(HubSim &hub, int roomCount, int zoneCount)
{
    static const char *names[] = {"Kitchen", "Living room", "Bedroom", "Bathroom", "Hall", "Study", "Garage", "Attic",
                                  "Nursery", "Laundry", "Porch", "Cellar"};
    static const char *floors[] = {"Ground floor", "First floor", "Second floor", "Basement", "Garden", "Annexe",
                                   "Workshop", "Loft"};
    QJsonArray zones;
    for (int z = 0; z < zoneCount; ++z) {
        // The eight names serve the first eight zones; after that the number is used, so index 8
        // becomes "Zone 9".
        const QString name = z < 8 ? s(floors[z]) : QStringLiteral("Zone %1").arg(z + 1);
        zones.append(QJsonObject{{s("id"), QStringLiteral("z-%1").arg(z + 1)}, {s("name"), name}});
    }
    QJsonArray rooms;
    for (int r = 0; r < roomCount; ++r) {
        // Twelve names repeat with a rising number: index 0 is room-001 "Kitchen 1" and index 12
        // is room-013 "Kitchen 2".
        QJsonObject room{{s("id"), QStringLiteral("room-%1").arg(r + 1, 3, 10, QLatin1Char('0'))},
                         {s("name"), QStringLiteral("%1 %2").arg(s(names[r % 12])).arg(r / 12 + 1)}};
        // Every tenth room has no zone. The others go round the zones: with 3 zones, index 4 gives
        // 4 % 3 + 1 = 2, so "z-2". Checking zoneCount first avoids a modulo by zero.
        if (zoneCount > 0 && r % 10 != 9)
            room.insert(s("zoneId"), QStringLiteral("z-%1").arg(r % zoneCount + 1));
        rooms.append(room);
    }
    hub.state().insert(s("zones"), zones);
    hub.state().insert(s("rooms"), rooms);
    QJsonArray devices = hub.state().value(s("devices")).toArray();
    for (qsizetype i = 0; i < devices.size(); ++i) {
        QJsonObject device = devices.at(i).toObject();
        // Devices without a room keep that state. This also means that after a call with no rooms,
        // which strips the field, a later call with rooms doesn't put those devices back;
        // setDeviceCount() does.
        if (!device.contains(s("roomId")))
            continue;
        if (rooms.isEmpty())
            device.remove(s("roomId"));
        else
            device.insert(s("roomId"), rooms.at(i % rooms.size()).toObject().value(s("id")));
        // `device` is a copy, so the change has to be written back into the array.
        devices.replace(i, device);
    }
    hub.state().insert(s("devices"), devices);
}

// Adds the stand-down record and leaves the rest of the radio part as it is, including any
// "pressure" from memoryPressure().
void radioStandDown(HubSim &hub, bool willRetry)
{
    editHub(hub, "radio", [willRetry](QJsonObject &radio) {
        radio.insert(s("standDown"), QJsonObject{{s("at"), 1765843200.0},
                                                 {s("reason"), s("out-of-memory")},
                                                 {s("detail"), s("Both radios needed more memory than the board has.")},
                                                 {s("count"), 2},
                                                 {s("acknowledged"), false},
                                                 {s("suspended"), true},
                                                 {s("willRetry"), willRetry}});
    });
}

// Changes two parts of the info that have to agree: a radio in mode "both" and a Zigbee side that
// is enabled.
void bothRadiosBoard(HubSim &hub)
{
    editHub(hub, "radio", [](QJsonObject &radio) {
        radio.insert(s("budget"), s("dual"));
        radio.insert(s("mode"), s("both"));
        radio.insert(s("matter"), false);
        radio.insert(s("canRunBoth"), true);
        radio.insert(s("modes"), QJsonArray{s("auto"), s("zigbee"), s("matter"), s("both")});
    });
    // Removing "problem" undoes an earlier coordinatorProblem(), leaving a coordinator that is not
    // connected and gives no reason. Calling coordinatorProblem() afterwards brings the reason
    // back.
    editHub(hub, "zigbee", [](QJsonObject &zigbee) {
        zigbee.insert(s("enabled"), true);
        zigbee.insert(s("connected"), false);
        zigbee.remove(s("problem"));
    });
}

void memoryPressure(HubSim &hub)
{
    editHub(hub, "radio", [](QJsonObject &radio) {
        radio.insert(s("pressure"), QJsonObject{{s("since"), 1765843200.0},
                                                {s("detail"), s("Free memory has stayed under 40 MB for ten minutes.")},
                                                {s("willStandDown"), true}});
    });
}

// Enabled but not connected, as in bothRadiosBoard(), with the difference that "problem" says why.
void coordinatorProblem(HubSim &hub)
{
    editHub(hub, "zigbee", [](QJsonObject &zigbee) {
        zigbee.insert(s("enabled"), true);
        zigbee.insert(s("connected"), false);
        zigbee.insert(s("problem"), QJsonObject{{s("kind"), s("firmware-too-old")},
                                                {s("summary"), s("The Zigbee coordinator's firmware is too old.")},
                                                {s("detail"), s("The coordinator runs firmware 6.7.1; this hub needs 7.1 or later.")}});
    });
}

// Makes the info and the state tell the same story: the newer entries disappear from the info, and
// the paths are listed as absent in the state. Apply it after other changes to these entries,
// because editHub() inserts its part even when missing, so a later setAIRunsCursor() would bring
// "aiRuns" back.
void oldHub(HubSim &hub)
{
    QJsonObject info = hub.hubInfo();
    for (const char *key : {"pairing", "wifiNetworks", "apiKeys", "chat", "roomPictures", "photos", "aiRuns"})
        info.remove(s(key));
    info.insert(s("version"), s("1.2.0"));
    info.insert(s("apiVersion"), 1);
    hub.setHubInfo(info);
    hub.state().insert(s("absentPaths"), QJsonArray{s("api/v1/api-keys"), s("api/v1/permissions"), s("api/v1/settings/wifi"),
                                                    s("api/v1/settings/mqtt"), s("api/v1/system/update"), s("api/v1/rooms"),
                                                    s("api/v1/zones"), s("api/v1/members/me"),
                                                    s("api/v1/ai/runs")});
    hub.state().insert(s("noSignInCodes"), true);
}

void openBroker(HubSim &hub)
{
    QJsonObject mqtt = hub.state().value(s("mqtt")).toObject();
    mqtt.insert(s("requiresPassword"), false);
    hub.state().insert(s("mqtt"), mqtt);
}

// Appends three keys, each with a different last refusal, and keeps those already there. The ids
// are fixed, so a second call would add the same ids again.
void keyVariety(HubSim &hub)
{
    QJsonArray keys = hub.state().value(s("apiKeys")).toArray();
    // The common base of the three keys. Later inserts under the same name replace its values, as
    // "permissions" does for the last key.
    auto key = [](const char *id, const char *name, const char *hint) {
        return QJsonObject{{s("id"), s(id)},           {s("name"), s(name)},        {s("hint"), s(hint)},
                           {s("memberId"), s("m-chris")}, {s("memberName"), s("Chris")}, {s("control"), true},
                           {s("permissions"), QJsonArray()}, {s("createdAt"), s("2026-01-10T08:00:00Z")}};
    };
    // The refusal is dated after the expiry, so the 401 with "key_expired" fits the key's own
    // dates.
    QJsonObject expired = key("k-old", "Old garage script", "…9Zt1");
    expired.insert(s("expiresAt"), s("2026-07-10T08:00:00Z"));
    expired.insert(s("lastRefusal"), QJsonObject{{s("at"), s("2026-12-01T06:00:00Z")}, {s("status"), 401}, {s("error"), s("unauthorized")},
                                                 {s("reason"), s("key_expired")}, {s("method"), s("GET")}, {s("path"), s("/api/v1/devices")}});
    // This key works again after its refusal: it was last used at 07:59:58, almost an hour after
    // the 429 at 07:00:00, and has two connections open.
    QJsonObject busy = key("k-panel", "Hall wall panel", "…c4Rw");
    busy.insert(s("connections"), 2);
    busy.insert(s("lastUsedAt"), s("2026-12-16T07:59:58Z"));
    busy.insert(s("lastUsedFrom"), s("192.168.1.52"));
    busy.insert(s("lastRefusal"), QJsonObject{{s("at"), s("2026-12-16T07:00:00Z")}, {s("status"), 429}, {s("error"), s("too_many_requests")},
                                              {s("reason"), s("rate_limited")}, {s("method"), s("GET")}, {s("path"), s("/api/v1/devices")}});
    // Holds one permission and was refused for another, so its refusal names the missing
    // "permission" where the other two give a "reason".
    QJsonObject denied = key("k-agent2", "Energy agent", "…Lq0e");
    denied.insert(s("permissions"), QJsonArray{s("automation.manage")});
    denied.insert(s("lastRefusal"), QJsonObject{{s("at"), s("2026-12-15T20:00:00Z")}, {s("status"), 403}, {s("error"), s("forbidden")},
                                                {s("permission"), s("hub.wifi")}, {s("method"), s("POST")},
                                                {s("path"), s("/api/v1/settings/wifi/networks")}});
    keys.append(expired);
    keys.append(busy);
    keys.append(denied);
    hub.state().insert(s("apiKeys"), keys);
}

// setAIVariant() checks names against this list, so a new variant needs both an entry here and a
// branch there. An entry without a branch would be accepted and have no effect of its own.
QStringList aiVariants()
{
    return {s("none"), s("legacy"), s("disabled"), s("openai"), s("paused"), s("paused-until"), s("single"),
            s("portraits"), s("agent-without-provider")};
}

// Changes the current settings without resetting them, so variants add up: "none" after "disabled"
// still leaves the AI switched off. An unknown name returns false before anything is touched.
bool setAIVariant(HubSim &hub, const QString &variant)
{
    if (!aiVariants().contains(variant))
        return false;
    editState(hub, "aiSettings", [&variant](QJsonObject &ai) {
        QJsonObject providers = ai.value(s("providers")).toObject();
        // Works on the local `providers` copy, which reaches the settings at the end of the edit.
        // The provider's other fields are kept.
        auto setKey = [&providers](const char *id, bool has) {
            QJsonObject provider = providers.value(s(id)).toObject();
            provider.insert(s("hasKey"), has);
            providers.insert(s(id), provider);
        };
        QJsonObject mapping = ai.value(s("mapping")).toObject();
        // "legacy" is "none" plus the old subscription token, so both clear the keys first.
        if (variant == QLatin1String("none") || variant == QLatin1String("legacy")) {
            setKey("anthropic", false);
            setKey("openai", false);
            ai.insert(s("hasKey"), false);
            if (variant == QLatin1String("legacy"))
                ai.insert(s("legacySubscriptionToken"), true);
        } else if (variant == QLatin1String("disabled")) {
            mapping.insert(s("enabled"), false);
            ai.insert(s("enabled"), false);
        } else if (variant == QLatin1String("openai")) {
            // setKey() has to come before the provider is read: it writes to `providers`, and an
            // object fetched earlier would overwrite the new key flag when inserted below.
            setKey("openai", true);
            QJsonObject openai = providers.value(s("openai")).toObject();
            openai.insert(s("model"), s("gpt-mini"));
            providers.insert(s("openai"), openai);
            mapping.insert(s("provider"), s("openai"));
        } else if (variant == QLatin1String("paused") || variant == QLatin1String("paused-until")) {
            // Both paused variants share one error record. "paused-until" replaces its kind and
            // message and adds "resetAt", the time that plain "paused" lacks.
            QJsonObject status = ai.value(s("status")).toObject();
            QJsonObject lastError{{s("at"), s("2026-12-16T05:00:00Z")},
                                  {s("kind"), s("invalid_key")},
                                  {s("message"), s("The provider refused the saved key.")}};
            if (variant == QLatin1String("paused-until")) {
                lastError.insert(s("kind"), s("rate_limited"));
                lastError.insert(s("message"), s("The provider asked the hub to slow down."));
                lastError.insert(s("resetAt"), s("2026-12-16T08:30:00Z"));
            }
            status.insert(s("lastError"), lastError);
            ai.insert(s("status"), status);
        } else if (variant == QLatin1String("single")) {
            // An older hub: one provider, no providers record, its own key flag.
            ai.insert(s("hasKey"), true);
            ai.insert(s("provider"), s("anthropic"));
            ai.insert(s("model"), s("claude-sonnet"));
        } else if (variant == QLatin1String("portraits")) {
            setKey("openai", true);
            ai.insert(s("portraits"), QJsonObject{{s("model"), s("gpt-image")}, {s("maxPerDevice"), 3}});
        } else if (variant == QLatin1String("agent-without-provider")) {
            // Only the assistant loses its provider; the providers' keys and the mapping stay as
            // they were.
            QJsonObject assistant = ai.value(s("assistant")).toObject();
            assistant.remove(s("provider"));
            ai.insert(s("assistant"), assistant);
        }
        // "single" has to drop the record here, since writing the local copy back would restore
        // it.
        if (variant == QLatin1String("single"))
            ai.remove(s("providers"));
        else
            ai.insert(s("providers"), providers);
        ai.insert(s("mapping"), mapping);
    });
    return true;
}

// Stores the outcome for a later Wi-Fi change and starts nothing itself. An unknown word returns
// false and keeps the previous outcome.
bool setWiFiOutcome(HubSim &hub, const QString &outcome)
{
    if (outcome != QLatin1String("joined") && outcome != QLatin1String("failed") && outcome != QLatin1String("refused")
        && outcome != QLatin1String("refused-quietly"))
        return false;
    editState(hub, "wifi", [&outcome](QJsonObject &wifi) { wifi.insert(s("outcome"), outcome); });
    return true;
}

// Accepts a role's id or key but stores the id, so the state has one form whichever the caller
// used. An unknown role changes nothing.
bool setPairingRole(HubSim &hub, const QString &role)
{
    const QJsonObject found = sim::roleByIdOrKey(hub, role);
    if (found.isEmpty())
        return false;
    editState(hub, "pairing", [&found](QJsonObject &pairing) { pairing.insert(s("role"), found.value(s("id"))); });
    return true;
}

// Returns the new invitation's code, or an empty string for an unknown role; in that case no
// invitation is added and `roleName` keeps its value. Earlier invitations stay valid entries in
// the list.
QString addInvitation(HubSim &hub, const QString &role, QString *roleName)
{
    const QJsonObject found = sim::roleByIdOrKey(hub, role);
    if (found.isEmpty())
        return {};
    const QJsonObject invite{{s("code"), sim::inviteCode()},
                             {s("expiresAt"), sim::daysFromNowText(hub, 1)},
                             {s("roleId"), found.value(s("id"))},
                             {s("roleName"), found.value(s("name"))}};
    QJsonArray invites = hub.state().value(s("invites")).toArray();
    invites.append(invite);
    hub.state().insert(s("invites"), invites);
    if (roleName)
        *roleName = found.value(s("name")).toString();
    return invite.value(s("code")).toString();
}

// No value removes the field altogether, which differs from a limit of 0: that would be written as
// a number.
void setAIRunsMaxLimit(HubSim &hub, std::optional<int> maxLimit)
{
    editHub(hub, "aiRuns", [maxLimit](QJsonObject &paging) {
        if (maxLimit)
            paging.insert(s("maxLimit"), *maxLimit);
        else
            paging.remove(s("maxLimit"));
    });
}

// Absence stands for "no cursor", so the field is removed and never written as false.
void setAIRunsCursor(HubSim &hub, bool cursor)
{
    editHub(hub, "aiRuns", [cursor](QJsonObject &paging) {
        if (cursor)
            paging.insert(s("before"), true);
        else
            paging.remove(s("before"));
    });
}

// Replaces the run list with `count` generated runs, newest first. Kind, success, cost and
// duration follow from the run's number, and times count back from the hub's own clock, so a
// standing clock gives the same list each time.
void setAIRunCount(HubSim &hub, int count)
{
    static const char *const kinds[] = {"map", "assist", "repair", "automate", "portrait", "voice", "roompicture", "roomlocate"};
    static const char *const models[] = {"Bulb E27", "Motion sensor", "", "Smart plug"};
    const QDateTime now = hub.clock().now();
    QJsonArray runs;
    for (int i = 0; i < count; ++i) {
        const int n = count - i; // the newest run has the highest number
        const char *kind = kinds[size_t(n) % std::size(kinds)];
        // Every seventh run fails: run-0007, run-0014 and so on.
        const bool ok = n % 7 != 0;
        // With a count of 3, the first entry is run-0003, one hour old, and the last is run-0001,
        // three hours old. The cost cycles from 0.001 to 0.013 and the duration from 800 to 3650
        // ms. "exchanges" starts at 0 and is raised for one run by exchangeVariety().
        QJsonObject run{{s("id"), QStringLiteral("run-%1").arg(n, 4, 10, QLatin1Char('0'))},
                        {s("at"), now.addSecs(-3600 * qint64(i + 1)).toString(Qt::ISODate)},
                        {s("kind"), s(kind)},
                        {s("exposesHash"), QString::fromLatin1(QCryptographicHash::hash(QByteArray::number(n), QCryptographicHash::Sha256).toHex())},
                        {s("ok"), ok},
                        {s("steps"), QJsonArray{QJsonObject{{s("at"), now.addSecs(-3600 * qint64(i + 1)).toString(Qt::ISODate)},
                                                       {s("type"), s("search")}, {s("summary"), s("Read what the device exposes")}}}},
                        {s("provider"), s("anthropic")},
                        {s("modelId"), s("claude-sonnet")},
                        {s("costUsd"), 0.001 * (n % 13 + 1)},
                        {s("durationMs"), 800 + 150 * (n % 20)},
                        {s("exchanges"), 0}};
        const char *model = models[size_t(n) % std::size(models)];
        // An empty model name means a run without vendor and model. Run 8 is a "map" (8 % 8 = 0)
        // for "Bulb E27" (8 % 4 = 0); run 2 is a "repair" that picks the empty entry and so gets
        // neither field.
        if (*model && (qstrcmp(kind, "map") == 0 || qstrcmp(kind, "repair") == 0)) {
            run.insert(s("vendor"), s("Acme Lights"));
            run.insert(s("model"), s(model));
        }
        if (!ok) {
            run.insert(s("errorKind"), s("provider_error"));
            run.insert(s("errorMessage"), s("The provider refused the request."));
        }
        runs.append(run);
    }
    hub.state().insert(s("aiRuns"), runs);
}

// Gives run-0003 two failed exchanges with awkward values. Call it after setAIRunCount() with at
// least 3 runs, because that function rebuilds the list and sets the count of exchanges back to 0.
void exchangeVariety(HubSim &hub)
{
    // Holds a line break in the middle and another at the end, so a reader has to cope with text
    // of several lines.
    const QString question = QStringLiteral("Endpoint 2 has no name.\nThe schema lists:\n");
    // An exchange the provider answered with 429. Its duration of 999 ms is one below the 1000 ms
    // of the next.
    const QJsonObject refused{
        {s("seq"), 1}, {s("at"), s("2026-12-10T03:00:01Z")}, {s("durationMs"), 999}, {s("provider"), s("anthropic")},
        {s("modelId"), s("claude-sonnet")}, {s("status"), 429}, {s("ok"), false},
        {s("sent"), QJsonArray{QJsonObject{{s("kind"), s("system")}, {s("label"), s("Instructions")}, {s("text"), s("never shown")}, {s("bytes"), 6144}},
                               QJsonObject{{s("kind"), s("user")}, {s("label"), s("Schema")}, {s("text"), question}, {s("bytes"), 3200}}}},
        {s("received"), QJsonArray()}};
    // Unlike the first, this one has no "status", a time that can't be parsed, and a sent part
    // with a size but no "text".
    const QJsonObject failed{
        {s("seq"), 2}, {s("at"), s("not a time")}, {s("durationMs"), 1000}, {s("provider"), s("anthropic")},
        {s("modelId"), s("claude-sonnet")}, {s("ok"), false},
        {s("sent"), QJsonArray{QJsonObject{{s("kind"), s("user")}, {s("label"), s("Schema")}, {s("bytes"), 1023}}}},
        {s("received"), QJsonArray()}};
    QJsonObject exchanges = hub.state().value(s("aiExchanges")).toObject();
    // Replaces what was stored for this run; exchanges of other runs stay.
    exchanges.insert(s("run-0003"), QJsonArray{refused, failed});
    hub.state().insert(s("aiExchanges"), exchanges);
    QJsonArray runs = hub.state().value(s("aiRuns")).toArray();
    for (qsizetype i = 0; i < runs.size(); ++i) {
        QJsonObject run = runs.at(i).toObject();
        if (run.value(s("id")).toString() == s("run-0003")) {
            // Has to equal the number of exchanges stored above. If the list has no run-0003, the
            // exchanges are stored but no run refers to them.
            run.insert(s("exchanges"), 2);
            runs.replace(i, run);
        }
    }
    hub.state().insert(s("aiRuns"), runs);
}

// Only the question comes from the caller. The three steps and the answer are fixed and speak of
// the reading lamp, so a question about anything else gets the same reply.
void startAssistantRun(HubSim &hub, const QString &question)
{
    sim::AgentRunScript script;
    script.kind = s("assist");
    script.via = s("typed");
    script.question = question;
    script.answer = QStringLiteral("The reading lamp is off.");
    script.steps = {QJsonObject{{s("type"), s("search")}, {s("summary"), s("Looked up the living room lights")}},
                    QJsonObject{{s("type"), s("fetch")}, {s("summary"), s("Read the reading lamp's state")}, {s("detail"), s("d-lamp: state=on")}},
                    QJsonObject{{s("type"), s("submit")}, {s("summary"), s("Switched the reading lamp off")}, {s("detail"), s("d-lamp: state=off")}}};
    sim::runAgentScript(hub, script);
}

} // namespace SimFixture
