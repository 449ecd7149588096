#pragma once

// SDFirstBootModel: the first-boot page of the wizard. After a card was prepared (or resumed),
// it asks the user to take the card out, notices when it has left this computer, follows the Pi
// through its first boot with a FirstBootMonitor until the card's hub answers, and hands that
// hub to the claim stage.
//
// The page owns its card service, its Pi finder and its monitor for its whole life and runs them
// only while it is shown (appear() to disappear()): the disks are followed, the finder searches,
// the monitor's check loop runs and the card-removal poll ticks only then. Work a button started
// (an eject, a restart of the Pi, a pairing-code read) may end after the page went; it then
// touches nothing of the page.
//
// Which card is this card: device names are reused by the next disk, and every Raspberry Pi OS
// card mounts at the same ".../bootfs". A boot volume is this card's only when it carries the
// record's card id (or, for a record without one, has the same device and volume name). The eject
// button acts only on a disk on which this page saw such a volume and which has not left since;
// the card counts as mounted only while a mount at its folder sits on its own device.
//
// Every rule and sentence is SDFirstBootRules's over a snapshot of what the page watches; the
// model publishes them with one `changed` signal.

#include "connection/bonjourbrowser.h"
#include "connection/hubstore.h"
#include "provisioning/firstbootmonitor.h"
#include "provisioning/localnetworkaccess.h"
#include "provisioning/picandidatefinder.h"
#include "provisioning/sdcarddisks.h"
#include "provisioning/sdcardservice.h"
#include "provisioning/sdpreparedcard.h"
#include "wizard/sdfirstbootrules.h"
#include "wizard/wizardmodel.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class WizardServices;
Q_MOC_INCLUDE("wizard/wizardservices.h")

// The page's fixed texts, for the view.
struct SDFirstBootTexts
{
    Q_GADGET
    QML_VALUE_TYPE(sdFirstBootTexts)
    Q_PROPERTY(QString retryInstall MEMBER retryInstall CONSTANT)
    Q_PROPERTY(QString restartPi MEMBER restartPi CONSTANT)
    Q_PROPERTY(QString claimHub MEMBER claimHub CONSTANT)
    Q_PROPERTY(QString claimCaption MEMBER claimCaption CONSTANT)
    Q_PROPERTY(QString ownerNote MEMBER ownerNote CONSTANT)
    Q_PROPERTY(QString readCodeAgain MEMBER readCodeAgain CONSTANT)
    Q_PROPERTY(QString pairingCodeCommand MEMBER pairingCodeCommand CONSTANT)
    Q_PROPERTY(QString forgetKeys MEMBER forgetKeys CONSTANT)
    Q_PROPERTY(QString watchLogLabel MEMBER watchLogLabel CONSTANT)
    Q_PROPERTY(QString overdue MEMBER overdue CONSTANT)
    Q_PROPERTY(QString radioNote MEMBER radioNote CONSTANT)
    Q_PROPERTY(QString adviceLabel MEMBER adviceLabel CONSTANT)
    Q_PROPERTY(QStringList tips MEMBER tips CONSTANT)
    Q_PROPERTY(QString terminalLabel MEMBER terminalLabel CONSTANT)
    Q_PROPERTY(QString changesLabel MEMBER changesLabel CONSTANT)
    Q_PROPERTY(QString stop MEMBER stop CONSTANT)
    Q_PROPERTY(QString discardTitle MEMBER discardTitle CONSTANT)
    Q_PROPERTY(QString discardMessage MEMBER discardMessage CONSTANT)
    Q_PROPERTY(QString discardConfirm MEMBER discardConfirm CONSTANT)
    Q_PROPERTY(QString discardKeep MEMBER discardKeep CONSTANT)
    Q_PROPERTY(QString accessTitle MEMBER accessTitle CONSTANT)
    Q_PROPERTY(QString accessMessage MEMBER accessMessage CONSTANT)

public:
    QString retryInstall;
    QString restartPi;
    QString claimHub;
    QString claimCaption;
    QString ownerNote;
    QString readCodeAgain;
    QString pairingCodeCommand;
    QString forgetKeys;
    QString watchLogLabel;
    QString overdue;
    QString radioNote;
    QString adviceLabel;
    QStringList tips;
    QString terminalLabel;
    QString changesLabel;
    QString stop;
    QString discardTitle;
    QString discardMessage;
    QString discardConfirm;
    QString discardKeep;
    QString accessTitle;
    QString accessMessage;

    static SDFirstBootTexts make();
};

class SDFirstBootModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(StageCallbacks *callbacks READ callbacks WRITE setCallbacks NOTIFY inputsChanged)
    // The page's services, the app's browser and its network standing (none: clear).
    Q_PROPERTY(WizardServices *services READ wizardServices WRITE setWizardServices NOTIFY inputsChanged)
    Q_PROPERTY(QStringList narration READ narration NOTIFY inputsChanged)
    Q_PROPERTY(InstallProgress *progress READ progress NOTIFY inputsChanged)
    Q_PROPERTY(SDFirstBootTexts texts READ texts CONSTANT)

    Q_PROPERTY(bool accessIsClear READ accessIsClear NOTIFY changed)
    Q_PROPERTY(int currentStep READ currentStep NOTIFY changed)
    Q_PROPERTY(int panel READ panel NOTIFY changed)
    Q_PROPERTY(int stage READ stageValue NOTIFY changed)
    Q_PROPERTY(WizardPanelHead head READ head NOTIFY changed)

    Q_PROPERTY(bool canEject READ canEject NOTIFY changed)
    Q_PROPERTY(bool isEjecting READ isEjecting NOTIFY changed)
    Q_PROPERTY(QString ejectButtonTitle READ ejectButtonTitle NOTIFY changed)
    Q_PROPERTY(QString ejectHint READ ejectHint NOTIFY changed)
    Q_PROPERTY(QString ejectNote READ ejectNoteText NOTIFY changed)

    Q_PROPERTY(bool isChecking READ isChecking NOTIFY changed)
    Q_PROPERTY(bool isActing READ isActing NOTIFY changed)
    Q_PROPERTY(int watchMode READ watchMode NOTIFY changed)
    Q_PROPERTY(QString statusLabel READ statusLabel NOTIFY changed)
    Q_PROPERTY(QString statusActionLabel READ statusActionLabel NOTIFY changed)
    Q_PROPERTY(QVariant statusProgress READ statusProgress NOTIFY changed)
    // Ticks by itself while it counts the time since looking began, whatever the checks are doing.
    Q_PROPERTY(QString watchCaption READ watchCaption NOTIFY watchCaptionChanged)
    Q_PROPERTY(bool showsSummaryBar READ showsSummaryBar NOTIFY changed)
    Q_PROPERTY(QString failedText READ failedText NOTIFY changed)

    Q_PROPERTY(QString capabilitiesFact READ capabilitiesFact NOTIFY changed)
    Q_PROPERTY(bool showsRadioNote READ showsRadioNote NOTIFY changed)
    Q_PROPERTY(bool showsClaimCaption READ showsClaimCaption NOTIFY changed)
    Q_PROPERTY(int handOverNote READ handOverNote NOTIFY changed)
    Q_PROPERTY(QString pairingHelpText READ pairingHelpText NOTIFY changed)

    Q_PROPERTY(bool hasProblems READ hasProblems NOTIFY changed)
    Q_PROPERTY(QString signInProblem READ signInProblem NOTIFY changed)
    Q_PROPERTY(bool showsForgetKeys READ showsForgetKeys NOTIFY changed)
    Q_PROPERTY(QStringList watchLogCommand READ watchLogCommand NOTIFY changed)
    Q_PROPERTY(QString hubUnreachableNote READ hubUnreachableNote NOTIFY changed)
    Q_PROPERTY(QString actionProblem READ actionProblem NOTIFY changed)
    Q_PROPERTY(bool stepIsOverdue READ stepIsOverdue NOTIFY changed)

    Q_PROPERTY(bool hasDetails READ hasDetails NOTIFY changed)
    Q_PROPERTY(bool showsAdvice READ showsAdvice NOTIFY changed)
    Q_PROPERTY(bool showsInstallDetails READ showsInstallDetails NOTIFY changed)
    Q_PROPERTY(QString stepsLabel READ stepsLabel NOTIFY changed)
    Q_PROPERTY(bool stepsStartOpen READ stepsStartOpen NOTIFY changed)
    Q_PROPERTY(bool hasLog READ hasLog NOTIFY changed)
    Q_PROPERTY(QStringList logLines READ logLines NOTIFY changed)
    Q_PROPERTY(QStringList terminalCommands READ terminalCommands NOTIFY changed)

    Q_PROPERTY(QString backTitle READ backTitle NOTIFY changed)
    Q_PROPERTY(bool showsStop READ showsStop NOTIFY changed)
    Q_PROPERTY(bool showsDiscard READ showsDiscard NOTIFY changed)

public:
    using Stage = FirstBootMonitor::Stage;

    // A mounted filesystem as the system lists it: its folder and its device ("/dev/sdb1").
    struct MountedVolume
    {
        QString rootPath;
        QString device;
    };

    // What the page reaches the outside through; tests hand in their own.
    struct Services
    {
        // The disk source of the card service; not owned. Null: the system's UDisks2, owned.
        DiskSource *disks = nullptr;
        std::function<PiCandidateFinder *(QObject *parent)> makeFinder;
        std::function<FirstBootMonitor *(QObject *parent)> makeMonitor;
        // The filesystems mounted now (QStorageInfo::mountedVolumes()).
        std::function<QList<MountedVolume>()> mountedVolumes;
        std::function<QDateTime()> now;
        // The page's sleeps: the card-removal poll's, and the caption's until its time changes; a
        // cancelled sleep simply ends early.
        std::function<QCoro::Task<>(std::chrono::milliseconds)> sleep;
        std::chrono::milliseconds removalInterval{400};
        // The app's private key when it can be read (CorvelKey::existingPath()).
        std::function<std::optional<QString>()> keyPath;

        static Services system();
    };

    // A page with the system's services, until others are handed in (from QML: `services`).
    explicit SDFirstBootModel(QObject *parent = nullptr);
    explicit SDFirstBootModel(Services services, QObject *parent = nullptr);
    ~SDFirstBootModel() override;

    // ---- Inputs
    // Builds the card service, finder and monitor anew over `services`; before appear() only
    // (a shown page keeps the ones it runs).
    void setServices(Services services);
    // Takes the page's services (before appear() only), the browser and the standing from
    // `services`.
    WizardServices *wizardServices() const;
    void setWizardServices(WizardServices *services);
    StageCallbacks *callbacks() const { return m_callbacks; }
    // Also takes the stage's card, when the stage carries one.
    void setCallbacks(StageCallbacks *callbacks);
    void setCard(const SDPreparedCard &card);
    const SDPreparedCard &card() const { return m_card; }
    // What preparing the card changed, one line each.
    QStringList narration() const { return m_card.narration; }
    BonjourBrowser *browser() const { return m_browser; }
    void setBrowser(BonjourBrowser *browser);
    // The hubs this computer has claimed: their machines are never taken for this card's Pi.
    void setHubStore(HubStore *store);
    // Null: access counts as clear (as it always is on Linux).
    void setLocalNetwork(LocalNetworkAccess *access);

    SDCardService *cardService() const { return m_service; }
    PiCandidateFinder *finder() const { return m_finder; }
    FirstBootMonitor *monitor() const { return m_monitor; }
    InstallProgress *progress() const { return m_monitor->progress(); }
    static SDFirstBootTexts texts() { return SDFirstBootTexts::make(); }

    // ---- Derived values
    FirstBootSnapshot snapshot() const;
    bool accessIsClear() const;
    bool cardVolumeIsListed() const { return m_listedVolume.has_value(); }
    bool cardIsAttached() const;
    bool cardVolumeIsMounted() const;
    bool piHasBeenSeen() const { return SDFirstBootRules::piHasBeenSeen(snapshot()); }
    int currentStep() const { return SDFirstBootRules::currentStep(snapshot()); }
    int panel() const { return SDFirstBootRules::panel(snapshot()); }
    int stageValue() const { return int(m_monitor->stage()); }
    WizardPanelHead head() const { return SDFirstBootRules::panelHead(snapshot()); }

    // The disk the eject button acts on, while there is one.
    std::optional<QString> ejectableDisk() const;
    bool canEject() const { return ejectableDisk().has_value(); }
    bool isEjecting() const { return m_isEjecting; }
    QString ejectButtonTitle() const { return SDFirstBootRules::ejectButtonTitle(m_card.volumeName); }
    QString ejectHint() const;
    const std::optional<QString> &ejectNote() const { return m_ejectNote; }

    // The status row spins while the monitor checks or acts.
    bool isChecking() const { return m_monitor->isChecking(); }
    // An action the user started is running: "Try the install again", "Restart the Pi" and "Read
    // the code again" wait for it. The monitor's own checks never disable them.
    bool isActing() const { return m_monitor->isActing(); }
    int watchMode() const { return SDFirstBootRules::watchMode(snapshot()); }
    QString statusLabel() const { return SDFirstBootRules::statusLabel(snapshot()); }
    QString statusActionLabel() const { return SDFirstBootRules::statusActionLabel(snapshot()); }
    QVariant statusProgress() const;
    QString watchCaption() const { return SDFirstBootRules::watchCaption(snapshot()); }
    bool showsSummaryBar() const { return SDFirstBootRules::showsSummaryBar(snapshot()); }
    QString failedText() const { return m_monitor->progress()->errorText().value_or(QString()); }

    QString capabilitiesFact() const { return SDFirstBootRules::capabilitiesFact(snapshot()).value_or(QString()); }
    bool showsRadioNote() const { return SDFirstBootRules::showsRadioNote(snapshot()); }
    bool showsClaimCaption() const { return SDFirstBootRules::showsClaimCaption(snapshot()); }
    int handOverNote() const { return SDFirstBootRules::handOverNote(snapshot()); }
    QString pairingHelpText() const { return SDFirstBootRules::pairingHelpText(snapshot()); }

    bool hasProblems() const { return SDFirstBootRules::hasProblems(snapshot()); }
    QString signInProblem() const { return m_monitor->signInProblem().value_or(QString()); }
    bool showsForgetKeys() const { return m_monitor->signInProblem() && m_monitor->hostKeyChanged(); }
    // With a sign-in problem and no changed key: the command for the best host known; empty
    // when no host is known or the host does not pass the host name rule.
    QStringList watchLogCommand() const;
    QString hubUnreachableNote() const { return m_monitor->hubUnreachableNote().value_or(QString()); }
    QString actionProblem() const { return m_monitor->actionProblem().value_or(QString()); }
    bool stepIsOverdue() const { return SDFirstBootRules::stepIsOverdue(snapshot()); }

    bool hasDetails() const { return SDFirstBootRules::hasDetails(snapshot()); }
    bool showsAdvice() const { return SDFirstBootRules::showsAdvice(snapshot()); }
    bool showsInstallDetails() const { return SDFirstBootRules::hasInstallDetails(snapshot()); }
    QString stepsLabel() const { return SDFirstBootRules::stepsLabel(snapshot()); }
    bool stepsStartOpen() const { return m_monitor->stage() == Stage::Failed; }
    bool hasLog() const { return !m_monitor->progress()->log().isEmpty(); }
    QStringList logLines() const { return m_monitor->progress()->log(); }
    QStringList terminalCommands() const { return SDFirstBootRules::terminalCommands(snapshot()).value_or(QStringList()); }

    QString backTitle() const { return SDFirstBootRules::backTitle(m_monitor->stage()); }
    bool showsStop() const { return SDFirstBootRules::showsStop(m_monitor->stage()); }
    bool showsDiscard() const { return m_showsDiscard; }

    // ---- Lifecycle
    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();
    bool isShown() const { return m_shown; }
    // True while the card-removal poll runs.
    bool isWaitingForCardRemoval() const { return m_removalRunning; }

    // ---- Actions
    Q_INVOKABLE void ejectCard();
    Q_INVOKABLE void checkNow();
    Q_INVOKABLE void retryInstall();
    // Hands the card's hub to the claim stage; only once the monitor has it up. The pending card
    // stays on record until the claim succeeds.
    Q_INVOKABLE void claimHub();
    Q_INVOKABLE void restartPi();
    Q_INVOKABLE void readCodeAgain();
    Q_INVOKABLE void resetHostKeys();
    Q_INVOKABLE void askToStop();
    Q_INVOKABLE void dismissStop();
    // "Stop setting it up": the pending card is forgotten, then back to the picker.
    Q_INVOKABLE void forgetCard();
    Q_INVOKABLE void back();

    // Attaches the card to the monitor while access is clear, with the announced hubs as hints.
    void startWatching();

signals:
    void inputsChanged();
    void changed();
    void watchCaptionChanged();
    // The eject that ejectCard() started has ended (its note is set).
    void ejectFinished();

private:
    void init();
    void tearDown();
    void connectMonitor();
    void cardListsChanged();
    bool isThisCard(const SDBootVolume &volume) const;
    void hubsChanged();
    void claimedHubsChanged();
    void standingChanged();
    void startRemovalWatch();
    QCoro::Task<> waitForCardRemoval(quint64 generation);
    QString ejectNoteText() const { return m_ejectNote.value_or(QString()); }
    void update();
    // Publishes the caption when its text changed, and keeps it ticking while it counts time.
    void publishCaption();
    QCoro::Task<> tickCaption(quint64 generation);

    Services m_services;
    QPointer<WizardServices> m_wizardServices;
    std::unique_ptr<DiskSource> m_ownedSource;
    SDCardService *m_service = nullptr;
    PiCandidateFinder *m_finder = nullptr;
    FirstBootMonitor *m_monitor = nullptr;

    QPointer<StageCallbacks> m_callbacks;
    SDPreparedCard m_card;
    QPointer<BonjourBrowser> m_browser;
    QMetaObject::Connection m_browserConnection;
    QPointer<HubStore> m_hubStore;
    QMetaObject::Connection m_storeConnection;
    QPointer<LocalNetworkAccess> m_localNetwork;
    QMetaObject::Connection m_accessConnection;
    bool m_wasClear = true;
    LocalNetworkAccess::Standing m_lastStanding = LocalNetworkAccess::Standing::clear;

    // This card's boot volume as the service lists it now, and the disk this page saw it on
    // (with the filesystem's UUID), kept until that disk leaves the list.
    std::optional<SDBootVolume> m_listedVolume;
    struct SeenDisk
    {
        QString disk;
        std::optional<QString> volumeUUID;
    };
    std::optional<SeenDisk> m_seenDisk;

    bool m_isEjecting = false;
    std::optional<QString> m_ejectNote;
    bool m_showsDiscard = false;
    bool m_shown = false;
    bool m_disksListed = false; // the card service has answered since the page appeared
    bool m_removalRunning = false;
    quint64 m_removalGeneration = 0; // raised to end the running card-removal poll
    QString m_caption;
    bool m_captionTicking = false;
    quint64 m_captionGeneration = 0; // raised to end the running caption ticks
};
