#pragma once

// ClaimHubModel: the claim page of the wizard. It makes this computer the owner of a hub that has
// none yet and saves the hub with its token in the hub store.
//
// When the page comes on screen without a known code, lookUpPairingCode() finds a hub that
// answers (at the address, else at one of the first three saved Pis), asks the Pi over SSH
// whether it can hand the hub over by itself, and otherwise reads the pairing code off it. The
// id of the hub the probe saw goes to the reader and the claimer as the hub meant, so a fallback
// to another saved Pi never reads or claims another hub. The lookup belongs to the page: it ends
// with the model (its SSH runs and requests are bound to it).
//
// claim() claims over SSH when the lookup found that possible, else with the code over HTTP.
// The claim outlives the page: after Back it still saves the hub (a lost token would strand it),
// and reports it through the stage's callbacks, which move to done only while that stage is
// current. When the store cannot keep the token, the page shows the store's sentence and keeps
// hub and token in memory; Claim Hub then retries the save, not the pairing.
//
// The token goes from the answer to the store alone: it is never logged, never a property and
// in no sentence. Addresses become URLs only through HubAPIClient::makeBaseURL.
//
// Handing a hub to this page: a page moves the wizard to the claim stage through its
// StageCallbacks with the hub's host (name or address as the user knows it), its port (8420,
// WizardStage::kHubPort, after an install) and the pairing code when it read one (none
// otherwise; the page then looks for it itself):
//   SSH install page:  callbacks->installed(host, code)          -> SSH journey
//                      callbacks->claimExisting(host)            -> no journey
//   first-boot page:   callbacks->firstBootClaim(host, port, code) -> card journey
// The handing page leaves its pending record in place: this page deletes it when the claim
// succeeds, so a failed claim keeps the resume offer (see setPendingInstall). ClaimHubView
// builds the model with the stage's callbacks and the shell's hub store.

#include "connection/hubapiclient.h"
#include "connection/hubstore.h"
#include "install/hubclaimer.h"
#include "install/pairingcodereader.h"
#include "install/pendingpiinstall.h"
#include "provisioning/sdpreparedcard.h"
#include "records/hubinfo.h"
#include "records/hubs.h"
#include "wizard/wizardmodel.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

struct ClaimContext;
class WizardServices;
Q_MOC_INCLUDE("wizard/wizardservices.h")

// What the claim page reaches outside itself. Unset members take the real services.
struct ClaimHubServices
{
    using ReadCode = std::function<QCoro::Task<PairingCodeReader::Outcome>(
        QString host, std::optional<QString> expectedHubID, QPointer<QObject> owner)>;
    using Claim = std::function<QCoro::Task<HubClaimer::Outcome>(
        QString host, QString name, QString device, bool checkOnly, std::optional<QString> expectedHubID,
        QPointer<QObject> owner)>;
    using ForgetKeys = std::function<QCoro::Task<void>(QStringList hosts)>;
    using SavedPiHosts = std::function<QStringList()>;
    using Save = std::function<QCoro::Task<HubStore::AddOutcome>(KnownHub hub, QString token)>;
    using MakeClient = std::function<std::optional<HubAPIClient>(QString host, int port, double timeout)>;

    ReadCode readCode;
    Claim claim;
    ForgetKeys forgetHostKeys;
    SavedPiHosts savedPiHosts; // the saved Pis' hosts, newest first
    Save save;                 // unset: the page's hub store
    MakeClient makeClient;     // unset: makeBaseURL, no token
};

struct ClaimHubTiming
{
    std::chrono::milliseconds probe{8000};      // one GET api/v1/hub of the lookup
    std::chrono::milliseconds probePause{1000}; // before the probe's second try
    std::chrono::milliseconds nameRead{6000};   // the name of a hub claimed over SSH
    std::chrono::milliseconds pair{10000};      // each request of the code road
};

// The page's fixed texts, for the view.
struct ClaimHubTexts
{
    Q_GADGET
    QML_VALUE_TYPE(claimHubTexts)
    Q_PROPERTY(QString nameLabel MEMBER nameLabel CONSTANT)
    Q_PROPERTY(QString nameFootnote MEMBER nameFootnote CONSTANT)
    Q_PROPERTY(QString namePrompt MEMBER namePrompt CONSTANT)
    Q_PROPERTY(QString addressLabel MEMBER addressLabel CONSTANT)
    Q_PROPERTY(QString addressPrompt MEMBER addressPrompt CONSTANT)
    Q_PROPERTY(QString changeAddress MEMBER changeAddress CONSTANT)
    Q_PROPERTY(QString codeLabel MEMBER codeLabel CONSTANT)
    Q_PROPERTY(QString codePrompt MEMBER codePrompt CONSTANT)
    Q_PROPERTY(QString forgetKeys MEMBER forgetKeys CONSTANT)
    Q_PROPERTY(QString codeHelpLabel MEMBER codeHelpLabel CONSTANT)
    Q_PROPERTY(QString codeHelpKept MEMBER codeHelpKept CONSTANT)
    Q_PROPERTY(QString codeHelpSignIn MEMBER codeHelpSignIn CONSTANT)
    Q_PROPERTY(QString codeHelpCommand MEMBER codeHelpCommand CONSTANT)
    Q_PROPERTY(QString codeHelpOtherComputer MEMBER codeHelpOtherComputer CONSTANT)
    Q_PROPERTY(QString claimHub MEMBER claimHub CONSTANT)
    Q_PROPERTY(QString back MEMBER back CONSTANT)

public:
    QString nameLabel;
    QString nameFootnote;
    QString namePrompt;
    QString addressLabel;
    QString addressPrompt;
    QString changeAddress; // the address line's "Change"
    QString codeLabel;
    QString codePrompt;
    QString forgetKeys;
    // The "Where do I find the code?" disclosure: its label, how long the code is kept, the
    // line before the command, the command, and the closing line.
    QString codeHelpLabel;
    QString codeHelpKept;
    QString codeHelpSignIn;
    QString codeHelpCommand;
    QString codeHelpOtherComputer;
    QString claimHub;
    QString back;

    static ClaimHubTexts make();
};

namespace ClaimHubPhase {
Q_NAMESPACE
QML_ELEMENT
enum Phase { Form, Claiming, Failed };
Q_ENUM_NS(Phase)
} // namespace ClaimHubPhase

namespace ClaimCodeArea {
Q_NAMESPACE
QML_ELEMENT
// What the form's third row shows: the hand-over fact, the read-code fact, the lookup's status,
// or the code entry.
enum Area { OverSSH, CodeRead, Looking, Entry };
Q_ENUM_NS(Area)
} // namespace ClaimCodeArea

class ClaimHubModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(StageCallbacks *callbacks READ callbacks WRITE setCallbacks NOTIFY inputsChanged)
    // The page's services and the app's hub store.
    Q_PROPERTY(WizardServices *services READ wizardServices WRITE setWizardServices NOTIFY inputsChanged)
    Q_PROPERTY(int phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(QString failureMessage READ failureMessage NOTIFY phaseChanged)
    Q_PROPERTY(QString memberName READ memberName WRITE setMemberName NOTIFY memberNameChanged)
    Q_PROPERTY(QString hostField READ hostField WRITE setHostField NOTIFY hostFieldChanged)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY codeChanged)
    Q_PROPERTY(bool showsAddress READ showsAddress WRITE setShowsAddress NOTIFY stateChanged)
    Q_PROPERTY(bool isLooking READ isLooking NOTIFY stateChanged)
    Q_PROPERTY(bool canClaimOverSSH READ canClaimOverSSH NOTIFY stateChanged)
    Q_PROPERTY(bool hasCode READ hasCode NOTIFY stateChanged)
    Q_PROPERTY(bool needsNoCodeEntry READ needsNoCodeEntry NOTIFY stateChanged)
    Q_PROPERTY(QString lookupProblem READ lookupProblem NOTIFY stateChanged)
    Q_PROPERTY(bool showsForgetKeys READ showsForgetKeys NOTIFY stateChanged)
    Q_PROPERTY(int codeArea READ codeArea NOTIFY stateChanged)
    Q_PROPERTY(QString codeFact READ codeFact NOTIFY stateChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY stateChanged)
    Q_PROPERTY(QString title READ title NOTIFY stateChanged)
    Q_PROPERTY(QString logsHost READ logsHost NOTIFY hostFieldChanged)
    Q_PROPERTY(bool showsAddressLine READ showsAddressLine NOTIFY stateChanged)
    Q_PROPERTY(QString addressLine READ addressLine NOTIFY hostFieldChanged)
    Q_PROPERTY(bool canClaim READ canClaim NOTIFY stateChanged)
    Q_PROPERTY(bool hasJourney READ hasJourney NOTIFY inputsChanged)
    Q_PROPERTY(int journey READ journeyValue NOTIFY inputsChanged)
    Q_PROPERTY(ClaimHubTexts texts READ texts CONSTANT)

public:
    explicit ClaimHubModel(QObject *parent = nullptr);
    ~ClaimHubModel() override;

    // The page's inputs come from its stage: host, port, prefilled code, journey.
    StageCallbacks *callbacks() const { return m_callbacks; }
    void setCallbacks(StageCallbacks *callbacks);
    HubStore *hubStore() const { return m_store; }
    void setHubStore(HubStore *store) { m_store = store; emit inputsChanged(); }
    void setServices(ClaimHubServices services);
    // Takes the page's services and the hub store from `services`.
    WizardServices *wizardServices() const;
    void setWizardServices(WizardServices *services);
    void setTiming(ClaimHubTiming timing) { m_timing = timing; }
    // This computer's name, sent as the device and the first member name. Until set, the model
    // asks the system once for it.
    void setDeviceName(const QString &name);
    // The record the set-up came from; deleted when the claim succeeds while the file still
    // holds exactly that record. Unless one is set here, the page takes it from its file when it
    // comes on screen: for the SSH journey "pending-pi-install.json" when its host is the stage's,
    // for the card journey "pending-first-boot.json"; none without a journey.
    void setPendingInstall(std::optional<PendingPiInstall> record);
    void setPendingCard(std::optional<SDPreparedCard> card);

    const WizardStage &stage() const { return m_stage; }
    int phase() const { return m_phase; }
    QString failureMessage() const { return m_failure; }
    QString memberName() const { return m_memberName; }
    void setMemberName(const QString &name);
    QString hostField() const { return m_hostField; }
    void setHostField(const QString &host);
    QString code() const { return m_code; }
    void setCode(const QString &code);
    bool showsAddress() const { return m_showsAddress; }
    void setShowsAddress(bool shows);
    bool isLooking() const { return m_isLooking; }
    bool canClaimOverSSH() const { return m_canClaimOverSSH; }
    bool hasCode() const;
    bool needsNoCodeEntry() const { return hasCode() || m_canClaimOverSSH; }
    QString lookupProblem() const { return m_lookupProblem.value_or(QString()); }
    bool hasLookupProblem() const { return m_lookupProblem.has_value(); }
    QStringList changedHostKeys() const { return m_changedHostKeys; }
    bool showsForgetKeys() const { return !m_changedHostKeys.isEmpty(); }
    std::optional<QString> foundCode() const { return m_foundCode; }
    QUuid claimID() const { return m_claimID; }
    int codeArea() const;
    QString codeFact() const;
    QString subtitle() const;
    QString title() const;
    QString logsHost() const;
    bool showsAddressLine() const;
    QString addressLine() const { return QStringLiteral("Your hub at ") + logsHost(); }
    bool canClaim() const;
    bool hasJourney() const { return m_stage.journey.has_value(); }
    int journeyValue() const { return m_stage.journeyValue(); }
    // A claimed hub that the store did not keep yet (its save is retried by Claim Hub).
    bool hasUnsavedHub() const { return m_unsaved.has_value(); }

    // Coming on screen: fills the address and the code from the inputs and starts the lookup.
    Q_INVOKABLE void appear();
    // The same, returning when the lookup has ended (for tests).
    QCoro::Task<> appearAndLookUp();
    // The Claim Hub action.
    Q_INVOKABLE void claim();
    // The "Forget the old key and try again" action.
    Q_INVOKABLE void forgetChangedKeysAndRetry();
    Q_INVOKABLE void back();

    // The lookup; returns when it has ended (tests await it, the page starts it by appear()).
    QCoro::Task<> lookUpPairingCode();
    // The claim task (claim() starts it); returns when it has ended.
    QCoro::Task<> claimTask();
    QCoro::Task<> forgetChangedKeysAndRetryTask();

    static ClaimHubTexts texts() { return ClaimHubTexts::make(); }

    // The page's message for a failed request of the code road.
    static QString claimErrorMessage(std::exception_ptr error);
    static QString noHubText(const QString &host);
    static QString alreadyOwnedText();
    static QString couldNotClaimText();
    static QString badAddressText();
    static QString myHomeName() { return QStringLiteral("My Home"); }

    static constexpr int kMinimumCodeLength = 8;
    static constexpr int kSavedPisProbed = 3;

signals:
    void inputsChanged();
    void phaseChanged();
    void memberNameChanged();
    void hostFieldChanged();
    void codeChanged();
    void stateChanged();

private:
    struct Unsaved
    {
        KnownHub hub;
        QString token;
    };

    ClaimHubServices services() const;
    std::optional<HubAPIClient> client(const QString &host, std::chrono::milliseconds timeout) const;
    // The id of the hub answering GET api/v1/hub at host (two tries), or nothing.
    QCoro::Task<std::optional<QString>> hubAnswers(QString host);
    // The host at which a hub answers, with its id: h, else a saved Pi.
    QCoro::Task<std::optional<std::pair<QString, QString>>> reachableHost(QString h);
    void setPhase(int phase, const QString &message = {});
    void takePendingRecord();
    void setFoundCode(const QString &code);
    QString cleanedName() const;
    static QString trimmedCode(const QString &code);

    // Parts of the claim. They touch the model only through `self`, which may be gone.
    static QCoro::Task<bool> claimOverSSH(QPointer<ClaimHubModel> self, ClaimContext &ctx);
    static QCoro::Task<> claimWithCode(QPointer<ClaimHubModel> self, ClaimContext &ctx);
    // Saves and reports; on refusal keeps the hub and token for the next Claim Hub.
    static QCoro::Task<> saveAndReport(QPointer<ClaimHubModel> self, ClaimContext &ctx, KnownHub hub, QString token);

    QPointer<StageCallbacks> m_callbacks;
    QPointer<WizardServices> m_wizardServices;
    QPointer<HubStore> m_store;
    WizardStage m_stage;
    ClaimHubServices m_services;
    ClaimHubTiming m_timing;
    std::optional<PendingPiInstall> m_pendingInstall;
    std::optional<SDPreparedCard> m_pendingCard;
    bool m_pendingGiven = false;
    QString m_deviceName;
    bool m_deviceNameSet = false;

    int m_phase = ClaimHubPhase::Form;
    QString m_failure;
    QString m_memberName;
    QString m_hostField;
    QString m_code;
    bool m_showsAddress = false;
    std::optional<QString> m_foundCode;
    std::optional<QString> m_lookupProblem;
    bool m_isLooking = false;
    QStringList m_changedHostKeys;
    bool m_canClaimOverSSH = false;
    QUuid m_claimID = QUuid::createUuid();
    std::optional<QString> m_probedHubID; // the hub the lookup found, meant by reader and claimer
    std::optional<Unsaved> m_unsaved;
    bool m_prefilledDropped = false; // the hub refused the handed-over code and none replaced it
    bool m_appeared = false;
};
