// The target picker over real Avahi daemons: a hub simulator without an owner and its
// announcement live in one network namespace, the picker with the app's browser in the other
// (see tests/connection/avahi-lan.sh); the store keeps its tokens in a private keyring
// (with-keyring.sh).
//
// Run as `tst_pickerlan --serve-hub ADDRESS`, the program is that hub simulator instead: it
// listens on ADDRESS, prints "PORT <n>" and serves until killed.
#include "connection/bonjourbrowser.h"
#include "connection/hubstore.h"
#include "coroutines.h"
#include "hubsim.h"
#include "lanpeer.h"
#include "wizard/targetpickermodel.h"
#include "wizard/wizardmodel.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

const QString kHubID = u"hub-4f2a61"_s;
const QString kServiceName = u"Vantory Hub 4F2A"_s;

int rowOf(FoundHubsModel *found, const QString &serviceName)
{
    for (int row = 0; row < found->rowCount(); ++row) {
        if (found->index(row).data(FoundHubsModel::ServiceNameRole).toString() == serviceName)
            return row;
    }
    return -1;
}

QString roleText(FoundHubsModel *found, const QString &serviceName, int role)
{
    const int row = rowOf(found, serviceName);
    return row < 0 ? QString() : found->index(row).data(role).toString();
}

} // namespace

class TestPickerLan : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void claimsAnAnnouncedHubThenOpensItOnceSaved();
};

void TestPickerLan::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("CORVEL_LAN_PEER"))
        QSKIP("runs only inside the namespace LAN of avahi-lan.sh");
    QTRY_VERIFY_WITH_TIMEOUT(QDBusConnection::systemBus().interface()->isServiceRegistered(u"org.freedesktop.Avahi"_s), 10000);
}

void TestPickerLan::claimsAnAnnouncedHubThenOpensItOnceSaved()
{
    const QString peerAddress = qEnvironmentVariable("CORVEL_LAN_PEER_ADDRESS");
    PeerProcess hub;
    QVERIFY(hub.start({QCoreApplication::applicationFilePath(), u"--serve-hub"_s, peerAddress}));
    QVERIFY(hub.process->waitForReadyRead(10000));
    const QByteArray line = hub.process->readLine().trimmed();
    QVERIFY2(line.startsWith("PORT "), line.constData());
    const int port = line.mid(5).toInt();
    QVERIFY(port > 0);
    PeerProcess announcement;
    QVERIFY(announcement.start(publishCommand(kServiceName, port, {u"id="_s + kHubID, u"claimed=0"_s})));

    QTemporaryDir dir;
    HubStore store(dir.path(), TokenStore(u"com.morvath.vantory-corvel.test-picker"_s));
    BonjourBrowser browser;
    browser.start();
    WizardModel wizard;
    QSignalSpy opened(&wizard, &WizardModel::openHubRequested);

    {
        TargetPickerModel picker;
        picker.setCallbacks(wizard.callbacks());
        picker.setBrowser(&browser);
        picker.setHubStore(&store);
        FoundHubsModel *found = picker.found();
        const QString address = peerAddress + u':' + QString::number(port);
        QTRY_COMPARE_WITH_TIMEOUT(roleText(found, kServiceName, FoundHubsModel::AddressRole), address, 20000);
        QCOMPARE(roleText(found, kServiceName, FoundHubsModel::BadgeTextRole), u"Ready to claim"_s);
        QCOMPARE(roleText(found, kServiceName, FoundHubsModel::ActionTextRole), u"Claim"_s);

        // "Claim" takes the resolved IPv4 address and port to the claim page, without a code
        // or a journey.
        picker.claim(rowOf(found, kServiceName));
        QCOMPARE(wizard.stage(), WizardStage::claim(peerAddress, port, std::nullopt, std::nullopt));
        wizard.callbacks()->back();
        QCOMPARE(wizard.stageKind(), int(WizardStageKind::ChooseTarget));
    }

    // Back at a fresh picker, the hub turns "In My Hubs" as soon as the store holds its id, and
    // "Open" hands over that id.
    TargetPickerModel picker;
    picker.setCallbacks(wizard.callbacks());
    picker.setBrowser(&browser);
    picker.setHubStore(&store);
    FoundHubsModel *found = picker.found();
    QTRY_COMPARE_WITH_TIMEOUT(roleText(found, kServiceName, FoundHubsModel::BadgeTextRole), u"Ready to claim"_s, 20000);
    KnownHub saved;
    saved.hubID = kHubID;
    saved.name = u"Maple House"_s;
    saved.host = peerAddress;
    saved.port = port;
    saved.memberName = u"Computer"_s;
    saved.createdAt = QDateTime::currentDateTimeUtc();
    const HubStore::AddOutcome outcome = awaitTask(store.add(saved, u"sim-token-owner"_s));
    QVERIFY2(outcome.added, qPrintable(outcome.problem));
    QCOMPARE(roleText(found, kServiceName, FoundHubsModel::BadgeTextRole), u"In My Hubs"_s);
    QCOMPARE(roleText(found, kServiceName, FoundHubsModel::ActionTextRole), u"Open"_s);
    picker.open(rowOf(found, kServiceName));
    QCOMPARE(opened.count(), 1);
    QCOMPARE(opened.first().first().toString(), kHubID);
    QCOMPARE(wizard.stageKind(), int(WizardStageKind::ChooseTarget));

    awaitTask(store.forget(saved));
    browser.stop();
}

int main(int argc, char *argv[])
{
    if (argc == 3 && qstrcmp(argv[1], "--serve-hub") == 0) {
        QCoreApplication app(argc, argv);
        HubSim sim;
        // A hub nobody has claimed yet.
        QJsonObject info = sim.hubInfo();
        info.insert(u"hubId"_s, kHubID);
        info.insert(u"name"_s, kServiceName);
        info.insert(u"claimed"_s, false);
        sim.setHubInfo(info);
        if (!sim.start(QHostAddress(QString::fromLatin1(argv[2]))))
            return 1;
        std::printf("PORT %d\n", int(sim.port()));
        std::fflush(stdout);
        return app.exec();
    }
    QCoreApplication app(argc, argv);
    TestPickerLan test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pickerlan.moc"
