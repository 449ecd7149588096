// Device mappings (device schemas), known by the hash of what a device exposes. The hub keeps an
// uploaded schema even when it cannot use it (422 with its problems, listed as "rejected"). A
// repair asks the hub's agent: 409 "ai_not_configured" / "ai_disabled" when it cannot run,
// "no_device" when no device of that model is on the network. Only the hub's owner reads the
// library (the list); anyone else is refused with 403 "not_owner".
#include "routes_common.h"

#include <QJsonDocument>

using namespace sim;

namespace {


// Reads the full document from "mappingDocuments", while the list route answers from the short
// entries in "deviceMappings". The two are separate state values tied together by the same hash,
// which is why upload and delete write both. A hash that has an entry but no document is listed
// there and still gets 404 here.
SimResponse deviceMapping(HubSim &hub, const SimRequest &, const Captures &captures)
{
    const QJsonObject documents = object(hub, "mappingDocuments");
    if (!documents.contains(captures.at(0)))
        return notFound(QStringLiteral("No such device mapping."));
    return SimResponse::raw(200, QJsonDocument(documents.value(captures.at(0)).toObject()).toJson(QJsonDocument::Indented));
}

// Matches on recognition.exposesHash, online or not, by walking the device list afresh on each
// call. A device without a recognition object yields an empty text, so it matches no real hash.
QJsonArray devicesUsing(HubSim &hub, const QString &hash)
{
    QJsonArray ids;
    for (const QJsonValue &d : list(hub, "devices")) {
        const QJsonObject device = d.toObject();
        if (device.value(str("recognition")).toObject().value(str("exposesHash")).toString() == hash)
            ids.append(device.value(str("id")));
    }
    return ids;
}

// The same match as devicesUsing, but the device must also be online; a missing "online" counts as
// offline.
bool anyDeviceOnline(HubSim &hub, const QString &hash)
{
    for (const QJsonValue &d : list(hub, "devices")) {
        const QJsonObject device = d.toObject();
        if (device.value(str("recognition")).toObject().value(str("exposesHash")).toString() == hash && device.value(str("online")).toBool())
            return true;
    }
    return false;
}

// What is wrong with an uploaded mapping document; empty when the hub can use it.
QStringList mappingProblems(const QJsonObject &document)
{
    QStringList problems;
    const QJsonValue endpoints = document.value(str("endpoints"));
    if (!endpoints.isArray() || endpoints.toArray().isEmpty()) {
        problems.append(QStringLiteral("The mapping has no endpoints."));
        // Nothing is left to check per endpoint, so this is the only problem reported.
        return problems;
    }
    const QJsonArray all = endpoints.toArray();
    for (qsizetype i = 0; i < all.size(); ++i) {
        // An element that is not an object becomes an empty one here and so gets both messages.
        // Only the types are checked: an empty name or an empty controls array passes. Messages
        // count from 1, so index 0 reads "Endpoint 1 has no name."
        const QJsonObject endpoint = all.at(i).toObject();
        if (!endpoint.value(str("name")).isString())
            problems.append(QStringLiteral("Endpoint %1 has no name.").arg(i + 1));
        if (!endpoint.value(str("controls")).isArray())
            problems.append(QStringLiteral("Endpoint %1 has no controls.").arg(i + 1));
    }
    return problems;
}

SimResponse uploadDeviceMapping(HubSim &hub, const SimRequest &request, const Captures &captures, const QJsonObject &document)
{
    const QString hash = captures.at(0);
    const QStringList problems = mappingProblems(document);

    // The document is stored before its problems decide the answer. A 422 upload therefore still
    // replaces whatever was kept under this hash.
    QJsonObject documents = object(hub, "mappingDocuments");
    documents.insert(hash, document);
    setValue(hub, "mappingDocuments", documents);

    QJsonArray entries = list(hub, "deviceMappings");
    const qsizetype i = indexOf(entries, hash, "exposesHash");
    // A known hash keeps its old entry, and with it "createdAt" and "adapter"; only the fields set
    // below change.
    QJsonObject entry = i < 0 ? QJsonObject{{str("adapter"), str("zigbee")}, {str("exposesHash"), hash}, {str("createdAt"), nowText(hub)}}
                              : entries.at(i).toObject();
    for (const char *key : {"vendor", "model"}) {
        // A document without a text vendor or model leaves the earlier values in the entry.
        if (document.value(str(key)).isString())
            entry.insert(str(key), document.value(str(key)));
    }
    entry.insert(str("source"), str("imported"));
    entry.insert(str("status"), problems.isEmpty() ? str("active") : str("rejected"));
    // The entry may come from an earlier rejected upload, so its old problems have to be taken out
    // explicitly.
    if (problems.isEmpty())
        entry.remove(str("problems"));
    else
        entry.insert(str("problems"), QJsonArray::fromStringList(problems));
    // The entry holds the number of endpoints, not the endpoints: three in the document gives 3,
    // and a value that is no array gives 0.
    entry.insert(str("endpoints"), document.value(str("endpoints")).toArray().size());
    entry.insert(str("deviceIds"), devicesUsing(hub, hash));
    entry.insert(str("updatedAt"), nowText(hub));
    if (i < 0)
        entries.append(entry);
    else
        entries.replace(i, entry);
    setValue(hub, "deviceMappings", entries);

    if (!problems.isEmpty()) {
        return SimResponse::json(QJsonObject{{str("error"), str("mapping_invalid")},
                                             {str("problems"), QJsonArray::fromStringList(problems)}},
                                 422);
    }
    // The hash in the path decides where the document is filed; the one inside it is only
    // compared. A PUT to "abc" whose document says "abd" is stored under "abc" and answers
    // hashMismatch true. A document that names no hash gives false.
    const QJsonValue filedAs = document.value(str("exposesHash"));
    return SimResponse::json(QJsonObject{{str("ok"), true},
                                         {str("exposesHash"), hash},
                                         {str("hashMismatch"), filedAs.isString() && filedAs.toString() != hash},
                                         {str("appliedTo"), devicesUsing(hub, hash)}});
}

SimResponse deleteDeviceMapping(HubSim &hub, const SimRequest &, const Captures &captures)
{
    QJsonArray entries = list(hub, "deviceMappings");
    const qsizetype i = indexOf(entries, captures.at(0), "exposesHash");
    // The entry decides whether the mapping exists, so a document without an entry gets 404 and
    // stays where it is.
    if (i < 0)
        return notFound(QStringLiteral("No such device mapping."));
    entries.removeAt(i);
    setValue(hub, "deviceMappings", entries);
    QJsonObject documents = object(hub, "mappingDocuments");
    documents.remove(captures.at(0));
    setValue(hub, "mappingDocuments", documents);
    return SimResponse::json(QJsonObject{{str("ok"), true}});
}

SimResponse repairDeviceMapping(HubSim &hub, const SimRequest &, const Captures &captures, const QJsonObject &)
{
    QJsonArray entries = list(hub, "deviceMappings");
    const qsizetype i = indexOf(entries, captures.at(0), "exposesHash");
    if (i < 0)
        return notFound(QStringLiteral("No such device mapping."));
    // The checks run from unknown hash to agent to device, and nothing is written until all three
    // pass. With the agent off and no device online, the caller hears about the agent.
    if (auto refused = agentRefusal(hub))
        return *refused;
    if (!anyDeviceOnline(hub, captures.at(0)))
        return conflict(QStringLiteral("no_device"), QStringLiteral("No device of that model is on the network."));
    QJsonObject entry = entries.at(i).toObject();
    startAgentRun(hub, str("repair"), captures.at(0), entry.value(str("model")).toString());
    // The entry becomes active within this same request, and dropping "problems" keeps it
    // consistent with that status. "deviceIds" in the entry stays as the last upload left it,
    // while "appliedTo" in the answer is worked out now.
    entry.insert(str("status"), str("active"));
    entry.remove(str("problems"));
    entry.insert(str("updatedAt"), nowText(hub));
    entries.replace(i, entry);
    setValue(hub, "deviceMappings", entries);
    return SimResponse::json(QJsonObject{{str("ok"), true},
                                         {str("exposesHash"), captures.at(0)},
                                         {str("appliedTo"), devicesUsing(hub, captures.at(0))}});
}

SimResponse mappingLibrary(HubSim &hub, const SimRequest &request, const Captures &)
{
    // The route is registered with "device.read", which names a permission and not a role, so
    // ownership needs its own check here.
    if (!viewerOf(hub, request).isOwner)
        return notOwner(QStringLiteral("Only the hub's owner may read the schema library."));
    return SimResponse::json(list(hub, "deviceMappings"));
}

} // namespace

void registerMappingRoutes(HubSim &hub)
{
    const auto p = [](const char *path) { return QString::fromLatin1(path); };
    // Reading takes "device.read"; upload, delete and repair take "device.control". The part
    // matched by {} reaches the handlers as captures.at(0), the hash. Handlers with a fourth
    // parameter, the JSON body, must be wrapped in withBody.
    hub.route("GET", p("api/v1/device-mappings"), needs("device.read", mappingLibrary));
    hub.route("GET", p("api/v1/device-mappings/{}"), needs("device.read", deviceMapping));
    hub.route("PUT", p("api/v1/device-mappings/{}"), needs("device.control", withBody<uploadDeviceMapping>));
    hub.route("DELETE", p("api/v1/device-mappings/{}"), needs("device.control", deleteDeviceMapping));
    hub.route("POST", p("api/v1/device-mappings/{}/repair"), needs("device.control", withBody<repairDeviceMapping>));
}
