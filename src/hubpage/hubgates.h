#pragma once

// The role gates of a hub's page: what this computer's member may do there, as far as the page
// hides or disables things (the hub itself refuses the rest).
//
// Every gate is a pure function of one snapshot, HubGateInputs (hubsession.h): the access record
// the event stream delivered for this computer's token, the member list of the last load, the AI
// settings and the permission catalog. Nothing is stored: callers compute a gate from
// `session->gateInputs()` on every read and recompute on `HubSession::gateInputsChanged`.
//
// Permission and role keys are compared as exact, case-sensitive text.

#include "hubpage/hubsession.h"

#include <QList>
#include <QString>

#include <optional>

namespace hubgates {

// The role of the first member marked as this computer's is "owner"; false when no member is
// (also before the first load). Reads the member's role text, not its role id.
bool isOwner(const HubGateInputs &inputs);

// With an access record that carries a permission list: whether the list holds `key`.
// Otherwise (no record yet, or one without a list): isOwner. An empty list holds nothing, also
// for an owner.
bool holds(const HubGateInputs &inputs, const QString &key);

// The record's roles in the hub's order (none without a record or roles); a member who is not an
// owner never sees the roles whose key is "owner".
QList<HubRole> assignableRoles(const HubGateInputs &inputs);

// Among the assignable roles: the first "member", else the first that is not "owner", else none.
std::optional<HubRole> defaultInviteRole(const HubGateInputs &inputs);

// The member count of the record's first "owner" role; 0 when the record, its roles, that role or
// its count is missing.
qint64 ownerCount(const HubGateInputs &inputs);

// The catalog has been read (is not empty) and has no "hub.mqtt".
bool lacksMqttPermission(const HubGateInputs &inputs);

// `mapping.enabled` when present, else `enabled` when present, else true (also before the AI
// settings are read).
bool recognitionEnabled(const HubGateInputs &inputs);

// The MQTT credentials card shows when this member holds "hub.mqtt", or is an owner on a hub
// whose catalog has no such permission.
bool showsMqttCredentials(const HubGateInputs &inputs);

// The AI settings report a saved provider key; false before they are read.
bool hasAIKey(const HubGateInputs &inputs);

} // namespace hubgates
