#pragma once

#include "install/installlaunch.h"
#include "install/installprogress.h"
#include "install/pairingcodereader.h"
#include "install/pendingpiinstall.h"
#include "install/remotestatusreport.h"
#include "install/sshinstaller.h"
#include "records/hubinfo.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class RemoteShell;

// Follows an install that was handed to systemd on a Pi, for the SSH install
// screen: polls the Pi over SSH with the install status script, makes sure the
// machine that answers carries this install's id, feeds new log lines to the
// checklist, notices an install that failed or vanished, notices when the hub
// answers this computer, and then reads the hub's pairing code.
//
// The watch loop is a coroutine that belongs to the monitor: stop() ends it at
// once (a running ssh run or hub request is aborted), and so does destroying the
// monitor (with its page). Once the hub is up it goes on reading the install log,
// so that the checklist, the board's facts and a failure of the steps left reach
// the screen, and ends by itself when the log ends or reports a failure, or after
// Timing::followAfterHubUp. The stage stays HubUp meanwhile: the hub can be claimed
// from the moment it answers. Every ssh run and hub request of the loop is bound to
// the loop, those of the actions (try again, forget the key, read the code again)
// to the monitor.
//
// A hub only counts as this install's hub when it carries the hub id that a
// verified status poll reported for the Pi; before any poll reported one, only an
// unclaimed hub counts. Another machine's hub at the address changes nothing.
//
// Intervals, the grace period, time-outs, the hub port and the clock are
// injectable (Timing, setClock), and so are the ssh shell and the SSH jobs
// (Services), so tests drive it without real seconds.
class SSHInstallMonitor : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Stage stage READ stage NOTIFY stageChanged)
    Q_PROPERTY(bool isChecking READ isChecking NOTIFY checkingChanged)
    Q_PROPERTY(bool isActing READ isActing NOTIFY checkingChanged)
    Q_PROPERTY(int secondsUntilNextCheck READ secondsUntilNextCheck NOTIFY countdownChanged)
    Q_PROPERTY(bool isSignedIn READ isSignedIn NOTIFY changed)
    Q_PROPERTY(QString piHost READ piHostText NOTIFY changed)
    Q_PROPERTY(QString piUser READ piUserText NOTIFY changed)
    Q_PROPERTY(QDateTime startedAt READ startedAtValue NOTIFY changed)
    Q_PROPERTY(QString knownBoard READ knownBoardText NOTIFY changed)
    Q_PROPERTY(QString signInProblem READ signInProblemText NOTIFY changed)
    Q_PROPERTY(bool hostKeyChanged READ hostKeyChanged NOTIFY changed)
    Q_PROPERTY(QString identityProblem READ identityProblemText NOTIFY changed)
    Q_PROPERTY(QString hubUnreachableNote READ hubUnreachableNoteText NOTIFY changed)
    Q_PROPERTY(bool isWaitingForTheHubToComeBack READ isWaitingForTheHubToComeBack NOTIFY changed)
    Q_PROPERTY(QString actionProblem READ actionProblemText NOTIFY changed)
    Q_PROPERTY(QString hubHost READ hubHostText NOTIFY changed)
    Q_PROPERTY(QString hubName READ hubNameText NOTIFY changed)
    Q_PROPERTY(QString pairingCode READ pairingCodeText NOTIFY changed)
    Q_PROPERTY(QString pairingCodeProblem READ pairingCodeProblemText NOTIFY changed)
    Q_PROPERTY(InstallProgress *progress READ progress CONSTANT)

public:
    enum class Stage { Installing, Failed, HubUp };
    Q_ENUM(Stage)

    struct Timing
    {
        std::chrono::milliseconds signedInInterval{5000};   // between checks with a verified Pi
        std::chrono::milliseconds signedOutInterval{10000}; // between checks without one
        std::chrono::milliseconds tick{200};                // countdown step
        std::chrono::milliseconds hubGrace{90000};          // a finished install's hub may be down this long
        std::chrono::milliseconds statusTimeout{30000};     // one status run over ssh
        std::chrono::milliseconds followAfterHubUp{120000}; // the log is read this long after the hub answers
        double probeTimeoutSeconds = 4.0;                   // one hub request
        int hubPort = 8420;
    };

    struct Services
    {
        RemoteShell *shell = nullptr; // the status runs; null: the system's ssh
        std::function<QCoro::Task<SSHInstaller::RelaunchOutcome>(SSHInstaller::Target, QPointer<QObject>)> relaunch;
        std::function<QCoro::Task<void>(QStringList)> forgetHostKeys;
        PairingCodeReader::Reader readPairingCode;
    };

    using Clock = std::function<QDateTime()>;

    static inline const QString kMarker = QStringLiteral("===VANTORY-CORVEL-LOG===");
    static inline const QString kRunHeader = QStringLiteral("=== Vantory install:");

    explicit SSHInstallMonitor(QObject *parent = nullptr);
    SSHInstallMonitor(Services services, Timing timing, QObject *parent = nullptr);
    ~SSHInstallMonitor() override;

    void setClock(Clock clock) { m_clock = std::move(clock); }

    // Watches `install`: takes its host, user, start and board, and starts the
    // watch loop unless the hub is already up or a loop exists. Counters, the log
    // cursor and the checklist carry on.
    Q_INVOKABLE void begin(const PendingPiInstall &install);
    // Ends the watch loop; begin() can start a new one.
    Q_INVOKABLE void stop();
    // Ends a running countdown at its next tick, so the loop checks at once.
    Q_INVOKABLE void checkNow();
    // The actions, started from the screen; their tasks belong to the monitor. An action asked
    // for while the watch reads the Pi drops that read (its answer would be older than the
    // action) and, once the action has run, watches on with a check at once. One action runs
    // at a time: another asked for meanwhile does nothing.
    Q_INVOKABLE void startTryAgain();
    Q_INVOKABLE void startForgetKeyAndCheck();
    Q_INVOKABLE void startRetryPairingCode();

    // Relaunches the install wrapper left on the Pi.
    QCoro::Task<> tryAgain();
    // Forgets the identity keys of the hosts ssh reported as changed (only those)
    // and checks at once.
    QCoro::Task<> forgetKeyAndCheck();
    // Reads the pairing code again.
    QCoro::Task<> retryPairingCode();
    // One turn of the loop: a check of every candidate host, or once the hub is up a read of the
    // rest of the log (for tests).
    QCoro::Task<> check();

    // The status script asking for log lines from `fromLine` (1-based) on.
    static QString statusScript(int fromLine) { return SSHInstaller::installStatusScript(fromLine); }
    // piHost, the install's host, its ".local" name: absent, empty and repeated ones left out.
    QStringList candidateHosts() const;

    Stage stage() const { return m_stage; }
    // A status read, a restart of the installer or a pairing-code read is running.
    bool isChecking() const { return m_isChecking; }
    // One of the actions above is running; the watch's own reads never set it.
    bool isActing() const { return m_isActing; }
    bool isSignedIn() const { return m_isSignedIn; }
    int secondsUntilNextCheck() const { return m_secondsUntilNextCheck; }
    const std::optional<QString> &piHost() const { return m_piHost; }
    const std::optional<QString> &signInProblem() const { return m_signInProblem; }
    bool hostKeyChanged() const { return m_hostKeyChanged; }
    const std::optional<QString> &identityProblem() const { return m_identityProblem; }
    const std::optional<QString> &hubUnreachableNote() const { return m_hubUnreachableNote; }
    bool isWaitingForTheHubToComeBack() const { return m_isWaitingForTheHubToComeBack; }
    const std::optional<QString> &actionProblem() const { return m_actionProblem; }
    const std::optional<HubInfo> &hubInfo() const { return m_hubInfo; }
    const std::optional<QString> &hubHost() const { return m_hubHost; }
    const std::optional<QString> &pairingCode() const { return m_pairingCode; }
    const std::optional<QString> &pairingCodeProblem() const { return m_pairingCodeProblem; }
    InstallProgress *progress() { return &m_progress; }
    int nextLogLine() const { return m_nextLogLine; }
    int installRuns() const { return m_installRuns; }
    bool isLoopRunning() const { return m_loopRunning; }
    // The hub is up and the install log is still read: it has not ended, reported no failure,
    // and the time to follow it has not run out.
    bool followsLog() const;
    // The hosts whose identity key ssh reported as changed since the last forget.
    const QStringList &changedKeyHosts() const { return m_changedKeyHosts; }

signals:
    void stageChanged();
    void checkingChanged();
    void countdownChanged();
    void changed();
    // The watch loop ended (hub up, stopped, or the monitor going away).
    void loopEnded();

private:
    void startLoop();
    QCoro::Task<> runLoop(QPointer<QObject> token);
    QCoro::Task<> countdown(std::chrono::milliseconds interval, QPointer<QObject> token);
    QCoro::Task<> checkWith(QPointer<QObject> token);
    QCoro::Task<> followWith(QPointer<QObject> token);
    // Runs the status script on the candidate hosts in turn until one answers with this
    // install's id, and takes that host as the Pi; its report, or none. With `noteProblems`, a
    // host that refuses or answers as another machine leaves its problem text.
    QCoro::Task<std::optional<RemoteStatusReport::Report>> readStatus(QPointer<QObject> token, bool noteProblems);
    void noteVerified(const SSHInstaller::Target &target, const RemoteStatusReport::Report &report);
    QCoro::Task<> absorbLog(RemoteStatusReport::Report report, QPointer<QObject> token);
    void takeLog(const RemoteStatusReport::Report &report);
    QCoro::Task<bool> probeHub(QString host, QPointer<QObject> token);
    QCoro::Task<> probeAllHosts(QPointer<QObject> token);
    QCoro::Task<> readPairingCode(QPointer<QObject> token);
    void noteFailedSignIn(const QString &output, const QString &host);
    void watchUnit(const std::optional<QString> &unit);
    void noteHubDown(bool answersOnPi);
    bool isThisInstallsHub(const HubInfo &info) const;

    void setStage(Stage stage);
    void setChecking(bool checking);
    void setActing(bool acting);
    void setSecondsUntilNextCheck(int seconds);
    template <typename T>
    void set(T &field, T value)
    {
        if (field == value)
            return;
        field = std::move(value);
        emit changed();
    }

    QString piHostText() const { return m_piHost.value_or(QString()); }
    QString piUserText() const { return m_piUser.value_or(QString()); }
    QDateTime startedAtValue() const { return m_startedAt.value_or(QDateTime()); }
    QString knownBoardText() const { return m_knownBoard.value_or(QString()); }
    QString signInProblemText() const { return m_signInProblem.value_or(QString()); }
    QString identityProblemText() const { return m_identityProblem.value_or(QString()); }
    QString hubUnreachableNoteText() const { return m_hubUnreachableNote.value_or(QString()); }
    QString actionProblemText() const { return m_actionProblem.value_or(QString()); }
    QString hubHostText() const { return m_hubHost.value_or(QString()); }
    QString hubNameText() const { return m_hubInfo ? m_hubInfo->name : QString(); }
    QString pairingCodeText() const { return m_pairingCode.value_or(QString()); }
    QString pairingCodeProblemText() const { return m_pairingCodeProblem.value_or(QString()); }
    QDateTime now() const { return m_clock(); }

    Services m_services;
    Timing m_timing;
    Clock m_clock;

    // Published.
    Stage m_stage = Stage::Installing;
    bool m_isChecking = false;
    bool m_isActing = false;
    bool m_isSignedIn = false;
    int m_secondsUntilNextCheck = 0;
    std::optional<QString> m_piHost;
    std::optional<QString> m_piUser;
    std::optional<QDateTime> m_startedAt;
    std::optional<QString> m_knownBoard;
    std::optional<QString> m_signInProblem;
    bool m_hostKeyChanged = false;
    std::optional<QString> m_identityProblem;
    std::optional<QString> m_hubUnreachableNote;
    bool m_isWaitingForTheHubToComeBack = false;
    std::optional<QString> m_actionProblem;
    std::optional<HubInfo> m_hubInfo;
    std::optional<QString> m_hubHost;
    std::optional<QString> m_pairingCode;
    std::optional<QString> m_pairingCodeProblem;

    // Plain.
    InstallProgress m_progress;
    QPointer<QObject> m_loop;  // the running loop's token: destroying it ends the loop's work
    bool m_loopRunning = false; // a loop that ended by itself still counts, so begin() starts no other
    std::optional<PendingPiInstall> m_install;
    std::optional<SSHInstaller::Target> m_target;
    std::optional<QDateTime> m_nextCheckAt;
    int m_nextLogLine = 1;
    int m_installRuns = 0;
    int m_consecutiveFailures = 0;
    int m_consecutiveDeadPolls = 0;
    std::optional<QDateTime> m_hubUnreachableSince;
    std::optional<QDateTime> m_followUntil; // set when the hub first answers
    std::optional<QString> m_verifiedHubID; // the hub id the last verified poll reported
    QStringList m_changedKeyHosts;
};
