// The Software card and the "Hub logs" section against a fake Pi (real sshd and sudo, the hub's
// control command as a stand-in script), with the hub simulator on the Pi's address as the hub the
// page shows (and on 127.0.0.1:8420, where the Pi's own scripts ask which hub it runs), a local HTTPS server as the source-hosting service's newest commit, and the store's
// tokens in a private keyring. Needs root (skipped otherwise).

#include "hubpage/hublogsdisclosuremodel.h"
#include "hubpage/hubpagemodel.h"
#include "hubpage/hubsessions.h"
#include "hubpage/hubupdatecardmodel.h"

#include "../install/labclient.h"
#include "fakepi.h"
#include "httpsserver.h"
#include "hubsim.h"
#include "hubstorerig.h"
#include "labsession.h"
#include "skipping.h"

#include "install/knownpis.h"

#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
const QString kHubID = u"hub-software-lab"_s;
}

class TestHubSoftwareLab : public QObject
{
    Q_OBJECT

private:
    FakePiLab m_lab;
    FakePi *m_pi = nullptr;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<HttpsTestServer> m_source;
    std::unique_ptr<HubStoreRig> m_rig;
    std::unique_ptr<HubSim> m_sim;   // the hub at the Pi's address, which the page reads
    std::unique_ptr<HubSim> m_local; // the same hub at the Pi's own 127.0.0.1:8420, which its scripts ask

    bool write(const QString &control, const QByteArray &bytes)
    {
        QFile f(m_pi->controlPath(control));
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    }
    void setBuild(const QString &build)
    {
        QJsonObject info = m_sim->hubInfo();
        info.insert(u"build"_s, build);
        m_sim->setHubInfo(info);
    }
    std::unique_ptr<HubPageModel> openPage()
    {
        auto page = std::make_unique<HubPageModel>();
        HubPageModel::Options o;
        o.monitorTiming.probeTimeout = 3000ms;
        o.monitorTiming.sweepInterval = 1h;
        page->setOptions(o);
        page->setSessions(m_rig->sessions.get());
        page->setHubStore(m_rig->store.get());
        page->setHubID(kHubID);
        HubUpdateCardModel::Options options;
        options.pollInterval = 50ms;
        options.reloadDelay = 100ms;
        HubUpdateCardModel::forPage(page.get(), {}, options);
        QSignalSpy finished(page.get(), &HubPageModel::loadFinished);
        page->open();
        if (!QTest::qWaitFor([&] { return finished.size() > 0 && !page->isReloading(); }, 20000))
            return nullptr;
        return page;
    }

private slots:
    void initTestCase()
    {
        if (const QString why = FakePiLab::unavailableReason(); !why.isEmpty())
            skipWholeTest(why);
        QString error;
        QVERIFY2(m_lab.setUp(&error), qPrintable(error));
        m_pi = m_lab.addPi(&error);
        QVERIFY2(m_pi, qPrintable(error));
        useLabForAppSession(m_lab);

        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY2(prepareLabClient(m_lab, *m_dir, {m_lab.sudoUser()}, &error), qPrintable(error));
        // The Pi is remembered with the account that may use sudo without a password.
        KnownPis::remember(KnownPi{m_pi->address(), m_lab.sudoUser().name, std::nullopt, true, QDateTime::currentDateTimeUtc()});

        // The source-hosting service's newest commit.
        m_source = std::make_unique<HttpsTestServer>();
        QVERIFY2(m_source->start(&error), qPrintable(error));
        m_source->setRoute(u"/repos/vantory/vantory-hub/commits/main"_s, {200, R"({"sha":"f00ba47aa11bb22cc33"})", {}, false});
        qputenv("CORVEL_SOURCE_API_URL", m_source->url(u""_s).toEncoded());
        qputenv("CORVEL_SOURCE_OWNER", "vantory");
        qputenv("CORVEL_SOURCE_REPOSITORY", "vantory-hub");
        qputenv("CORVEL_SOURCE_CA_FILE", m_source->caFile().toUtf8());
    }
    void cleanupTestCase()
    {
        qunsetenv("CORVEL_SOURCE_CA_FILE");
        qunsetenv("CORVEL_SOURCE_API_URL");
        m_source.reset();
        m_lab.tearDown();
    }
    void init()
    {
        QDir(m_pi->controlPath("hubctl")).removeRecursively();
        QDir().mkpath(m_pi->controlPath("hubctl"));
        m_rig = std::make_unique<HubStoreRig>();
        // The hub the page shows, on the Pi's own address.
        m_sim = startSimulatedHub(kHubID, m_pi->address());
        QVERIFY(m_sim);
        m_local = startSimulatedHub(kHubID, u"127.0.0.1"_s, 8420);
        QVERIFY2(m_local, "port 8420 on 127.0.0.1 is taken");
        setBuild(u"1.8.2-a1b2c3d-arm64"_s);
        KnownHub hub;
        hub.hubID = kHubID;
        hub.name = u"Maple House"_s;
        hub.host = m_pi->address();
        hub.port = m_sim->port();
        hub.memberName = u"Study computer"_s;
        hub.createdAt = QDateTime::currentDateTimeUtc();
        QVERIFY(m_rig->save(hub, u"sim-token-owner"_s));
    }
    void cleanup()
    {
        settleQueuedWork();
        m_sim.reset();
        m_local.reset();
        m_rig.reset();
        awaitTask(TokenStore().remove(kHubID));
    }

    // The card finds the newer build, updates the hub over SSH with the streamed installer, and
    // shows the new build after the reload.
    void updateEndToEnd()
    {
        QVERIFY(write(u"hubctl/update.sh"_s, "for s in download start health; do\n"
                                             "  echo \"@@STEP:$s@@\"; echo \"working on $s\"; sleep 0.2\n"
                                             "done\n"
                                             "echo '@@DONE@@'\n"));
        std::unique_ptr<HubPageModel> page = openPage();
        QVERIFY(page);
        HubUpdateCardModel *card = HubUpdateCardModel::forPage(page.get());
        QTRY_VERIFY_WITH_TIMEOUT(!card->updater()->isCheckingForUpdate(), 20000);
        QCOMPARE(card->availabilityValue(), int(HubUpdateCardModel::Available));
        QCOMPARE(card->newestLine(), u"Installed: 1.8.2-a1b2c3d-arm64 · newest f00ba47"_s);

        // The hub restarts with the new build when its update ends.
        connect(card->updater(), &HubUpdater::phaseChanged, page.get(), [&] {
            if (card->updater()->phase() == HubUpdater::Phase::Done)
                setBuild(u"1.8.3-f00ba47-arm64"_s);
        });
        QSignalSpy finished(page.get(), &HubPageModel::loadFinished);
        card->startHubUpdate();
        QCOMPARE(card->phaseValue(), int(HubUpdateCardModel::Running));
        QTRY_VERIFY_WITH_TIMEOUT(card->phaseValue() != HubUpdateCardModel::Running, 90000);
        QVERIFY2(card->phaseValue() == HubUpdateCardModel::Done, qPrintable(card->failureText()));
        QVERIFY2(card->log().contains(u"working on health"_s), qPrintable(card->log().join(u'\n')));
        QTRY_VERIFY_WITH_TIMEOUT(finished.size() > 0 && !card->updater()->isCheckingForUpdate(), 20000);
        QCOMPARE(card->installedLine(), u"Installed: 1.8.3-f00ba47-arm64"_s);
        QCOMPARE(card->availabilityValue(), int(HubUpdateCardModel::UpToDate));
        QFile calls(m_pi->controlPath("hubctl/calls"));
        QVERIFY(calls.open(QIODevice::ReadOnly));
        QCOMPARE(calls.readAll(), QByteArray("update --branch main\n"));
        page.reset();
    }

    // The section reads the Pi's logs; after the Pi's key changes it offers to forget it, and then reads.
    void logsAndChangedKey()
    {
        QVERIFY(write(u"hubctl/status"_s, "hub: running\n"));
        QVERIFY(write(u"journal"_s, "hub started\nlistening on 8420\n"));
        HubLogsDisclosureModel logs;
        logs.setHost(m_pi->address());
        logs.setExpectedHubID(kHubID);
        logs.contentShown();
        QTRY_VERIFY_WITH_TIMEOUT(!logs.isLoading(), 60000);
        QVERIFY2(logs.showsLines(), qPrintable(logs.problemText()));
        QVERIFY(logs.lines().contains(u"hub: running"_s));
        QVERIFY(logs.lines().contains(u"listening on 8420"_s));

        QString error;
        QVERIFY2(m_pi->restartWithNewHostKey(&error), qPrintable(error));
        logs.load();
        QTRY_VERIFY_WITH_TIMEOUT(!logs.isLoading(), 60000);
        QVERIFY(!logs.showsLines());
        QVERIFY(logs.offersForgetKey());
        QVERIFY2(logs.problemText().contains(m_pi->address()), qPrintable(logs.problemText()));
        logs.forgetKeyAndRetry();
        QTRY_VERIFY_WITH_TIMEOUT(!logs.isLoading(), 60000);
        QVERIFY2(logs.showsLines(), qPrintable(logs.problemText()));
        QVERIFY(logs.lines().contains(u"hub: running"_s));
    }
};

QTEST_MAIN(TestHubSoftwareLab)
#include "tst_hubsoftwarelab.moc"
