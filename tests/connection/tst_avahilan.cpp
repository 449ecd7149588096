// The announcement browser over real Avahi daemons: a hub simulator and its announcements live
// in one network namespace, the browser runs in the other (see avahi-lan.sh).
//
// Run as `tst_avahilan --serve-hub ADDRESS`, the program is that hub simulator instead: it
// listens on ADDRESS, prints "PORT <n>" and serves until killed.
#include "connection/bonjourbrowser.h"
#include "coroutines.h"
#include "connection/hubapiclient.h"
#include "connection/hubstatusmonitor.h"
#include "hubsim.h"
#include "lanpeer.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <QCoroTask>

#include <cstdio>

#include <signal.h>

using namespace Qt::StringLiterals;

namespace {

const DiscoveredHub *findHub(const BonjourBrowser &browser, const QString &name)
{
    for (const DiscoveredHub &hub : browser.hubs()) {
        if (hub.serviceName == name)
            return &hub;
    }
    return nullptr;
}

} // namespace

class TestAvahiLan : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void announcementsAppearResolveChangeAndGo();

private:
    QString m_peerAddress;
};

void TestAvahiLan::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("CORVEL_LAN_PEER"))
        QSKIP("runs only inside the namespace LAN of avahi-lan.sh");
    m_peerAddress = qEnvironmentVariable("CORVEL_LAN_PEER_ADDRESS");
    QTRY_VERIFY_WITH_TIMEOUT(QDBusConnection::systemBus().interface()->isServiceRegistered(u"org.freedesktop.Avahi"_s), 10000);
}

void TestAvahiLan::announcementsAppearResolveChangeAndGo()
{
    PeerProcess hub;
    QVERIFY(hub.start({QCoreApplication::applicationFilePath(), u"--serve-hub"_s, m_peerAddress}));
    QVERIFY(hub.process->waitForReadyRead(10000));
    const QByteArray line = hub.process->readLine().trimmed();
    QVERIFY2(line.startsWith("PORT "), line.constData());
    const int port = line.mid(5).toInt();
    QVERIFY(port > 0);

    PeerProcess maple;
    QVERIFY(maple.start(publishCommand(u"Maple House"_s, port, {u"id=hub-7f3a9c"_s, u"claimed=1"_s})));
    // Announced, but nothing listens on its port: it keeps its guessed address.
    PeerProcess quiet;
    QVERIFY(quiet.start(publishCommand(u"Quiet Hub"_s, 9, {})));

    BonjourBrowser browser;
    browser.start();

    // Appears with its TXT record, and its address is learned once it answers TCP.
    QTRY_VERIFY_WITH_TIMEOUT(findHub(browser, u"Maple House"_s) && findHub(browser, u"Maple House"_s)->host == m_peerAddress, 20000);
    const DiscoveredHub found = *findHub(browser, u"Maple House"_s);
    QCOMPARE(found.hubID, std::optional<QString>(u"hub-7f3a9c"_s));
    QCOMPARE(found.claimed, std::optional<bool>(true));
    QCOMPARE(found.port, std::optional<int>(port));

    QTRY_VERIFY_WITH_TIMEOUT(findHub(browser, u"Quiet Hub"_s), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(browser.resolvingNames().isEmpty(), 10000);
    const DiscoveredHub silent = *findHub(browser, u"Quiet Hub"_s);
    QCOMPARE(silent.hubID, std::nullopt);
    QCOMPARE(silent.claimed, std::nullopt);
    QCOMPARE(silent.host, std::optional<QString>(u"Quiet-Hub.local"_s));
    QCOMPARE(silent.port, std::optional<int>(8420));
    QCOMPARE(browser.hubs().first().serviceName, u"Maple House"_s);

    // The learned address reaches the hub across the LAN: its identity, and its proof.
    const auto base = HubAPIClient::makeBaseURL(*found.host, *found.port);
    QVERIFY(base);
    HubStatusMonitor monitor;
    KnownHub saved;
    saved.hubID = u"hub-7f3a9c"_s;
    saved.host = *found.host;
    saved.port = *found.port;
    awaitTask(monitor.sweep({saved}));
    QCOMPARE(monitor.connection(saved), HubConnection::Online);
    QVERIFY(awaitTask(HubAPIClient(*base, std::nullopt, 4).verifyHubProof(saved.hubID, u"sim-token-owner"_s)));

    // The hub gets an owner-less announcement: the TXT change is seen.
    maple.stop();
    PeerProcess mapleAgain;
    QVERIFY(mapleAgain.start(publishCommand(u"Maple House"_s, port, {u"id=hub-7f3a9c"_s, u"claimed=0"_s})));
    QTRY_VERIFY_WITH_TIMEOUT(findHub(browser, u"Maple House"_s) && findHub(browser, u"Maple House"_s)->claimed == false, 20000);

    // The daemon of this computer restarts: the list empties with it and fills again.
    QFile pidFile(u"/run/avahi-daemon/pid"_s);
    QVERIFY(pidFile.open(QIODevice::ReadOnly));
    const qint64 daemonPid = pidFile.readAll().trimmed().toLongLong();
    pidFile.close();
    QVERIFY(daemonPid > 1);
    QCOMPARE(::kill(pid_t(daemonPid), SIGTERM), 0);
    QTRY_VERIFY_WITH_TIMEOUT(browser.hubs().isEmpty(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!QDBusConnection::systemBus().interface()->isServiceRegistered(u"org.freedesktop.Avahi"_s), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(u"/run/avahi-daemon/pid"_s), 10000);
    QCOMPARE(QProcess::execute(u"avahi-daemon"_s, {u"-D"_s, u"--no-chroot"_s, u"--no-rlimits"_s, u"-f"_s,
                                                   qEnvironmentVariable("CORVEL_LAN_AVAHI_CONF")}),
             0);
    QTRY_VERIFY_WITH_TIMEOUT(findHub(browser, u"Maple House"_s) && findHub(browser, u"Maple House"_s)->host == m_peerAddress, 20000);
    QCOMPARE(findHub(browser, u"Maple House"_s)->claimed, std::optional<bool>(false));

    // Withdrawn announcements disappear.
    mapleAgain.stop();
    quiet.stop();
    QTRY_VERIFY_WITH_TIMEOUT(browser.hubs().isEmpty(), 20000);
    browser.stop();
}

int main(int argc, char *argv[])
{
    if (argc == 3 && qstrcmp(argv[1], "--serve-hub") == 0) {
        QCoreApplication app(argc, argv);
        HubSim sim;
        if (!sim.start(QHostAddress(QString::fromLatin1(argv[2]))))
            return 1;
        std::printf("PORT %d\n", int(sim.port()));
        std::fflush(stdout);
        return app.exec();
    }
    QCoreApplication app(argc, argv);
    TestAvahiLan test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_avahilan.moc"
