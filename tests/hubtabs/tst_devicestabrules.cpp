// The devices tab's rules over its lists: the room menu's groups and a device's room label, the
// name proposed for a saved schema, and the sentences the schema operations end with.

#include "hubtabs/devicestabrules.h"

#include "records/schemas.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// "id:name:zone" per room, zone left out for none ("r1:Kitchen:z1", "r2:Shed").
QList<HubRoom> roomsOf(const QStringList &texts)
{
    // The id and name parts are required, since at(0) and at(1) assert on a text without a colon.
    // A third part becomes the zone: "r1:Kitchen:z1" gives id r1, name Kitchen, zone z1. A room
    // name can't hold a colon here, because split() would cut it.
    QList<HubRoom> rooms;
    for (const QString &text : texts) {
        const QStringList parts = text.split(u':');
        HubRoom room;
        room.id = parts.at(0);
        room.name = parts.at(1);
        // zoneId stays untouched for "r2:Shed", so "no zone" and "a zone that is not in the list"
        // remain two different inputs.
        if (parts.size() > 2)
            room.zoneId = parts.at(2);
        rooms.append(room);
    }
    return rooms;
}

// "id:name" per zone.
QList<HubZone> zonesOf(const QStringList &texts)
{
    QList<HubZone> zones;
    // section() cuts at the first colon only, so unlike a room's name a zone's name may itself
    // contain colons.
    for (const QString &text : texts)
        zones.append({text.section(u':', 0, 0), text.section(u':', 1)});
    return zones;
}

// "Title: room ids, …" per group.
QStringList describe(const QList<HubRoomGroup> &groups)
{
    // Flattening the groups to text lets one comparison cover the titles, the order of the groups
    // and the order of the rooms. Rooms appear by id alone, so their names play no part. A group
    // without rooms would still yield a line, "Title: ", and so fail a row that expects none.
    QStringList lines;
    for (const HubRoomGroup &g : groups) {
        QStringList ids;
        for (const HubRoom &r : g.rooms)
            ids.append(r.id);
        lines.append(g.title + u": "_s + ids.join(u", "_s));
    }
    return lines;
}

} // namespace

// Qt Test runs the private slots, and before a slot X it calls X_data, if there is one, to fill a
// table; X then runs once per row. The two slots without a table hold their inputs and expected
// values themselves.
class TestDevicesTabRules : public QObject
{
    Q_OBJECT
private slots:
    void roomGroups_data();
    void roomGroups();
    void roomMenuListsHeadingsThenRooms();
    void roomName_data();
    void roomName();
    void proposedFileName_data();
    void proposedFileName();
    void uploadSentences_data();
    void uploadSentences();
    void repairNote();
};

void TestDevicesTabRules::roomGroups_data()
{
    // Column names and types have to match the QFETCH calls in roomGroups(), which look the values
    // up by name at run time.
    QTest::addColumn<QStringList>("rooms");
    QTest::addColumn<QStringList>("zones");
    QTest::addColumn<QStringList>("groups");

    // The room list starts with an upstairs room but the zone list starts with "down", so the
    // expected order can only come from the zones. Within Downstairs, r2 and r3 keep the order of
    // the room list.
    QTest::addRow("zones in their order, rooms in theirs")
        << QStringList{u"r1:Bedroom:up"_s, u"r2:Kitchen:down"_s, u"r3:Hall:down"_s}
        << QStringList{u"down:Downstairs"_s, u"up:Upstairs"_s}
        << QStringList{u"Downstairs: r2, r3"_s, u"Upstairs: r1"_s};
    QTest::addRow("a zone without rooms has no group")
        << QStringList{u"r1:Kitchen:down"_s} << QStringList{u"up:Upstairs"_s, u"down:Downstairs"_s}
        << QStringList{u"Downstairs: r1"_s};
    QTest::addRow("rooms without a zone after the zones")
        << QStringList{u"r1:Shed"_s, u"r2:Kitchen:down"_s} << QStringList{u"down:Downstairs"_s}
        << QStringList{u"Downstairs: r2"_s, u"No zone: r1"_s};
    // Zone "gone" is not in the zone list, so r1 joins r3, which has no zone at all, in one last
    // group.
    QTest::addRow("an unknown zone counts as none")
        << QStringList{u"r1:Shed:gone"_s, u"r2:Kitchen:down"_s, u"r3:Porch"_s} << QStringList{u"down:Downstairs"_s}
        << QStringList{u"Downstairs: r2"_s, u"No zone: r1, r3"_s};
    // With no zone group above it, the leftover group is titled "Rooms" instead of "No zone". The
    // hub having a zone doesn't matter, because Upstairs has no room and so gets no group.
    QTest::addRow("only rooms without a zone read Rooms")
        << QStringList{u"r1:Shed:gone"_s, u"r2:Porch"_s} << QStringList{u"up:Upstairs"_s}
        << QStringList{u"Rooms: r1, r2"_s};
    QTest::addRow("no zones at all") << QStringList{u"r1:Shed"_s} << QStringList() << QStringList{u"Rooms: r1"_s};
    QTest::addRow("no rooms") << QStringList() << QStringList{u"up:Upstairs"_s} << QStringList();
}

void TestDevicesTabRules::roomGroups()
{
    QFETCH(QStringList, rooms);
    QFETCH(QStringList, zones);
    QFETCH(QStringList, groups);
    QCOMPARE(describe(HubDevicesTab::roomGroups(roomsOf(rooms), zonesOf(zones))), groups);
}

void TestDevicesTabRules::roomMenuListsHeadingsThenRooms()
{
    // The shed comes first in the room list but has no zone, so its group, and with it its menu
    // entry, ends up after the kitchen's.
    const auto groups =
        HubDevicesTab::roomGroups(roomsOf({u"r1:Shed"_s, u"r2:Kitchen:down"_s}), zonesOf({u"down:Downstairs"_s}));
    const QList<HubRoomMenuItem> menu = HubDevicesTab::roomMenu(groups);
    // Headings carry true, the group's title and an empty id; rooms carry false, their name and
    // their id.
    const QList<HubRoomMenuItem> expected{{true, u"Downstairs"_s, {}},
                                          {false, u"Kitchen"_s, u"r2"_s},
                                          {true, u"No zone"_s, {}},
                                          {false, u"Shed"_s, u"r1"_s}};
    QCOMPARE(menu, expected);
}

void TestDevicesTabRules::roomName_data()
{
    QTest::addColumn<QString>("roomId"); // null: no room
    QTest::addColumn<QString>("name");
    QTest::addRow("a listed room") << u"r2"_s << u"Kitchen"_s;
    QTest::addRow("no room") << QString() << u"No room"_s;
    QTest::addRow("a room that is not listed") << u"r9"_s << u"No room"_s;
    // The list in roomName() holds r1 twice, as "Shed" and later as "Second shed"; the earlier
    // entry gives the name.
    QTest::addRow("the first room with that id") << u"r1"_s << u"Shed"_s;
}

void TestDevicesTabRules::roomName()
{
    QFETCH(QString, roomId);
    QFETCH(QString, name);
    HubDeviceSummary device;
    // A null id leaves the device's roomId unset, which is a different input from r9, an id that
    // no room has. Both must read "No room".
    if (!roomId.isNull())
        device.roomId = roomId;
    QCOMPARE(HubDevicesTab::roomName(device, roomsOf({u"r1:Shed"_s, u"r2:Kitchen:down"_s, u"r1:Second shed"_s})), name);
}

void TestDevicesTabRules::proposedFileName_data()
{
    QTest::addColumn<bool>("inLibrary");
    QTest::addColumn<QString>("vendor");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("name");

    QTest::addRow("not in the library") << false << QString() << QString() << u"vantory-mapping.json"_s;
    // Vendor and model are joined by a hyphen, and the spaces inside them become hyphens too.
    QTest::addRow("in the library") << true << u"Acme Lights"_s << u"Bulb E27"_s
                                    << u"vantory-mapping-Acme-Lights-Bulb-E27.json"_s;
    // A vendor name of 300 characters: cut to 255 bytes with ".json" kept.
    const QString longVendor(300, u'a');
    // "vantory-mapping-" takes 16 bytes and ".json" 5, which leaves 255 - 16 - 5 = 234 for the
    // vendor.
    QTest::addRow("cut to 255 bytes") << true << longVendor << QString()
                                      << u"vantory-mapping-"_s + QString(255 - 16 - 5, u'a') + u".json"_s;
    // Two-byte characters are never split: 234 bytes of "é" hold 117 of them.
    const QString accented(200, QChar(0xE9));
    // The limit counts bytes, not characters: 16 + 200 + 5 is only 221 characters, but 200 of "é"
    // take 400 bytes in UTF-8 and so must be cut.
    QTest::addRow("whole characters") << true << accented << QString()
                                      << u"vantory-mapping-"_s + QString(117, QChar(0xE9)) + u".json"_s;
}

void TestDevicesTabRules::proposedFileName()
{
    QFETCH(bool, inLibrary);
    QFETCH(QString, vendor);
    QFETCH(QString, model);
    QFETCH(QString, name);
    std::optional<HubMappingEntry> entry;
    // Without this the optional stays empty, which stands for a schema that is not in the library.
    // The hash is set for every entry, yet no expected name contains it.
    if (inLibrary) {
        entry.emplace();
        entry->exposesHash = u"3f9a0c7e5b1d48a2c6e9f0b3a7d5e1c4"_s;
        if (!vendor.isEmpty())
            entry->vendor = vendor;
        // An empty cell leaves the model unset, so the rows with a long vendor also show that no
        // trailing hyphen is added for a missing model.
        if (!model.isEmpty())
            entry->model = model;
    }
    const QString proposed = HubDevicesTab::proposedFileName(entry);
    QCOMPARE(proposed, name);
    // size() on the QString would count UTF-16 units, 138 for the accented row, so the name is
    // measured as UTF-8, where that row reaches exactly 255.
    QVERIFY(proposed.toUtf8().size() <= 255);
}

void TestDevicesTabRules::uploadSentences_data()
{
    // This column picks the function under test: accepted rows use applied and mismatch, refused
    // rows use only problems.
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("applied");
    QTest::addColumn<bool>("mismatch");
    QTest::addColumn<QStringList>("problems");
    QTest::addColumn<QString>("sentence");

    // The leading space lets the rows append this straight after the full stop of the first
    // sentence.
    const QString slightly =
        u" It was written for a slightly different version of this device, so check the controls."_s;
    QTest::addRow("applied to none") << true << 0 << false << QStringList() << u"bulb.json accepted."_s;
    QTest::addRow("applied to one") << true << 1 << false << QStringList()
                                    << u"bulb.json accepted and applied to 1 device."_s;
    QTest::addRow("applied to three") << true << 3 << false << QStringList()
                                      << u"bulb.json accepted and applied to 3 devices."_s;
    QTest::addRow("another version") << true << 1 << true << QStringList()
                                     << u"bulb.json accepted and applied to 1 device."_s + slightly;
    // The warning depends on the mismatch alone, so it appears even when no device took the
    // schema.
    QTest::addRow("another version, applied to none")
        << true << 0 << true << QStringList() << u"bulb.json accepted."_s + slightly;
    // D and E are dropped without a hint that there were more; the three kept are joined by "; "
    // and the sentence adds the full stop.
    QTest::addRow("refused with five problems names three")
        << false << 0 << false << QStringList{u"A"_s, u"B"_s, u"C"_s, u"D"_s, u"E"_s}
        << u"The hub can’t use bulb.json yet: A; B; C. It has been kept — use “Ask the agent to fix it”."_s;
    QTest::addRow("a problem ending in a full stop gets no second one")
        << false << 0 << false << QStringList{u"Endpoint 2 has no name."_s}
        << u"The hub can’t use bulb.json yet: Endpoint 2 has no name. It has been kept — use “Ask the agent to fix it”."_s;
}

void TestDevicesTabRules::uploadSentences()
{
    QFETCH(bool, accepted);
    QFETCH(int, applied);
    QFETCH(bool, mismatch);
    QFETCH(QStringList, problems);
    QFETCH(QString, sentence);
    if (accepted) {
        HubMappingImport answer;
        answer.hashMismatch = mismatch;
        // The ids are just "0", "1" and so on, because the expected sentences mention only how
        // many devices there are.
        for (int i = 0; i < applied; ++i)
            answer.appliedTo.append(QString::number(i));
        QCOMPARE(HubDevicesTab::uploadAcceptedNote(u"bulb.json"_s, answer), sentence);
    } else {
        QCOMPARE(HubDevicesTab::uploadRejectedProblem(u"bulb.json"_s, problems), sentence);
    }
}

void TestDevicesTabRules::repairNote()
{
    // Zero drops the part about devices altogether instead of saying "0 devices", and one takes
    // the singular.
    QCOMPARE(HubDevicesTab::repairNote(0), u"The agent fixed the schema."_s);
    QCOMPARE(HubDevicesTab::repairNote(1), u"The agent fixed the schema and applied it to 1 device."_s);
    QCOMPARE(HubDevicesTab::repairNote(2), u"The agent fixed the schema and applied it to 2 devices."_s);
}

// The guiless main sets up a QCoreApplication, so the test needs no display. The .moc include has
// to follow because the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestDevicesTabRules)
#include "tst_devicestabrules.moc"
