/*
 * Converts AI run records, their steps and exchanges, and live run events to and from JSON, and
 * keeps track of the runs in progress. Finished records and live events take separate paths: a run
 * is decoded whole with its steps, while an event is decoded singly and passed to
 * HubAiLiveRuns::apply(). That class holds the only lasting state here, a list ordered by start,
 * from which current() takes the newest. Events therefore have to be applied in the order they
 * happened.
 */
#include "records/airuns.h"

using namespace Qt::StringLiterals;

// Vendor and model are joined by a space, and one alone stands without a stray space. Only when
// neither is set does the label fall back to the first 12 characters of the hash; with no hash
// either there is no label.
std::optional<QString> hubAiDeviceLabel(const std::optional<QString> &vendor, const std::optional<QString> &model,
                                        const QString &exposesHash)
{
    QStringList parts;
    if (records::isSet(vendor))
        parts << *vendor;
    if (records::isSet(model))
        parts << *model;
    if (!parts.isEmpty())
        return parts.join(QLatin1Char(' '));
    if (!exposesHash.isEmpty())
        return records::leadingCharacters(exposesHash, 12);
    return std::nullopt;
}

HubAiRunStep HubAiRunStep::decodeJson(json::Reader &r)
{
    HubAiRunStep s;
    r.required("at"_L1, s.at);
    r.required("type"_L1, s.type);
    r.required("summary"_L1, s.summary);
    r.optional("detail"_L1, s.detail);
    return s;
}

void HubAiRunStep::encodeJson(json::Writer &w) const
{
    w.put("at"_L1, at);
    w.put("type"_L1, type);
    w.put("summary"_L1, summary);
    w.put("detail"_L1, detail);
}

// Steps are required but exchanges are optional, so a record without exchanges can still be read.
// "model" and "modelId" are separate keys and must not be swapped.
HubAiRun HubAiRun::decodeJson(json::Reader &r)
{
    HubAiRun run;
    r.required("id"_L1, run.id);
    r.required("at"_L1, run.at);
    r.required("kind"_L1, run.kind);
    r.optional("vendor"_L1, run.vendor);
    r.optional("model"_L1, run.model);
    r.required("exposesHash"_L1, run.exposesHash);
    r.optional("provider"_L1, run.provider);
    r.optional("modelId"_L1, run.modelId);
    r.optional("effort"_L1, run.effort);
    r.optional("via"_L1, run.via);
    r.required("ok"_L1, run.ok);
    r.optional("costUsd"_L1, run.costUsd);
    r.optional("turns"_L1, run.turns);
    r.optional("durationMs"_L1, run.durationMs);
    r.optional("errorKind"_L1, run.errorKind);
    r.optional("errorMessage"_L1, run.errorMessage);
    r.required("steps"_L1, run.steps);
    r.optional("exchanges"_L1, run.exchanges);
    return run;
}

// The keys must stay identical to those in decodeJson(), or a value written here is not found when
// it is read back.
void HubAiRun::encodeJson(json::Writer &w) const
{
    w.put("id"_L1, id);
    w.put("at"_L1, at);
    w.put("kind"_L1, kind);
    w.put("vendor"_L1, vendor);
    w.put("model"_L1, model);
    w.put("exposesHash"_L1, exposesHash);
    w.put("provider"_L1, provider);
    w.put("modelId"_L1, modelId);
    w.put("effort"_L1, effort);
    w.put("via"_L1, via);
    w.put("ok"_L1, ok);
    w.put("costUsd"_L1, costUsd);
    w.put("turns"_L1, turns);
    w.put("durationMs"_L1, durationMs);
    w.put("errorKind"_L1, errorKind);
    w.put("errorMessage"_L1, errorMessage);
    w.put("steps"_L1, steps);
    w.put("exchanges"_L1, exchanges);
}

HubExchangePart HubExchangePart::decodeJson(json::Reader &r)
{
    HubExchangePart p;
    r.required("kind"_L1, p.kind);
    r.required("label"_L1, p.label);
    r.optional("text"_L1, p.text);
    r.optional("bytes"_L1, p.bytes);
    return p;
}

void HubExchangePart::encodeJson(json::Writer &w) const
{
    w.put("kind"_L1, kind);
    w.put("label"_L1, label);
    w.put("text"_L1, text);
    w.put("bytes"_L1, bytes);
}

// "ok" is required while "status" is optional, so an exchange that ended without a status can
// still be recorded as failed.
HubAiExchange HubAiExchange::decodeJson(json::Reader &r)
{
    HubAiExchange x;
    r.required("seq"_L1, x.seq);
    r.required("at"_L1, x.at);
    r.optional("durationMs"_L1, x.durationMs);
    r.required("provider"_L1, x.provider);
    r.required("modelId"_L1, x.modelId);
    r.optional("status"_L1, x.status);
    r.required("ok"_L1, x.ok);
    r.optional("inputTokens"_L1, x.inputTokens);
    r.optional("outputTokens"_L1, x.outputTokens);
    r.required("sent"_L1, x.sent);
    r.required("received"_L1, x.received);
    return x;
}

void HubAiExchange::encodeJson(json::Writer &w) const
{
    w.put("seq"_L1, seq);
    w.put("at"_L1, at);
    w.put("durationMs"_L1, durationMs);
    w.put("provider"_L1, provider);
    w.put("modelId"_L1, modelId);
    w.put("status"_L1, status);
    w.put("ok"_L1, ok);
    w.put("inputTokens"_L1, inputTokens);
    w.put("outputTokens"_L1, outputTokens);
    w.put("sent"_L1, sent);
    w.put("received"_L1, received);
}

// One type serves every phase, so what belongs to a single phase, such as the step, is optional
// and has to be tested before use.
HubAiRunEvent HubAiRunEvent::decodeJson(json::Reader &r)
{
    HubAiRunEvent e;
    r.required("phase"_L1, e.phase);
    r.required("id"_L1, e.id);
    r.required("at"_L1, e.at);
    r.required("kind"_L1, e.kind);
    r.required("exposesHash"_L1, e.exposesHash);
    r.optional("vendor"_L1, e.vendor);
    r.optional("model"_L1, e.model);
    r.optional("step"_L1, e.step);
    r.optional("ok"_L1, e.ok);
    r.optional("costUsd"_L1, e.costUsd);
    r.optional("error"_L1, e.error);
    return e;
}

void HubAiRunEvent::encodeJson(json::Writer &w) const
{
    w.put("phase"_L1, phase);
    w.put("id"_L1, id);
    w.put("at"_L1, at);
    w.put("kind"_L1, kind);
    w.put("exposesHash"_L1, exposesHash);
    w.put("vendor"_L1, vendor);
    w.put("model"_L1, model);
    w.put("step"_L1, step);
    w.put("ok"_L1, ok);
    w.put("costUsd"_L1, costUsd);
    w.put("error"_L1, error);
}

// Returns true only for a "finished" event; starts, steps and unknown phases return false.
bool HubAiLiveRuns::apply(const HubAiRunEvent &event)
{
    auto findRun = [this](const QString &id) {
        return std::find_if(m_runs.begin(), m_runs.end(), [&](const Run &run) { return run.started.id == id; });
    };
    if (event.phase == "started"_L1) {
        // A repeated start of the same run begins it afresh as the newest.
        if (auto it = findRun(event.id); it != m_runs.end())
            m_runs.erase(it);
        // Appending keeps the newest start last, which current() relies on. The whole event is
        // kept, and its id is what later events are matched against.
        m_runs.append(Run{event, {}});
        return false;
    }
    if (event.phase == "step"_L1) {
        if (!event.step)
            return false;
        // A step for a run whose start was never applied is dropped; no run is created for it.
        if (auto it = findRun(event.id); it != m_runs.end())
            it->steps.append(*event.step);
        return false;
    }
    if (event.phase == "finished"_L1) {
        if (auto it = findRun(event.id); it != m_runs.end())
            m_runs.erase(it);
        // True even if the run was not in the list, so a caller that missed the start still learns
        // of the end.
        return true;
    }
    return false; // a phase of the hub's that this app does not know changes nothing
}

// After A and then B start, this gives B; once B finishes it gives A again, and after A nothing.
// The result is a copy, so later events do not change it.
std::optional<HubAiLiveRuns::Run> HubAiLiveRuns::current() const
{
    if (m_runs.isEmpty())
        return std::nullopt;
    return m_runs.last();
}
