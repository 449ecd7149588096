#pragma once

#include "install/installprogress.h"
#include "install/pairingcodereader.h"
#include "install/sourcehosting.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Tells whether a newer hub build exists and updates a hub over SSH with the
// hub's control command, streaming its output into an install checklist.
//
// Lifetime: a started update cannot be stopped. Killing ssh in the middle of an
// update could leave the hub half replaced, so the update task keeps the updater
// alive (shared ownership) until the remote command ends, whatever happens to the
// page that showed it; neither the ssh run nor the sign-in checks are tied to an
// owner object. Create updaters with create() and keep the shared pointer.
//
// Another machine is never updated: the sign-in check prints its machine's hub id
// and a host whose hub is another is skipped, and the update command re-checks the
// id on the machine right before "sudo -n vantory-hubctl update" in the same run.
// The hub's own address may have a hub that is down (updating is one way to mend
// it); a fallback host must prove it carries this hub. Without an expected id only
// the given host is tried.
class HubUpdater : public QObject, public std::enable_shared_from_this<HubUpdater>
{
    Q_OBJECT
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(QString failureText READ failureTextOrEmpty NOTIFY phaseChanged)
    Q_PROPERTY(QStringList changedHostKeys READ changedHostKeyList NOTIFY changedHostKeysChanged)
    Q_PROPERTY(InstallProgress *progress READ progress CONSTANT)
    Q_PROPERTY(bool isCheckingForUpdate READ isCheckingForUpdate NOTIFY isCheckingForUpdateChanged)

public:
    enum class Phase { Idle, Running, Done, Failed };
    Q_ENUM(Phase)

    struct Availability
    {
        enum Kind { Available, UpToDate, Unknown };
        Kind kind = Unknown;
        QString newest; // the newest commit's seven-character id, for Available
        friend bool operator==(const Availability &, const Availability &) = default;
    };

    // Monotonic milliseconds; tests hand in their own.
    using Clock = std::function<std::chrono::milliseconds()>;
    // The streamed run of the update command (SSHInstaller::runHubUpdate by default).
    using UpdateRun = std::function<QCoro::Task<ShellRunner::Outcome>(SSHInstaller::Target target, QString script,
                                                                      ShellRunner::LineHandler onLine)>;
    using ForgetKeys = std::function<QCoro::Task<void>(QStringList hosts)>;
    using LatestCommit = std::function<QCoro::Task<std::optional<QString>>()>;

    static constexpr std::chrono::milliseconds kBatchInterval{200};
    static constexpr std::chrono::milliseconds kCheckTimeout{20000};
    static constexpr std::chrono::milliseconds kLatestCommitTimeout{8000};
    static constexpr qint64 kMaxCommitAnswerBytes = 1024 * 1024;

    static std::shared_ptr<HubUpdater> create();
    ~HubUpdater() override;

    Phase phase() const { return m_phase; }
    const std::optional<QString> &failureText() const { return m_failure; }
    const SSHInstaller::ChangedHostKeys &changedHostKeys() const { return m_changed; }
    InstallProgress *progress() { return &m_progress; }
    bool isCheckingForUpdate() const { return m_checking; }

    // Test seams; the defaults run the system's ssh and the source-hosting service.
    void setClock(Clock clock);
    void setAttempt(PairingCodeReader::Attempt attempt) { m_attempt = std::move(attempt); }
    void setUpdateRun(UpdateRun run) { m_run = std::move(run); }
    void setForgetKeys(ForgetKeys forget) { m_forget = std::move(forget); }
    void setLatestCommit(LatestCommit latest) { m_latest = std::move(latest); }

    // Starts an update in the background unless one runs; returns at once.
    void startUpdate(const QString &host, const std::optional<QString> &user,
                     const std::optional<QString> &expectedHubID);
    Q_INVOKABLE void startUpdate(const QString &host, const QString &user, const QString &expectedHubID);
    // The body of an update: sign-in checks, then the run. Ends with Done or Failed.
    QCoro::Task<void> update(QString host, std::optional<QString> user, std::optional<QString> expectedHubID);
    // Runs the update command as `target` (which passed the check) and sets the final phase.
    QCoro::Task<void> runUpdate(SSHInstaller::Target target, std::optional<QString> expectedHubID, bool strict);

    // Queues a line; hands the queue over when more than 0.2 s passed since the last hand-over,
    // and otherwise 0.2 s later at the latest, so lines before a long silent step are not held back.
    void appendLine(const QString &line);
    // Hands every queued line to the progress, in one batch.
    void flush();

    QCoro::Task<void> forgetChangedHostKeys();
    Q_INVOKABLE void forgetChangedHostKeysLater();
    // Back to Idle unless an update runs; the progress keeps its content.
    Q_INVOKABLE void clearOutcome();

    QCoro::Task<Availability> checkForUpdate(std::optional<QString> build);
    QCoro::Task<std::optional<QString>> latestCommit();

    // The newest commit's short id from the service, or none: no redirect followed,
    // at most 1 MiB read, certificates checked.
    static QCoro::Task<std::optional<QString>> fetchLatestCommit(SourceHosting hosting,
                                                                 std::chrono::milliseconds timeout = kLatestCommitTimeout);
    // The commit id inside a build text such as "1.4.0-a1b2c3d-arm64", or none.
    static std::optional<QString> commitID(const std::optional<QString> &build);
    static Availability availability(const std::optional<QString> &newest, const std::optional<QString> &build);
    // The first seven characters of "sha" in a commit answer, or none.
    static std::optional<QString> shortIDFromAnswer(const QByteArray &body);

    // The sign-in check script and the update command.
    static QString checkScript(const std::optional<QString> &expectedHubID, bool strict);
    static QString updateCommand(const std::optional<QString> &expectedHubID, bool strict);

signals:
    void phaseChanged();
    void changedHostKeysChanged();
    void isCheckingForUpdateChanged();

private:
    HubUpdater();
    void setPhase(Phase phase, std::optional<QString> failure = std::nullopt);
    void setChangedHostKeys(const SSHInstaller::ChangedHostKeys &changed);
    QString failureTextOrEmpty() const { return m_failure.value_or(QString()); }
    QStringList changedHostKeyList() const { return m_changed.hosts; }

    Phase m_phase = Phase::Idle;
    std::optional<QString> m_failure;
    SSHInstaller::ChangedHostKeys m_changed;
    InstallProgress m_progress;
    bool m_checking = false;
    QStringList m_pending;
    std::chrono::milliseconds m_lastFlush{0};
    QTimer m_flushTimer; // hands a queue over that no later line has
    Clock m_clock;
    PairingCodeReader::Attempt m_attempt;
    UpdateRun m_run;
    ForgetKeys m_forget;
    LatestCommit m_latest;
};
