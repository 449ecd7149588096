// The done page against the hub simulator (real HTTP) and a real hub store whose tokens live in
// a private keyring.

#include "wizard/wizarddonemodel.h"

#include "connection/hubstore.h"
#include "connection/tokenstore.h"
#include "coroutines.h"
#include "hubsim.h"
#include "wizard/wizardmodel.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {
// Drives a real wizard model to its done stage through the stage callbacks, then hangs a done page
// model on those callbacks and checks what it reports. texts() needs no hub at all: it covers the
// labels and the two ways out, opening the hub and starting over. wifi() lets a simulator answer
// the hub request and checks that the Wi-Fi entry appears only after a saved hub has reported it
// available. The simulator, the saved record and the wizard must agree on hub ID and host, or the
// model would not find its hub.
const QString kHub = u"127.25.1.1"_s; // apart from the claim page test, which may run at the same time
constexpr quint16 kPort = 8420;
} // namespace

class TestWizardDone : public QObject
{
    Q_OBJECT

    // A wizard at the done stage for `hubID` claimed at `host`, by way of a claim stage.
    static void toDone(WizardModel &wizard, const QString &hubID, const QString &host, bool journey)
    {
        // The install path gives the done stage a journey, while claiming a discovered hub leaves
        // it without one. callbacks() is asked for again at each step because a change of stage
        // replaces the object, and calls on a replaced one are ignored.
        if (journey) {
            wizard.callbacks()->pickPi();
            wizard.callbacks()->installed(host, std::nullopt);
        } else {
            DiscoveredHub found;
            found.serviceName = u"Hub"_s;
            found.host = host;
            wizard.callbacks()->claimDiscovered(found);
        }
        KnownHub hub;
        hub.hubID = hubID;
        hub.name = u"Maple House"_s;
        hub.host = host;
        wizard.callbacks()->claimed(hub);
    }

private slots:
    void texts();
    void wifi_data();
    void wifi();
};

void TestWizardDone::texts()
{
    for (const bool journey : {true, false}) {
        WizardModel wizard;
        // The run without a journey also gets an empty host, so the log check below tells the two
        // runs apart by host.
        toDone(wizard, u"hub-1"_s, journey ? kHub : QString(), journey);
        QCOMPARE(wizard.stageKind(), int(WizardStageKind::Done));
        WizardDoneModel model;
        model.setCallbacks(wizard.callbacks());
        QCOMPARE(model.title(), u"Maple House is ready"_s);
        QCOMPARE(model.openLabel(), u"Open Maple House"_s);
        QCOMPARE(model.hasJourney(), journey);
        QCOMPARE(model.verticalSpace(), journey ? 40 : 60);
        QCOMPARE(model.showsLogs(), journey); // no host, no logs
        QSignalSpy opened(&wizard, &WizardModel::openHubRequested);
        model.openHub();
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().first().toString(), u"hub-1"_s);
        // openHub() leaves the wizard at the done stage, so the same page can still start over
        // here.
        model.restart();
        QCOMPARE(wizard.stageKind(), int(WizardStageKind::ChooseTarget));
    }
}

void TestWizardDone::wifi_data()
{
    QTest::addColumn<QString>("capability"); // JSON of "wifiNetworks"; empty: absent; "error": the hub fails
    QTest::addColumn<bool>("saved");
    QTest::addColumn<bool>("shows");
    QTest::addColumn<int>("requests");

    QTest::addRow("available") << u"{\"available\":true}"_s << true << true << 1;
    QTest::addRow("not available") << u"{\"available\":false,\"reason\":\"no-networkmanager\"}"_s << true << false << 1;
    QTest::addRow("absent") << QString() << true << false << 1;
    QTest::addRow("error") << u"error"_s << true << false << 1;
    QTest::addRow("hub not saved") << u"{\"available\":true}"_s << false << false << 0;
}

void TestWizardDone::wifi()
{
    QFETCH(QString, capability);
    QFETCH(bool, saved);
    QFETCH(bool, shows);
    QFETCH(int, requests);

    HubSim sim;
    QJsonObject info = sim.hubInfo();
    // Taken out first, so that the "absent" row tests a hub whose answer lacks the key, whatever
    // the simulator reports by default.
    info.remove(u"wifiNetworks"_s);
    if (!capability.isEmpty() && capability != u"error"_s)
        info.insert(u"wifiNetworks"_s, QJsonDocument::fromJson(capability.toUtf8()).object());
    sim.setHubInfo(info);
    QVERIFY(sim.start(QHostAddress(kHub), kPort));
    // The scripted reply replaces the hub information with a 500 and an HTML body, so the model
    // meets both a failing status and a body that is not JSON.
    if (capability == u"error"_s) {
        SimScript fail;
        fail.status = 500;
        fail.body = "<html>no</html>";
        fail.contentType = "text/html";
        sim.script("GET", u"api/v1/hub"_s, fail);
    }

    QTemporaryDir dir;
    HubStore store(dir.path(), TokenStore());
    // Without this block the store knows no hub with the wizard's ID and holds no token for it,
    // which is why the "hub not saved" row expects 0 requests.
    if (saved) {
        KnownHub hub;
        hub.hubID = sim.hubId();
        hub.name = u"Maple House"_s;
        hub.host = kHub;
        hub.port = kPort;
        hub.memberName = u"Ann"_s;
        hub.createdAt = QDateTime::currentDateTimeUtc();
        // The token has to be one the simulator issued, as it is sent back to it in the
        // authorization header checked at the end.
        const QString token = sim.tokens().first();
        QVERIFY(awaitTask(store.add(hub, token)).added);
    }
    WizardModel wizard;
    toDone(wizard, sim.hubId(), kHub, true);
    WizardDoneModel model;
    model.setCallbacks(wizard.callbacks());
    model.setHubStore(&store);
    QCOMPARE(model.showsWiFi(), false); // only once the hub has said so

    awaitTask(model.loadWiFiCapability());

    QCOMPARE(model.showsWiFi(), shows);
    // The count is exact: 1 in the "error" row also means that a failed request is not repeated.
    QCOMPARE(int(sim.requestsTo("GET", u"api/v1/hub"_s).size()), requests);
    // first() needs a recorded request, so the row that expects none skips this check.
    if (requests)
        QVERIFY(!sim.requestsTo("GET", u"api/v1/hub"_s).first().header("authorization").isEmpty());
}

QTEST_GUILESS_MAIN(TestWizardDone)
#include "tst_wizarddone.moc"
