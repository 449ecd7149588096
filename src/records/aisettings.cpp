/*
 * Converts the hub's AI settings between JSON and records, and derives from those records what a
 * model picker offers for each job. The decodeJson functions build the tree from HubAISettings
 * down, keeping absent fields as empty optionals, because later rules tell absent from false. From
 * there modelOptions takes a job and goes to recognitionModelOptions or to fromAgent, which gather
 * vendors in a fixed order and skip those without models. Both end in runningPick, which settles
 * the vendor and model shown as running. Nothing is cached, so options are worked out anew from
 * the record on each call.
 */
#include "records/aisettings.h"

using namespace Qt::StringLiterals;

HubAIModel HubAIModel::decodeJson(json::Reader &r)
{
    HubAIModel m;
    // The id is required because runningPick compares models by it and displayName falls back to
    // it when there is no label.
    r.required("id"_L1, m.id);
    r.optional("label"_L1, m.label);
    r.optional("note"_L1, m.note);
    r.optional("recommended"_L1, m.recommended);
    return m;
}

// The keys here mirror those in decodeJson; a field added to one side only would be lost on a
// round trip.
void HubAIModel::encodeJson(json::Writer &w) const
{
    w.put("id"_L1, id);
    w.put("label"_L1, label);
    w.put("note"_L1, note);
    w.put("recommended"_L1, recommended);
}

HubAIProvider HubAIProvider::decodeJson(json::Reader &r)
{
    HubAIProvider p;
    r.optional("hasKey"_L1, p.hasKey);
    r.optional("model"_L1, p.model);
    r.optional("models"_L1, p.models);
    return p;
}

void HubAIProvider::encodeJson(json::Writer &w) const
{
    w.put("hasKey"_L1, hasKey);
    w.put("model"_L1, model);
    w.put("models"_L1, models);
}

HubAIProviders HubAIProviders::decodeJson(json::Reader &r)
{
    HubAIProviders p;
    // Just these two keys are read, so a record under another provider id does not reach the
    // settings.
    r.optional("anthropic"_L1, p.anthropic);
    r.optional("openai"_L1, p.openai);
    return p;
}

void HubAIProviders::encodeJson(json::Writer &w) const
{
    w.put("anthropic"_L1, anthropic);
    w.put("openai"_L1, openai);
}

HubAIMapping HubAIMapping::decodeJson(json::Reader &r)
{
    HubAIMapping m;
    r.optional("provider"_L1, m.provider);
    r.optional("choosable"_L1, m.choosable);
    // Absent and false differ here: false switches recognition off, while absent lets the older
    // top-level setting decide.
    r.optional("enabled"_L1, m.enabled);
    return m;
}

void HubAIMapping::encodeJson(json::Writer &w) const
{
    w.put("provider"_L1, provider);
    w.put("choosable"_L1, choosable);
    w.put("enabled"_L1, enabled);
}

HubAIAgent HubAIAgent::decodeJson(json::Reader &r)
{
    HubAIAgent a;
    r.optional("model"_L1, a.model);
    r.optional("provider"_L1, a.provider);
    // Both forms are kept as they came; fromAgent decides between them and ignores this list
    // whenever choices is present.
    r.optional("models"_L1, a.models);
    r.optional("choices"_L1, a.choices);
    r.optional("choosable"_L1, a.choosable);
    r.optional("effort"_L1, a.effort);
    r.optional("efforts"_L1, a.efforts);
    return a;
}

void HubAIAgent::encodeJson(json::Writer &w) const
{
    w.put("model"_L1, model);
    w.put("provider"_L1, provider);
    w.put("models"_L1, models);
    w.put("choices"_L1, choices);
    w.put("choosable"_L1, choosable);
    w.put("effort"_L1, effort);
    w.put("efforts"_L1, efforts);
}

HubPortraitCapability HubPortraitCapability::decodeJson(json::Reader &r)
{
    HubPortraitCapability p;
    r.optional("model"_L1, p.model);
    r.optional("maxPerDevice"_L1, p.maxPerDevice);
    r.optional("budgetBytes"_L1, p.budgetBytes);
    return p;
}

void HubPortraitCapability::encodeJson(json::Writer &w) const
{
    w.put("model"_L1, model);
    w.put("maxPerDevice"_L1, maxPerDevice);
    w.put("budgetBytes"_L1, budgetBytes);
}

HubAIStatusError HubAIStatusError::decodeJson(json::Reader &r)
{
    HubAIStatusError e;
    r.required("kind"_L1, e.kind);
    r.required("message"_L1, e.message);
    r.required("at"_L1, e.at);
    r.optional("resetAt"_L1, e.resetAt);
    return e;
}

void HubAIStatusError::encodeJson(json::Writer &w) const
{
    w.put("kind"_L1, kind);
    w.put("message"_L1, message);
    w.put("at"_L1, at);
    w.put("resetAt"_L1, resetAt);
}

HubAIStatusRun HubAIStatusRun::decodeJson(json::Reader &r)
{
    HubAIStatusRun run;
    r.required("at"_L1, run.at);
    r.required("ok"_L1, run.ok);
    r.optional("costUsd"_L1, run.costUsd);
    r.optional("model"_L1, run.model);
    return run;
}

void HubAIStatusRun::encodeJson(json::Writer &w) const
{
    w.put("at"_L1, at);
    w.put("ok"_L1, ok);
    w.put("costUsd"_L1, costUsd);
    w.put("model"_L1, model);
}

HubAIStatus HubAIStatus::decodeJson(json::Reader &r)
{
    HubAIStatus s;
    r.optional("lastError"_L1, s.lastError);
    r.optional("lastRun"_L1, s.lastRun);
    return s;
}

void HubAIStatus::encodeJson(json::Writer &w) const
{
    w.put("lastError"_L1, lastError);
    w.put("lastRun"_L1, lastRun);
}

// Each model's hash seeds the next, so order counts, as it does in the list comparison of
// operator==. Every field hashed here also takes part in equality, which keeps equal vendors on
// equal hashes.
size_t qHash(const HubAIModelVendor &vendor, size_t seed)
{
    size_t h = qHash(vendor.id, seed);
    for (const HubAIModel &m : vendor.models)
        h = qHash(m, h);
    return qHash(vendor.usable, h);
}

size_t qHash(const HubAIModelPick &pick, size_t seed)
{
    return qHash(pick.model, qHash(pick.vendor, seed));
}

size_t qHash(const HubAIModelOptions &options, size_t seed)
{
    size_t h = seed;
    for (const HubAIModelVendor &v : options.vendors)
        h = qHash(v, h);
    // Without a running pick the vendors' hash stands alone; with one, the seed is altered before
    // the pick is mixed in.
    return options.running ? qHash(*options.running, h ^ 0x9e3779b9u) : h;
}

// The sum runs across vendors: two vendors with one model each give 2 and a menu, even if one is
// unusable, while a single vendor with one model gives 1 and a fixed line.
bool HubAIModelOptions::offersChoice() const
{
    qsizetype total = 0;
    for (const Vendor &v : vendors)
        total += v.models.size();
    return total >= 2;
}

std::optional<HubAIModelOptions::Pick> HubAIModelOptions::runningPick(const std::optional<QString> &model, const QString &vendor,
                                                                      const QList<Vendor> &vendors)
{
    // Stays empty when the vendor is not in the list. A set model then still yields a pick, and an
    // unset one yields none.
    QList<HubAIModel> models;
    for (const Vendor &v : vendors) {
        if (v.id == vendor) {
            models = v.models;
            break;
        }
    }
    if (records::isSet(model)) {
        for (const HubAIModel &m : models) {
            if (m.id == *model)
                return Pick{vendor, m};
        }
        // A current model missing from the list is still reported, and the recommended one is not
        // put in its place. With "m1" and "m2" listed and "m9" current, the pick is a bare "m9"
        // shown by its id, and no menu entry matches it.
        return Pick{vendor, HubAIModel{*model, std::nullopt, std::nullopt, std::nullopt}};
    }
    for (const HubAIModel &m : models) {
        if (m.isRecommended())
            return Pick{vendor, m};
    }
    return std::nullopt;
}

std::optional<HubAIModelOptions> HubAIModelOptions::fromAgent(const HubAIAgent &agent)
{
    // The provider decides both which vendor is usable and where the running model is looked up,
    // so there are no options without it.
    if (!agent.provider)
        return std::nullopt;
    const QString provider = *agent.provider;
    QList<Vendor> vendors;
    if (agent.choices) {
        // Known vendors come first in a fixed order, then the agent's own provider if it is
        // another. With provider "x" and choices for "openai", "x" and "y", the list is "openai",
        // "x"; "y" is left out.
        QStringList order{QString::fromLatin1(hubaiprovider::anthropic), QString::fromLatin1(hubaiprovider::openai)};
        if (!order.contains(provider))
            order << provider;
        const bool choosable = agent.choosable.value_or(false);
        for (const QString &id : std::as_const(order)) {
            // QMap::value gives an empty list for a missing key, so a vendor without an entry and
            // one with no models are both skipped. This keeps the rule that a listed vendor has
            // models.
            const QList<HubAIModel> models = agent.choices->value(id);
            if (models.isEmpty())
                continue;
            // With provider "openai" and choosable absent, "anthropic" is listed but not usable.
            vendors << Vendor{id, models, id == provider || choosable};
        }
        // Choices that yield no vendor end here; there is no fall back to the agent's plain models
        // list.
        if (vendors.isEmpty())
            return std::nullopt;
    } else {
        if (!agent.models || agent.models->isEmpty())
            return std::nullopt;
        // The only vendor is the one in use, so it is usable whatever choosable says.
        vendors << Vendor{provider, *agent.models, true};
    }
    return HubAIModelOptions{vendors, runningPick(agent.model, provider, vendors)};
}

bool HubAISettings::recognitionEnabled() const
{
    // A value in mapping wins even when it is false and the top-level one is true.
    if (mapping && mapping->enabled)
        return *mapping->enabled;
    return enabled.value_or(true);
}

bool HubAISettings::providerKeySaved() const
{
    // Once providers is present its answer is final: with both records absent the result is false,
    // even if the top-level hasKey is true.
    if (providers) {
        const bool anthropicKey = providers->anthropic && providers->anthropic->hasKey.value_or(false);
        const bool openaiKey = providers->openai && providers->openai->hasKey.value_or(false);
        return anthropicKey || openaiKey;
    }
    return hasKey;
}

std::optional<HubAIModelOptions> HubAISettings::recognitionModelOptions() const
{
    if (!providers || !mapping || !mapping->provider)
        return std::nullopt;
    const QString provider = *mapping->provider;
    const bool choosable = mapping->choosable.value_or(false);
    // The order here is the order in the picker. A provider other than these two gets no entry, so
    // no current model is found and running stays absent.
    const QList<std::pair<QString, std::optional<HubAIProvider>>> known{
        {QString::fromLatin1(hubaiprovider::anthropic), providers->anthropic},
        {QString::fromLatin1(hubaiprovider::openai), providers->openai},
    };
    QList<HubAIModelOptions::Vendor> vendors;
    std::optional<QString> currentModel;
    for (const auto &[id, record] : known) {
        // This comes before the skip below, so the current model is known even when its provider
        // lists no models. If "openai" runs "m1" without a list and "anthropic" has one, the
        // vendors hold just "anthropic" while running is a bare "m1" of "openai".
        if (id == provider && record)
            currentModel = record->model;
        if (!record || !record->models || record->models->isEmpty())
            continue;
        vendors << HubAIModelOptions::Vendor{id, *record->models, id == provider || choosable};
    }
    if (vendors.isEmpty())
        return std::nullopt;
    return HubAIModelOptions{vendors, HubAIModelOptions::runningPick(currentModel, provider, vendors)};
}

std::optional<HubAIModelOptions> HubAISettings::modelOptions(HubAIJob job) const
{
    switch (job) {
    case HubAIJob::recognition:
        return recognitionModelOptions();
    case HubAIJob::assistant:
        return assistant ? HubAIModelOptions::fromAgent(*assistant) : std::nullopt;
    case HubAIJob::automations:
        return automations ? HubAIModelOptions::fromAgent(*automations) : std::nullopt;
    }
    // Reached only by a value outside the three enumerators. With no default case, compilers can
    // warn when a new job is not handled.
    return std::nullopt;
}

HubAISettings HubAISettings::decodeJson(json::Reader &r)
{
    HubAISettings s;
    r.optional("provider"_L1, s.provider);
    r.optional("model"_L1, s.model);
    // Required even when providers is present, although providerKeySaved then does not look at it.
    r.required("hasKey"_L1, s.hasKey);
    r.optional("legacySubscriptionToken"_L1, s.legacySubscriptionToken);
    r.optional("enabled"_L1, s.enabled);
    r.optional("recordExchanges"_L1, s.recordExchanges);
    r.optional("providers"_L1, s.providers);
    r.optional("mapping"_L1, s.mapping);
    r.optional("assistant"_L1, s.assistant);
    r.optional("automations"_L1, s.automations);
    r.optional("portraits"_L1, s.portraits);
    r.optional("status"_L1, s.status);
    return s;
}

// Writes the fields as held: the one-provider form and the providers form go out side by side, and
// neither is derived from the other.
void HubAISettings::encodeJson(json::Writer &w) const
{
    w.put("provider"_L1, provider);
    w.put("model"_L1, model);
    w.put("hasKey"_L1, hasKey);
    w.put("legacySubscriptionToken"_L1, legacySubscriptionToken);
    w.put("enabled"_L1, enabled);
    w.put("recordExchanges"_L1, recordExchanges);
    w.put("providers"_L1, providers);
    w.put("mapping"_L1, mapping);
    w.put("assistant"_L1, assistant);
    w.put("automations"_L1, automations);
    w.put("portraits"_L1, portraits);
    w.put("status"_L1, status);
}
