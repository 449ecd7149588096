#pragma once

// HubAISettingsModel: the AI tab's three settings cards ("Keys", "What the AI does", "Device
// recognition") over one hub page. The page owns it (HubAISettingsModel::of(page), from QML
// HubAi.settings(page)), so the key fields' texts and a pending key removal survive the tab
// being built anew; it ends with the page.
//
// What it shows is drawn from the page's AI settings (kept in the hub's session) and HubInfo at
// every read; nothing of the hub's is copied. Each control sends one change: a PATCH of the AI
// settings carrying only that change's keys (hubairules.h). The answer replaces the settings
// wherever they are shown; a failure becomes one sentence on the card where the change was made,
// and any change that starts clears it. There is no busy state and no queue: changes run side by
// side and the last answer to arrive is shown. A change outlives the page (its request belongs
// to the hub's session) and writes its answer through guarded pointers only.
//
// Provider keys. The typed key lives in the model's field text until Save, then only in the one
// request; it is never logged or read back. Save asks for the hub's client first: without one the
// key stays in its field and the card says so, rather than emptying the field and sending nothing.
//
// Main thread only.

#include "connection/hubapi.h"
#include "hubai/hubairules.h"

#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimeZone>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <optional>

class HubPageModel;
class HubSession;
class QQmlEngine;
class QJSEngine;
Q_MOC_INCLUDE("hubpage/hubpagemodel.h")

// One provider's block on the keys card.
struct HubAIKeyBlock
{
    Q_GADGET
    QML_VALUE_TYPE(hubAIKeyBlock)
    Q_PROPERTY(QString provider MEMBER provider CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(bool saved MEMBER saved CONSTANT)
    Q_PROPERTY(QString roleText MEMBER roleText CONSTANT)
    Q_PROPERTY(QString prompt MEMBER prompt CONSTANT)
    Q_PROPERTY(QString helpQuestion MEMBER helpQuestion CONSTANT)
    Q_PROPERTY(QStringList helpParagraphs MEMBER helpParagraphs CONSTANT)
    Q_PROPERTY(QString linkLabel MEMBER linkLabel CONSTANT)
    Q_PROPERTY(QString linkUrl MEMBER linkUrl CONSTANT)
public:
    QString provider;
    QString title;
    bool saved = false;
    QString roleText;
    QString prompt;
    QString helpQuestion;
    QStringList helpParagraphs;
    QString linkLabel;
    QString linkUrl; // the console's page for keys; empty unless https
    friend bool operator==(const HubAIKeyBlock &, const HubAIKeyBlock &) = default;
};

class HubAISettingsModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A page's AI settings come from HubAi.settings(page).")

    Q_PROPERTY(HubPageModel *page READ page CONSTANT)

    // Gates of the AI tab.
    Q_PROPERTY(bool holdsAI READ holdsAI NOTIFY changed)
    Q_PROPERTY(bool hasAIKey READ hasAIKey NOTIFY changed)
    Q_PROPERTY(bool showsJobsCard READ showsJobsCard NOTIFY changed)
    Q_PROPERTY(bool showsRecognitionCard READ showsRecognitionCard NOTIFY changed)

    // The keys card.
    Q_PROPERTY(QString keysHeader READ keysHeader NOTIFY changed)
    Q_PROPERTY(QList<HubAIKeyBlock> keyBlocks READ keyBlocks NOTIFY changed)
    Q_PROPERTY(QString aiKey READ aiKey WRITE setAIKey NOTIFY keyFieldsChanged)
    Q_PROPERTY(QString openAIKey READ openAIKey WRITE setOpenAIKey NOTIFY keyFieldsChanged)
    Q_PROPERTY(bool canSaveAIKey READ canSaveAIKey NOTIFY keyFieldsChanged)
    Q_PROPERTY(bool canSaveOpenAIKey READ canSaveOpenAIKey NOTIFY keyFieldsChanged)
    Q_PROPERTY(QString aiPausedLine READ aiPausedLine NOTIFY changed)
    Q_PROPERTY(QString aiPrivacyNotes READ aiPrivacyNotes NOTIFY changed)
    Q_PROPERTY(bool keyPendingRemoval READ hasKeyPendingRemoval NOTIFY removalChanged)
    Q_PROPERTY(QString keyRemovalTitle READ keyRemovalTitle NOTIFY removalChanged)
    Q_PROPERTY(QString keyRemovalMessage READ keyRemovalMessage NOTIFY removalChanged)

    // The failures, one card each (at most one shows).
    Q_PROPERTY(QString keysError READ keysError NOTIFY errorChanged)
    Q_PROPERTY(QString jobsError READ jobsError NOTIFY errorChanged)
    Q_PROPERTY(QString recognitionError READ recognitionError NOTIFY errorChanged)

    // The jobs card.
    Q_PROPERTY(QList<HubAIJobRow> aiJobRows READ aiJobRows NOTIFY changed)
    // The rows by job, each undefined while its job is not listed.
    Q_PROPERTY(QVariant assistantRow READ assistantRow NOTIFY changed)
    Q_PROPERTY(QVariant automationsRow READ automationsRow NOTIFY changed)
    Q_PROPERTY(bool showsEffortNote READ showsEffortNote NOTIFY changed)
    Q_PROPERTY(QString effortNote READ effortNote CONSTANT)

    // The recognition card.
    Q_PROPERTY(bool recognitionEnabled READ recognitionEnabled NOTIFY changed)
    Q_PROPERTY(bool showsRecognitionModelRow READ showsRecognitionModelRow NOTIFY changed)
    Q_PROPERTY(QVariant recognitionModelOptions READ recognitionModelOptionsValue NOTIFY changed)
    Q_PROPERTY(bool showsRequestLoggingRow READ showsRequestLoggingRow NOTIFY changed)
    Q_PROPERTY(bool recordExchanges READ recordExchanges NOTIFY changed)
    Q_PROPERTY(QString requestLoggingExplanation READ requestLoggingExplanation NOTIFY changed)

public:
    using Patch = HubAPIClient::AISettingsPatch;

    // The model's request.
    struct Services
    {
        std::function<QCoro::Task<HubAISettings>(const HubAPIClient &, const Patch &)> updateAISettings =
            [](const HubAPIClient &client, const Patch &patch) { return client.updateAISettings(patch); };
    };
    // For the paused line's time.
    struct Options
    {
        QLocale locale = QLocale::system();
        QTimeZone zone = QTimeZone::systemTimeZone();
    };

    // The page's model, made on first use; none without a page.
    static HubAISettingsModel *of(HubPageModel *page);
    explicit HubAISettingsModel(HubPageModel *page);
    ~HubAISettingsModel() override;

    void setServices(Services services);
    void setOptions(Options options);

    HubPageModel *page() const;

    bool holdsAI() const;
    bool hasAIKey() const;
    bool showsJobsCard() const;
    bool showsRecognitionCard() const;

    QString keysHeader() const;
    QList<HubAIKeyBlock> keyBlocks() const;
    QString aiKey() const { return m_aiKey; }
    void setAIKey(const QString &text);
    QString openAIKey() const { return m_openAIKey; }
    void setOpenAIKey(const QString &text);
    bool canSaveAIKey() const { return hubairules::canSaveKey(m_aiKey); }
    bool canSaveOpenAIKey() const { return hubairules::canSaveKey(m_openAIKey); }
    QString aiPausedLine() const;
    QString aiPrivacyNotes() const;
    bool hasKeyPendingRemoval() const { return !m_pendingRemoval.isEmpty(); }
    QString keyPendingRemoval() const { return m_pendingRemoval; }
    QString keyRemovalTitle() const;
    QString keyRemovalMessage() const;

    std::optional<HubAIFailure> aiError() const { return m_error; }
    QString keysError() const { return errorOn(HubAICard::Keys); }
    QString jobsError() const { return errorOn(HubAICard::Jobs); }
    QString recognitionError() const { return errorOn(HubAICard::Recognition); }

    QList<HubAIJobRow> aiJobRows() const;
    QVariant assistantRow() const { return jobRow(HubAIJob::assistant); }
    QVariant automationsRow() const { return jobRow(HubAIJob::automations); }
    bool showsEffortNote() const;
    static QString effortNote();

    bool recognitionEnabled() const;
    bool showsRecognitionModelRow() const;
    QVariant recognitionModelOptionsValue() const;
    bool showsRequestLoggingRow() const;
    bool recordExchanges() const;
    QString requestLoggingExplanation() const;

    // Save beside a provider's field: with a client, empties the field and sends its trimmed
    // text; true when the key was taken. Without eight characters nothing happens.
    Q_INVOKABLE bool submitKey(const QString &provider);
    // "Remove" in a block asks for confirmation; the dialog confirms or dismisses.
    Q_INVOKABLE void askToRemoveKey(const QString &provider);
    Q_INVOKABLE void confirmKeyRemoval();
    Q_INVOKABLE void dismissKeyRemoval();

    // A model picked for a job (a HubAIJobKind) under a vendor; an effort picked for a job.
    Q_INVOKABLE void setJobModel(int job, const QString &modelID, const QString &vendor);
    Q_INVOKABLE void setJobEffort(int job, const QString &effort);
    Q_INVOKABLE void setRecognitionEnabled(bool on);
    Q_INVOKABLE void setRecordExchanges(bool on);

    // The one AI settings change: sends `patch`, shows the answer, or puts the failure on `card`.
    // Finishes when the answer has been applied (tests await it; controls do not).
    QCoro::Task<> changeAISettings(Patch patch, HubAICard::Card card);

    // Wording of the model and thinking rows, for their views.
    Q_INVOKABLE static QString vendorLabel(const QString &vendor, bool usable);
    // `options` is a HubAIModelOptions; anything else reads as no options.
    Q_INVOKABLE static QString runningName(const QVariant &options);
    Q_INVOKABLE static QString modelSubtitle(const QVariant &options, const QString &summary);
    Q_INVOKABLE static QString effortLabel(const QString &effort);
    Q_INVOKABLE static QString effortSentence(const QString &effort);
    Q_INVOKABLE static QList<HubAIEffortOption> effortOptions(const QStringList &efforts);

    // The page of a provider's developer console where keys are made (build constants).
    static QUrl consoleURL(const QString &provider);

signals:
    void changed();
    void keyFieldsChanged();
    void removalChanged();
    void errorChanged();

private:
    std::optional<HubAISettings> settings() const;
    QString errorOn(HubAICard::Card card) const;
    QVariant jobRow(HubAIJob job) const;
    void setError(std::optional<HubAIFailure> error);
    void start(Patch patch, HubAICard::Card card);

    QPointer<HubPageModel> m_page;
    Services m_services;
    Options m_options;
    QString m_aiKey;
    QString m_openAIKey;
    QString m_pendingRemoval; // a provider id; empty: none
    std::optional<HubAIFailure> m_error;
};

// From QML: HubAi.settings(page) gives the page's AI settings model.
class HubAiModels : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(HubAi)
    QML_SINGLETON

public:
    static HubAiModels *create(QQmlEngine *, QJSEngine *) { return new HubAiModels; }
    Q_INVOKABLE HubAISettingsModel *settings(HubPageModel *page) const;
};
