// Runs the Qt Quick tests of the hub page on the real HubDetailView, in a real X server, over hub
// simulators on loopback with a real hub store whose tokens live in a private keyring (run under
// with-keyring.sh). `pageLab` starts a simulator of the kind a test needs and saves it as a
// claimed hub; `pageLab.screenshot` saves PNGs for a person to look at.

#include "design/typeface.h"
#include "eventstream.h"
#include "hubpage/hublogsdisclosuremodel.h"
#include "hubpage/hubupdatecardmodel.h"
#include "hubsim.h"
#include "hubstorerig.h"
#include "screenshot.h"
#include "simfixture.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <QtQuickTest>

#include <QCoroSignal>
#include <QCoroTimer>

#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(Corvel_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Corvel_HubPagePlugin)
Q_IMPORT_QML_PLUGIN(Corvel_HubTabsPlugin)
Q_IMPORT_QML_PLUGIN(Corvel_HubAiPlugin)
Q_IMPORT_QML_PLUGIN(Corvel_InstallPlugin)

using namespace Qt::StringLiterals;

class ReleaseWaiter : public QObject
{
    Q_OBJECT
signals:
    void woken();
};

class PageLab : public QObject
{
    Q_OBJECT
    Q_PROPERTY(HubSessions *sessions READ sessions CONSTANT)
    Q_PROPERTY(QObject *store READ store CONSTANT)

public:
    PageLab() : m_rig(HubSocket::Timing{}) { }

    HubSessions *sessions() { return m_rig.sessions.get(); }
    QObject *store() { return m_rig.store.get(); }

    // Starts a simulator and saves it as a claimed hub; gives the saved hub's id. Kinds:
    // "normal"; "refused" (the member list is refused); "missing" (another hub answers there);
    // radio trouble: "stand-down", "pressure", "coordinator" (its firmware is too old) and
    // "both-board" (a board that runs both radios, Matter off); "ai-" and an AI set-up of the simulator ("ai-none", "ai-legacy", "ai-paused", …), and
    // "ai-admin" (claimed with a role without "hub.ai");
    // "edits-refused" (renaming or moving the reading lamp is refused); "many-devices" (60
    // generated devices in 12 rooms over 3 zones);
    // "few-roles" (four roles, without the pet sitter);
    // "pi" (on a loopback address that is not this computer to the updater, 127.0.0.9);
    // a hello variant of the event stream ("no-mqtt", "no-streams", …).
    Q_INVOKABLE QString startHub(const QString &kind)
    {
        const QString id = u"hub-view-"_s + QString::number(++m_count);
        auto sim = startSimulatedHub(kind == u"missing" ? u"hub-reinstalled"_s : id,
                                     kind == u"pi" ? u"127.0.0.9"_s : u"127.0.0.1"_s);
        if (!sim)
            return {};
        if (kind == u"refused") {
            SimScript refusal;
            refusal.status = 403;
            refusal.body = "{\"error\":\"forbidden\"}";
            sim->script("GET", u"api/v1/members"_s, refusal);
        }
        if (kind == u"stand-down")
            SimFixture::radioStandDown(*sim);
        else if (kind == u"pressure")
            SimFixture::memoryPressure(*sim);
        else if (kind == u"coordinator")
            SimFixture::coordinatorProblem(*sim);
        else if (kind == u"both-board")
            SimFixture::bothRadiosBoard(*sim);
        if (kind.startsWith(u"ai-") && kind != u"ai-admin" && !SimFixture::setAIVariant(*sim, kind.mid(3)))
            return {};
        // The AI run log: "runs-variety" (a refused request among a run's), "runs-none", "runs-many"
        // (40 runs), "runs-old"
        // (a hub from before the run log).
        if (kind == u"runs-variety")
            SimFixture::exchangeVariety(*sim);
        else if (kind == u"runs-none")
            SimFixture::setAIRunCount(*sim, 0);
        else if (kind == u"runs-many")
            SimFixture::setAIRunCount(*sim, 40);
        else if (kind == u"runs-old")
            SimFixture::oldHub(*sim);
        if (kind == u"many-devices") {
            SimFixture::setDeviceCount(*sim, 60);
            SimFixture::setRoomCount(*sim, 12, 3);
        }
        if (kind == u"few-roles") { // four roles: the roles grid fits the page's column
            QJsonArray roles = sim->state().value(u"roles"_s).toArray();
            roles.removeLast();
            sim->state().insert(u"roles"_s, roles);
        }
        if (kind == u"edits-refused") {
            SimScript refusal;
            refusal.status = 500;
            refusal.body = "{\"error\":\"disk_full\"}";
            sim->script("PATCH", u"api/v1/devices/d-lamp"_s, refusal);
        }
        if (SimEventStream::helloVariants().contains(kind))
            SimEventStream::of(*sim)->setHelloVariant(kind);
        KnownHub hub;
        hub.hubID = id;
        hub.name = u"Maple House"_s;
        hub.host = sim->address().toString();
        hub.port = sim->port();
        hub.memberName = u"Study Computer"_s;
        hub.createdAt = QDateTime(QDate(2026, 5, 1), QTime(18, 30, 0), Qt::UTC);
        // "guest", "admin": this computer is a guest, an admin of the home (else its owner).
        const QString token = kind == u"guest" ? u"sim-token-guest"_s : (kind == u"admin" || kind == u"ai-admin") ? u"sim-token-admin"_s : u"sim-token-owner"_s;
        if (!m_rig.save(hub, token))
            return {};
        m_current = sim.get();
        m_sims.push_back(std::move(sim));
        return id;
    }
    // The current simulator's assistant answers `question`; its clock moved on by `ms`.
    Q_INVOKABLE void startAssistantRun(const QString &question) const
    {
        if (m_current)
            SimFixture::startAssistantRun(*m_current, question);
    }
    Q_INVOKABLE void advanceClock(int ms) const
    {
        if (m_current)
            m_current->clock().advance(ms);
    }
    // Requests the current simulator got for one method and path.
    Q_INVOKABLE int requests(const QString &method, const QString &path) const
    {
        return m_current ? int(m_current->requestsTo(method.toUtf8(), path).size()) : 0;
    }
    Q_INVOKABLE QString lastBody(const QString &method, const QString &path) const
    {
        const QList<SimRequest> all = m_current ? m_current->requestsTo(method.toUtf8(), path) : QList<SimRequest>();
        return all.isEmpty() ? QString() : QString::fromUtf8(all.last().body);
    }
    // Sends a frame of the event stream (JSON text) to the current simulator's clients.
    Q_INVOKABLE void send(const QString &frame, const QString &stream = {}) const
    {
        if (m_current)
            m_current->broadcast(QJsonDocument::fromJson(frame.toUtf8()).object(), stream);
    }
    // The last subscribe message the current simulator's event stream got, as JSON text.
    Q_INVOKABLE QString lastSubscribe() const
    {
        const QList<QJsonObject> all = m_current ? SimEventStream::of(*m_current)->subscribes() : QList<QJsonObject>();
        return all.isEmpty() ? QString() : QString::fromUtf8(QJsonDocument(all.last()).toJson(QJsonDocument::Compact));
    }
    // The saved hub of this id as a KnownHub, for cards that take one.
    Q_INVOKABLE QVariant savedHub(const QString &hubID) const
    {
        for (const KnownHub &hub : m_rig.store->hubs())
            if (hub.hubID == hubID)
                return QVariant::fromValue(hub);
        return {};
    }
    // The current simulator's Wi-Fi: "unavailable" (its info says it was installed before it
    // could change networks), "refused" (its system refuses every change with its words).
    Q_INVOKABLE bool setWiFi(const QString &what)
    {
        if (!m_current)
            return false;
        if (what == u"unavailable") {
            QJsonObject info = m_current->hubInfo();
            info.insert(u"wifiNetworks"_s, QJsonObject{{u"available"_s, false}, {u"reason"_s, u"not-installed"_s}});
            m_current->setHubInfo(info);
            return true;
        }
        return SimFixture::setWiFiOutcome(*m_current, what);
    }
    // The current simulator's MQTT traffic: `count` messages at `perSecond`.
    Q_INVOKABLE void startMqtt(int count, int perSecond)
    {
        if (m_current)
            SimEventStream::of(*m_current)->startMqtt(count, perSecond, 0);
    }
    // Stops the simulators and forgets the hubs.
    Q_INVOKABLE void reset()
    {
        settleQueuedWork();
        m_current = nullptr;
        m_sims.clear();
        for (const KnownHub &hub : QList<KnownHub>(m_rig.store->hubs()))
            awaitTask(m_rig.store->forget(hub));
    }

    // The current simulator's build text.
    Q_INVOKABLE void setBuild(const QString &build)
    {
        QJsonObject info = m_current->hubInfo();
        info.insert(u"build"_s, build);
        m_current->setHubInfo(info);
    }
    // Scripts the shared updater of a hub: the source-hosting service names `newest` (empty: no
    // answer); an update signs in at once, streams a few lines and ends as `ending` says: "done",
    // "failed", "changed key" (the sign-in meets a new host key) or "hold" (runs until
    // releaseUpdate()).
    Q_INVOKABLE void scriptUpdater(const QString &hubID, const QString &newest, const QString &ending)
    {
        const std::shared_ptr<HubUpdater> updater = sharedUpdater(hubID);
        updater->setLatestCommit([newest]() -> QCoro::Task<std::optional<QString>> {
            co_return newest.isEmpty() ? std::nullopt : std::optional(newest);
        });
        const bool changedKey = ending == u"changed key";
        updater->setAttempt([changedKey](QString, QString, QString) -> QCoro::Task<PairingCodeReader::AttemptResult> {
            co_return changedKey ? PairingCodeReader::AttemptResult{false, u"Host key verification failed."_s}
                                 : PairingCodeReader::AttemptResult{true, u"can=1"_s};
        });
        updater->setUpdateRun([this, ending](SSHInstaller::Target, QString, ShellRunner::LineHandler onLine)
                                  -> QCoro::Task<ShellRunner::Outcome> {
            for (const QString &line : {u"@@STEP:system@@"_s, u"Checking the system"_s, u"@@STEP:runtime@@"_s,
                                        u"@@STEP:download@@"_s, u"Downloading 1.8.3-f00ba47-arm64"_s,
                                        u"@@WARN:The Pi's clock was 3 minutes behind; it was set.@@"_s})
                onLine(line);
            if (ending == u"hold") {
                // One more line after the batch interval hands the earlier ones to the checklist.
                co_await QCoro::sleepFor(std::chrono::milliseconds(250));
                onLine(u"Unpacking beside the running build"_s);
                // Until released, or until the lab goes: nothing is left waiting after the test.
                ReleaseWaiter waiter;
                connect(this, &PageLab::released, &waiter, &ReleaseWaiter::woken);
                connect(this, &QObject::destroyed, &waiter, &ReleaseWaiter::woken, Qt::QueuedConnection);
                co_await qCoro(&waiter, &ReleaseWaiter::woken);
            }
            if (ending == u"failed")
                onLine(u"@@ERROR:The new build didn't answer on port 8420, so the hub kept 1.8.2.@@"_s);
            ShellRunner::Outcome outcome;
            outcome.status = ending == u"failed" ? 1 : 0;
            co_return outcome;
        });
        updater->setForgetKeys([](QStringList) -> QCoro::Task<void> { co_return; });
    }
    Q_INVOKABLE void releaseUpdate() { emit released(); }
    // Gives a logs section a reader that answers at once with `lines` (none: a failure with `problem`).
    Q_INVOKABLE void scriptLogs(HubLogsDisclosureModel *logs, const QStringList &lines, const QString &problem)
    {
        HubLogsDisclosureModel::Services services;
        services.read = [lines, problem](QString, std::optional<QString>, std::optional<QString>,
                                         QPointer<QObject>) -> QCoro::Task<HubLogReader::Outcome> {
            HubLogReader::Outcome outcome;
            outcome.lines = lines;
            if (!problem.isEmpty())
                outcome.problem = problem;
            if (lines.isEmpty() && problem.contains(u"identity"_s))
                outcome.changedHostKeys.hosts = {u"127.0.0.9"_s};
            co_return outcome;
        };
        services.forgetHostKeys = [](QStringList) -> QCoro::Task<void> { co_return; };
        logs->setServices(std::move(services));
    }

    // The whole window as a PNG, named after the appearance (screenshot.h).
    Q_INVOKABLE bool screenshot(QQuickItem *item, const QString &name) const
    {
        return saveScreenshot(item, u"hubpage-"_s + name);
    }

signals:
    void released();

private:
    HubStoreRig m_rig;
    std::vector<std::unique_ptr<HubSim>> m_sims;
    HubSim *m_current = nullptr;
    int m_count = 0;
};

class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        QQuickStyle::setStyle(u"Basic"_s); // as the app: the controls' pop-ups come from it
        registerAppFonts();
        m_lab = std::make_unique<PageLab>();
    }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(u"qrc:/"_s);
        engine->rootContext()->setContextProperty(u"pageLab"_s, m_lab.get());
    }
    void cleanupTestCase()
    {
        if (m_lab)
            m_lab->reset();
        m_lab.reset();
    }

private:
    std::unique_ptr<PageLab> m_lab;
};

QUICK_TEST_MAIN_WITH_SETUP(hubpageview, Setup)

#include "tst_hubpageview_qml.moc"
