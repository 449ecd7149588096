#pragma once

// What the route families share: reading and writing the state, the answers a hub gives for a bad
// body or a missing item, and who is asking (the member behind the request's token, with the
// role and permissions that decide what the hub lets them do).

#include "hubsim.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <optional>

namespace sim {

using Captures = QStringList;

inline QString str(const char *text)
{
    return QString::fromUtf8(text);
}

QJsonArray list(HubSim &hub, const char *key);
QJsonObject object(HubSim &hub, const char *key);
void setValue(HubSim &hub, const char *key, const QJsonValue &value);
qsizetype indexOf(const QJsonArray &array, const QString &id, const char *field = "id");

QString nowText(HubSim &hub);
QString daysFromNowText(HubSim &hub, qint64 days);
QString randomText(int length, const char *alphabet);
QString newId(const char *prefix);

SimResponse badRequest(const QString &code, const QString &message = {});
SimResponse notFound(const QString &what);
SimResponse conflict(const QString &code, const QString &message = {});
SimResponse noContent();
// A refusal that carries the hub's own words in "detail", which the screens show as they stand.
SimResponse refusal(int status, const QString &code, const QString &detail);

// The request's JSON object body, or the refusal a hub gives for anything else.
std::optional<QJsonObject> bodyObject(const SimRequest &request, SimResponse &refusal);

using BodyHandler = SimResponse (*)(HubSim &, const SimRequest &, const Captures &, const QJsonObject &);

// A route that takes a JSON object body: the handler sees the body only once it is one.
template <BodyHandler handler>
SimResponse withBody(HubSim &hub, const SimRequest &request, const Captures &captures)
{
    SimResponse refused;
    const auto body = bodyObject(request, refused);
    if (!body)
        return refused;
    return handler(hub, request, captures, *body);
}

// Routes that answer one list or one object of the state as it stands.
HubSim::Handler stateList(const char *key);
HubSim::Handler stateObject(const char *key);

bool isInteger(const QJsonValue &v);
bool isStringList(const QJsonValue &v);
// The refusal for a name that is not a string or is blank.
std::optional<SimResponse> checkName(const QJsonValue &name);
// Takes the body's new name into `target` when the body gives one; the refusal when it is unusable.
std::optional<SimResponse> applyName(const QJsonObject &body, QJsonObject &target);

// ---- who is asking -------------------------------------------------------------------------

// The member behind a request's token. A token that the state gives no member (one a test added
// with HubSim::addToken) stands for the hub's owner.
struct Viewer
{
    QString memberId;
    QJsonObject role;
    bool isOwner = false;
    QStringList permissions;

    bool holds(const QString &permission) const { return isOwner || permissions.contains(permission); }
};

Viewer viewerOf(HubSim &hub, const SimRequest &request);
Viewer viewerOfMember(HubSim &hub, const QString &memberId);
QString selfMemberId(HubSim &hub, const SimRequest &request);

// 403 {"error":"forbidden","permission":…}: the caller's role lacks the permission.
SimResponse forbidden(const QString &permission);
// 403 {"error":"not_owner"}: only an owner may do this.
SimResponse notOwner(const QString &message);

// A route that only members holding `permission` may use.
HubSim::Handler needs(const char *permission, HubSim::Handler handler);

// ---- people ----------------------------------------------------------------------------------

QJsonObject roleById(HubSim &hub, const QString &id);
// The role whose id, or else whose key, is `name`; empty when there is none.
QJsonObject roleByIdOrKey(HubSim &hub, const QString &name);
// A fresh invitation or sign-in code, as the hub writes them ("ABCD-EF23").
QString inviteCode();
bool isOwnerRole(const QJsonObject &role);
QJsonObject roleAnswer(HubSim &hub, QJsonObject role);
QJsonArray rolesAnswer(HubSim &hub); // every role, in the hub's order
QJsonObject memberAnswer(HubSim &hub, QJsonObject member, const QString &selfId);
QString memberName(HubSim &hub, const QString &id);
int ownerCount(HubSim &hub);

// The "access" frame of the event stream for one member.
QJsonObject accessFrame(HubSim &hub, const QString &memberId);

// Adds an entry to the home's activity and sends it on the event stream.
void addActivity(HubSim &hub, const QString &kind, const QString &message);

// ---- shared across families -------------------------------------------------------------

// The permit-join window and the radio and Zigbee status as they stand now, as the event stream's
// frames write them (routes_devices.cpp).
QJsonObject permitJoinFrame(HubSim &hub);
QJsonObject hubStatusFrame(HubSim &hub);
// The hub's description with the permit-join window counted down to now.
QJsonObject liveHubInfo(HubSim &hub);

// Why the hub's agent cannot run now (409 "ai_not_configured" or "ai_disabled"), if it cannot
// (routes_ai.cpp).
std::optional<SimResponse> agentRefusal(HubSim &hub);
// Runs the agent on a schema: "aiRun" frames for its start, a step and its end, the end adding
// the run to the run log.
void startAgentRun(HubSim &hub, const QString &kind, const QString &exposesHash, const QString &deviceName);

// A run as the hub streams it: its kind, the device it is about (a hash and a model name, both
// optional), its steps ({type, summary, detail}) a second apart, and the one request it makes.
struct AgentRunScript
{
    QString kind;
    QString exposesHash;
    QString deviceName;
    QString via; // "typed" or "voice"; empty: not said
    QList<QJsonObject> steps;
    QString question;
    QString answer;
};
void runAgentScript(HubSim &hub, const AgentRunScript &script);

} // namespace sim
