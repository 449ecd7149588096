#pragma once

// The rules of the AI tab's settings cards as pure functions over the hub's AI settings (and, for
// the privacy note, its HubInfo): which keys show as saved, the role texts, the paused line, the
// rows of the jobs and recognition cards, the wording of models and efforts, and the one request
// body of each change. HubAISettingsModel applies them; the tests check them as tables. Nothing
// here reads a clock, a locale or a zone of its own.

#include "connection/hubapi.h"
#include "records/aisettings.h"
#include "records/hubinfo.h"

#include <QList>
#include <QLocale>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The card on which a failed AI settings change is shown.
namespace HubAICard {
Q_NAMESPACE
QML_ELEMENT
enum Card { Keys, Jobs, Recognition };
Q_ENUM_NS(Card)
} // namespace HubAICard

// The AI jobs as QML knows them (the same order as HubAIJob).
namespace HubAIJobKind {
Q_NAMESPACE
QML_ELEMENT
enum Kind { Recognition, Assistant, Automations };
Q_ENUM_NS(Kind)
} // namespace HubAIJobKind

// A failed AI settings change: the sentence and the card that shows it.
struct HubAIFailure
{
    HubAICard::Card card = HubAICard::Keys;
    QString text;
    friend bool operator==(const HubAIFailure &, const HubAIFailure &) = default;
};

// One listed job of the "What the AI does" card. Identity: `job`.
struct HubAIJobRow
{
    Q_GADGET
    QML_VALUE_TYPE(hubAIJobRow)
    Q_PROPERTY(int job READ jobValue CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString summary MEMBER summary CONSTANT)
    Q_PROPERTY(HubAIModelOptions options MEMBER options CONSTANT)
    Q_PROPERTY(QString effort READ effortText CONSTANT)
    Q_PROPERTY(QStringList efforts MEMBER efforts CONSTANT)
    Q_PROPERTY(bool showsThinking READ showsThinking CONSTANT)
public:
    HubAIJob job = HubAIJob::assistant;
    QString title;
    QString summary;
    HubAIModelOptions options;
    std::optional<QString> effort;
    QStringList efforts;

    int jobValue() const { return int(job); }
    QString effortText() const { return effort.value_or(QString()); }
    // A thinking row needs an effort in use and efforts to choose from.
    bool showsThinking() const { return effort.has_value() && !efforts.isEmpty(); }
    friend bool operator==(const HubAIJobRow &, const HubAIJobRow &) = default;
};

// One segment of a thinking row: the hub's effort text and its word.
struct HubAIEffortOption
{
    Q_GADGET
    QML_VALUE_TYPE(hubAIEffortOption)
    Q_PROPERTY(QString value MEMBER value CONSTANT)
    Q_PROPERTY(QString label MEMBER label CONSTANT)
public:
    QString value;
    QString label;
    friend bool operator==(const HubAIEffortOption &, const HubAIEffortOption &) = default;
};

// The explanation line of a thinking row, in its two runs: the effort's word and " thinking"
// ("Balanced thinking"), then " — " and what that effort does.
struct HubAIEffortExplanation
{
    Q_GADGET
    QML_VALUE_TYPE(hubAIEffortExplanation)
    Q_PROPERTY(QString word MEMBER word CONSTANT)
    Q_PROPERTY(QString sentence MEMBER sentence CONSTANT)
public:
    QString word;
    QString sentence;
    friend bool operator==(const HubAIEffortExplanation &, const HubAIEffortExplanation &) = default;
};

namespace hubairules {

using Settings = std::optional<HubAISettings>;
using Patch = HubAPIClient::AISettingsPatch;

// ---- keys card

// A provider key is saved for either provider (the gate of the jobs and recognition cards).
bool hasAIKey(const Settings &settings);
// The hub runs the assistant or the automations agent.
bool hubHasAgents(const Settings &settings);
// The OpenAI block's badge: only its own flag counts.
bool openAISaved(const Settings &settings);
// The Anthropic block's badge: its own flag, else the settings' own `hasKey`.
bool anthropicSaved(const Settings &settings);
// The card's header; empty for none.
QString aiKeysHeader(const Settings &settings, bool holdsAI);
QString openAIRoleText(const Settings &settings);
QString anthropicRoleText(const Settings &settings);
// "AI paused: …" while the hub reports a last error; empty otherwise.
QString aiPausedLine(const Settings &settings, const QLocale &locale, const QTimeZone &zone);
// The trimmed text of a key field (whitespace and line breaks at both ends).
QString trimmedKey(const QString &text);
// Save is offered from eight characters after trimming.
bool canSaveKey(const QString &text);
// The confirmation's message for removing a provider's key.
QString keyRemovalMessage(const QString &provider);
// The display name of a provider whose key is removed ("OpenAI" or "Anthropic").
QString providerName(const QString &provider);
QString keyPrompt(const QString &provider, bool saved);

// What the AI features send and what the hub keeps, for this hub.
QString aiPrivacyNotes(const std::optional<HubInfo> &info, const Settings &settings);

// ---- jobs card

// The assistant, then the automations agent, each when the settings list it with models.
QList<HubAIJobRow> aiJobRows(const Settings &settings);
// The note on efforts shows when any row has a thinking row.
bool showsEffortNote(const QList<HubAIJobRow> &rows);
// The request of a model pick for a job, under the vendor the model was picked from.
Patch jobModelPatch(const Settings &settings, HubAIJob job, const QString &modelID, const QString &vendor);
// The request of an effort pick; none for the recognition job.
std::optional<Patch> jobEffortPatch(HubAIJob job, const QString &effort);
// The card a job's changes report to.
HubAICard::Card cardOf(HubAIJob job);

// ---- model and thinking rows

// A vendor's heading in the model menu.
QString vendorLabel(const QString &vendor, bool usable);
// What the model row shows for the running pick: its display name, or "—".
QString runningName(const HubAIModelOptions &options);
// The model row's line under its title: the running model's note when it has one, else `summary`.
QString modelSubtitle(const HubAIModelOptions &options, const QString &summary);
QString effortLabel(const QString &effort);
HubAIEffortExplanation effortExplanation(const QString &effort);
QList<HubAIEffortOption> effortOptions(const QStringList &efforts);

// ---- recognition card

bool recognitionEnabled(const Settings &settings);
// The model row shows while recognition is on and the settings offer recognition models.
bool showsRecognitionModelRow(const Settings &settings);
// The request-logging switch shows while recognition is on and the hub can keep requests.
bool showsRequestLoggingRow(const Settings &settings);
bool recordExchanges(const Settings &settings);
QString requestLoggingExplanation(const Settings &settings);

} // namespace hubairules

Q_DECLARE_METATYPE(HubAIJobRow)
Q_DECLARE_METATYPE(HubAIEffortOption)
Q_DECLARE_METATYPE(HubAIEffortExplanation)
