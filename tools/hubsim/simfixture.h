#pragma once

// Changes to the simulated hub's state for the screens and the benchmarks: a large device list,
// radio trouble, an old build, AI set-ups. The executable's options call them; tests can too.

#include <QString>
#include <QStringList>

#include <optional>

class HubSim;

namespace SimFixture {

// Replaces the device list with `count` devices spread over the rooms, of every adapter and
// recognition, some offline (not answering, or seen on another Wi-Fi with or without its
// network's name) or asking for review.
void setDeviceCount(HubSim &hub, int count);

// Replaces the rooms and zones with `rooms` generated rooms spread over `zones` zones; every
// tenth room stands in no zone. Devices that stood in a room are spread over the new ones.
void setRoomCount(HubSim &hub, int rooms, int zones);

// A hub without an owner yet, as after an install: it says "claimed": false until a pairing.
void withoutOwner(HubSim &hub);

// The hub handed a radio back by itself because the board ran out of memory with both on, for
// the second time; with `willRetry` false it has stopped trying both again on its own.
void radioStandDown(HubSim &hub, bool willRetry = true);
// A board with the memory for both radios at once: no mode to choose, Matter not running yet
// and no Zigbee coordinator plugged in.
void bothRadiosBoard(HubSim &hub);
// Memory is short with both radios on, and the hub is about to stand one down.
void memoryPressure(HubSim &hub);
// The Zigbee coordinator does not work: its firmware is too old.
void coordinatorProblem(HubSim &hub);

// A hub whose build predates the capability records: none in its description, and the paths of
// the newer features answer 404; a sign-in code asked for comes back as an ordinary invite.
void oldHub(HubSim &hub);

// More API keys, made by the admin: one that expired (refused as "key_expired"), one connected
// that was rate-limited, and one refused for a permission its maker's role lacks.
void keyVariety(HubSim &hub);

// A broker left open: "settings/mqtt" says no password is needed (its accounts are still listed).
void openBroker(HubSim &hub);

// AI set-ups: "none" (no key saved), "legacy" (only an old subscription token), "disabled"
// (device recognition off), "openai" (recognition on OpenAI), "paused" (the last AI call failed).
QStringList aiVariants();
bool setAIVariant(HubSim &hub, const QString &variant);

// How a Wi-Fi change ends: "joined", "failed" (after its pending time), "refused" (at once, with
// the system's words) or "refused-quietly" (at once, without them).
bool setWiFiOutcome(HubSim &hub, const QString &outcome);

// The role (by id or key, such as "member" or "guest") that a member who pairs with the hub's
// pairing code gets instead of the owner's; false when the home has no such role.
bool setPairingRole(HubSim &hub, const QString &role);
// A new invitation code for a role (by id or key), valid for a day; empty when there is no such
// role. Its role's name is in `roleName`.
QString addInvitation(HubSim &hub, const QString &role, QString *roleName = nullptr);

// AI run paging: the most runs one request may ask for, as the hub announces it (nothing: the
// hub announces no limit), and whether the hub takes a "before" cursor.
void setAIRunsMaxLimit(HubSim &hub, std::optional<int> maxLimit);
void setAIRunsCursor(HubSim &hub, bool cursor);
// Replaces the run log with `count` runs, newest first, an hour apart before now, of every kind,
// outcome and device label.
void setAIRunCount(HubSim &hub, int count);
// The failed repair in the run log ("run-0003") made two requests: one refused with 429 whose
// question was kept short (its text and its whole size), and one that failed without a status.
void exchangeVariety(HubSim &hub);
// The assistant answers a typed question: a run streamed with a lookup, a fetch and a submit,
// then entered in the log with its request.
void startAssistantRun(HubSim &hub, const QString &question);

} // namespace SimFixture
