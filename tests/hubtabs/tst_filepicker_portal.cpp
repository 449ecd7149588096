// The devices tab's real save and open panels: QtQuick.Dialogs' file dialog through the desktop
// portal (Qt's portal platform theme) on a private session bus, where a stand-in FileChooser
// (fake-file-chooser.py, started by with-file-chooser.sh) answers as the user would. A schema is
// saved to a real file and a real file is sent to the simulated hub; a cancelled panel changes
// nothing; a tab that goes while its panel is open leaves nothing waiting.

#include "hubtabs/hubdevicestabmodel.h"

#include "coroutines.h"
#include "hubsim.h"
#include "schemafiles.h"
#include "settle.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlEngine>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kLampHash = u"3f9a0c7e5b1d48a2c6e9f0b3a7d5e1c48b2f6a9d0e3c7b5a1f4d8e2c6b9a0f3e"_s;

// The requests the portal took, oldest first.
QList<QJsonObject> portalRequests(const QDir &folder)
{
    QList<QJsonObject> all;
    for (const QByteArray &line : readAll(folder.filePath(u"requests.jsonl"_s)).split('\n')) {
        if (!line.isEmpty())
            all.append(QJsonDocument::fromJson(line).object());
    }
    return all;
}

// The simulated hub and its session, as the devices tab sees them.
struct SimulatedHub
{
    HubSim sim;
    std::unique_ptr<HubSession> session;

    bool start()
    {
        sim.loadDefaultFixture();
        if (!sim.start())
            return false;
        KnownHub hub;
        hub.hubID = sim.hubId();
        hub.host = sim.address().toString();
        hub.port = sim.port();
        session = std::make_unique<HubSession>(hub, HubAPIClient(sim.baseUrl(), u"sim-token-owner"_s), HubSession::Options{});
        return true;
    }
};

} // namespace

class TestFilePickerPortal : public QObject
{
    Q_OBJECT
private slots:
    void savesAndOpensThroughThePortal();
    void aTabThatGoesLeavesNothingWaiting();
};

void TestFilePickerPortal::savesAndOpensThroughThePortal()
{
    QVERIFY2(qEnvironmentVariableIsSet("PORTAL_FOLDER"), "run under tests/hubtabs/with-file-chooser.sh");
    const QDir folder(qEnvironmentVariable("PORTAL_FOLDER"));

    SimulatedHub hub;
    QVERIFY(hub.start());
    HubSim &sim = hub.sim;
    QQmlEngine engine;
    DialogFilePicker picker(&engine);
    HubDevicesTabModel tab;
    tab.setFilePicker(&picker);
    tab.setSession(hub.session.get());
    awaitTask(tab.load());

    // Save: the panel proposes the schema's name, limited to JSON; the hub's bytes land whole.
    awaitTask(tab.runDownload(kLampHash));
    const QString name = u"vantory-mapping-Acme-Lights-Bulb-E27.json"_s;
    QCOMPARE(tab.problem(), QString());
    QCOMPARE(tab.note(), u"Saved to "_s + name + u"."_s);
    const QJsonObject stored = sim.state().value(u"mappingDocuments"_s).toObject().value(kLampHash).toObject();
    QCOMPARE(readAll(folder.filePath(u"saved/"_s + name)), QJsonDocument(stored).toJson(QJsonDocument::Indented));
    QList<QJsonObject> requests = portalRequests(folder);
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].value(u"method"_s).toString(), u"SaveFile"_s);
    QCOMPARE(requests[0].value(u"current_name"_s).toString(), name);
    const QByteArray filters = QJsonDocument(requests[0].value(u"filters"_s).toArray()).toJson(QJsonDocument::Compact);
    QVERIFY2(filters.contains("*.json"), filters.constData());

    // Open: the chosen file's bytes go to the hub unchanged.
    const QByteArray bytes =
        "{\"vendor\":\"Acme Lights\", \"model\":\"Bulb E27\",\n\"endpoints\":[{\"name\":\"light\",\"controls\":[\"state\"]}]}";
    const QString upload = folder.filePath(u"bulb.json"_s);
    QVERIFY(writeFile(upload, bytes));
    QVERIFY(writeFile(folder.filePath(u"open-choice"_s), upload.toUtf8()));
    sim.clearRequests();
    awaitTask(tab.runUpload(kLampHash));
    QCOMPARE(tab.note(), u"bulb.json accepted and applied to 1 device."_s);
    const QList<SimRequest> puts = sim.requestsTo("PUT", u"api/v1/device-mappings/"_s + kLampHash);
    QCOMPARE(puts.size(), 1);
    QCOMPARE(puts.first().body, bytes);
    requests = portalRequests(folder);
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests[1].value(u"method"_s).toString(), u"OpenFile"_s);
    QCOMPARE(requests[1].value(u"title"_s).toString(), u"Choose a device schema to send to this hub."_s);

    // A cancelled panel: nothing sent, nothing written, the banners as they were.
    sim.clearRequests();
    QVERIFY(writeFile(folder.filePath(u"cancel"_s), {}));
    awaitTask(tab.runUpload(kLampHash));
    QVERIFY(sim.requests().isEmpty());
    QCOMPARE(tab.note(), u"bulb.json accepted and applied to 1 device."_s);
    QCOMPARE(tab.busy(), QString());
    QVERIFY(writeFile(folder.filePath(u"cancel"_s), {}));
    awaitTask(tab.runDownload(u"h-unknown-but-served"_s)); // refused before any panel: 404
    QCOMPARE(portalRequests(folder).size(), 3);
    settleQueuedWork();
}

// The panel stays open (the portal never answers) while the tab goes: the download's wait ends.
void TestFilePickerPortal::aTabThatGoesLeavesNothingWaiting()
{
    QVERIFY2(qEnvironmentVariableIsSet("PORTAL_FOLDER"), "run under tests/hubtabs/with-file-chooser.sh");
    const QDir folder(qEnvironmentVariable("PORTAL_FOLDER"));

    SimulatedHub hub;
    QVERIFY(hub.start());
    QQmlEngine engine;
    auto tab = std::make_unique<HubDevicesTabModel>();
    auto *picker = new DialogFilePicker(&engine, tab.get());
    tab->setFilePicker(picker);
    tab->setSession(hub.session.get());
    const qsizetype asked = portalRequests(folder).size();
    QVERIFY(writeFile(folder.filePath(u"hold"_s), {}));
    bool ended = false;
    [](QCoro::Task<> download, bool &ended) -> QCoro::Task<> {
        co_await std::move(download);
        ended = true;
    }(tab->runDownload(kLampHash), ended);
    QTRY_COMPARE_WITH_TIMEOUT(portalRequests(folder).size(), asked + 1, 10000);
    QVERIFY(!ended);
    tab.reset();
    QTRY_VERIFY(ended);
    settleQueuedWork();
}

QTEST_MAIN(TestFilePickerPortal)
#include "tst_filepicker_portal.moc"
