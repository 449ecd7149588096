#pragma once

// The hub's log of paid AI runs: runs with their steps, the requests a run made to an AI
// provider, and the live events of a run in progress. The app only reads these.

#include "records/json.h"
#include "records/recordsupport.h"

#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

// Run kinds the app names; any other non-empty kind is shown as it came.
namespace hubairunkind {
inline constexpr auto map = "map";
inline constexpr auto repair = "repair";
inline constexpr auto assist = "assist";
inline constexpr auto automate = "automate";
inline constexpr auto portrait = "portrait";
inline constexpr auto voice = "voice";
inline constexpr auto roomPicture = "roompicture";
inline constexpr auto roomLocate = "roomlocate";
} // namespace hubairunkind

// One step of a run. `type` "search", "fetch", "submit" and "prompt" have symbols of their own.
struct HubAiRunStep
{
    Q_GADGET
    Q_PROPERTY(QString at MEMBER at)
    Q_PROPERTY(QString type MEMBER type)
    Q_PROPERTY(QString summary MEMBER summary)
    Q_PROPERTY(QVariant detail READ detailValue)
public:
    static constexpr auto jsonName = "HubAiRunStep";
    QString at;
    QString type;
    QString summary;
    std::optional<QString> detail;

    QVariant detailValue() const { return records::optionalValue(detail); }

    static HubAiRunStep decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const HubAiRunStep &, const HubAiRunStep &) = default;
};

// The label of the device a run is about: vendor and model joined by a space (each only when
// set), else the first 12 characters of the hash, else nothing.
std::optional<QString> hubAiDeviceLabel(const std::optional<QString> &vendor, const std::optional<QString> &model,
                                        const QString &exposesHash);

// One run of the log. Identity: `id`, which is also the paging cursor.
struct HubAiRun
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString at MEMBER at)
    Q_PROPERTY(QString kind MEMBER kind)
    Q_PROPERTY(bool ok MEMBER ok)
    Q_PROPERTY(QVariant deviceLabel READ deviceLabelValue)
    Q_PROPERTY(QList<HubAiRunStep> steps MEMBER steps)
    Q_PROPERTY(bool offersExchanges READ offersExchanges)
public:
    static constexpr auto jsonName = "HubAiRun";
    QString id;
    QString at;
    QString kind;
    std::optional<QString> vendor; // the device's maker
    std::optional<QString> model;  // the device's model
    QString exposesHash;
    std::optional<QString> provider;
    std::optional<QString> modelId;
    std::optional<QString> effort;
    std::optional<QString> via; // "typed" or "voice"
    bool ok = false;
    std::optional<double> costUsd;
    std::optional<qint64> turns;
    std::optional<qint64> durationMs;
    std::optional<QString> errorKind;
    std::optional<QString> errorMessage;
    QList<HubAiRunStep> steps;
    std::optional<qint64> exchanges;

    QString identity() const { return id; }
    std::optional<QString> deviceLabel() const { return hubAiDeviceLabel(vendor, model, exposesHash); }
    QVariant deviceLabelValue() const { return records::optionalValue(deviceLabel()); }
    // The hub kept at least one provider request for this run.
    bool offersExchanges() const { return exchanges.value_or(0) >= 1; }

    static HubAiRun decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const HubAiRun &, const HubAiRun &) = default;
};

// One part of a provider request or answer. A "system" part is named by its label only.
struct HubExchangePart
{
    Q_GADGET
    Q_PROPERTY(QString kind MEMBER kind)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QVariant text READ textValue)
    Q_PROPERTY(QVariant bytes READ bytesValue)
public:
    static constexpr auto jsonName = "HubExchangePart";
    QString kind;
    QString label;
    std::optional<QString> text; // possibly only the beginning of the part
    std::optional<qint64> bytes; // the whole part's size

    bool isSystem() const { return kind == QLatin1StringView("system"); }
    QVariant textValue() const { return records::optionalValue(text); }
    QVariant bytesValue() const { return records::optionalValue(bytes); }

    static HubExchangePart decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const HubExchangePart &, const HubExchangePart &) = default;
};

// One request a run made to an AI provider. Identity: `seq`.
struct HubAiExchange
{
    Q_GADGET
    Q_PROPERTY(qint64 seq MEMBER seq)
    Q_PROPERTY(QString at MEMBER at)
    Q_PROPERTY(QString provider MEMBER provider)
    Q_PROPERTY(QString modelId MEMBER modelId)
    Q_PROPERTY(bool ok MEMBER ok)
    Q_PROPERTY(QList<HubExchangePart> sent MEMBER sent)
    Q_PROPERTY(QList<HubExchangePart> received MEMBER received)
public:
    static constexpr auto jsonName = "HubAiExchange";
    qint64 seq = 0;
    QString at;
    std::optional<qint64> durationMs;
    QString provider;
    QString modelId;
    std::optional<qint64> status;
    bool ok = false;
    std::optional<qint64> inputTokens;
    std::optional<qint64> outputTokens;
    QList<HubExchangePart> sent;
    QList<HubExchangePart> received;

    qint64 identity() const { return seq; }

    static HubAiExchange decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const HubAiExchange &, const HubAiExchange &) = default;
};

// One live event of a run: `phase` "started", "step" or "finished". No identity of its own.
struct HubAiRunEvent
{
    Q_GADGET
    Q_PROPERTY(QString phase MEMBER phase)
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString kind MEMBER kind)
    Q_PROPERTY(QVariant deviceLabel READ deviceLabelValue)
public:
    static constexpr auto jsonName = "HubAiRunEvent";
    QString phase;
    QString id; // the run's id
    QString at;
    QString kind;
    QString exposesHash;
    std::optional<QString> vendor;
    std::optional<QString> model;
    std::optional<HubAiRunStep> step;
    std::optional<bool> ok;
    std::optional<double> costUsd;
    std::optional<QString> error;

    std::optional<QString> deviceLabel() const { return hubAiDeviceLabel(vendor, model, exposesHash); }
    QVariant deviceLabelValue() const { return records::optionalValue(deviceLabel()); }

    static HubAiRunEvent decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const HubAiRunEvent &, const HubAiRunEvent &) = default;
};

// Runs in progress, fed with live events in arrival order. A run is in progress from its
// "started" event until a "finished" event with its id; of several, the newest started one is
// shown. Steps are the `step` records of "step" events of a run in progress, in arrival order.
class HubAiLiveRuns
{
public:
    struct Run
    {
        HubAiRunEvent started;
        QList<HubAiRunStep> steps;
        friend bool operator==(const Run &, const Run &) = default;
    };

    // Takes one event; true when it finished a run, so the run log should be read again.
    bool apply(const HubAiRunEvent &event);
    // The run to show as in progress: the newest started one still running.
    std::optional<Run> current() const;
    qsizetype runningCount() const { return m_runs.size(); }
    void clear() { m_runs.clear(); }

private:
    QList<Run> m_runs; // oldest start first
};

CORVEL_JSON_HASH(HubAiRunStep)
CORVEL_JSON_HASH(HubAiRun)
CORVEL_JSON_HASH(HubExchangePart)
CORVEL_JSON_HASH(HubAiExchange)
CORVEL_JSON_HASH(HubAiRunEvent)

Q_DECLARE_METATYPE(HubAiRunStep)
Q_DECLARE_METATYPE(HubAiRun)
Q_DECLARE_METATYPE(HubExchangePart)
Q_DECLARE_METATYPE(HubAiExchange)
Q_DECLARE_METATYPE(HubAiRunEvent)
