/*
 * Turns the hub's optional AI settings into what the cards show and what a change sends back. The
 * functions hold no state and take missing settings as a normal case: keys then read as not saved
 * and lists as empty, while recognition reads as on. Small predicates steer the longer texts, as
 * hubHasAgents does for the role texts and the privacy note. Job rows are built from the agents in
 * the settings, and a pick for a job becomes a patch that names only the fields it changes.
 */
#include "hubai/hubairules.h"

#include "hubtabs/devicewording.h"
#include "records/text.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace hubairules {

namespace {

// Providers are matched against these two by exact comparison. Where a function tests for kOpenAI
// alone, every other text takes the Anthropic branch.
const QString kAnthropic = QString::fromLatin1(hubaiprovider::anthropic);
const QString kOpenAI = QString::fromLatin1(hubaiprovider::openai);

// The member pointer lets one lookup serve both providers. No settings, no provider list, no entry
// and an entry without a flag all give nullopt, which stays distinct from an explicit false.
std::optional<bool> providerFlag(const Settings &settings, const std::optional<HubAIProvider> HubAIProviders::*which)
{
    if (!settings || !settings->providers)
        return std::nullopt;
    const std::optional<HubAIProvider> &provider = (*settings->providers).*which;
    return provider ? provider->hasKey : std::nullopt;
}

} // namespace

// ---- keys card

bool hasAIKey(const Settings &settings)
{
    return settings && settings->providerKeySaved();
}

bool hubHasAgents(const Settings &settings)
{
    // The presence of either agent is enough. An agent whose models yield no options gets no row
    // in aiJobRows, yet still counts here and so still shapes the role texts and the privacy note.
    return settings && (settings->assistant || settings->automations);
}

bool openAISaved(const Settings &settings)
{
    return providerFlag(settings, &HubAIProviders::openai).value_or(false);
}

bool anthropicSaved(const Settings &settings)
{
    // This check has to come first: the argument of value_or is evaluated even when the provider
    // has its own flag, so `settings->hasKey` below is read in either case.
    if (!settings)
        return false;
    // An explicit flag wins over the general one. With no provider list and `hasKey` true this
    // gives true, where openAISaved gives false; with the provider's flag false and `hasKey` true
    // it gives false.
    return providerFlag(settings, &HubAIProviders::anthropic).value_or(settings->hasKey);
}

QString aiKeysHeader(const Settings &settings, bool holdsAI)
{
    // The token notice is tested before the role, so it shows whatever `holdsAI` says. The notice
    // about roles appears only when no such token is held.
    if (settings && settings->holdsLegacySubscriptionToken())
        return u"This hub still has a Claude subscription token saved, which no longer works — the mapping agent "
               u"now runs on Anthropic's Messages API. Save an Anthropic API key below to turn device recognition "
               u"back on."_s;
    if (!holdsAI)
        return u"The keys this home's AI runs on are stored on the hub. Not every role can change them."_s;
    return {};
}

QString openAIRoleText(const Settings &settings)
{
    // Portraits are tested first: without them the short recognition text is used even if the hub
    // has agents. The agents only choose between the two portrait texts.
    if (!settings || !settings->portraits)
        return u"Recognises unknown Zigbee devices, as an alternative to Anthropic."_s;
    if (hubHasAgents(settings))
        return u"Draws device portraits — the picture on each device's page in the Vantory app, the same one for "
               u"everybody here — and lets people talk to the assistant out loud. Can also run recognition, the "
               u"assistant and automations on GPT models."_s;
    return u"Draws device portraits — the picture on each device's page in the Vantory app, the same one for "
           u"everybody here. Can also recognise unknown Zigbee devices, instead of Anthropic."_s;
}

QString anthropicRoleText(const Settings &settings)
{
    return hubHasAgents(settings)
               ? u"Runs recognition, the assistant and automations on Claude models."_s
               : u"Recognises unknown Zigbee devices, so they arrive with real controls rather than generic ones."_s;
}

QString aiPausedLine(const Settings &settings, const QLocale &locale, const QTimeZone &zone)
{
    // Each level is optional and is tested before the next one is read; a gap at any of them means
    // there is no pause to report.
    if (!settings || !settings->status || !settings->status->lastError)
        return {};
    const HubAIStatusError &error = *settings->status->lastError;
    QString line = u"AI paused: "_s + error.kindText();
    // A missing reset time and one that parseHubTimestamp gives no value for both end in the retry
    // wording, so the line is complete either way.
    const std::optional<QDateTime> reset = error.resetAt ? parseHubTimestamp(*error.resetAt) : std::nullopt;
    // The moment is moved to the caller's zone before its time of day is taken: 14:30 UTC in a
    // zone two hours ahead is passed on as 16:30. The date is not shown.
    if (reset)
        line += u" — resumes "_s + shortTimeOfDay(reset->toTimeZone(zone).time(), locale);
    else
        line += u" — the hub retries automatically"_s;
    return line;
}

QString trimmedKey(const QString &text)
{
    return trimmed(text, TrimSet::BlanksAndLineBreaks);
}

bool canSaveKey(const QString &text)
{
    // Only the length counts; the prefix that keyPrompt shows is not compared. Seven characters
    // with blanks around them are refused, eight are accepted.
    return trimmedKey(text).size() >= 8;
}

QString keyRemovalMessage(const QString &provider)
{
    if (provider == kOpenAI)
        return u"Everyone in this home stops being able to draw device portraits or talk out loud. Anything running "
               u"on a GPT model moves to Claude if this home has an Anthropic key, and stops if not. Portraits already "
               u"drawn stay on the hub."_s;
    return u"Anything running on a Claude model moves to GPT if this home has an OpenAI key, and stops if not. "
           u"Devices the hub has already worked out keep their controls."_s;
}

QString providerName(const QString &provider)
{
    return provider == kOpenAI ? u"OpenAI"_s : u"Anthropic"_s;
}

QString keyPrompt(const QString &provider, bool saved)
{
    // A saved key decides before the provider does, so the prefix hint is seen only while the
    // field's provider has no key.
    if (saved)
        return u"Enter a new key to replace it"_s;
    return (provider == kOpenAI ? QStringLiteral(CORVEL_OPENAI_KEY_PREFIX) : QStringLiteral(CORVEL_ANTHROPIC_KEY_PREFIX))
           + u"…"_s;
}

QString aiPrivacyNotes(const std::optional<HubInfo> &info, const Settings &settings)
{
    // Photo kinds the hub keeps: none without a photos capability; all three when it lists none.
    const auto keeps = [&info](const QString &kind) { return info && info->photos && info->photos->keeps(kind); };
    // These flags and the agents decide which sentences are added. Each added sentence describes
    // something this hub can do, so a missing `info` or `settings` drops sentences and never adds
    // one.
    const bool roomPictures = info && info->roomPictures;
    const bool portraits = settings && settings->portraits;
    QStringList added;
    if (hubHasAgents(settings)) {
        // Photos are mentioned only if chat takes images. Whether the hub keeps chat photos then
        // picks between the two wordings.
        if (info && info->chat && info->chat->images)
            added << (keeps(u"chat"_s)
                          ? u"The assistant and the automations agent send what people type, say or add as a photo, "
                            u"with the names of your rooms, devices and scenes — a photo for that one answer and never "
                            u"again. The hub keeps a chat photo only for somebody who chose to keep their own, for the "
                            u"two weeks it keeps the conversation, and shows it to nobody else."_s
                          : u"The assistant and the automations agent send what people type, say or add as a photo, "
                            u"with the names of your rooms, devices and scenes — a photo for that one answer, and never "
                            u"kept on the hub."_s);
        else
            added << u"The assistant and the automations agent send what people type or say to them, with the names "
                     u"of your rooms, devices and scenes."_s;
    }
    // Room pictures are tested first because their sentence also covers portraits, which only
    // change how it begins. The portrait sentence is thus used only without room pictures.
    if (roomPictures)
        added << (portraits ? u"A portrait or a room’s picture sends the photos it is drawn from, and a drawn room is "
                              u"sent again, with its devices’ names, to find where each one stands."_s
                            : u"A room’s picture sends the photos it is drawn from, and the drawn room is sent again, "
                              u"with its devices’ names, to find where each one stands."_s);
    else if (portraits)
        added << u"A portrait sends the photo it is drawn from."_s;
    // A kept kind counts only together with the feature that draws from it: a hub that keeps
    // "room" photos but makes no room pictures adds nothing here.
    if ((portraits && keeps(u"portrait"_s)) || (roomPictures && keeps(u"room"_s)))
        added << u"The photos a drawing is made from are kept on the hub only where this home has chosen to keep "
                 u"them, for as long as the drawing."_s;

    const QString keys = u"Keys are stored encrypted here and never sent back."_s;
    // Nothing was added exactly when the hub has no agents, portraits or room pictures. The text
    // is then two sentences; otherwise recognition comes first, the added ones follow in order and
    // the keys come last.
    if (added.isEmpty())
        return u"Only a device’s own description and its recent readings are sent — never your hub’s traffic. "_s + keys;
    return (QStringList{u"Recognition sends a device’s own description and recent readings, never your hub’s traffic."_s}
            + added + QStringList{keys})
        .join(u' ');
}

// ---- jobs card

QList<HubAIJobRow> aiJobRows(const Settings &settings)
{
    QList<HubAIJobRow> rows;
    if (!settings)
        return rows;
    // The entries refer to the agents inside `settings` instead of copying them, which is why the
    // empty case must return above. Their order here is the order of the rows.
    const struct
    {
        HubAIJob job;
        const std::optional<HubAIAgent> &agent;
        QString title;
        QString summary;
    } jobs[] = {
        {HubAIJob::assistant, settings->assistant, u"Assistant"_s,
         u"Answers questions about the home in the Vantory app, and works its devices."_s},
        {HubAIJob::automations, settings->automations, u"Automations agent"_s,
         u"Writes the rules the home runs by itself."_s},
    };
    for (const auto &j : jobs) {
        if (!j.agent)
            continue;
        // An agent without usable model options is left out, since its row would have nothing to
        // pick from.
        const std::optional<HubAIModelOptions> options = HubAIModelOptions::fromAgent(*j.agent);
        if (!options)
            continue;
        rows.append(HubAIJobRow{j.job, j.title, j.summary, *options, j.agent->effort, j.agent->effortChoices()});
    }
    return rows;
}

bool showsEffortNote(const QList<HubAIJobRow> &rows)
{
    // An empty list gives false, so the note goes away together with the rows.
    return std::any_of(rows.begin(), rows.end(), [](const HubAIJobRow &row) { return row.showsThinking(); });
}

Patch jobModelPatch(const Settings &settings, HubAIJob job, const QString &modelID, const QString &vendor)
{
    // For the assistant and the automations agent only the model is sent; `settings` and `vendor`
    // matter to recognition alone, which has one model field per vendor.
    Patch patch;
    switch (job) {
    case HubAIJob::assistant:
        patch.assistantModel = modelID;
        break;
    case HubAIJob::automations:
        patch.automationsModel = modelID;
        break;
    case HubAIJob::recognition: {
        // An unknown current provider counts as a move, so the vendor is then named in the
        // request. With Anthropic in use, picking an OpenAI model sets openaiModel and
        // mappingProvider; picking another Anthropic model sets anthropicModel only.
        const bool movesProvider = !settings || !settings->mapping || !settings->mapping->provider
                                   || *settings->mapping->provider != vendor;
        if (vendor == kAnthropic)
            patch.anthropicModel = modelID;
        else if (vendor == kOpenAI)
            patch.openaiModel = modelID;
        if (movesProvider)
            patch.mappingProvider = vendor;
        break;
    }
    }
    return patch;
}

std::optional<Patch> jobEffortPatch(HubAIJob job, const QString &effort)
{
    // The hub's own effort text is sent, not the label shown. Recognition yields no patch rather
    // than an empty one, so callers must check before sending.
    Patch patch;
    if (job == HubAIJob::assistant)
        patch.assistantEffort = effort;
    else if (job == HubAIJob::automations)
        patch.automationsEffort = effort;
    else
        return std::nullopt;
    return patch;
}

HubAICard::Card cardOf(HubAIJob job)
{
    return job == HubAIJob::recognition ? HubAICard::Recognition : HubAICard::Jobs;
}

// ---- model and thinking rows

QString vendorLabel(const QString &vendor, bool usable)
{
    // A vendor other than the two known ones is shown by its own capitalised name, so a new one
    // still gets a heading.
    QString label = vendor == kAnthropic ? u"Anthropic"_s
                    : vendor == kOpenAI  ? u"OpenAI"_s
                                         : HubDevicesTab::capitalisedWords(vendor);
    if (!usable)
        label += u" · needs an API key"_s;
    return label;
}

QString runningName(const HubAIModelOptions &options)
{
    return options.running ? options.running->model.displayName() : u"—"_s;
}

QString modelSubtitle(const HubAIModelOptions &options, const QString &summary)
{
    // An empty note is treated like a missing one, so the line falls back to the job's summary
    // instead of going blank.
    if (options.running && options.running->model.note && !options.running->model.note->isEmpty())
        return *options.running->model.note;
    return summary;
}

QString effortLabel(const QString &effort)
{
    if (effort == u"low")
        return u"Quick"_s;
    if (effort == u"medium")
        return u"Balanced"_s;
    if (effort == u"high")
        return u"Deep"_s;
    // Other efforts are shown by their own word. Trimming happens only here, so "low" with blanks
    // around it does not become "Quick"; a text that leaves no word reads "Balanced".
    const QString word = HubDevicesTab::capitalisedWords(trimmed(effort, TrimSet::BlanksAndLineBreaks));
    return word.isEmpty() ? u"Balanced"_s : word;
}

HubAIEffortExplanation effortExplanation(const QString &effort)
{
    const auto sentence = [&effort] {
        if (effort == u"low")
            return u"answers fastest, and spends the least."_s;
        if (effort == u"medium")
            return u"the usual balance of speed and thought."_s;
        if (effort == u"high")
            return u"takes longest, and costs a little more."_s;
        return u"your hub’s own setting."_s;
    };
    // The dash belongs to the second run, so the two can be set side by side: "low" gives "Quick
    // thinking" and " — answers fastest, and spends the least."
    return {effortLabel(effort) + u" thinking"_s, u" — "_s + sentence()};
}

QList<HubAIEffortOption> effortOptions(const QStringList &efforts)
{
    QList<HubAIEffortOption> options;
    for (const QString &effort : efforts)
        options.append({effort, effortLabel(effort)});
    return options;
}

// ---- recognition card

bool recognitionEnabled(const Settings &settings)
{
    // Without settings recognition reads as on, but the two row checks below still need settings,
    // so neither row shows until they are there.
    return settings ? settings->recognitionEnabled() : true;
}

bool showsRecognitionModelRow(const Settings &settings)
{
    return settings && settings->recognitionEnabled() && settings->recognitionModelOptions().has_value();
}

bool showsRequestLoggingRow(const Settings &settings)
{
    // An absent value hides the switch, while a present false shows it turned off. That is why
    // has_value is asked here and not the value itself.
    return settings && settings->recognitionEnabled() && settings->recordExchanges.has_value();
}

bool recordExchanges(const Settings &settings)
{
    return settings && settings->recordExchanges.value_or(false);
}

QString requestLoggingExplanation(const Settings &settings)
{
    return recordExchanges(settings)
               ? u"Each run lists the requests it made under “What the AI did”. Kept for a week."_s
               : u"Off. Runs still record what they searched for and submitted — this adds what was actually sent."_s;
}

} // namespace hubairules
