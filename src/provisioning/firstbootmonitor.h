#pragma once

// FirstBootMonitor follows a Raspberry Pi that boots from a card this computer prepared, from the
// moment the card leaves the computer until the hub on it answers.
//
// Nothing on the computer knows where that Pi is, what the network calls it or which account to
// use. The monitor therefore looks at the card's host name and at the candidates of the page's Pi
// finder, signs in to each with the app's own key (the card authorised it), and takes the machine
// whose card id file carries this card's id. From then on it polls that Pi with one fixed status
// script, feeds the first-boot log to an install checklist, judges whether the install runs,
// failed or finished, probes the hub from this computer, and finally reads the pairing code.
//
// Which hub is this card's hub: a hub counts only when its id equals the "hubid=" that a status
// poll of the card's own Pi reported, or, while no poll has reported one, when it is unclaimed
// and its id was not announced on the network when looking began. A household hub that answers
// somewhere on the LAN never ends the watch.
//
// Which Pi is this card's Pi: a machine of a hub this computer has claimed already (at a claimed
// hub's address, or whose hub answers with a claimed hub's id) is an earlier set-up's Pi. It is
// looked at last, never named in a sign-in problem, and taken only when it carries this card's id.
//
// Lifetime: the page creates one monitor and owns it. The check loop is a coroutine bound to the
// monitor: stop() and destroying the monitor end it at its next step and stop the ssh runs and
// hub requests it started. Actions (re-run, restart, forget keys, pairing code) are bound to the
// monitor and end when it goes. Nothing is thrown to the page: every problem is a published text.
//
// Timing: intervals, waits, time-outs and the clock are injectable, so tests never wait for real
// seconds. Every status run is limited by `Timing::statusTimeout`, so a host that accepts TCP
// and never speaks cannot freeze the loop. All of it runs on the main thread.

#include "install/installprogress.h"
#include "install/pairingcodereader.h"
#include "install/sshinstaller.h"
#include "provisioning/sdpreparedcard.h"
#include "records/hubinfo.h"
#include "records/hubs.h"
#include "records/picandidate.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class PiCandidateFinder;
class RemoteShell;

// The non-empty texts of `hosts` in first-seen order without repeats (exact comparison), at most 4.
QStringList distinctHosts(const QStringList &hosts);

class FirstBootMonitor : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Stage stage READ stage NOTIFY stageChanged)
    Q_PROPERTY(QString piHost READ piHostText NOTIFY piHostChanged)
    Q_PROPERTY(QString piUser READ piUserText NOTIFY piUserChanged)
    Q_PROPERTY(bool isSignedIn READ isSignedIn NOTIFY isSignedInChanged)
    Q_PROPERTY(bool isChecking READ isChecking NOTIFY isCheckingChanged)
    Q_PROPERTY(bool isActing READ isActing NOTIFY isActingChanged)
    Q_PROPERTY(int secondsUntilNextCheck READ secondsUntilNextCheck NOTIFY secondsUntilNextCheckChanged)
    Q_PROPERTY(QDateTime waitingSince READ waitingSinceValue NOTIFY waitingSinceChanged)
    Q_PROPERTY(QString signInProblem READ signInProblemText NOTIFY signInProblemChanged)
    Q_PROPERTY(bool hostKeyChanged READ hostKeyChanged NOTIFY hostKeyChangedChanged)
    Q_PROPERTY(QString hubUnreachableNote READ hubUnreachableNoteText NOTIFY hubUnreachableNoteChanged)
    Q_PROPERTY(bool isWaitingForTheHubToComeBack READ isWaitingForTheHubToComeBack NOTIFY isWaitingForTheHubToComeBackChanged)
    Q_PROPERTY(QString actionProblem READ actionProblemText NOTIFY actionProblemChanged)
    Q_PROPERTY(bool hasHubInfo READ hasHubInfo NOTIFY hubInfoChanged)
    Q_PROPERTY(QString hubID READ hubIDText NOTIFY hubInfoChanged)
    Q_PROPERTY(QString hubName READ hubNameText NOTIFY hubInfoChanged)
    Q_PROPERTY(QString hubHost READ hubHostText NOTIFY hubHostChanged)
    Q_PROPERTY(QString pairingCode READ pairingCodeText NOTIFY pairingCodeChanged)
    Q_PROPERTY(QString pairingCodeProblem READ pairingCodeProblemText NOTIFY pairingCodeProblemChanged)
    Q_PROPERTY(QStringList hubHints READ hubHints WRITE setHubHints NOTIFY hubHintsChanged)
    Q_PROPERTY(InstallProgress *progress READ progress CONSTANT)

public:
    enum class Stage {
        CardIn,       // the card is still in this computer; nothing is watched yet
        LookingForPi, // the card has left; looking for the Pi that booted from it
        Installing,   // the Pi was found (or a re-run started); its hub has not been reached yet
        Failed,       // the checklist holds an error text
        HubUp,        // this computer received the card's hub's info
    };
    Q_ENUM(Stage)

    // One parsed reply of the status script.
    struct Status
    {
        bool hasLog = false;              // "ours=1": the first-boot log exists
        std::optional<QString> cardID;    // the card id file's content without white space
        bool installed = false;           // "installed=1": the installed marker exists
        std::optional<QString> unitState; // systemd's word for the install unit
        bool hubAnswers = false;          // "hub=1": the hub answered on the Pi itself
        std::optional<QString> hubID;     // "hubid=": that hub's id, when it is a plain name
        std::optional<qint64> logTotal;   // the log's line count at the time of the run
        QStringList logLines;             // the log lines from the requested line on
        friend bool operator==(const Status &, const Status &) = default;
    };

    // What the pairing-code read answered: a code, or the paragraph why there is none.
    using PairingRead = PairingCodeReader::Outcome;
    // Reads the pairing code of the hub with `expectedHubID` at host as user; the read ends when
    // `owner` goes (throwing OperationCancelled).
    using PairingReader = PairingCodeReader::Reader;
    // PairingCodeReader::read, signing in with the app's key only.
    static PairingReader appPairingReader() { return PairingCodeReader::appReader(); }

    // What the monitor reads of the page's Pi finder. Built from a PiCandidateFinder by of();
    // tests script it. `alive` false means the finder is gone and nothing else is called.
    struct Finder
    {
        std::function<bool()> alive;
        std::function<QList<PiCandidate>()> candidates;
        std::function<bool()> isSearching;
        std::function<void()> start;
        std::function<void()> startSweep;

        static Finder of(PiCandidateFinder *finder);
    };

    struct Timing
    {
        std::chrono::milliseconds lookingInterval{15000};     // between checks while looking
        std::chrono::milliseconds lookingLongInterval{30000}; // ... once looking has lasted longLookAfter
        std::chrono::milliseconds longLookAfter{300000};
        std::chrono::milliseconds signedInInterval{5000};     // installing or failed, with a Pi
        std::chrono::milliseconds notSignedInInterval{10000}; // installing or failed, without one
        std::chrono::milliseconds tick{200};                  // countdown step
        std::chrono::milliseconds sweepSettle{300};           // before watching the finder's sweep
        std::chrono::milliseconds sweepPoll{250};
        std::chrono::milliseconds sweepLimit{45000};
        std::chrono::milliseconds statusTimeout{30000};       // one status run
        std::chrono::milliseconds otherMachineSkip{120000};   // a machine of another card is skipped
        std::chrono::milliseconds hubGrace{90000};            // a finished install's hub may be down
        double hubProbeTimeout = 4.0;                         // seconds
        int hubPort = 8420;
    };

    // The monitor's clock: now, and a sleep on a clock that counts during suspend that ends
    // early, throwing OperationCancelled, when its context goes (as sleepFor does).
    struct Clock
    {
        std::function<QDateTime()> now;
        std::function<QCoro::Task<>(std::chrono::milliseconds, QPointer<QObject> context)> sleep;
        static Clock system();
    };

    // Runs on the system's ssh, reads pairing codes with PairingCodeReader, and uses the system clock.
    explicit FirstBootMonitor(QObject *parent = nullptr);
    FirstBootMonitor(RemoteShell &shell, Timing timing, Clock clock, PairingReader pairingReader,
                     QObject *parent = nullptr);
    ~FirstBootMonitor() override;

    // ---- The status script and its reply
    static inline const QString kLogPath = QStringLiteral("/var/log/vantory-firstboot.log");
    static inline const QString kCardIDPath = QStringLiteral("/var/lib/vantory/corvel-card-id");
    static inline const QString kInstalledPath = QStringLiteral("/var/lib/vantory/installed");
    static inline const QString kInstallUnit = QStringLiteral("vantory-install.service");
    static inline const QString kRunHeader = QStringLiteral("=== Vantory install:");

    // The status script for log lines from `fromLine` (1-based; lower values count as 1) on.
    static QString statusScript(int fromLine);
    static Status parseStatus(const QString &output);
    // "network", "installer", then the hub install's steps; all pending.
    static QList<InstallStep> firstBootSteps();
    // True when the output of a failed ssh run shows that the server refused the sign-in.
    static bool signInFailure(const QString &output);

    // ---- Published fields
    Stage stage() const { return m_stage; }
    const std::optional<QString> &piHost() const { return m_piHost; }
    const std::optional<QString> &piUser() const { return m_piUser; }
    bool isSignedIn() const { return m_target.has_value(); }
    // A check of the loop or an action is running.
    bool isChecking() const { return m_isChecking; }
    // An action the user started (re-running the install, restarting the Pi, reading the pairing
    // code again) is running; the loop's own checks never set it. One action runs at a time:
    // another asked for meanwhile does nothing. An action asked for while the loop reads the Pi
    // runs at once: what that read reports of the run before the action is dropped, and the loop
    // checks again as soon as the action has run.
    bool isActing() const { return m_isActing; }
    int secondsUntilNextCheck() const { return m_secondsUntilNextCheck; }
    const std::optional<QDateTime> &waitingSince() const { return m_waitingSince; }
    const std::optional<QString> &signInProblem() const { return m_signInProblem; }
    bool hostKeyChanged() const { return m_hostKeyChanged; }
    const SSHInstaller::ChangedHostKeys &changedHostKeys() const { return m_changedHostKeys; }
    const std::optional<QString> &hubUnreachableNote() const { return m_hubUnreachableNote; }
    bool isWaitingForTheHubToComeBack() const { return m_waitingForHub; }
    const std::optional<QString> &actionProblem() const { return m_actionProblem; }
    const std::optional<HubInfo> &hubInfo() const { return m_hubInfo; }
    const std::optional<QString> &hubHost() const { return m_hubHost; }
    const std::optional<QString> &pairingCode() const { return m_pairingCode; }
    const std::optional<QString> &pairingCodeProblem() const { return m_pairingCodeProblem; }
    InstallProgress *progress() { return &m_progress; }

    // Hosts at which hubs are announced on the LAN; the page sets them (kept as distinctHosts()).
    QStringList hubHints() const { return m_hubHints; }
    void setHubHints(const QStringList &hosts);
    // The ids of the hubs announced on the LAN. Those announced when looking begins are never
    // taken for this card's hub on the strength of being unclaimed alone.
    void setAnnouncedHubIDs(const QStringList &hubIDs) { m_announcedHubIDs = hubIDs; }
    // The hubs this computer has claimed; the page keeps them current.
    void setClaimedHubs(const QList<KnownHub> &hubs);

    // True while a check loop runs.
    bool isWatching() const { return m_loop != nullptr; }

    // ---- Entry points
    // Stores the card and the finder; resumes watching when the monitor is past CardIn and
    // before HubUp and no loop runs.
    void watch(const SDPreparedCard &card, PiCandidateFinder *finder);
    void watch(const SDPreparedCard &card, Finder finder);
    // The card has left this computer: starts looking (only in CardIn).
    Q_INVOKABLE void beginLooking();
    // Ends the check loop and every ssh run and request it started. watch() may resume later.
    Q_INVOKABLE void stop();
    // Starts the install again on the signed-in Pi; returns at once. Does nothing without a Pi or
    // while another action runs.
    Q_INVOKABLE void rerunInstall();
    // Runs the next check at once (ends a running countdown); starts nothing by itself.
    Q_INVOKABLE void checkNow() { requestCheck(); }
    // Forgets why the last action failed, before the page starts another one.
    void clearActionProblem() { setActionProblem(std::nullopt); }
    // Restarts `target`'s Pi and looks for it again (nothing while another action runs).
    QCoro::Task<> rebootPi(SSHInstaller::Target target);
    // Forgets the identity keys ssh reported as changed and starts over with a clean slate: the
    // next check tries the machines already known at once, without waiting for a new sweep, and
    // what a check begun before found is dropped. With the hub up and no pairing code yet, the
    // code is read again at once.
    QCoro::Task<> forgetChangedHostKeys();
    // Reads the pairing code again (nothing while another action runs). With the hub up, a read
    // the loop still has under way is its last step: this one takes its place.
    QCoro::Task<> retryPairingCode();
    // The signed-in Pi, when one is held (host and user only).
    const std::optional<SSHInstaller::Target> &target() const { return m_target; }

    // The wait after a check, for the current stage and sign-in.
    std::chrono::milliseconds checkInterval() const;

    // ---- Texts
    static QString cannotSignInText(const QString &host);
    static QString serviceFailedText();
    static QString recordedFinishedText();
    static QString notEvenOnPiText();
    static QString differentNetworksText();
    static QString rerunFailedText();

signals:
    void stageChanged();
    void piHostChanged();
    void piUserChanged();
    void isSignedInChanged();
    void isCheckingChanged();
    void isActingChanged();
    void secondsUntilNextCheckChanged();
    void waitingSinceChanged();
    void signInProblemChanged();
    void hostKeyChangedChanged();
    void hubUnreachableNoteChanged();
    void isWaitingForTheHubToComeBackChanged();
    void actionProblemChanged();
    void hubInfoChanged();
    void hubHostChanged();
    void pairingCodeChanged();
    void pairingCodeProblemChanged();
    void hubHintsChanged();
    // The check loop ended (HubUp, stop() or the monitor going).
    void watchEnded();

private:
    using Loop = QPointer<QObject>;

    void startLoop();
    QCoro::Task<> runChecks(Loop loop);
    QCoro::Task<> check(Loop loop);
    QCoro::Task<> waitForNextCheck(Loop loop, std::chrono::milliseconds interval);
    QCoro::Task<> findPi(Loop loop);
    // Ends early when the slate changes (a forget).
    QCoro::Task<> waitForSweep(Loop loop, int slate);
    QStringList candidateHosts() const;
    QStringList candidateUsers() const;
    bool isFromCard(const QString &host, const Status &status) const;
    // A machine of a hub this computer has claimed: at a claimed hub's address, or the finder saw
    // a claimed hub's id answer there.
    bool isClaimedPi(const QString &host) const;
    // Skips `host` for a while; when it booted from another card, its address and hub are
    // never taken for this card's.
    void noteOtherMachine(const QString &host, const Status &status);
    bool looksLikeCardPi(const QString &host) const;
    void adopt(const SSHInstaller::Target &target);
    QCoro::Task<> poll(Loop loop, SSHInstaller::Target target);
    QCoro::Task<> judgeOutcome(Loop loop, Status status);
    void feedLog(const QStringList &lines);
    QCoro::Task<bool> probeHub(QPointer<QObject> owner, QString host);
    bool isThisCardsHub(const HubInfo &info) const;
    QCoro::Task<> probeHubHints(Loop loop);
    QCoro::Task<> readPairingCode(QPointer<QObject> owner);
    QCoro::Task<> runRerun(SSHInstaller::Target target);
    // Ends a running countdown at its next tick, or skips the next one when a check runs now.
    void requestCheck();
    void dropTarget();
    void noteChangedHosts(const QStringList &hosts);
    // The current slate: raised by forgetChangedHostKeys(), so what a check begun before found is
    // dropped.
    bool slateIs(int slate) const { return slate == m_slate; }

    template <typename T>
    void set(T &field, T value, void (FirstBootMonitor::*changed)())
    {
        if (field == value)
            return;
        field = std::move(value);
        emit(this->*changed)();
    }
    void setStage(Stage stage) { set(m_stage, stage, &FirstBootMonitor::stageChanged); }
    // isChecking is published as "the loop checks, or an action runs", so neither ending clears
    // it while the other goes on.
    void setLoopChecking(bool checking)
    {
        m_loopChecking = checking;
        publishChecking();
    }
    void setActing(bool acting)
    {
        set(m_isActing, acting, &FirstBootMonitor::isActingChanged);
        publishChecking();
    }
    void publishChecking() { set(m_isChecking, m_loopChecking || m_isActing, &FirstBootMonitor::isCheckingChanged); }
    void setSignInProblem(std::optional<QString> text) { set(m_signInProblem, std::move(text), &FirstBootMonitor::signInProblemChanged); }
    void setHostKeyChanged(bool changed) { set(m_hostKeyChanged, changed, &FirstBootMonitor::hostKeyChangedChanged); }
    void setHubUnreachableNote(std::optional<QString> text) { set(m_hubUnreachableNote, std::move(text), &FirstBootMonitor::hubUnreachableNoteChanged); }
    void setWaitingForHub(bool waiting) { set(m_waitingForHub, waiting, &FirstBootMonitor::isWaitingForTheHubToComeBackChanged); }
    void setActionProblem(std::optional<QString> text) { set(m_actionProblem, std::move(text), &FirstBootMonitor::actionProblemChanged); }
    void setPairingCode(std::optional<QString> code) { set(m_pairingCode, std::move(code), &FirstBootMonitor::pairingCodeChanged); }
    void setPairingCodeProblem(std::optional<QString> text) { set(m_pairingCodeProblem, std::move(text), &FirstBootMonitor::pairingCodeProblemChanged); }
    void setSeconds(int seconds) { set(m_secondsUntilNextCheck, seconds, &FirstBootMonitor::secondsUntilNextCheckChanged); }

    QString piHostText() const { return m_piHost.value_or(QString()); }
    QString piUserText() const { return m_piUser.value_or(QString()); }
    QDateTime waitingSinceValue() const { return m_waitingSince.value_or(QDateTime()); }
    QString signInProblemText() const { return m_signInProblem.value_or(QString()); }
    QString hubUnreachableNoteText() const { return m_hubUnreachableNote.value_or(QString()); }
    QString actionProblemText() const { return m_actionProblem.value_or(QString()); }
    bool hasHubInfo() const { return m_hubInfo.has_value(); }
    QString hubIDText() const { return m_hubInfo ? m_hubInfo->hubId : QString(); }
    QString hubNameText() const { return m_hubInfo ? m_hubInfo->name : QString(); }
    QString hubHostText() const { return m_hubHost.value_or(QString()); }
    QString pairingCodeText() const { return m_pairingCode.value_or(QString()); }
    QString pairingCodeProblemText() const { return m_pairingCodeProblem.value_or(QString()); }

    RemoteShell &m_shell;
    Timing m_timing;
    Clock m_clock;
    PairingReader m_readPairingCode;

    Stage m_stage = Stage::CardIn;
    std::optional<QString> m_piHost;
    std::optional<QString> m_piUser;
    bool m_isChecking = false;
    bool m_isActing = false;
    bool m_loopChecking = false;
    int m_secondsUntilNextCheck = 0;
    std::optional<QDateTime> m_waitingSince;
    std::optional<QString> m_signInProblem;
    bool m_hostKeyChanged = false;
    SSHInstaller::ChangedHostKeys m_changedHostKeys;
    std::optional<QString> m_hubUnreachableNote;
    bool m_waitingForHub = false;
    std::optional<QString> m_actionProblem;
    std::optional<HubInfo> m_hubInfo;
    std::optional<QString> m_hubHost;
    std::optional<QString> m_pairingCode;
    std::optional<QString> m_pairingCodeProblem;

    InstallProgress m_progress;
    // The running loop's context: its ssh runs and requests are bound to it, and deleting it
    // (stop()) ends them and the loop. Null when no loop runs.
    QObject *m_loop = nullptr;
    bool m_loopEndedAtHub = false;
    Finder m_finder;
    std::optional<SDPreparedCard> m_card;
    std::optional<SSHInstaller::Target> m_target;
    std::optional<QDateTime> m_nextCheckAt;
    bool m_checkRequested = false;
    std::optional<QDateTime> m_hubUnreachableSince;
    int m_nextLogLine = 1;
    int m_installRuns = 0;
    // Counts the restarts of the install or the Pi started from here: a status read or hub probe
    // begun before one tells of the old run.
    int m_restarts = 0;
    int m_consecutiveFailures = 0;
    QSet<QString> m_refusedPairs;
    QHash<QString, QDateTime> m_otherMachines;
    // Machines that reported another card's id, and the hub ids they reported.
    QSet<QString> m_otherCardHosts;
    QSet<QString> m_otherCardHubIDs;
    QStringList m_hubHints;
    QStringList m_announcedHubIDs;
    QSet<QString> m_claimedHosts;
    QSet<QString> m_claimedHubIDs;
    int m_slate = 0;
    // The next pass looks at the machines already known without a new sweep.
    bool m_skipNextSweep = false;
    // The hub ids announced when looking began, and the hub id the card's Pi last reported.
    QSet<QString> m_hubIDsBeforeLooking;
    std::optional<QString> m_reportedHubID;
};
