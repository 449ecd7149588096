// AI settings, the run log and the agent's runs. Changing the settings takes "hub.ai"; provider
// keys sent to the hub never come back, only whether one is saved.
//
// The agent runs (a remap, a schema repair) are streamed as "aiRun" frames: "started" at once, a
// "step" a second later and "finished" two seconds after that, when the run enters the log.
#include "routes_common.h"

#include <QUrlQuery>

#include <memory>

using namespace sim;

namespace {


// Checks the type of every known key first, then edits local copies of the settings and stores
// them at the end. A refusal on the way, such as an unknown "clear", therefore leaves the stored
// settings as they were.
SimResponse updateAISettings(HubSim &hub, const SimRequest &request, const Captures &, const QJsonObject &b)
{
    static const QStringList stringKeys{
        str("anthropicApiKey"), str("openaiApiKey"), str("anthropicModel"), str("openaiModel"), str("assistantModel"),
        str("automationsModel"), str("assistantEffort"), str("automationsEffort"), str("mappingProvider"), str("clear")};
    static const QStringList boolKeys{str("enabled"), str("recordExchanges")};
    for (auto it = b.constBegin(); it != b.constEnd(); ++it) {
        // A change names only what changes; null is never a value here.
        if (stringKeys.contains(it.key()) && !it.value().isString())
            return badRequest(QStringLiteral("invalid_body"), it.key() + QStringLiteral(" must be a string."));
        if (boolKeys.contains(it.key()) && !it.value().isBool())
            return badRequest(QStringLiteral("invalid_body"), it.key() + QStringLiteral(" must be true or false."));
    }

    QJsonObject settings = object(hub, "aiSettings");
    // `providers` is a copy of its own: editProvider changes it, editObject changes `settings`,
    // and the two are joined again just before the settings are stored.
    QJsonObject providers = settings.value(str("providers")).toObject();
    // Returns false for an id that is neither provider. The id comes from the request in "clear"
    // alone, so that is the one call that tests the result.
    auto editProvider = [&](const QString &id, const char *field, const QJsonValue &value) {
        if (id != QLatin1String("anthropic") && id != QLatin1String("openai"))
            return false;
        QJsonObject provider = providers.value(id).toObject();
        provider.insert(str(field), value);
        providers.insert(id, provider);
        return true;
    };
    // QJsonObject hands out nested objects by value, so the changed inner object must be inserted
    // again or the edit is lost.
    auto editObject = [&](const char *name, const char *field, const QJsonValue &value) {
        QJsonObject inner = settings.value(str(name)).toObject();
        inner.insert(str(field), value);
        settings.insert(str(name), inner);
    };
    // Just the fact that a key was sent is kept, not its text; an empty string sets hasKey to
    // false.
    if (b.contains(str("anthropicApiKey")))
        editProvider(str("anthropic"), "hasKey", !b.value(str("anthropicApiKey")).toString().isEmpty());
    if (b.contains(str("openaiApiKey")))
        editProvider(str("openai"), "hasKey", !b.value(str("openaiApiKey")).toString().isEmpty());
    if (b.contains(str("anthropicModel")))
        editProvider(str("anthropic"), "model", b.value(str("anthropicModel")));
    if (b.contains(str("openaiModel")))
        editProvider(str("openai"), "model", b.value(str("openaiModel")));
    // This comes after the key fields, so a body that sends an OpenAI key and also clears "openai"
    // ends with hasKey false.
    if (b.contains(str("clear")) && !editProvider(b.value(str("clear")).toString(), "hasKey", false))
        return badRequest(QStringLiteral("unknown_provider"), QStringLiteral("clear names no provider."));
    if (b.contains(str("assistantModel")))
        editObject("assistant", "model", b.value(str("assistantModel")));
    if (b.contains(str("automationsModel")))
        editObject("automations", "model", b.value(str("automationsModel")));
    if (b.contains(str("assistantEffort")))
        editObject("assistant", "effort", b.value(str("assistantEffort")));
    if (b.contains(str("automationsEffort")))
        editObject("automations", "effort", b.value(str("automationsEffort")));
    if (b.contains(str("mappingProvider")))
        editObject("mapping", "provider", b.value(str("mappingProvider")));
    // The switch is written in both places because recognitionEnabled reads the one in "mapping"
    // first and falls back to the outer one.
    if (b.contains(str("enabled"))) {
        editObject("mapping", "enabled", b.value(str("enabled")));
        settings.insert(str("enabled"), b.value(str("enabled")));
    }
    if (b.contains(str("recordExchanges")))
        settings.insert(str("recordExchanges"), b.value(str("recordExchanges")));
    settings.insert(str("providers"), providers);
    // The outer flag is worked out again from both providers, so clearing one leaves it true while
    // the other still has a key.
    settings.insert(str("hasKey"), providers.value(str("anthropic")).toObject().value(str("hasKey")).toBool()
                                       || providers.value(str("openai")).toObject().value(str("hasKey")).toBool());
    setValue(hub, "aiSettings", settings);
    return SimResponse::json(settings);
}

// One page of the run log, newest first: at most `limit` runs, after the run named by `before`.
// The hub takes at most the `maxLimit` its description announces (one at least, as a hub
// announcing 0 or less still answers one), or 200 when it announces none, and refuses a larger
// limit. A hub that does not announce `before` knows no cursor and answers from the newest run
// whatever "before" says.
SimResponse aiRuns(HubSim &hub, const SimRequest &request, const Captures &)
{
    const QUrlQuery query(request.query);
    const QJsonObject paging = hub.hubInfo().value(str("aiRuns")).toObject();
    bool ok = false;
    // A missing or non-numeric limit leaves `ok` false and is refused, so a client must name its
    // page size.
    const int limit = query.queryItemValue(QStringLiteral("limit"), QUrl::FullyDecoded).toInt(&ok);
    const int maxLimit = paging.contains(str("maxLimit")) ? std::max(1, paging.value(str("maxLimit")).toInt()) : 200;
    if (!ok || limit < 1 || limit > maxLimit)
        return badRequest(QStringLiteral("invalid_limit"), QStringLiteral("limit must be from 1 to %1.").arg(maxLimit));
    const QJsonArray runs = list(hub, "aiRuns");
    qsizetype start = 0;
    if (paging.value(str("before")).toBool() && query.hasQueryItem(QStringLiteral("before"))) {
        const QString before = query.queryItemValue(QStringLiteral("before"), QUrl::FullyDecoded);
        if (!before.isEmpty()) {
            const qsizetype at = indexOf(runs, before);
            if (at < 0)
                return badRequest(QStringLiteral("unknown_cursor"), QStringLiteral("before names no run."));
            // The page starts behind the named run: if that run sits at index 4 the page begins at
            // 5, and if it is the oldest run the page is empty.
            start = at + 1;
        }
    }
    QJsonArray page;
    for (qsizetype i = start; i < runs.size() && page.size() < limit; ++i)
        page.append(runs.at(i));
    return SimResponse::json(page);
}

SimResponse aiRunExchanges(HubSim &hub, const SimRequest &, const Captures &captures)
{
    // The log decides whether the run exists; a logged run without recorded exchanges gets an
    // empty list, not a 404.
    if (indexOf(list(hub, "aiRuns"), captures.at(0)) < 0)
        return notFound(QStringLiteral("No such run."));
    return SimResponse::json(object(hub, "aiExchanges").value(captures.at(0)).toArray());
}

// Once the settings have "providers", the two flags in it decide alone; the outer hasKey counts
// just for settings without that object.
bool hasProviderKey(const QJsonObject &settings)
{
    if (settings.contains(str("providers"))) {
        const QJsonObject providers = settings.value(str("providers")).toObject();
        return providers.value(str("anthropic")).toObject().value(str("hasKey")).toBool()
               || providers.value(str("openai")).toObject().value(str("hasKey")).toBool();
    }
    return settings.value(str("hasKey")).toBool();
}

// The switch in "mapping" wins over the outer one, and settings that have neither count as
// switched on.
bool recognitionEnabled(const QJsonObject &settings)
{
    const QJsonObject mapping = settings.value(str("mapping")).toObject();
    if (mapping.contains(str("enabled")))
        return mapping.value(str("enabled")).toBool();
    return settings.value(str("enabled")).toBool(true);
}

QJsonObject runEvent(HubSim &hub, const QString &phase, const QString &id, const QString &kind, const QString &hash)
{
    return QJsonObject{{str("phase"), phase}, {str("id"), id}, {str("at"), nowText(hub)}, {str("kind"), kind}, {str("exposesHash"), hash}};
}

void sendRunEvent(HubSim &hub, const QJsonObject &event)
{
    hub.broadcast(QJsonObject{{str("type"), str("aiRun")}, {str("event"), event}}, str("ai"));
}

} // namespace

namespace sim {

// An empty result means a run may start. With no key and recognition off, the missing key is
// reported, as it is tested first. startAgentRun makes no such test, so a caller that wants the
// refusal must ask here before it.
std::optional<SimResponse> agentRefusal(HubSim &hub)
{
    const QJsonObject settings = object(hub, "aiSettings");
    if (!hasProviderKey(settings))
        return conflict(QStringLiteral("ai_not_configured"), QStringLiteral("No AI key is saved on this hub."));
    if (!recognitionEnabled(settings))
        return conflict(QStringLiteral("ai_disabled"), QStringLiteral("Device recognition is switched off."));
    return std::nullopt;
}

// Fills a script with one search step and hands it to runAgentScript, which sends "started" now,
// the step after 1000 ms and "finished" after 3000 ms. The question shows the first 12 characters
// of the hash.
void startAgentRun(HubSim &hub, const QString &kind, const QString &exposesHash, const QString &deviceName)
{
    AgentRunScript script;
    script.kind = kind;
    script.exposesHash = exposesHash;
    script.deviceName = deviceName;
    script.steps = {QJsonObject{{str("type"), str("search")}, {str("summary"), QStringLiteral("Read what the device exposes")}}};
    script.question = QStringLiteral("What does the device with schema %1 expose, and how should it be mapped?").arg(exposesHash.left(12));
    script.answer = QStringLiteral("A mapping with one endpoint.");
    runAgentScript(hub, script);
}

// A run streamed as it goes: "started" at once, one "step" a second apart, "finished" two seconds
// after the last step; the finished run enters the log with its steps and one request (the
// system part named only, the question and the answer).
void runAgentScript(HubSim &hub, const AgentRunScript &script)
{
    // One id is made up front, as the frames, the log entry and the exchanges are matched by it.
    const QString id = newId("run-");
    const QString kind = script.kind;
    const QString hash = script.exposesHash;
    QJsonObject started = runEvent(hub, str("started"), id, kind, hash);
    if (!script.deviceName.isEmpty())
        started.insert(str("model"), script.deviceName);
    sendRunEvent(hub, started);
    // Taken from the hub's clock, the one that also times the callbacks, so the logged duration is
    // measured on the same scale as the steps.
    const QDateTime begun = hub.clock().now();
    // The steps sent so far, for the run's record.
    auto sent = std::make_shared<QJsonArray>();
    // This runs after the function has returned, so id, script and begun are captured by value,
    // and `sent` as a shared pointer to the array that the step callbacks fill. `hub` is held by
    // reference and must outlive the timers.
    auto finish = [&hub, id, script, hash, kind, sent, begun] {
        QJsonObject finished = runEvent(hub, str("finished"), id, kind, hash);
        finished.insert(str("ok"), true);
        finished.insert(str("costUsd"), 0.004);
        sendRunEvent(hub, finished);
        const qint64 ms = begun.msecsTo(hub.clock().now());
        QJsonObject run{{str("id"), id}, {str("at"), nowText(hub)}, {str("kind"), kind}, {str("exposesHash"), hash},
                        {str("ok"), true}, {str("steps"), *sent}, {str("costUsd"), 0.004},
                        {str("provider"), str("anthropic")}, {str("modelId"), str("claude-sonnet")},
                        {str("durationMs"), ms}, {str("exchanges"), 1}};
        if (!script.deviceName.isEmpty())
            run.insert(str("model"), script.deviceName);
        if (!script.via.isEmpty())
            run.insert(str("via"), script.via);
        QJsonArray runs = list(hub, "aiRuns");
        // The newest run goes first, the order that aiRuns needs for its pages and its cursor.
        runs.prepend(run);
        setValue(hub, "aiRuns", runs);
        const QJsonObject exchange{
            {str("seq"), 1}, {str("at"), nowText(hub)}, {str("durationMs"), ms}, {str("provider"), str("anthropic")},
            {str("modelId"), str("claude-sonnet")}, {str("status"), 200}, {str("ok"), true}, {str("inputTokens"), 900},
            {str("outputTokens"), 40},
            {str("sent"), QJsonArray{QJsonObject{{str("kind"), str("system")}, {str("label"), str("Instructions")}, {str("bytes"), 4096}},
                                     QJsonObject{{str("kind"), str("user")}, {str("label"), str("Question")}, {str("text"), script.question}}}},
            {str("received"), QJsonArray{QJsonObject{{str("kind"), str("text")}, {str("label"), str("Answer")}, {str("text"), script.answer}}}}};
        QJsonObject exchanges = object(hub, "aiExchanges");
        // Filed under the run id, which is where aiRunExchanges looks.
        exchanges.insert(id, QJsonArray{exchange});
        setValue(hub, "aiExchanges", exchanges);
    };
    for (qsizetype i = 0; i < script.steps.size(); ++i) {
        // Each callback carries its own copy of its step, stamps it with the time it is sent and
        // adds it to the shared record. Three steps go out at 1, 2 and 3 seconds.
        hub.clock().after(1000 * (i + 1), [&hub, id, step = script.steps.at(i), hash, kind, sent] {
            QJsonObject record = step;
            record.insert(str("at"), nowText(hub));
            sent->append(record);
            QJsonObject event = runEvent(hub, str("step"), id, kind, hash);
            event.insert(str("step"), record);
            sendRunEvent(hub, event);
        });
    }
    // The wait counts from the start of the run: three steps finish at 5000 ms, a script without
    // steps at 2000 ms. It lies behind the last step, so `sent` is filled by then.
    hub.clock().after(1000 * script.steps.size() + 2000, finish);
}

} // namespace sim

void registerAIRoutes(HubSim &hub)
{
    const auto p = [](const char *path) { return QString::fromLatin1(path); };
    hub.route("GET", p("api/v1/settings/ai"), stateObject("aiSettings"));
    // Just the change is wrapped in needs(); reading the settings, the log and the exchanges is
    // registered without it.
    hub.route("PATCH", p("api/v1/settings/ai"), needs("hub.ai", withBody<updateAISettings>));
    hub.route("GET", p("api/v1/ai/runs"), aiRuns);
    hub.route("GET", p("api/v1/ai/runs/{}/exchanges"), aiRunExchanges);
}
