#pragma once

// The hub's AI set-up: provider key state, the three AI jobs with their models and thinking
// efforts, portraits, the last AI error and run; and the model options from which the app's
// model pickers are drawn. Provider keys themselves never come back from the hub: these records
// say only whether one is saved.
//
// Provider ids "anthropic" and "openai" are the ones the app knows; any other id is carried
// through the rules unchanged.

#include "records/json.h"
#include "records/recordsupport.h"

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

namespace hubaiprovider {
inline constexpr auto anthropic = "anthropic";
inline constexpr auto openai = "openai";
} // namespace hubaiprovider

// One model that may be chosen. Identity: `id`.
struct HubAIModel
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString displayName READ displayName)
    Q_PROPERTY(QVariant note READ noteValue)
    Q_PROPERTY(bool recommended READ isRecommended)
public:
    static constexpr auto jsonName = "HubAIModel";
    QString id;
    std::optional<QString> label;
    std::optional<QString> note;
    std::optional<bool> recommended; // only true counts

    QString identity() const { return id; }
    // What pickers show: the label, or the id without one.
    QString displayName() const { return label.value_or(id); }
    bool isRecommended() const { return recommended.value_or(false); }
    QVariant noteValue() const { return records::optionalValue(note); }

    static HubAIModel decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const HubAIModel &, const HubAIModel &) = default;
};

// One provider's state on the hub.
struct HubAIProvider
{
    static constexpr auto jsonName = "HubAIProvider";
    std::optional<bool> hasKey;
    std::optional<QString> model; // the model device recognition uses with this provider
    std::optional<QList<HubAIModel>> models;

    static HubAIProvider decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const HubAIProvider &, const HubAIProvider &) = default;
};

struct HubAIProviders
{
    static constexpr auto jsonName = "HubAIProviders";
    std::optional<HubAIProvider> anthropic;
    std::optional<HubAIProvider> openai;

    static HubAIProviders decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const HubAIProviders &, const HubAIProviders &) = default;
};

// The device-recognition job, which the hub calls mapping.
struct HubAIMapping
{
    static constexpr auto jsonName = "HubAIMapping";
    std::optional<QString> provider;
    std::optional<bool> choosable; // true: every vendor that offers models may be chosen
    std::optional<bool> enabled;

    static HubAIMapping decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const HubAIMapping &, const HubAIMapping &) = default;
};

// The assistant or the automations agent.
struct HubAIAgent
{
    Q_GADGET
    Q_PROPERTY(QVariant model READ modelValue)
    Q_PROPERTY(QVariant provider READ providerValue)
    Q_PROPERTY(QVariant effort READ effortValue)
    Q_PROPERTY(QStringList efforts READ effortChoices)
    Q_PROPERTY(bool offersEffortChoice READ offersEffortChoice)
public:
    static constexpr auto jsonName = "HubAIAgent";
    std::optional<QString> model;
    std::optional<QString> provider;
    std::optional<QList<HubAIModel>> models;                    // read only without `choices`
    std::optional<QMap<QString, QList<HubAIModel>>> choices; // provider id -> models
    std::optional<bool> choosable;
    std::optional<QString> effort; // "low", "medium", "high" or a word of the hub's
    std::optional<QStringList> efforts;

    // Efforts offered; absent counts as none.
    QStringList effortChoices() const { return efforts.value_or(QStringList()); }
    // An effort is in use and the hub offers some to choose from.
    bool offersEffortChoice() const { return effort.has_value() && !effortChoices().isEmpty(); }
    QVariant modelValue() const { return records::optionalValue(model); }
    QVariant providerValue() const { return records::optionalValue(provider); }
    QVariant effortValue() const { return records::optionalValue(effort); }

    static HubAIAgent decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const HubAIAgent &, const HubAIAgent &) = default;
};

// Present when the hub draws device portraits.
struct HubPortraitCapability
{
    static constexpr auto jsonName = "HubPortraitCapability";
    std::optional<QString> model;
    std::optional<qint64> maxPerDevice;
    std::optional<qint64> budgetBytes;

    static HubPortraitCapability decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const HubPortraitCapability &, const HubPortraitCapability &) = default;
};

// Why the hub's AI is paused.
struct HubAIStatusError
{
    Q_GADGET
    Q_PROPERTY(QString kind MEMBER kind)
    Q_PROPERTY(QString kindText READ kindText)
    Q_PROPERTY(QString message MEMBER message)
    Q_PROPERTY(QString at MEMBER at)
    Q_PROPERTY(QVariant resetAt READ resetAtValue)
public:
    static constexpr auto jsonName = "HubAIStatusError";
    QString kind; // snake_case code
    QString message;
    QString at;
    std::optional<QString> resetAt;

    // The code as shown: every "_" becomes a space.
    QString kindText() const { return QString(kind).replace(QLatin1Char('_'), QLatin1Char(' ')); }
    QVariant resetAtValue() const { return records::optionalValue(resetAt); }

    static HubAIStatusError decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const HubAIStatusError &, const HubAIStatusError &) = default;
};

// The most recent AI run.
struct HubAIStatusRun
{
    Q_GADGET
    Q_PROPERTY(QString at MEMBER at)
    Q_PROPERTY(bool ok MEMBER ok)
    Q_PROPERTY(QVariant costUsd READ costUsdValue)
    Q_PROPERTY(QVariant model READ modelValue)
public:
    static constexpr auto jsonName = "HubAIStatusRun";
    QString at;
    bool ok = false;
    std::optional<double> costUsd;
    std::optional<QString> model;

    QVariant costUsdValue() const { return records::optionalValue(costUsd); }
    QVariant modelValue() const { return records::optionalValue(model); }

    static HubAIStatusRun decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const HubAIStatusRun &, const HubAIStatusRun &) = default;
};

struct HubAIStatus
{
    static constexpr auto jsonName = "HubAIStatus";
    std::optional<HubAIStatusError> lastError;
    std::optional<HubAIStatusRun> lastRun;

    static HubAIStatus decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const HubAIStatus &, const HubAIStatus &) = default;
};

// The three AI jobs, in this order. No JSON form.
enum class HubAIJob { recognition, assistant, automations };

// A vendor whose models a picker lists. Identity: `id`. `models` is never empty; an unusable
// vendor's models are listed but cannot be chosen.
struct HubAIModelVendor
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QList<HubAIModel> models MEMBER models)
    Q_PROPERTY(bool usable MEMBER usable)
public:
    QString id;
    QList<HubAIModel> models;
    bool usable = false;

    QString identity() const { return id; }
    friend bool operator==(const HubAIModelVendor &, const HubAIModelVendor &) = default;
};
size_t qHash(const HubAIModelVendor &vendor, size_t seed = 0);

// The vendor and model a job runs on. Matched with a menu entry by vendor and model id.
struct HubAIModelPick
{
    Q_GADGET
    Q_PROPERTY(QString vendor MEMBER vendor)
    Q_PROPERTY(HubAIModel model MEMBER model)
public:
    QString vendor;
    HubAIModel model;

    bool matches(const QString &vendorId, const HubAIModel &entry) const { return vendor == vendorId && model.id == entry.id; }
    friend bool operator==(const HubAIModelPick &, const HubAIModelPick &) = default;
};
size_t qHash(const HubAIModelPick &pick, size_t seed = 0);

struct HubAISettings;

// What a model picker offers for one job. A value that exists has at least one vendor.
struct HubAIModelOptions
{
    Q_GADGET
    Q_PROPERTY(QList<HubAIModelVendor> vendors MEMBER vendors)
    Q_PROPERTY(QVariant running READ runningValue)
    Q_PROPERTY(bool offersChoice READ offersChoice)
public:
    using Vendor = HubAIModelVendor;
    using Pick = HubAIModelPick;

    QList<Vendor> vendors;
    std::optional<Pick> running;

    // Two or more models in all, usable or not: a menu rather than a fixed line.
    bool offersChoice() const;
    QVariant runningValue() const { return records::optionalValue(running); }

    // The options of the assistant or the automations agent; absent: no row for the job.
    static std::optional<HubAIModelOptions> fromAgent(const HubAIAgent &agent);
    // The pick a job runs on: the current model among the vendor's models (or a bare model of
    // that id), else the vendor's first recommended model, else none.
    static std::optional<Pick> runningPick(const std::optional<QString> &model, const QString &vendor,
                                           const QList<Vendor> &vendors);

    friend bool operator==(const HubAIModelOptions &, const HubAIModelOptions &) = default;
};
size_t qHash(const HubAIModelOptions &options, size_t seed = 0);

// The hub's AI settings: the answer of reading and of changing them.
struct HubAISettings
{
    Q_GADGET
    Q_PROPERTY(bool recognitionEnabled READ recognitionEnabled)
    Q_PROPERTY(bool providerKeySaved READ providerKeySaved)
    Q_PROPERTY(bool legacySubscriptionToken READ holdsLegacySubscriptionToken)
    Q_PROPERTY(QVariant recordExchanges READ recordExchangesValue)
    Q_PROPERTY(QVariant lastError READ lastErrorValue)
    Q_PROPERTY(QVariant lastRun READ lastRunValue)
public:
    static constexpr auto jsonName = "HubAISettings";
    std::optional<QString> provider; // one-provider form
    std::optional<QString> model;    // one-provider form
    bool hasKey = false;             // one-provider form
    std::optional<bool> legacySubscriptionToken;
    std::optional<bool> enabled; // older form of mapping.enabled
    std::optional<bool> recordExchanges;
    std::optional<HubAIProviders> providers;
    std::optional<HubAIMapping> mapping;
    std::optional<HubAIAgent> assistant;
    std::optional<HubAIAgent> automations;
    std::optional<HubPortraitCapability> portraits;
    std::optional<HubAIStatus> status;

    // Device recognition is on: `mapping.enabled`, else `enabled`, else on.
    bool recognitionEnabled() const;
    // A provider key is saved: from `providers` when present (either record's `hasKey` true),
    // otherwise from `hasKey`.
    bool providerKeySaved() const;
    // The model options of the recognition job; absent: no model row for recognition.
    std::optional<HubAIModelOptions> recognitionModelOptions() const;
    // The model options of any job.
    std::optional<HubAIModelOptions> modelOptions(HubAIJob job) const;

    bool holdsLegacySubscriptionToken() const { return legacySubscriptionToken.value_or(false); }
    // Undefined when the hub cannot keep requests, and then no switch is offered.
    QVariant recordExchangesValue() const { return records::optionalValue(recordExchanges); }
    QVariant lastErrorValue() const { return status ? records::optionalValue(status->lastError) : QVariant(); }
    QVariant lastRunValue() const { return status ? records::optionalValue(status->lastRun) : QVariant(); }

    static HubAISettings decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const HubAISettings &, const HubAISettings &) = default;
};

CORVEL_JSON_HASH(HubAIModel)
CORVEL_JSON_HASH(HubAIProvider)
CORVEL_JSON_HASH(HubAIProviders)
CORVEL_JSON_HASH(HubAIMapping)
CORVEL_JSON_HASH(HubAIAgent)
CORVEL_JSON_HASH(HubPortraitCapability)
CORVEL_JSON_HASH(HubAIStatusError)
CORVEL_JSON_HASH(HubAIStatusRun)
CORVEL_JSON_HASH(HubAIStatus)
CORVEL_JSON_HASH(HubAISettings)

Q_DECLARE_METATYPE(HubAIModel)
Q_DECLARE_METATYPE(HubAIAgent)
Q_DECLARE_METATYPE(HubAIStatusError)
Q_DECLARE_METATYPE(HubAIStatusRun)
Q_DECLARE_METATYPE(HubAIModelVendor)
Q_DECLARE_METATYPE(HubAIModelPick)
Q_DECLARE_METATYPE(HubAIModelOptions)
Q_DECLARE_METATYPE(HubAISettings)
