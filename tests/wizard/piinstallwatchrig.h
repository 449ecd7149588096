/*
 * Puts a real SSHInstallMonitor, on a scripted shell, behind a FakePage and hands that page to the
 * model, so a test drives the watching side by hand. A test calls watch() first, which begins a
 * run and stops the monitor's own loop, then check() once for each reply it wants seen. The
 * helpers in watchrig build those replies. The model, the monitor and its progress read the same
 * `now`, so moving that one field moves time for them together. setHub() needs a Rig made with a
 * hub.
 */
#pragma once

// The watching side of the SSH install page with a real install monitor: scripted status runs,
// the hub simulator on a free loopback port, a fake clock, and a stand-in page that carries the
// properties PiInstallWatchModel reads.
#include "coroutines.h"
#include "hubsim.h"

#include "install/remoteshellfake.h"
#include "install/sshinstallmonitor.h"
#include "wizard/piinstallwatchmodel.h"

#include <QJsonObject>
#include <QTcpServer>
#include <QTest>

#include <memory>

namespace watchrig {

inline const QString kID = QStringLiteral("1b4e28ba-2fa1-41d2-883f-0016d3cca427");
inline const QString kHost = QStringLiteral("127.0.0.1");
inline const QString kCanClose = QStringLiteral("you can close this — “Set Up Hub” picks up where you left off");

// Builds a reply as head lines, the marker, then the log. The marker goes in even when the log is
// empty, so the two halves can be told apart.
inline ScriptedReply report(QStringList head, QStringList log = {})
{
    QStringList lines = head;
    lines << SSHInstallMonitor::kMarker << log;
    return ScriptedReply::ok(lines);
}

// Uses the same id that watch() begins with. For example, verified({"hub=1"}, {"@@DONE@@"}) gives
// id, unit=active, hub=1, the marker and @@DONE@@, in that order.
inline ScriptedReply verified(QStringList more = {}, QStringList log = {})
{
    return report(QStringList{"id=" + kID, "unit=active"} + more, log);
}

// ssh exits with 255 for its own errors, such as a failed connection or sign-in, and otherwise
// passes on the remote command's status.
inline ScriptedReply refused(QString output)
{
    return ScriptedReply::exit(255, {std::move(output)});
}

// Binds a port the system picks, reads its number, and closes it again as `server` goes out of
// scope, so the caller gets a port with no listener of ours behind it.
inline quint16 deadPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

} // namespace watchrig

using namespace watchrig;

// The SSH install page as this model sees it: the properties it reads, each with a NOTIFY.
class FakePage : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int phase MEMBER phase NOTIFY changed)
    Q_PROPERTY(QString host MEMBER host NOTIFY changed)
    Q_PROPERTY(QString user MEMBER user NOTIFY changed)
    Q_PROPERTY(QString signInProblem MEMBER signInProblem NOTIFY changed)
    Q_PROPERTY(QString launchProblem MEMBER launchProblem NOTIFY changed)
    Q_PROPERTY(bool hostKeyChanged MEMBER hostKeyChanged NOTIFY changed)
    Q_PROPERTY(QString sudoNote MEMBER sudoNote NOTIFY changed)
    Q_PROPERTY(SSHInstallMonitor *monitor MEMBER monitor NOTIFY monitorChanged)
    Q_PROPERTY(QString pendingHost MEMBER pendingHost NOTIFY changed)
    Q_PROPERTY(QString pendingUser MEMBER pendingUser NOTIFY changed)

public:
    int phase = PiInstallWatchModel::Watching;
    QString host = kHost;
    QString user = QStringLiteral("pi");
    QString signInProblem;
    QString launchProblem;
    bool hostKeyChanged = false;
    QString sudoNote;
    // Borrowed: the Rig's unique_ptr owns it.
    SSHInstallMonitor *monitor = nullptr;
    QString pendingHost = kHost;
    QString pendingUser = QStringLiteral("pi");

    // Sets one property through the meta-object, as the page's own setters would notify.
    void set(const char *name, const QVariant &value) { QVERIFY(setProperty(name, value)); }

signals:
    // Shared by the properties other than monitor. A write through set() emits it when the value
    // differs; a plain write to the field emits nothing.
    void changed();
    void monitorChanged();
};

// A real monitor with scripted SSH runs and a fake clock, a fake page holding it and the model.
struct Rig
{
    ScriptedRemoteShell shell;
    QStringList reads;
    QStringList forgot;
    PairingCodeReader::Outcome readAnswer{QString("73519046"), std::nullopt, QString(kHost), {}};
    SSHInstaller::RelaunchOutcome relaunchAnswer{true, std::nullopt, false};
    int relaunches = 0;
    QDateTime now = QDateTime(QDate(2026, 5, 1), QTime(12, 0), Qt::UTC);
    std::unique_ptr<HubSim> hub;
    // Members are destroyed in reverse order, so the model and the page go before the monitor they
    // point to, and the monitor goes before the shell it borrows.
    std::unique_ptr<SSHInstallMonitor> monitor;
    FakePage page;
    PiInstallWatchModel model;

    explicit Rig(bool withHub = false, SSHInstallMonitor::Timing timing = {})
    {
        if (withHub) {
            hub = std::make_unique<HubSim>();
            hub->start(QHostAddress::LocalHost, 0);
            // Port 0 lets the system choose, so the number is known only after start().
            timing.hubPort = hub->port();
        } else {
            timing.hubPort = deadPort();
        }
        monitor = makeMonitor(timing);
        // This plain write sends no monitorChanged(), so it has to come before setPage() shows the
        // page to the model.
        page.monitor = monitor.get();
        model.setClock([this] { return now; });
        model.setKeyPath([] { return QString(); });
        model.setPage(&page);
    }

    std::unique_ptr<SSHInstallMonitor> makeMonitor(SSHInstallMonitor::Timing timing)
    {
        SSHInstallMonitor::Services services;
        services.shell = &shell;
        services.relaunch = [this](SSHInstaller::Target, QPointer<QObject>) -> QCoro::Task<SSHInstaller::RelaunchOutcome> {
            ++relaunches;
            // Read when the relaunch runs, so a test can change relaunchAnswer after the Rig is
            // built.
            co_return relaunchAnswer;
        };
        services.forgetHostKeys = [this](QStringList hosts) -> QCoro::Task<void> {
            forgot << hosts;
            co_return;
        };
        services.readPairingCode = [this](QString, std::optional<QString>, std::optional<QString>,
                                          QPointer<QObject>) -> QCoro::Task<PairingCodeReader::Outcome> {
            reads << QStringLiteral("read");
            co_return readAnswer;
        };
        auto made = std::make_unique<SSHInstallMonitor>(services, timing);
        made->setClock([this] { return now; });
        made->progress()->setClock([this] { return now; });
        return made;
    }

    // Changes three fields of the simulator's present answer and keeps the rest. Without withHub
    // `hub` is null and this must not be called.
    void setHub(const QString &name, bool claimed)
    {
        QJsonObject info = hub->hubInfo();
        info.insert("hubId", "hub-1");
        info.insert("name", name);
        info.insert("claimed", claimed);
        hub->setHubInfo(info);
    }

    // begin() without a loop: the tests check by hand.
    void watch(std::optional<QString> board = QString("Raspberry Pi 5 Model B Rev 1.0"))
    {
        // The install starts at the present `now`; for a run that is already old, set the clock
        // back before calling.
        monitor->begin(PendingPiInstall{kHost, "pi", std::nullopt, board, kID, now});
        monitor->stop();
    }

    void check(ScriptedReply reply)
    {
        // The reply is queued before the run starts, because the run takes it from the shell.
        shell.enqueue(std::move(reply));
        awaitTask(monitor->check());
    }
};

