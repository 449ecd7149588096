// The devices tab's model against the hub simulator over real HTTP: its load (with an old hub,
// a member who may not read the schema library, an unreachable hub), renames and room moves with
// the bodies they send, their failures, and the schema operations with files through a scripted
// file picker (downloads and uploads byte for byte, refusals, the agent's refusals, busy).

#include "hubtabs/hubdevicestabmodel.h"

#include "coroutines.h"
#include "hubsim.h"
#include "schemafiles.h"
#include "settle.h"
#include "simfixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Drives the devices tab's model through its public calls and checks three things: the requests
// the simulator received, the lists and rows the tab then holds, and the note or problem it shows.
// All tests but the one for an unreachable hub go through TabRig, whose open() starts the
// simulator, hands the tab its session and picker, loads the lists and then clears the request
// log, so later counts cover the tested action alone. Renames and moves are plain calls that
// finish in the event loop and are waited for with editEnds(). Schema operations are tasks run to
// their end with awaitTask(). Failures are scripted per method and path before the action that
// meets them.
const QString kOwnerToken = u"sim-token-owner"_s;
// The role that matters here is the one that may not read the schema library; the tests that need
// the library use the owner's token, which is open()'s default.
const QString kAdminToken = u"sim-token-admin"_s;
// Key of the lamp's schema, both in request paths and in the simulator's mappingDocuments, so a
// test can compare a file with what the hub stores under it.
const QString kLampHash = u"3f9a0c7e5b1d48a2c6e9f0b3a7d5e1c48b2f6a9d0e3c7b5a1f4d8e2c6b9a0f3e"_s;
const QString kSensorHash = u"a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90"_s;

// The user's choices in the save and open panels, in order; none is a cancelled panel.
class ScriptedPicker : public FilePicker
{
public:
    // Consumed from the front, one per panel. An upload and a later download in one test therefore
    // need two answers, or a new list assigned in between as the tests here do.
    QList<std::optional<QString>> answers;
    // Filled before the answer is taken, so a cancelled panel leaves its entry too. An empty list
    // proves that no save panel was opened.
    QStringList proposedNames;
    QStringList messages;

    // Answers without suspending, so a download or upload goes straight on after the panel and no
    // test has to wait for a user.
    QCoro::Task<std::optional<QString>> chooseSaveFile(QString proposedName) override
    {
        proposedNames.append(proposedName);
        co_return next();
    }
    QCoro::Task<std::optional<QString>> chooseOpenFile(QString message) override
    {
        messages.append(message);
        co_return next();
    }

private:
    // Running out of answers counts as a cancel rather than an error, so a panel a test did not
    // expect shows up as a missing file or request.
    std::optional<QString> next() { return answers.isEmpty() ? std::nullopt : answers.takeFirst(); }
};

// Describes the simulator as a saved hub. It copies the address and port, so it is called after
// start(), when the server listens, and the result stays usable after the simulator is gone.
KnownHub hubOf(const HubSim &sim)
{
    KnownHub hub;
    hub.hubID = sim.hubId();
    hub.name = u"Maple House"_s;
    hub.host = sim.address().toString();
    hub.port = sim.port();
    hub.memberName = u"Study computer"_s;
    return hub;
}

// A tab over a running simulator, as the page shows it, with its own session and file picker.
struct TabRig
{
    HubSim sim;
    std::unique_ptr<HubSession> session;
    ScriptedPicker picker;
    std::unique_ptr<HubDevicesTabModel> tab = std::make_unique<HubDevicesTabModel>();
    QTemporaryDir dir;

    // The fixture is loaded here and not in open(), so a test can still change the simulator's
    // data, as the old hub and the AI variants do, before the tab reads it.
    TabRig() { sim.loadDefaultFixture(); }

    // Precondition of nearly everything else in the rig: until it has run there is no session and
    // the lists are unread. Tests wrap it in QVERIFY, because false means that the simulator could
    // not listen.
    bool open(const QString &token = kOwnerToken)
    {
        if (!sim.start())
            return false;
        // Built after start(), as both the hub's entry and the client's base URL take the port
        // from the running server.
        session = std::make_unique<HubSession>(hubOf(sim), HubAPIClient(sim.baseUrl(), token), HubSession::Options{});
        tab->setFilePicker(&picker);
        tab->setSession(session.get());
        // Waits for the whole load, so the tests start from filled lists and not from a tab that
        // is still reading.
        awaitTask(tab->load());
        // Forgets the load's own requests. A test that then finds one GET of the mappings knows
        // that the action caused it.
        sim.clearRequests();
        return true;
    }

    QString path(const QString &name) const { return dir.filePath(name); }
    QList<QByteArray> patches(const QString &id) const
    {
        // Whole bodies are collected, not parsed fields, so a comparison also catches an extra key
        // that a rename or a move should not send.
        QList<QByteArray> bodies;
        for (const SimRequest &r : sim.requestsTo("PATCH", u"api/v1/devices/"_s + id))
            bodies.append(r.body);
        return bodies;
    }
    // Waits for the edit under way to end.
    bool editEnds()
    {
        // Runs the event loop while it waits, which is what lets the answer arrive. It returns
        // true at once when no edit is under way and false if the edit outlasts the wait's time
        // limit.
        return QTest::qWaitFor([this] { return !tab->deviceEditBusy(); });
    }
    // The row must exist: at() does not check the index in a release build. In the fixture row 0
    // is the lamp, and row 2 is the plug.
    const HubDeviceSummary &device(int row) const { return tab->lists().devices.at(row); }
};

// Leaves the number of uses at SimScript's default. A test that depends on how often the answer is
// given sets times itself, as the failed edits do with 2 and the failed removal with 1.
SimScript answer(int status, const QByteArray &body)
{
    SimScript s;
    s.status = status;
    s.body = body;
    return s;
}

} // namespace

class TestHubDevicesTabModel : public QObject
{
    Q_OBJECT
private slots:
    void loadReadsTheFourLists();
    void oldHubHasNoRoomsAndNoLibrary();
    void unreachableHubShowsNothing();
    void renameSendsTheNameAlone();
    void renameWithoutChangeSendsNothing();
    void draftIsClampedAndBlankCannotBeSaved();
    void moveSendsTheRoomAlone_data();
    void moveSendsTheRoomAlone();
    void failedEditsSayWhatWentWrong();
    void oneEditAtATime();
    void answerForDeviceThatLeftTheList();
    void editsOutliveTheTab();
    void downloadWritesTheHubsBytes();
    void downloadFailuresAndCancel();
    void uploadSendsTheFileBytes();
    void uploadOutcomes_data();
    void uploadOutcomes();
    void uploadRefusesHugeFiles();
    void busyCoversEverySchemaOperation();
    void agentOperations_data();
    void agentOperations();
    void forgetRemovesTheEntry();
};

void TestHubDevicesTabModel::loadReadsTheFourLists()
{
    TabRig rig;
    QVERIFY(rig.open());
    HubDevicesTabModel &tab = *rig.tab;
    // These sizes and the texts below are the fixture's, so a change to the default fixture has to
    // be carried over here.
    QCOMPARE(tab.lists().devices.size(), 3);
    QCOMPARE(tab.lists().rooms.size(), 4);
    QCOMPARE(tab.lists().zones.size(), 2);
    QCOMPARE(tab.lists().mappings.size(), 2);
    QVERIFY(!tab.libraryUnavailable());
    QVERIFY(tab.hasRooms());
    QStringList titles;
    // Rooms reach the page grouped by zone: the two zones give two groups, and a third one takes
    // the rooms that belong to none, after the others.
    for (const HubRoomGroup &g : tab.roomGroups())
        titles.append(g.title);
    QCOMPARE(titles, (QStringList{u"Downstairs"_s, u"Upstairs"_s, u"No zone"_s}));

    HubDeviceRowsModel *rows = tab.deviceRows();
    QCOMPARE(rows->count(), 3);
    // Reads a cell the way a view does, through index() and data(), so the roles themselves are
    // under test and not the lists behind them.
    auto at = [rows](int row, int role) { return rows->data(rows->index(row), role); };
    QCOMPARE(at(0, HubDeviceRowsModel::NameRole).toString(), u"Reading lamp"_s);
    QCOMPARE(at(0, HubDeviceRowsModel::RoomNameRole).toString(), u"Living room"_s);
    QCOMPARE(at(0, HubDeviceRowsModel::StatusRole).toString(), u"Recognised"_s);
    QVERIFY(at(0, HubDeviceRowsModel::CanDownloadRole).toBool());
    QCOMPARE(at(1, HubDeviceRowsModel::StatusRole).toString(), u"Needs review"_s);
    // The two kinds of gap are told apart: a value with no representation at all and one that has
    // generic controls only each get their own text.
    QCOMPARE(at(1, HubDeviceRowsModel::UncoveredRole).toString(), u"No representation at all: illuminance_raw"_s);
    QCOMPARE(at(1, HubDeviceRowsModel::UnmappedRole).toString(), u"Generic controls only: sensitivity"_s);
    QCOMPARE(at(2, HubDeviceRowsModel::SummaryRole).toString(),
             u"Wifi device · on “Maple-Guest”, while the hub is on another Wi-Fi"_s);
    // The plug has neither a room nor details, so it covers the placeholder text and the branch
    // without details that the other rows do not reach.
    QCOMPARE(at(2, HubDeviceRowsModel::RoomNameRole).toString(), u"No room"_s);
    QVERIFY(!at(2, HubDeviceRowsModel::HasDetailsRole).toBool());
    // The last-row mark must follow the position: row 1 of three does not carry it, row 2 does.
    QVERIFY(!at(1, HubDeviceRowsModel::IsLastRole).toBool());
    QVERIFY(at(2, HubDeviceRowsModel::IsLastRole).toBool());

    HubSchemaRowsModel *schemas = tab.schemaRows();
    QCOMPARE(schemas->count(), 2);
    QCOMPARE(schemas->data(schemas->index(1), HubSchemaRowsModel::SummaryRole).toString(),
             u"Not in use — 1 device here"_s);
    // The hub's complaints about a schema come through as a list with one string per problem, not
    // joined into one text.
    QCOMPARE(schemas->data(schemas->index(1), HubSchemaRowsModel::ProblemsRole).toStringList(),
             QStringList{u"Endpoint 2 has no name."_s});
}

void TestHubDevicesTabModel::oldHubHasNoRoomsAndNoLibrary()
{
    TabRig rig;
    SimFixture::oldHub(rig.sim);
    // Two limits are combined: the old hub takes the rooms away, and the token takes the library
    // away. The rest of the load must still succeed.
    QVERIFY(rig.open(kAdminToken)); // an admin may not read the library
    HubDevicesTabModel &tab = *rig.tab;
    QCOMPARE(tab.lists().devices.size(), 3);
    QVERIFY(!tab.hasRooms());
    // Without rooms the menu is empty, not a menu holding just "No room", so there is nothing to
    // choose that such a hub could not carry out.
    QVERIFY(tab.roomMenu().isEmpty());
    QVERIFY(tab.libraryUnavailable());
    QCOMPARE(tab.schemaRows()->count(), 0);
    HubDeviceRowsModel *rows = tab.deviceRows();
    // The Zigbee lamp keeps "Work it out again", the library's buttons go.
    QVERIFY(!rows->data(rows->index(0), HubDeviceRowsModel::CanUseLibraryRole).toBool());
    QVERIFY(!rows->data(rows->index(0), HubDeviceRowsModel::CanDownloadRole).toBool());
    QCOMPARE(rows->data(rows->index(0), HubDeviceRowsModel::FootnoteRole).toString(),
             u"Schemas are shared by every device of this model, so this covers all of them."_s);
    // A missing feature or a missing right is a normal state of the tab. It is told by hasRooms()
    // and libraryUnavailable(), not reported as a failure.
    QCOMPARE(tab.note(), QString());
    QCOMPARE(tab.problem(), QString());
}

void TestHubDevicesTabModel::unreachableHubShowsNothing()
{
    // Declared outside the block so that they survive the simulator: its destructor closes the
    // port, and the copies still point there.
    KnownHub hub;
    QUrl gone;
    {
        HubSim sim; // listens, then goes: nothing answers at its address
        QVERIFY(sim.start());
        hub = hubOf(sim);
        gone = sim.baseUrl();
    }
    // Declared before the tab and so destroyed after it, the same order as in TabRig.
    HubSession session(hub, HubAPIClient(gone, kOwnerToken), {});
    HubDevicesTabModel tab;
    tab.setSession(&session);
    // The load has to end even though no request can succeed. A load that waited for an answer
    // would hang the test here.
    awaitTask(tab.load());
    QCOMPARE(tab.deviceRows()->count(), 0);
    QCOMPARE(tab.deviceEditError(), QString());
    // The load leaves both error texts empty, since they belong to what the user did on the tab
    // and nothing was done yet.
    QCOMPARE(tab.problem(), QString());
    QVERIFY(tab.libraryUnavailable());
}

void TestHubDevicesTabModel::renameSendsTheNameAlone()
{
    TabRig rig;
    QVERIFY(rig.open());
    HubDevicesTabModel &tab = *rig.tab;
    HubDeviceRowsModel *rows = tab.deviceRows();
    // Attached after the load and before the editor opens, so the single change counted below
    // covers the whole rename, from startRename() to the hub's answer.
    QSignalSpy resets(rows, &QAbstractItemModel::modelReset);
    QSignalSpy removals(rows, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changes(rows, &QAbstractItemModel::dataChanged);

    tab.startRename(u"d-lamp"_s);
    QCOMPARE(tab.renamingDeviceId(), u"d-lamp"_s);
    QCOMPARE(tab.deviceNameDraft(), u"Reading lamp"_s);
    // Whitespace is cleaned at the save: the ends are trimmed and the inner run of space, tab and
    // space becomes one space, which gives "Desk lamp".
    tab.setDeviceNameDraft(u"  Desk \t lamp \n"_s);
    tab.saveRename();
    // The busy flag rises inside saveRename(), before the event loop runs again. This is what lets
    // a second edit be turned away at once.
    QVERIFY(tab.deviceEditBusy());
    QVERIFY(rig.editEnds());
    // The exact body matters: a roomId sent along with the name could undo a move made from
    // another computer.
    QCOMPARE(rig.patches(u"d-lamp"_s), QList<QByteArray>{R"({"name":"Desk lamp"})"});
    QCOMPARE(rig.device(0).name, u"Desk lamp"_s);
    QCOMPARE(tab.renamingDeviceId(), QString());
    QCOMPARE(tab.deviceEditError(), QString());
    // One row repainted, nothing reset or removed.
    QCOMPARE(resets.size(), 0);
    QCOMPARE(removals.size(), 0);
    // A reset would make a view rebuild its rows and lose its place, so the answer must touch just
    // the row of the renamed device.
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes.first().at(0).toModelIndex().row(), 0);
}

void TestHubDevicesTabModel::renameWithoutChangeSendsNothing()
{
    TabRig rig;
    QVERIFY(rig.open());
    HubDevicesTabModel &tab = *rig.tab;
    tab.startRename(u"d-lamp"_s);
    // Differs from the stored name in whitespace alone. Cleaned, it is "Reading lamp" again, so
    // the save closes the editor without asking the hub.
    tab.setDeviceNameDraft(u" Reading   lamp "_s);
    tab.saveRename();
    QVERIFY(!tab.deviceEditBusy());
    QCOMPARE(tab.renamingDeviceId(), QString());
    // Gives a request that was started by mistake the chance to reach the simulator. Without it
    // the empty log would prove little.
    settleQueuedWork();
    QVERIFY(rig.sim.requests().isEmpty());
}

void TestHubDevicesTabModel::draftIsClampedAndBlankCannotBeSaved()
{
    TabRig rig;
    QVERIFY(rig.open());
    HubDevicesTabModel &tab = *rig.tab;
    tab.startRename(u"d-lamp"_s);
    // 90 letters and a space come back as 80 letters: the limit applies while typing, so the draft
    // never holds more than could be saved.
    tab.setDeviceNameDraft(QString(90, u'x') + u' ');
    QCOMPARE(tab.deviceNameDraft(), QString(80, u'x'));
    // Trimming at this point would eat the space a user types between two words, so only the save
    // may clean the ends.
    tab.setDeviceNameDraft(u"Lamp "_s);
    QCOMPARE(tab.deviceNameDraft(), u"Lamp "_s); // a trailing space stays until the save
    // Blank is refused by saveRename() itself and not just by the button's state, and the editor
    // stays open for another try.
    tab.setDeviceNameDraft(u"   "_s);
    QVERIFY(!tab.canSaveRename());
    tab.saveRename();
    QVERIFY(!tab.deviceEditBusy());
    QCOMPARE(tab.renamingDeviceId(), u"d-lamp"_s);
    // Rename on another device moves the editor there with that device's name.
    tab.startRename(u"d-sensor"_s);
    QCOMPARE(tab.renamingDeviceId(), u"d-sensor"_s);
    QCOMPARE(tab.deviceNameDraft(), u"Kitchen sensor"_s);
    tab.cancelRename();
    QCOMPARE(tab.renamingDeviceId(), QString());
    settleQueuedWork();
    QVERIFY(rig.sim.requests().isEmpty());
}

// The room column follows what QML hands over: an id as a string, null as a nullptr variant and
// undefined as an invalid one. The last two both mean "No room".
void TestHubDevicesTabModel::moveSendsTheRoomAlone_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QVariant>("room");   // null: "No room"
    QTest::addColumn<QByteArray>("body"); // empty: nothing sent
    QTest::addColumn<QString>("roomName");

    QTest::addRow("into another room") << u"d-lamp"_s << QVariant(u"room-kitchen"_s)
                                       << QByteArray(R"({"roomId":"room-kitchen"})") << u"Kitchen"_s;
    QTest::addRow("out of every room") << u"d-lamp"_s << QVariant::fromValue(nullptr)
                                       << QByteArray(R"({"roomId":null})") << u"No room"_s;
    QTest::addRow("undefined is no room too")
        << u"d-lamp"_s << QVariant() << QByteArray(R"({"roomId":null})") << u"No room"_s;
    // Moves that change nothing are recognised from the tab's own list, both for a device in that
    // room and for one that has no room already.
    QTest::addRow("the room it is in") << u"d-lamp"_s << QVariant(u"room-living"_s) << QByteArray() << u"Living room"_s;
    QTest::addRow("no room for a device without one")
        << u"d-plug"_s << QVariant::fromValue(nullptr) << QByteArray() << u"No room"_s;
    QTest::addRow("a device without a room into one")
        << u"d-plug"_s << QVariant(u"room-shed"_s) << QByteArray(R"({"roomId":"room-shed"})") << u"Shed"_s;
}

void TestHubDevicesTabModel::moveSendsTheRoomAlone()
{
    QFETCH(QString, device);
    QFETCH(QVariant, room);
    QFETCH(QByteArray, body);
    QFETCH(QString, roomName);
    TabRig rig;
    QVERIFY(rig.open());
    HubDevicesTabModel &tab = *rig.tab;
    tab.move(device, room);
    // Busy right after the call exactly when something is to be sent, so a move without effect
    // never blocks the next edit.
    QCOMPARE(tab.deviceEditBusy(), !body.isEmpty());
    QVERIFY(rig.editEnds());
    // Needed for the rows that send nothing: there editEnds() returns at once, and a stray request
    // would still be on its way.
    settleQueuedWork();
    QCOMPARE(rig.patches(device), body.isEmpty() ? QList<QByteArray>() : QList<QByteArray>{body});
    // Holds for the two devices the data rows use, d-lamp and d-plug, in the fixture's order.
    const int row = device == u"d-lamp" ? 0 : 2;
    QCOMPARE(tab.deviceRows()->data(tab.deviceRows()->index(row), HubDeviceRowsModel::RoomNameRole).toString(),
             roomName);
    QCOMPARE(tab.deviceEditError(), QString());
}

void TestHubDevicesTabModel::failedEditsSayWhatWentWrong()
{
    TabRig rig;
    QVERIFY(rig.open());
    HubDevicesTabModel &tab = *rig.tab;
    SimScript refusal = answer(500, R"({"error":"disk_full"})");
    // Rename and move use the same method and path, so one script with two uses refuses both.
    refusal.times = 2;
    rig.sim.script("PATCH", u"api/v1/devices/d-lamp"_s, refusal);

    tab.startRename(u"d-lamp"_s);
    tab.setDeviceNameDraft(u"Desk lamp"_s);
    tab.saveRename();
    QVERIFY(rig.editEnds());
    // Only the start is compared, so the words that follow the status are free to change.
    QVERIFY(tab.deviceEditError().startsWith(u"Corvel couldn’t rename that device. The hub answered 500."_s));
    QCOMPARE(tab.renamingDeviceId(), u"d-lamp"_s); // the editor stays with the typed name
    QCOMPARE(tab.deviceNameDraft(), u"Desk lamp"_s);
    // The list changes with the hub's answer and not before it, so a refusal leaves nothing to
    // roll back.
    QCOMPARE(rig.device(0).name, u"Reading lamp"_s);

    tab.move(u"d-lamp"_s, u"room-kitchen"_s);
    QCOMPARE(tab.deviceEditError(), QString()); // cleared when the move starts
    QVERIFY(rig.editEnds());
    QVERIFY(tab.deviceEditError().startsWith(u"Corvel couldn’t move that device. The hub answered 500."_s));
    QCOMPARE(rig.device(0).roomId, std::optional<QString>(u"room-living"_s));
    // A failed move must not close a rename that was left open on the same device.
    QCOMPARE(tab.renamingDeviceId(), u"d-lamp"_s);

    tab.cancelRename();
    // Cancelling also clears the error, even though the text came from the move: one error text
    // serves both kinds of edit.
    QCOMPARE(tab.deviceEditError(), QString());
}

void TestHubDevicesTabModel::oneEditAtATime()
{
    TabRig rig;
    QVERIFY(rig.open());
    HubDevicesTabModel &tab = *rig.tab;
    tab.move(u"d-lamp"_s, u"room-kitchen"_s);
    // Made while the first move is under way. It and the rename after it are dropped, not queued,
    // which is why one request is all that arrives even after settling.
    tab.move(u"d-sensor"_s, u"room-bed"_s);
    tab.startRename(u"d-plug"_s);
    tab.setDeviceNameDraft(u"Study plug"_s);
    tab.saveRename();
    QVERIFY(rig.editEnds());
    settleQueuedWork();
    QCOMPARE(rig.sim.requests().size(), 1);
    QCOMPARE(rig.patches(u"d-lamp"_s).size(), 1);
}

void TestHubDevicesTabModel::answerForDeviceThatLeftTheList()
{
    TabRig rig;
    QVERIFY(rig.open());
    HubDevicesTabModel &tab = *rig.tab;
    // The answer carries another id than the request's path. The tab looks up the device by the id
    // in the answer, finds no such row and must neither add one nor overwrite the lamp.
    rig.sim.script(
        "PATCH", u"api/v1/devices/d-lamp"_s,
        answer(200, R"({"id":"d-gone","name":"Desk lamp","online":true,"adapter":"zigbee","needsReview":false})"));
    // A copy to compare with afterwards; a later change to the tab's list does not reach it.
    const QList<HubDeviceSummary> before = tab.lists().devices;
    tab.startRename(u"d-lamp"_s);
    tab.setDeviceNameDraft(u"Desk lamp"_s);
    tab.saveRename();
    QVERIFY(rig.editEnds());
    QCOMPARE(tab.lists().devices, before);
    // The hub accepted the rename, so the editor closes as after any success, although no row
    // could be updated.
    QCOMPARE(tab.renamingDeviceId(), QString());
    QCOMPARE(tab.deviceEditError(), QString());
}

void TestHubDevicesTabModel::editsOutliveTheTab()
{
    TabRig rig;
    QVERIFY(rig.open());
    rig.tab->startRename(u"d-lamp"_s);
    rig.tab->setDeviceNameDraft(u"Desk lamp"_s);
    rig.tab->saveRename();
    // The session and the simulator outlive the tab here, so the request has what it needs. What
    // is tested is that destroying the tab does not cancel it.
    rig.tab.reset(); // the user leaves the tab at once
    // With the tab gone there is no busy flag to wait for, so the simulator's stored name tells
    // when the edit arrived.
    QVERIFY(QTest::qWaitFor([&rig] {
        return rig.sim.state().value(u"devices"_s).toArray().at(0).toObject().value(u"name"_s) == u"Desk lamp"_s;
    }));
    // Lets the answer come back while the test still runs, so code that touched the destroyed tab
    // would fail here and not in a later test.
    settleQueuedWork();
}

void TestHubDevicesTabModel::downloadWritesTheHubsBytes()
{
    TabRig rig;
    QVERIFY(rig.open());
    HubDevicesTabModel &tab = *rig.tab;
    const QString target = rig.path(u"lamp.json"_s);
    rig.picker.answers = {target};
    awaitTask(tab.runDownload(kLampHash));
    // The proposed name is made for a file system: hyphens stand where the words are separated.
    QCOMPARE(rig.picker.proposedNames, QStringList{u"vantory-mapping-Acme-Lights-Bulb-E27.json"_s});
    const QJsonObject stored = rig.sim.state().value(u"mappingDocuments"_s).toObject().value(kLampHash).toObject();
    // The simulator answers with indented JSON, so the expected bytes are built with that same
    // format.
    QCOMPARE(readAll(target), QJsonDocument(stored).toJson(QJsonDocument::Indented));
    QCOMPARE(tab.note(), u"Saved to lamp.json."_s);
    QCOMPARE(tab.problem(), QString());

    // A schema the library does not list is proposed under the plain name.
    const QByteArray served = "{ \"endpoints\" : [ ] ,\n\"odd\":\t1 }";
    // The served text has irregular spaces, a line break and a tab. Parsing and writing it again
    // would lose them, so equal bytes prove that the answer goes to the file untouched.
    rig.sim.script("GET", u"api/v1/device-mappings/h-unlisted"_s, answer(200, served));
    rig.picker.answers = {rig.path(u"other.json"_s)};
    awaitTask(tab.runDownload(u"h-unlisted"_s));
    QCOMPARE(rig.picker.proposedNames.last(), u"vantory-mapping.json"_s);
    QCOMPARE(readAll(rig.path(u"other.json"_s)), served);
    QCOMPARE(tab.busy(), QString()); // a download never marks the tab busy
}

void TestHubDevicesTabModel::downloadFailuresAndCancel()
{
    TabRig rig;
    QVERIFY(rig.open());
    HubDevicesTabModel &tab = *rig.tab;
    // A cancelled panel: nothing written, nothing shown.
    rig.picker.answers = {std::nullopt};
    awaitTask(tab.runDownload(kLampHash));
    QCOMPARE(tab.note(), QString());
    QCOMPARE(tab.problem(), QString());
    // Checks the folder and not one file name, so a temporary or empty file left behind by the
    // cancelled save would be caught as well.
    QVERIFY(QDir(rig.dir.path()).isEmpty());

    // The hub refuses: no panel opens.
    rig.picker.proposedNames.clear();
    // The schema is fetched before the panel opens, so a refusal never asks the user for a place.
    // The names were cleared first, because the cancelled save above recorded one.
    awaitTask(tab.runDownload(u"h-missing"_s));
    QVERIFY(tab.problem().startsWith(u"Corvel couldn’t download that schema. The hub answered 404."_s));
    QVERIFY(rig.picker.proposedNames.isEmpty());

    // The place cannot be written.
    tab.show(u"Earlier."_s, {});
    rig.picker.answers = {rig.path(u"no-such-folder/lamp.json"_s)};
    awaitTask(tab.runDownload(kLampHash));
    // A failure replaces the earlier note, so the page never shows a success and a problem side by
    // side.
    QCOMPARE(tab.note(), QString());
    QVERIFY(tab.problem().startsWith(u"Corvel couldn’t download that schema. "_s));
    QVERIFY(!QFile::exists(rig.path(u"no-such-folder/lamp.json"_s)));
}

void TestHubDevicesTabModel::uploadSendsTheFileBytes()
{
    TabRig rig;
    QVERIFY(rig.open());
    HubDevicesTabModel &tab = *rig.tab;
    // Double spaces and the final line break are there on purpose: they survive just if the file's
    // bytes are sent as they are.
    const QByteArray bytes =
        "{\"vendor\":\"Acme Lights\",  \"model\":\"Bulb E27\",\n \"endpoints\":[{\"name\":\"light\",\"controls\":[\"state\"]}]}\n";
    QVERIFY(writeFile(rig.path(u"bulb.json"_s), bytes));
    rig.picker.answers = {rig.path(u"bulb.json"_s)};
    awaitTask(tab.runUpload(kLampHash));
    QCOMPARE(rig.picker.messages, QStringList{u"Choose a device schema to send to this hub."_s});
    const QList<SimRequest> puts = rig.sim.requestsTo("PUT", u"api/v1/device-mappings/"_s + kLampHash);
    QCOMPARE(puts.size(), 1);
    QCOMPARE(puts.first().body, bytes);
    QCOMPARE(tab.note(), u"bulb.json accepted and applied to 1 device."_s);
    // The lists were read again, and the hub's copy comes back whole.
    QCOMPARE(rig.sim.requestsTo("GET", u"api/v1/device-mappings"_s).size(), 1);
    rig.picker.answers = {rig.path(u"back.json"_s)};
    awaitTask(tab.runDownload(kLampHash));
    const QJsonObject stored = rig.sim.state().value(u"mappingDocuments"_s).toObject().value(kLampHash).toObject();
    // Compared as objects, because the simulator keeps the parsed document and not the text it
    // received.
    QCOMPARE(stored, QJsonDocument::fromJson(bytes).object());
    QCOMPARE(QJsonDocument::fromJson(readAll(rig.path(u"back.json"_s))).object(), stored);

    // A cancelled open panel sends nothing.
    rig.sim.clearRequests();
    rig.picker.answers = {std::nullopt};
    awaitTask(tab.runUpload(kLampHash));
    // No request of any kind: a cancelled panel does not read the lists again either.
    QVERIFY(rig.sim.requests().isEmpty());
    QCOMPARE(tab.busy(), QString());
}

void TestHubDevicesTabModel::uploadOutcomes_data()
{
    QTest::addColumn<QString>("hash");
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QByteArray>("scripted"); // the hub's answer, when not its own
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("problem");

    const QByteArray good = R"({"vendor":"Acme","model":"Plug","endpoints":[{"name":"switch","controls":["state"]}]})";
    // No device uses this hash, so the note leaves out the part about devices instead of saying
    // that it was applied to 0.
    QTest::addRow("applied to none") << u"h-new"_s << good << QByteArray() << u"bulb.json accepted."_s << QString();
    QTest::addRow("applied to one") << kLampHash << good << QByteArray()
                                    << u"bulb.json accepted and applied to 1 device."_s << QString();
    // The fixture has one lamp of this model, so the plural needs a scripted answer that names
    // three devices.
    QTest::addRow("applied to three")
        << kLampHash << good
        << QByteArray(R"({"ok":true,"exposesHash":"h","hashMismatch":false,"appliedTo":["a","b","c"]})")
        << u"bulb.json accepted and applied to 3 devices."_s << QString();
    // The document names another hash than the one it is sent to. The hub still takes it, and the
    // difference just adds a warning to the note.
    QTest::addRow("written for another version")
        << kLampHash << QByteArray(R"({"exposesHash":"0000","endpoints":[{"name":"light","controls":["state"]}]})")
        << QByteArray()
        << u"bulb.json accepted and applied to 1 device. It was written for a slightly different version of this device, so check the controls."_s
        << QString();
    // Endpoints 1, 2 and 5 lack a name, 3 and 4 lack controls. The message stops after the first
    // three problems, so endpoints 4 and 5 do not appear in it.
    QTest::addRow("five problems name three")
        << kLampHash
        << QByteArray(R"({"endpoints":[{"controls":[]},{"controls":[]},{"name":"x"},{"name":"y"},{"controls":[]}]})")
        << QByteArray() << QString()
        << u"The hub can’t use bulb.json yet: Endpoint 1 has no name.; Endpoint 2 has no name.; Endpoint 3 has no controls. It has been kept — use “Ask the agent to fix it”."_s;
    // The number is a mark for the test below and not a body: it selects a scripted 403.
    QTest::addRow("another refusal") << kLampHash << good << QByteArray("403") << QString()
                                     << u"Corvel couldn’t send bulb.json. "_s;
}

void TestHubDevicesTabModel::uploadOutcomes()
{
    QFETCH(QString, hash);
    QFETCH(QByteArray, document);
    QFETCH(QByteArray, scripted);
    QFETCH(QString, note);
    QFETCH(QString, problem);
    TabRig rig;
    QVERIFY(rig.open());
    HubDevicesTabModel &tab = *rig.tab;
    // An empty column leaves the simulator to judge the document itself, so those rows test its
    // checks together with the tab's wording.
    if (scripted == "403")
        rig.sim.script("PUT", u"api/v1/device-mappings/"_s + hash, answer(403, R"({"error":"forbidden"})"));
    else if (!scripted.isEmpty())
        rig.sim.script("PUT", u"api/v1/device-mappings/"_s + hash, answer(200, scripted));
    QVERIFY(writeFile(rig.path(u"bulb.json"_s), document));
    rig.picker.answers = {rig.path(u"bulb.json"_s)};
    // An old problem is put up first, so a success has to remove it and not just add its note.
    tab.show({}, u"An earlier failure."_s);
    awaitTask(tab.runUpload(hash));
    QCOMPARE(tab.note(), note);
    QVERIFY2(problem.isEmpty() ? tab.problem().isEmpty() : tab.problem().startsWith(problem),
             qPrintable(tab.problem()));
    QCOMPARE(tab.busy(), QString());
    // Accepted or refused by the hub: the lists are read again; another failure keeps them.
    const int reads = rig.sim.requestsTo("GET", u"api/v1/device-mappings"_s).size();
    QCOMPARE(reads, scripted == "403" ? 0 : 1);
    if (problem.startsWith(u"The hub can’t use"_s)) {
        // The hub keeps a schema it refused, marked as rejected. The tab must show it that way,
        // since the message sends the user on to repair it.
        const std::optional<HubMappingEntry> entry = tab.mapping(hash);
        QVERIFY(entry && entry->isRejected());
    }
}

void TestHubDevicesTabModel::uploadRefusesHugeFiles()
{
    TabRig rig;
    QVERIFY(rig.open());
    QFile huge(rig.path(u"huge.json"_s));
    QVERIFY(huge.open(QIODevice::WriteOnly));
    // One byte over the limit, the smallest size that must be refused. The empty log below shows
    // that the file was turned away before any request.
    QVERIFY(huge.resize(HubDevicesTabModel::kMaxSchemaFileBytes + 1)); // sparse: no real bytes written
    huge.close();
    rig.picker.answers = {huge.fileName()};
    awaitTask(rig.tab->runUpload(kLampHash));
    QCOMPARE(rig.tab->problem(),
             u"Corvel couldn’t send huge.json. It is larger than 16 MB, far more than a device schema takes."_s);
    QVERIFY(rig.sim.requests().isEmpty());
    QCOMPARE(rig.tab->busy(), QString());

    // A file that cannot be read.
    rig.picker.answers = {rig.path(u"missing.json"_s)};
    // An unreadable file ends in a problem with the file's name as well, by way of the same
    // runUpload() call.
    awaitTask(rig.tab->runUpload(kLampHash));
    QVERIFY(rig.tab->problem().startsWith(u"Corvel couldn’t send missing.json. "_s));
}

void TestHubDevicesTabModel::busyCoversEverySchemaOperation()
{
    TabRig rig;
    QVERIFY(rig.open());
    HubDevicesTabModel &tab = *rig.tab;
    QSignalSpy changes(&tab, &HubDevicesTabModel::changed);
    // The task runs up to its first wait as soon as it is called, so busy can be read before the
    // task is awaited.
    auto forget = tab.runForget(kSensorHash);
    QCOMPARE(tab.busy(), kSensorHash);
    QVERIFY(tab.schemaBusy());
    // A task can be moved but not copied, hence the move. Awaiting it before the next operation
    // matters, because busy holds a single key.
    awaitTask(std::move(forget));
    QCOMPARE(tab.busy(), QString());

    auto rerun = tab.runRerun(u"d-plug"_s); // no schema hash: busy holds the device id
    QCOMPARE(tab.busy(), u"d-plug"_s);
    awaitTask(std::move(rerun));
    auto repair = tab.runRepair(kLampHash);
    QCOMPARE(tab.busy(), kLampHash);
    awaitTask(std::move(repair));
    QCOMPARE(tab.busy(), QString());
}

void TestHubDevicesTabModel::agentOperations_data()
{
    QTest::addColumn<QString>("ai");  // the hub's AI settings; empty: as in the fixture
    QTest::addColumn<bool>("repair"); // repair the sensor's schema, else work the device out again
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("problem");

    const QString noKey = u"This hub has no AI key saved, so its agent can’t run. Add one on the AI tab."_s;
    const QString off = u"Device recognition is switched off on this hub. Turn it on again on the AI tab."_s;
    const QString noDevice =
        u"No device of that model is on the network right now, and the agent needs one to check a schema against."_s;
    // The note names the device and not its id, so the tab has to look the name up in its list.
    QTest::addRow("work it out again")
        << QString() << false << u"d-lamp"_s
        << u"Asked the hub to work Reading lamp out again. Watch it happen on the AI tab."_s << QString();
    QTest::addRow("no key") << u"none"_s << false << u"d-lamp"_s << QString() << noKey;
    QTest::addRow("switched off") << u"disabled"_s << false << u"d-lamp"_s << QString() << off;
    QTest::addRow("device offline") << QString() << false << u"d-plug"_s << QString() << noDevice;
    // A repair is addressed by the schema's hash, so the device column stays empty in the two
    // repair rows.
    QTest::addRow("fix the schema") << QString() << true << QString()
                                    << u"The agent fixed the schema and applied it to 1 device."_s << QString();
    QTest::addRow("fix without a key") << u"none"_s << true << QString() << QString() << noKey;
}

void TestHubDevicesTabModel::agentOperations()
{
    QFETCH(QString, ai);
    QFETCH(bool, repair);
    QFETCH(QString, device);
    QFETCH(QString, note);
    QFETCH(QString, problem);
    TabRig rig;
    // Set before open(), so the hub has these settings from the first request on.
    if (!ai.isEmpty())
        QVERIFY(SimFixture::setAIVariant(rig.sim, ai));
    QVERIFY(rig.open());
    HubDevicesTabModel &tab = *rig.tab;
    if (repair)
        awaitTask(tab.runRepair(kSensorHash));
    else
        awaitTask(tab.runRerun(device));
    // Both texts are compared in full: each row expects one of them and an empty other.
    QCOMPARE(tab.note(), note);
    QCOMPARE(tab.problem(), problem);
    QCOMPARE(tab.busy(), QString());
    // Only a fixed schema reads the lists again.
    QCOMPARE(rig.sim.requestsTo("GET", u"api/v1/device-mappings"_s).size(), repair && problem.isEmpty() ? 1 : 0);
    if (repair && problem.isEmpty())
        QVERIFY(!tab.mapping(kSensorHash)->isRejected());
}

void TestHubDevicesTabModel::forgetRemovesTheEntry()
{
    TabRig rig;
    QVERIFY(rig.open());
    HubDevicesTabModel &tab = *rig.tab;
    SimScript refusal = answer(500, R"({"error":"disk_full"})");
    // One use alone: the first removal fails, and the identical second call below reaches the
    // simulator's own handling.
    refusal.times = 1;
    rig.sim.script("DELETE", u"api/v1/device-mappings/"_s + kLampHash, refusal);
    awaitTask(tab.runForget(kLampHash));
    QVERIFY(tab.problem().startsWith(u"Corvel couldn’t remove that schema. The hub answered 500."_s));
    // The row goes when the hub has confirmed, so a refused removal leaves both schemas listed.
    QCOMPARE(tab.schemaRows()->count(), 2);

    awaitTask(tab.runForget(kLampHash));
    QCOMPARE(tab.note(), u"Forgotten. Devices of that model fall back to what the hub can work out on its own."_s);
    QCOMPARE(tab.problem(), QString());
    QCOMPARE(tab.schemaRows()->count(), 1);
    // The lookup must agree with the rows: an entry missing from the list is also gone from
    // mapping().
    QVERIFY(!tab.mapping(kLampHash));
    // The lamp's entry loses "Download schema" but keeps "Upload schema…".
    HubDeviceRowsModel *rows = tab.deviceRows();
    QVERIFY(!rows->data(rows->index(0), HubDeviceRowsModel::CanDownloadRole).toBool());
    QVERIFY(rows->data(rows->index(0), HubDeviceRowsModel::CanUseLibraryRole).toBool());
}

// Runs without a GUI application, which is enough because the file panels are replaced by
// ScriptedPicker.
QTEST_GUILESS_MAIN(TestHubDevicesTabModel)
#include "tst_hubdevicestabmodel.moc"
