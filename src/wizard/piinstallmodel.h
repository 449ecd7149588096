#pragma once

// PiInstallModel: the wizard page that installs the hub on a running Pi over SSH. The user picks
// a machine (listed by the page's Pi finder, or typed), signs in once, learns why the machine is
// refused or what Corvel will do, and starts the install; the Pi then installs the hub by itself
// under systemd while the page's install monitor watches it until the hub can be claimed.
//
// The page owns its finder and its monitor. The finder runs only in the choose phase while the
// local network is clear; the monitor is started on appear for a resumed install and after each
// launch, and a launch always starts a fresh one, so an earlier install's failure never shows for
// the new one. Both stop when the page goes.
//
// The check (sign-in and preflight, then the key) and the launch run in tasks the page starts
// and does not wait for. A check answer that arrives after the phase left "checking" is dropped;
// nothing of a check or launch touches a page that has gone, except that a launch that did start
// the install still saves the pending record, so the install can be resumed from the picker.
//
// The Pi's password lives in this model alone: it is write-only from QML, reaches ssh only inside
// the sign-in target (whose password goes through the askpass hand-over), is never logged, saved
// or put in a sentence, and is emptied after a successful launch, when a pick changes the host,
// by "Choose another Pi" and when the page goes; each of these also forgets that the password
// was required and whether the app's key works, so what was learnt of one machine is never
// applied to another.

#include "connection/hubstore.h"
#include "connection/keyedrowsmodel.h"
#include "install/installlaunch.h"
#include "install/pendingpiinstall.h"
#include "install/preflight.h"
#include "install/sshinstallmonitor.h"
#include "provisioning/localnetworkaccess.h"
#include "provisioning/picandidatefinder.h"
#include "wizard/piinstallrules.h"
#include "wizard/piinstallwatchmodel.h"
#include "wizard/sdcardmodel.h"
#include "wizard/wizardmodel.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <optional>

class WizardServices;
Q_MOC_INCLUDE("wizard/wizardservices.h")

// What the page reaches outside itself. Unset members take the real services.
struct PiInstallServices
{
    using Preflight = std::function<QCoro::Task<SSHInstaller::Preflight>(SSHInstaller::Target, QPointer<QObject>)>;
    using Succeeds = std::function<QCoro::Task<bool>(SSHInstaller::Target, QString script, QPointer<QObject>)>;
    using Launch = std::function<QCoro::Task<SSHInstaller::LaunchOutcome>(SSHInstaller::Target, QString installID,
                                                                          bool addSudoersRule, QPointer<QObject>)>;
    using ForgetKeys = std::function<QCoro::Task<void>(QStringList hosts)>;
    using EnsureKey = std::function<QCoro::Task<std::optional<QString>>()>;
    using RememberPi = std::function<void(const KnownPi &)>;
    using SavePending = std::function<void(const PendingPiInstall &)>;
    using ClearPending = std::function<void()>;

    Preflight preflight;
    Succeeds succeeds;
    Launch launch;
    ForgetKeys forgetHostKeys;
    EnsureKey ensureKey;
    RememberPi rememberPi;                                  // known-pis.json
    SavePending savePending;                                // pending-pi-install.json
    ClearPending clearPending;
    std::function<std::optional<QString>(QString host)> knownUser; // the user remembered for a host
    std::function<QList<KnownPi>()> knownPis;
    std::function<PiCandidateFinder *(QObject *parent)> makeFinder;
    std::function<SSHInstallMonitor *(QObject *parent)> makeMonitor;
    std::function<void(const QUrl &)> openLink;
    std::function<QDateTime()> clock;
};

// The page's fixed texts, for the view.
struct PiInstallTexts
{
    Q_GADGET
    QML_VALUE_TYPE(piInstallTexts)
    Q_PROPERTY(QStringList tips MEMBER tips CONSTANT)
    Q_PROPERTY(QString searchAgain MEMBER searchAgain CONSTANT)
    Q_PROPERTY(QString dontSee MEMBER dontSee CONSTANT)
    Q_PROPERTY(QString dontSeeIntro MEMBER dontSeeIntro CONSTANT)
    Q_PROPERTY(QString addressLabel MEMBER addressLabel CONSTANT)
    Q_PROPERTY(QString addressFootnote MEMBER addressFootnote CONSTANT)
    Q_PROPERTY(QString addressPrompt MEMBER addressPrompt CONSTANT)
    Q_PROPERTY(QString continueLabel MEMBER continueLabel CONSTANT)
    Q_PROPERTY(QString sdCardInstead MEMBER sdCardInstead CONSTANT)
    Q_PROPERTY(QString userLabel MEMBER userLabel CONSTANT)
    Q_PROPERTY(QString userPrompt MEMBER userPrompt CONSTANT)
    Q_PROPERTY(QString passwordPrompt MEMBER passwordPrompt CONSTANT)
    Q_PROPERTY(QString checkAgain MEMBER checkAgain CONSTANT)
    Q_PROPERTY(QString chooseAnother MEMBER chooseAnother CONSTANT)
    Q_PROPERTY(QString getImager MEMBER getImager CONSTANT)
    Q_PROPERTY(QString zigbeeToggle MEMBER zigbeeToggle CONSTANT)
    Q_PROPERTY(QString zigbeeToggleNote MEMBER zigbeeToggleNote CONSTANT)
    Q_PROPERTY(QString deviceLabel MEMBER deviceLabel CONSTANT)
    Q_PROPERTY(QString whichDevice MEMBER whichDevice CONSTANT)
    Q_PROPERTY(QStringList whichDeviceParagraphs MEMBER whichDeviceParagraphs CONSTANT)
    Q_PROPERTY(QString installHub MEMBER installHub CONSTANT)
    Q_PROPERTY(QString whatCorvelWillDo MEMBER whatCorvelWillDo CONSTANT)
    Q_PROPERTY(QString whatsZigbee MEMBER whatsZigbee CONSTANT)
    Q_PROPERTY(QStringList zigbeeParagraphs MEMBER zigbeeParagraphs CONSTANT)
    Q_PROPERTY(QString back MEMBER back CONSTANT)
    Q_PROPERTY(QString localNetworkTitle MEMBER localNetworkTitle CONSTANT)
    Q_PROPERTY(QString localNetworkMessage MEMBER localNetworkMessage CONSTANT)

public:
    QStringList tips;
    QString searchAgain;
    QString dontSee;
    QString dontSeeIntro;
    QString addressLabel;
    QString addressFootnote;
    QString addressPrompt;
    QString continueLabel;
    QString sdCardInstead;
    QString userLabel;
    QString userPrompt;
    QString passwordPrompt;
    QString checkAgain;
    QString chooseAnother;
    QString getImager;
    QString zigbeeToggle;
    QString zigbeeToggleNote;
    QString deviceLabel;
    QString whichDevice;
    QStringList whichDeviceParagraphs;
    QString installHub;
    QString whatCorvelWillDo;
    QString whatsZigbee;
    QStringList zigbeeParagraphs;
    QString back;
    QString localNetworkTitle;
    QString localNetworkMessage;

    static PiInstallTexts make();
};

// The candidate rows of the choose phase, by host; they follow the finder and the saved hubs.
class PiInstallCandidatesModel : public KeyedRowsModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by PiInstallModel")
public:
    enum Role { HostRole = Qt::UserRole + 1, DisplayNameRole, StateRole, IconRole, IconColorRole, DetailRole,
                BadgeRole, BadgeToneRole, HasActionRole };
    using KeyedRowsModel::KeyedRowsModel;
    int count() const override { return int(m_rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void setRows(const QList<PiCandidateRow> &rows);
    const QList<PiCandidateRow> &rows() const { return m_rows; }

private:
    QList<PiCandidateRow> m_rows;
};

class PiInstallModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // Inputs.
    Q_PROPERTY(StageCallbacks *callbacks READ callbacks WRITE setCallbacks NOTIFY inputsChanged)
    // The page's services, the app's store and its network standing (none: clear).
    Q_PROPERTY(WizardServices *services READ wizardServices WRITE setWizardServices NOTIFY inputsChanged)

    // State.
    Q_PROPERTY(int phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(QString host READ host NOTIFY hostChanged)
    Q_PROPERTY(QString user READ user WRITE setUser NOTIFY userChanged)
    Q_PROPERTY(bool hasPassword READ hasPassword NOTIFY passwordChanged)
    Q_PROPERTY(QString signInProblem READ signInProblem NOTIFY problemsChanged)
    Q_PROPERTY(QString launchProblem READ launchProblem NOTIFY problemsChanged)
    Q_PROPERTY(bool hostKeyChanged READ hostKeyChanged NOTIFY problemsChanged)
    Q_PROPERTY(QString sudoNote READ sudoNote NOTIFY problemsChanged)
    Q_PROPERTY(bool passwordRequired READ passwordRequired NOTIFY signInChanged)
    Q_PROPERTY(bool usesCorvelKey READ usesCorvelKey NOTIFY signInChanged)
    Q_PROPERTY(bool standingClear READ standingClear NOTIFY standingChanged)
    Q_PROPERTY(SSHInstallMonitor *monitor READ monitor NOTIFY monitorChanged)
    // The launching and watching side: panel, notes, details and bottom bar.
    Q_PROPERTY(PiInstallWatchModel *watch READ watch CONSTANT)
    Q_PROPERTY(bool hasPending READ hasPending NOTIFY pendingChanged)
    Q_PROPERTY(QString pendingHost READ pendingHost NOTIFY pendingChanged)
    Q_PROPERTY(QString pendingUser READ pendingUser NOTIFY pendingChanged)
    Q_PROPERTY(QString pendingBoard READ pendingBoard NOTIFY pendingChanged)
    Q_PROPERTY(QDateTime startedAt READ startedAt NOTIFY pendingChanged)
    Q_PROPERTY(int journeyStep READ journeyStep NOTIFY stepChanged)
    Q_PROPERTY(bool backEnabled READ backEnabled NOTIFY phaseChanged)

    // Choose.
    Q_PROPERTY(PiInstallCandidatesModel *candidates READ candidates CONSTANT)
    Q_PROPERTY(int candidateCount READ candidateCount NOTIFY searchChanged)
    Q_PROPERTY(WizardPanelHead choosePanel READ choosePanel NOTIFY searchChanged)
    Q_PROPERTY(QString searchStatus READ searchStatus NOTIFY searchChanged)
    Q_PROPERTY(bool isSearching READ isSearching NOTIFY searchChanged)
    Q_PROPERTY(double searchProgress READ searchProgress NOTIFY searchChanged)
    Q_PROPERTY(PiInstallTexts texts READ texts CONSTANT)
    Q_PROPERTY(QString manualHost READ manualHost WRITE setManualHost NOTIFY manualHostChanged)
    Q_PROPERTY(bool canPickManualHost READ canPickManualHost NOTIFY manualHostChanged)

    // Sign-in.
    Q_PROPERTY(WizardPanelHead signInPanel READ signInPanel NOTIFY hostChanged)
    Q_PROPERTY(QString passwordLabel READ passwordLabel NOTIFY signInChanged)
    Q_PROPERTY(QString passwordFootnote READ passwordFootnote NOTIFY signInChanged)
    Q_PROPERTY(bool canStartCheck READ canStartCheck NOTIFY userChanged)
    Q_PROPERTY(QString checkingStatus READ checkingStatus NOTIFY hostChanged)
    Q_PROPERTY(QString launchingStatus READ launchingStatus NOTIFY userChanged)

    // Refusal and confirm.
    Q_PROPERTY(WizardPanelHead blockedPanel READ blockedPanel NOTIFY preflightChanged)
    Q_PROPERTY(QString preflightProblem READ preflightProblem NOTIFY preflightChanged)
    Q_PROPERTY(bool offersImager READ offersImager NOTIFY preflightChanged)
    Q_PROPERTY(QString piName READ piName NOTIFY preflightChanged)
    Q_PROPERTY(WizardPanelHead confirmPanel READ confirmPanel NOTIFY preflightChanged)
    Q_PROPERTY(QList<PiInstallFact> confirmNotes READ confirmNotes NOTIFY confirmChanged)
    Q_PROPERTY(bool showsZigbeeChoice READ showsZigbeeChoice NOTIFY preflightChanged)
    Q_PROPERTY(bool enableZigbee READ enableZigbee WRITE setEnableZigbee NOTIFY zigbeeChanged)
    Q_PROPERTY(QString zigbeeAdapter READ zigbeeAdapter WRITE setZigbeeAdapter NOTIFY zigbeeChanged)
    Q_PROPERTY(QList<PiRadioChoice> radioChoices READ radioChoices NOTIFY preflightChanged)
    Q_PROPERTY(bool hasCoordinator READ hasCoordinator NOTIFY preflightChanged)
    Q_PROPERTY(QList<PiInstallFact> whatCorvelWillDo READ whatCorvelWillDo NOTIFY confirmChanged)

public:
    explicit PiInstallModel(QObject *parent = nullptr);
    ~PiInstallModel() override;

    // The page's own services (the real ones until set); set before the callbacks and before
    // appear(). From QML they come with `services`.
    void setServices(PiInstallServices services);
    // Takes the page's struct (before appear() only), the store and the standing from `services`.
    WizardServices *wizardServices() const;
    void setWizardServices(WizardServices *services);

    StageCallbacks *callbacks() const { return m_callbacks; }
    // Seeds phase, pending record, host and user from the stage's install to resume (in QML once
    // the page's properties are all set, so that the seed reads the page's own services).
    void setCallbacks(StageCallbacks *callbacks);
    HubStore *hubStore() const { return m_store; }
    void setHubStore(HubStore *store);
    LocalNetworkAccess *localNetwork() const { return m_localNetwork; }
    void setLocalNetwork(LocalNetworkAccess *access);

    int phase() const { return m_phase; }
    PiInstallPhase::Phase phaseValue() const { return m_phase; }
    QString host() const { return m_host; }
    QString user() const { return m_user; }
    void setUser(const QString &user);
    bool hasPassword() const { return !m_password.isEmpty(); }
    // The password field's text; there is no way to read it back from QML.
    Q_INVOKABLE void setPassword(const QString &password);
    QString signInProblem() const { return m_signInProblem.value_or(QString()); }
    QString launchProblem() const { return m_launchProblem.value_or(QString()); }
    bool hostKeyChanged() const { return m_hostKeyChanged; }
    QString sudoNote() const { return m_sudoNote.value_or(QString()); }
    bool passwordRequired() const { return m_passwordRequired; }
    bool usesCorvelKey() const { return m_usesCorvelKey; }
    bool standingClear() const;
    SSHInstallMonitor *monitor() const { return m_monitor; }
    PiInstallWatchModel *watch() const { return m_watch; }
    PiCandidateFinder *finder() const { return m_finder; }
    const std::optional<PendingPiInstall> &pending() const { return m_pending; }
    bool hasPending() const { return m_pending.has_value(); }
    QString pendingHost() const { return m_pending ? m_pending->host : QString(); }
    QString pendingUser() const { return m_pending ? m_pending->user : QString(); }
    QString pendingBoard() const { return m_pending ? m_pending->boardText() : QString(); }
    QDateTime startedAt() const { return m_pending ? m_pending->startedAt : QDateTime(); }
    const std::optional<SSHInstaller::Preflight> &preflight() const { return m_preflight; }
    int journeyStep() const;
    bool backEnabled() const { return m_phase != PiInstallPhase::Checking && m_phase != PiInstallPhase::Launching; }

    PiInstallCandidatesModel *candidates() { return &m_candidates; }
    int candidateCount() const { return m_candidates.count(); }
    WizardPanelHead choosePanel() const { return PiInstallRules::choosePanel(m_candidates.count()); }
    QString searchStatus() const;
    bool isSearching() const { return m_finder && m_finder->isSearching(); }
    // The sweep's progress while searching and above 0, else -1 (no progress bar).
    double searchProgress() const;
    static PiInstallTexts texts() { return PiInstallTexts::make(); }
    QString manualHost() const { return m_manualHost; }
    void setManualHost(const QString &text);
    bool canPickManualHost() const { return !PiInstallRules::trimHost(m_manualHost).isEmpty(); }

    WizardPanelHead signInPanel() const { return PiInstallRules::signInPanel(m_host); }
    QString passwordLabel() const { return PiInstallRules::passwordLabel(m_passwordRequired); }
    QString passwordFootnote() const { return PiInstallRules::passwordFootnote(m_passwordRequired); }
    bool canStartCheck() const { return !PiInstallRules::trimHost(m_user).isEmpty(); }
    QString checkingStatus() const { return PiInstallRules::checkingStatus(m_host); }
    QString launchingStatus() const;

    WizardPanelHead blockedPanel() const;
    QString preflightProblem() const;
    bool offersImager() const;
    QString piName() const { return PiInstallRules::piName(m_preflight, m_host); }
    WizardPanelHead confirmPanel() const { return PiInstallRules::confirmPanel(piName()); }
    QList<PiInstallFact> confirmNotes() const;
    bool showsZigbeeChoice() const;
    bool enableZigbee() const { return m_enableZigbee; }
    void setEnableZigbee(bool enable);
    QString zigbeeAdapter() const { return m_zigbeeAdapter; }
    void setZigbeeAdapter(const QString &path);
    QList<PiRadioChoice> radioChoices() const;
    bool hasCoordinator() const;
    QList<PiInstallFact> whatCorvelWillDo() const;

    // The sign-in target now, with the given adapter (none: signing in).
    SSHInstaller::Target signInTarget(const QString &zigbeeAdapter = {}) const;

    // Lifecycle: the page came on screen / went; the standing is followed from setLocalNetwork.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();

    void classBegin() override { m_building = true; }
    void componentComplete() override;

    // Choose.
    Q_INVOKABLE void pick(const QString &host);
    Q_INVOKABLE void activateCandidate(const QString &host);
    Q_INVOKABLE void pickManualHost() { pick(m_manualHost); }
    Q_INVOKABLE void searchAgain();
    // Sign-in, refusal, confirm.
    Q_INVOKABLE void startCheck();
    Q_INVOKABLE void chooseAnotherPi();
    Q_INVOKABLE void install();
    Q_INVOKABLE void forgetHostKeysAndRetry();
    Q_INVOKABLE void openImagerDownload();
    // The bottom bar's Back: leaves the page while choosing, launching or watching; returns to the
    // choice of machine from the pages between.
    Q_INVOKABLE void goBack();
    // The watching page's requests.
    Q_INVOKABLE void signInAgain();
    Q_INVOKABLE void claimHub(const QString &host, const QString &code);
    Q_INVOKABLE void stopWatching();

    // The check and the launch as tasks (startCheck() and install() start them); for tests.
    static QCoro::Task<> checkPi(QPointer<PiInstallModel> self, SSHInstaller::Target target);
    static QCoro::Task<> launch(QPointer<PiInstallModel> self, PiInstallServices services, SSHInstaller::Target target,
                                QString installID, bool addSudoersRule, PendingPiInstall record);

signals:
    void inputsChanged();
    void phaseChanged();
    void hostChanged();
    void userChanged();
    void passwordChanged();
    // The model emptied the password: the field shows nothing any more.
    void passwordCleared();
    void problemsChanged();
    void signInChanged();
    void standingChanged();
    void monitorChanged();
    void pendingChanged();
    void stepChanged();
    void searchChanged();
    void manualHostChanged();
    void preflightChanged();
    void confirmChanged();
    void zigbeeChanged();

private:
    // The page is still there to update.
    static bool alive(const QPointer<PiInstallModel> &self) { return self && !self->m_gone; }
    static QCoro::Task<> authorizeKey(QPointer<PiInstallModel> self, SSHInstaller::Target target,
                                      SSHInstaller::Preflight preflight);
    static QCoro::Task<> forgetAndCheck(QPointer<PiInstallModel> self, QStringList hosts);
    void seedFromStage();
    void startIfAllowed();
    void standingMayHaveChanged();
    void refreshCandidates();
    void replaceMonitor();
    void forgetSecrets();
    void setPhase(PiInstallPhase::Phase phase);
    void setHost(const QString &host);
    void setProblems(std::optional<QString> signIn, std::optional<QString> launch, bool hostKeyChanged);
    void setSignIn(bool passwordRequired, bool usesCorvelKey);
    void setPreflight(std::optional<SSHInstaller::Preflight> preflight);
    void setPending(std::optional<PendingPiInstall> pending);
    QDateTime now() const;

    PiInstallServices m_services;
    QPointer<WizardServices> m_wizardServices;
    QPointer<StageCallbacks> m_callbacks;
    QPointer<HubStore> m_store;
    QPointer<LocalNetworkAccess> m_localNetwork;
    QMetaObject::Connection m_storeConnection;
    QMetaObject::Connection m_standingConnection;
    PiCandidateFinder *m_finder = nullptr;
    SSHInstallMonitor *m_monitor = nullptr;
    PiInstallWatchModel *m_watch = nullptr;
    PiInstallCandidatesModel m_candidates;

    PiInstallPhase::Phase m_phase = PiInstallPhase::Choose;
    QString m_host;
    QString m_user = QStringLiteral("pi");
    QString m_password;
    QString m_manualHost;
    std::optional<SSHInstaller::Preflight> m_preflight;
    std::optional<QString> m_signInProblem;
    bool m_hostKeyChanged = false;
    bool m_passwordRequired = false;
    bool m_usesCorvelKey = false;
    std::optional<QString> m_sudoNote;
    std::optional<QString> m_launchProblem;
    bool m_enableZigbee = false;
    QString m_zigbeeAdapter;
    std::optional<PendingPiInstall> m_pending;

    bool m_building = false; // made by QML, its properties not all set yet
    bool m_shown = false;
    bool m_gone = false;
    LocalNetworkAccess::Standing m_standing = LocalNetworkAccess::Standing::clear;
    int m_lastStep = 1;
};
