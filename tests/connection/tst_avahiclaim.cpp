// A newcomer's road over real Avahi daemons (see avahi-lan.sh): the hub simulator runs in the
// peer namespace with --listen on that namespace's address and --announce; in this namespace the
// target picker finds it among the hubs on the network (under another name when its own is
// taken), at an address that answers, "Claim" opens
// the claim page, and the code the simulator printed claims it into a real hub store whose token
// goes to a private keyring (with-keyring.sh). The announcement then says the hub has its owner,
// and it comes back when the peer's Avahi daemon restarts.
#include "claimpage.h"
#include "connection/bonjourbrowser.h"
#include "connection/tokenstore.h"
#include "lanpeer.h"
#include "printedlines.h"
#include "wizard/targetpickermodel.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <signal.h>

using namespace Qt::StringLiterals;

namespace {

// The row of the found hubs whose announcement carries `hubID`; -1 when none does.
int rowOf(const FoundHubsModel &found, const QString &hubID)
{
    for (qsizetype row = 0; row < found.rows().size(); ++row) {
        if (found.rows().at(row).hub.hubID == hubID)
            return int(row);
    }
    return -1;
}

QString roleText(const FoundHubsModel &found, int row, FoundHubsModel::Role role)
{
    return found.data(found.index(row), role).toString();
}

// The peer namespace's Avahi daemon: its pid, read from its own /run.
qint64 peerDaemonPid()
{
    QFile pidFile(u"/proc/"_s + qEnvironmentVariable("CORVEL_LAN_PEER") + u"/root/run/avahi-daemon/pid"_s);
    if (!pidFile.open(QIODevice::ReadOnly))
        return 0;
    return pidFile.readAll().trimmed().toLongLong();
}

} // namespace

class TestAvahiClaim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void announcedSimulatorIsClaimedWithItsCode();
    void announcementComesBackWithTheDaemon();

private:
    QString m_peerAddress;
};

void TestAvahiClaim::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("CORVEL_LAN_PEER"))
        QSKIP("runs only inside the namespace LAN of avahi-lan.sh");
    m_peerAddress = qEnvironmentVariable("CORVEL_LAN_PEER_ADDRESS");
    QTRY_VERIFY_WITH_TIMEOUT(QDBusConnection::systemBus().interface()->isServiceRegistered(u"org.freedesktop.Avahi"_s), 10000);
}

void TestAvahiClaim::announcedSimulatorIsClaimedWithItsCode()
{
    QTemporaryDir dir;
    HubStore store(dir.path(), TokenStore());
    BonjourBrowser browser;
    browser.start();
    WizardModel wizard;
    TargetPickerModel picker;
    picker.setBrowser(&browser);
    picker.setHubStore(&store);
    picker.setCallbacks(wizard.callbacks());
    const FoundHubsModel &found = *picker.found();

    // Another computer already announces a hub under the simulator's name (with an owner).
    QProcess other;
    other.start(u"avahi-publish"_s, publishCommand(u"Maple House"_s, 9, {u"id=hub-next-door"_s, u"claimed=1"_s}).mid(1));
    QVERIFY(other.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(found, u"hub-next-door"_s) >= 0, 20000);

    PeerProcess hub;
    QVERIFY(hub.start({QStringLiteral(HUBSIM_EXECUTABLE), u"--listen"_s, m_peerAddress, u"--port"_s, u"0"_s, u"--announce"_s,
                       u"--unclaimed"_s}));
    QString printed;
    readPrintedUntil(*hub.process, QProcess::StandardOutput, u"Announced on the network"_s, printed, 20000);
    const QRegularExpressionMatch said =
        QRegularExpression(u"Listening on http://"_s + QRegularExpression::escape(m_peerAddress)
                           + u":(\\d+)\nHub id: (\\S+)\nPairing code: (\\d{8})\n"_s)
            .match(printed);
    QVERIFY2(said.hasMatch(), qPrintable(printed));
    const int port = said.captured(1).toInt();
    const QString hubID = said.captured(2);
    const QString code = said.captured(3);
    QVERIFY2(printed.contains(u"Announced on the network as “Maple House #2” (_vantory._tcp, id="_s + hubID + u" claimed=0)\n"_s),
             qPrintable(printed));

    // Found under the name Avahi gave it, at the address where it answers, ready to claim.
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(found, hubID) >= 0
                                 && roleText(found, rowOf(found, hubID), FoundHubsModel::AddressRole)
                                     == m_peerAddress + u':' + QString::number(port),
                             20000);
    const int row = rowOf(found, hubID);
    QCOMPARE(roleText(found, row, FoundHubsModel::ServiceNameRole), u"Maple House #2"_s);
    QCOMPARE(roleText(found, row, FoundHubsModel::BadgeTextRole), u"Ready to claim"_s);
    QCOMPARE(roleText(found, row, FoundHubsModel::ActionTextRole), u"Claim"_s);
    QCOMPARE(roleText(found, rowOf(found, u"hub-next-door"_s), FoundHubsModel::ActionTextRole), QString());

    // "Claim" opens the claim page for that address. No Pi hands the hub over there, so the page
    // asks for the code, and the printed one claims the hub.
    picker.claim(row);
    QCOMPARE(wizard.stageKind(), int(WizardStageKind::Claim));
    QCOMPARE(wizard.stage().host, m_peerAddress);
    QCOMPARE(wizard.stage().port, port);
    const std::unique_ptr<ClaimHubModel> page = openClaimPage(wizard, store);
    QCOMPARE(page->codeArea(), int(ClaimCodeArea::Entry));
    page->setMemberName(u"Newcomer"_s);
    page->setCode(code);
    QVERIFY(page->canClaim());
    awaitTask(page->claimTask());
    QCOMPARE(page->failureMessage(), QString());
    QCOMPARE(wizard.stageKind(), int(WizardStageKind::Done));

    QCOMPARE(store.hubs().size(), 1);
    const KnownHub saved = store.hubs().first();
    QCOMPARE(saved.hubID, hubID);
    QCOMPARE(saved.host, m_peerAddress);
    QCOMPARE(saved.port, port);
    QVERIFY(savedTokenIsMember(store, saved, u"Newcomer"_s));

    // The announcement follows the hub: it has its owner now, and this computer has it saved.
    readPrintedUntil(*hub.process, QProcess::StandardOutput, u"claimed=1)\n"_s, printed, 20000);
    QVERIFY2(printed.contains(u"Announced on the network as “Maple House #2” (_vantory._tcp, id="_s + hubID + u" claimed=1)\n"_s),
             qPrintable(printed));
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(found, hubID) >= 0 && found.rows().at(rowOf(found, hubID)).hub.claimed == true, 20000);
    QCOMPARE(roleText(found, rowOf(found, hubID), FoundHubsModel::BadgeTextRole), u"In My Hubs"_s);
    QCOMPARE(roleText(found, rowOf(found, hubID), FoundHubsModel::ActionTextRole), u"Open"_s);

    hub.stop();
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(found, hubID) < 0, 20000);
    browser.stop();
    other.terminate();
    QVERIFY(other.waitForFinished(10000));
}

void TestAvahiClaim::announcementComesBackWithTheDaemon()
{
    BonjourBrowser browser;
    browser.start();
    // A service of the simulator's own computer holds its name.
    PeerProcess other;
    QVERIFY(other.start(publishCommand(u"Maple House"_s, 9, {u"id=hub-upstairs"_s})));
    QTRY_VERIFY_WITH_TIMEOUT(!browser.hubs().isEmpty(), 20000);
    // Listening on every address of the peer (as the README suggests): announced on each
    // interface, resolved to one where it answers.
    PeerProcess hub;
    QVERIFY(hub.start({QStringLiteral(HUBSIM_EXECUTABLE), u"--listen"_s, u"0.0.0.0"_s, u"--port"_s, u"0"_s, u"--announce"_s}));
    QString printed;
    readPrintedUntil(*hub.process, QProcess::StandardOutput, u"Announced on the network"_s, printed, 20000);
    QVERIFY2(printed.contains(u"add --unclaimed to claim it with the pairing code"_s), qPrintable(printed));
    QVERIFY2(printed.contains(u"Announced on the network as “Maple House #2” (_vantory._tcp, id=hub-7f3a9c claimed=1)\n"_s),
             qPrintable(printed));
    auto announced = [&browser, this] {
        for (const DiscoveredHub &found : browser.hubs()) {
            if (found.hubID == u"hub-7f3a9c"_s && found.host == m_peerAddress)
                return found.claimed == true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(announced(), 20000);

    // The peer's daemon stops: the announcement goes, and the simulator says so and goes on.
    const qint64 daemon = peerDaemonPid();
    QVERIFY(daemon > 1);
    QCOMPARE(::kill(pid_t(daemon), SIGTERM), 0);
    QString complaint;
    readPrintedUntil(*hub.process, QProcess::StandardError, u"\n"_s, complaint, 20000);
    QCOMPARE(complaint, u"The Avahi daemon stopped, and the announcement with it; hubsim announces itself again as soon as "
                        "one starts.\n"_s);
    QTRY_VERIFY_WITH_TIMEOUT(browser.hubs().isEmpty(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(peerDaemonPid() == 0, 10000);
    other.stop();

    // A daemon starts again: the simulator announces itself to it by itself.
    PeerProcess restart;
    QVERIFY(restart.start({u"avahi-daemon"_s, u"-D"_s, u"--no-chroot"_s, u"--no-rlimits"_s, u"-f"_s,
                           qEnvironmentVariable("CORVEL_LAN_PEER_AVAHI_CONF")}));
    QVERIFY(restart.process->waitForFinished(10000));
    QCOMPARE(restart.process->exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(announced(), 30000);
    printed.clear();
    readPrintedUntil(*hub.process, QProcess::StandardOutput, u"Announced on the network"_s, printed, 20000);
    QVERIFY2(printed.contains(u"(_vantory._tcp, id=hub-7f3a9c claimed=1)\n"_s), qPrintable(printed));
    browser.stop();
}

QTEST_GUILESS_MAIN(TestAvahiClaim)
#include "tst_avahiclaim.moc"
