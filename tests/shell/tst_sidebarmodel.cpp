// The sidebar's model: hub rows from the real store and a sweep against simulators, keyboard
// moves, reordering by drag and by menu, the nearby-hubs card and avatar initials.
#include "shell/sidebarmodel.h"
#include "refusedport.h"

#include "coroutines.h"
#include "design/tones.h"
#include "hubsim.h"
#include "rowreplay.h"
#include "shellfixture.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using D = CorvelDestination;


namespace {

// Reads the ids through the model's role, in row order, so a test compares what a view would get
// and not what the store holds.
QStringList rowIDs(const SidebarModel &model)
{
    QStringList ids;
    for (int i = 0; i < model.rowCount(); ++i)
        ids.append(model.index(i).data(SidebarModel::HubIDRole).toString());
    return ids;
}

// What a view shows of a row: its hub, name and menu moves.
QString rowText(const QModelIndex &index)
{
    // The boolean roles turn into the words true and false, so a change in one of these roles
    // changes the text. The first of three hubs, h1 named One, begins with h1|One|false|true
    // because it can move down but not up.
    return index.data(SidebarModel::HubIDRole).toString() + u'|' + index.data(SidebarModel::NameRole).toString() + u'|'
        + index.data(SidebarModel::CanMoveUpRole).toString() + u'|'
        + index.data(SidebarModel::CanMoveDownRole).toString() + u'|'
        + index.data(SidebarModel::SelectedRole).toString() + u'|'
        + index.data(SidebarModel::DropTargetRole).toString();
}

QByteArray fileBytes(const QString &path)
{
    // A file that cannot be opened gives an empty array, so a missing file and an empty one
    // compare as equal.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Most tests here build a ShellFixture first and the model after it, since the model works on the
// fixture's store, statuses and browser through plain pointers. That order makes the model go away
// first.
class TestSidebarModel : public QObject
{
    Q_OBJECT

private slots:
    void rowsShowTheSweep();
    void moveSelection_data();
    void moveSelection();
    void drops_data();
    void drops();
    void lateLeaveKeepsNewerTarget();
    void menuMoves();
    void rowsFollowStoreChanges();
    void nearbyCard_data();
    void nearbyCard();
    void nearbyCardHiddenWhileSettingUp();
    void clickOnTheSelectedRow();
    void avatarInitial_data();
    void avatarInitial();
};

// One simulator answering as itself, one answering with another hub's id, one closed port and
// one never swept: online, replaced, offline and checking.
void TestSidebarModel::rowsShowTheSweep()
{
    HubSim live;
    HubSim other;
    QVERIFY(live.start());
    QVERIFY(other.start());
    const RefusedPort refused; // nothing answers there, and no other test's server takes it
    const quint16 closedPort = refused.port();
    // The third hub needs a real port number, so the test stops here if none was obtained.
    QVERIFY(closedPort != 0);
    // The first hub is saved under the id its simulator reports. The second is saved as hub-moved
    // but points at a simulator with another id, and that mismatch is what makes it replaced.
    const QList<KnownHub> hubs{savedHub(live.hubId(), u"Saved name"_s, u"127.0.0.1"_s, live.port()),
                               savedHub(u"hub-moved"_s, u"Old house"_s, u"127.0.0.1"_s, other.port()),
                               savedHub(u"hub-off"_s, u"Shed"_s, u"127.0.0.1"_s, closedPort)};
    ShellFixture f(hubs);
    // The null updater is allowed: a model without one still serves the hub rows.
    SidebarModel model(f.store.get(), f.statuses.get(), f.browser.get(), nullptr);
    // Qt's tester checks the model's indexes and signals whenever the model changes, and in this
    // mode a broken rule fails the test. It watches the model, so it is created after it.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    // Before any sweep a hub has no result: the row reads as checking, shows the saved name and
    // has the neutral tone.
    QCOMPARE(model.index(0).data(SidebarModel::StatusTextRole).toString(), u"Checking…"_s);
    QCOMPARE(model.index(0).data(SidebarModel::NameRole).toString(), u"Saved name"_s);
    QCOMPARE(model.index(0).data(SidebarModel::ToneRole).toInt(), int(StatusBadgeTone::Neutral));

    // Both spies are attached after the model has filled itself, so they count only what the sweep
    // causes.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    f.statuses->setTiming({500ms, 50ms, 1s});
    // The sweep is awaited to its end, so the checks below see the results for all three hubs.
    awaitTask(f.statuses->sweep(hubs));

    // The expected name comes from the simulator itself. The row has to swap its saved name for
    // the one the hub reports.
    const QString reportedName = live.hubInfo().value(u"name"_s).toString();
    QCOMPARE(model.index(0).data(SidebarModel::NameRole).toString(), reportedName);
    QCOMPARE(model.index(0).data(SidebarModel::StatusTextRole).toString(), u"Online"_s);
    QCOMPARE(model.index(0).data(SidebarModel::LiveRole).toBool(), true);
    QCOMPARE(model.index(0).data(SidebarModel::ToneRole).toInt(), int(StatusBadgeTone::Positive));
    QCOMPARE(model.index(0).data(SidebarModel::TooltipRole).toString(), reportedName + u" — Online"_s);

    // A replaced hub keeps its saved name and reads as replaced although it answers.
    QCOMPARE(model.index(1).data(SidebarModel::NameRole).toString(), u"Old house"_s);
    QCOMPARE(model.index(1).data(SidebarModel::StatusTextRole).toString(),
             u"Replaced — a different hub answers here now"_s);
    QCOMPARE(model.index(1).data(SidebarModel::LiveRole).toBool(), false);
    QCOMPARE(model.index(1).data(SidebarModel::ToneRole).toInt(), int(StatusBadgeTone::Warning));
    QCOMPARE(model.index(1).data(SidebarModel::AccessibleNameRole).toString(),
             u"Old house, Replaced — a different hub answers here now"_s);

    QCOMPARE(model.index(2).data(SidebarModel::StatusTextRole).toString(), u"Offline"_s);
    QCOMPARE(model.index(2).data(SidebarModel::LiveRole).toBool(), false);
    // Offline has the same neutral tone as checking, so the tone alone cannot tell the two apart;
    // the status text does.
    QCOMPARE(model.index(2).data(SidebarModel::ToneRole).toInt(), int(StatusBadgeTone::Neutral));

    // Each of the three rows changes at least once. The count is a lower bound because a row may
    // be announced more than once during a sweep.
    QVERIFY(changed.count() >= 3);
    // A reset would make a view rebuild its rows and lose its place, so status results must arrive
    // as data changes.
    QCOMPARE(reset.count(), 0);
}

void TestSidebarModel::moveSelection_data()
{
    QTest::addColumn<int>("hubCount");
    QTest::addColumn<D>("from");
    QTest::addColumn<int>("direction");
    QTest::addColumn<D>("expected");
    // The column holds plain int, so the enum values are converted here and turned back into a
    // Direction in the test.
    const int up = SidebarModel::Up;
    const int down = SidebarModel::Down;
    // The walk goes through the hubs in store order, then set-up, then the fixed pages, and ends
    // at integrations. It does not wrap: with no hubs set-up is the top, and with hubs a and b the
    // top is a.
    QTest::addRow("no hubs: up from set-up stays") << 0 << D::setupHub() << up << D::setupHub();
    QTest::addRow("no hubs: down from set-up") << 0 << D::setupHub() << down << D::deviceCorvel();
    QTest::addRow("last: down stays") << 2 << D::integrations() << down << D::integrations();
    QTest::addRow("first hub: up stays") << 2 << D::hub(u"a"_s) << up << D::hub(u"a"_s);
    QTest::addRow("first hub: down") << 2 << D::hub(u"a"_s) << down << D::hub(u"b"_s);
    QTest::addRow("last hub: down to set-up") << 2 << D::hub(u"b"_s) << down << D::setupHub();
    QTest::addRow("set-up: up to last hub") << 2 << D::setupHub() << up << D::hub(u"b"_s);
    // A hub that is not in the store has no place in the walk and so no neighbour. The selection
    // stays as it is instead of jumping to one end.
    QTest::addRow("unknown hub: up") << 2 << D::hub(u"gone"_s) << up << D::hub(u"gone"_s);
    QTest::addRow("unknown hub: down") << 2 << D::hub(u"gone"_s) << down << D::hub(u"gone"_s);
    // Only up and down move. Set-up lies directly above this page, so a left handled as up would
    // show as a changed selection.
    QTest::addRow("left does nothing") << 2 << D::deviceCorvel() << int(SidebarModel::Left) << D::deviceCorvel();
    QTest::addRow("right does nothing") << 2 << D::deviceCorvel() << int(SidebarModel::Right) << D::deviceCorvel();
}

void TestSidebarModel::moveSelection()
{
    QFETCH(int, hubCount);
    QFETCH(D, from);
    QFETCH(int, direction);
    QFETCH(D, expected);
    QList<KnownHub> hubs;
    // mid() takes the first hubCount ids: 0 gives no hubs and 2 gives a and b.
    for (const QString &id : QStringList{u"a"_s, u"b"_s}.mid(0, hubCount))
        hubs.append(savedHub(id));
    ShellFixture f(hubs);
    SidebarModel model(f.store.get(), f.statuses.get(), f.browser.get(), nullptr);
    // setSelection() also accepts a hub the store does not know, which the rows with the id gone
    // depend on.
    model.setSelection(from);
    model.moveSelection(SidebarModel::Direction(direction));
    // selection() can be dereferenced because setSelection() has just given it a value.
    QCOMPARE(*model.selection(), expected);
}

void TestSidebarModel::drops_data()
{
    QTest::addColumn<QString>("payload");
    QTest::addColumn<QString>("onto");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QStringList>("order");
    const QStringList same{u"h1"_s, u"h2"_s, u"h3"_s};
    // The dragged hub takes the place its target had. For h1 onto h3, taking h1 out leaves h2, h3,
    // and putting it back at index 2 gives h2, h3, h1. Dragging down therefore lands after the
    // target.
    QTest::addRow("first onto third") << SidebarModel::dragPayload(u"h1"_s) << u"h3"_s << true
                                      << QStringList{u"h2"_s, u"h3"_s, u"h1"_s};
    // Dragging up lands before the target: h3 goes in at index 0 and pushes h1 and h2 down by one.
    QTest::addRow("third onto first") << SidebarModel::dragPayload(u"h3"_s) << u"h1"_s << true
                                      << QStringList{u"h3"_s, u"h1"_s, u"h2"_s};
    QTest::addRow("onto the row below swaps") << SidebarModel::dragPayload(u"h1"_s) << u"h2"_s << true
                                              << QStringList{u"h2"_s, u"h1"_s, u"h3"_s};
    QTest::addRow("on itself") << SidebarModel::dragPayload(u"h2"_s) << u"h2"_s << false << same;
    QTest::addRow("unknown hub") << SidebarModel::dragPayload(u"forgotten"_s) << u"h1"_s << false << same;
    QTest::addRow("onto an unknown row") << SidebarModel::dragPayload(u"h1"_s) << u"nope"_s << false << same;
    // A bare id is refused even though h1 exists. The payload has to be a JSON object with the id
    // as a string under hubID.
    QTest::addRow("not JSON") << u"h1"_s << u"h3"_s << false << same;
    QTest::addRow("id not a string") << u"{\"hubID\":7}"_s << u"h3"_s << false << same;
    QTest::addRow("no payload") << QString() << u"h3"_s << false << same;
}

void TestSidebarModel::drops()
{
    QFETCH(QString, payload);
    QFETCH(QString, onto);
    QFETCH(bool, taken);
    QFETCH(QStringList, order);
    ShellFixture f({savedHub(u"h1"_s), savedHub(u"h2"_s), savedHub(u"h3"_s)});
    SidebarModel model(f.store.get(), f.statuses.get(), f.browser.get(), nullptr);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    RowReplay view(&model, rowText);
    // Taken before the drop, so a refused drop can be shown to leave the saved file the same byte
    // for byte.
    const QByteArray before = fileBytes(f.hubsFile());

    // The highlight is set first, as it would be while a drag hovers over the row. The id is kept
    // as given, even when no row has it.
    model.setDropTarget(onto, true);
    QCOMPARE(model.dropTargetID(), onto);
    QCOMPARE(model.dropHub(payload, onto), taken);
    QCOMPARE(model.dropTargetID(), QString()); // cleared whatever the outcome
    QCOMPARE(idsOf(f.store->hubs()), order);
    // The store and the rows are checked separately: the store could hold the new order while the
    // model still shows the old one.
    QCOMPARE(rowIDs(model), order);
    QCOMPARE(reset.count(), 0);
    // The replay is compared with the model's present rows, so correct final data is not enough:
    // the signals sent on the way must describe the same change.
    QCOMPARE(view.rows(), view.current());
    if (taken) {
        // A second store opened on the same directory has to find the new order, which shows that
        // the drop was saved and not only changed in memory.
        HubStore reread(f.dir.path(), TokenStore());
        QCOMPARE(idsOf(reread.hubs()), order);
    } else {
        QCOMPARE(fileBytes(f.hubsFile()), before); // nothing saved
    }
}

// When a drag passes from one row to the next, enter and leave can arrive in either order. A leave
// therefore clears the target only if it names the row that is the target now.
void TestSidebarModel::lateLeaveKeepsNewerTarget()
{
    ShellFixture f({savedHub(u"h1"_s), savedHub(u"h2"_s)});
    SidebarModel model(f.store.get(), f.statuses.get(), f.browser.get(), nullptr);
    model.setDropTarget(u"h1"_s, true);
    model.setDropTarget(u"h2"_s, true);
    model.setDropTarget(u"h1"_s, false); // the first row's leave arrives after the second's enter
    QCOMPARE(model.dropTargetID(), u"h2"_s);
    QCOMPARE(model.index(1).data(SidebarModel::DropTargetRole).toBool(), true);
    QCOMPARE(model.index(0).data(SidebarModel::DropTargetRole).toBool(), false);
    // This leave names the current target, so now the highlight does go away.
    model.setDropTarget(u"h2"_s, false);
    QCOMPARE(model.dropTargetID(), QString());
}

void TestSidebarModel::menuMoves()
{
    {
        ShellFixture f({savedHub(u"only"_s)});
        SidebarModel model(f.store.get(), f.statuses.get(), f.browser.get(), nullptr);
        // A single hub is first and last at once, so it can move neither way.
        QCOMPARE(model.index(0).data(SidebarModel::CanMoveUpRole).toBool(), false);
        QCOMPARE(model.index(0).data(SidebarModel::CanMoveDownRole).toBool(), false);
    }
    ShellFixture f({savedHub(u"h1"_s), savedHub(u"h2"_s), savedHub(u"h3"_s)});
    SidebarModel model(f.store.get(), f.statuses.get(), f.browser.get(), nullptr);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.index(0).data(SidebarModel::CanMoveUpRole).toBool(), false);
    QCOMPARE(model.index(0).data(SidebarModel::CanMoveDownRole).toBool(), true);
    QCOMPARE(model.index(2).data(SidebarModel::CanMoveUpRole).toBool(), true);
    QCOMPARE(model.index(2).data(SidebarModel::CanMoveDownRole).toBool(), false);

    // Three moves that must change nothing: past the top, past the bottom, and of a hub the store
    // does not have. The order is checked once after all of them.
    model.moveHub(u"h1"_s, -1); // already first
    model.moveHub(u"h3"_s, +1); // already last
    model.moveHub(u"gone"_s, +1);
    QCOMPARE(idsOf(f.store->hubs()), (QStringList{u"h1"_s, u"h2"_s, u"h3"_s}));
    // The offset is counted in places: h1, h2, h3 becomes h2, h1, h3. Moving h3 up by one then
    // gives h2, h3, h1.
    model.moveHub(u"h1"_s, +1);
    QCOMPARE(rowIDs(model), (QStringList{u"h2"_s, u"h1"_s, u"h3"_s}));
    model.moveHub(u"h3"_s, -1);
    QCOMPARE(rowIDs(model), (QStringList{u"h2"_s, u"h3"_s, u"h1"_s}));
    // The two roles depend on the place and not on the hub. h1 could move down at the start, but
    // it is last now and no longer can.
    QCOMPARE(model.index(2).data(SidebarModel::CanMoveDownRole).toBool(), false);
    QCOMPARE(model.index(0).data(SidebarModel::CanMoveUpRole).toBool(), false);
}

// Renames, forgets and reorders reach the rows as row changes, never as a reset.
void TestSidebarModel::rowsFollowStoreChanges()
{
    ShellFixture f({savedHub(u"h1"_s, u"One"_s), savedHub(u"h2"_s), savedHub(u"h3"_s)});
    SidebarModel model(f.store.get(), f.statuses.get(), f.browser.get(), nullptr);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    RowReplay view(&model, rowText);

    // The argument is a new record built from the id alone, without the name One, and the stored
    // h1 still gets the new name.
    f.store->rename(savedHub(u"h1"_s), u"Renamed"_s);
    QCOMPARE(model.index(0).data(SidebarModel::NameRole).toString(), u"Renamed"_s);
    // Forgetting runs as a task, so it is awaited before the rows are read. The outcome has no
    // bearing on this test.
    const auto outcome = awaitTask(f.store->forget(savedHub(u"h2"_s)));
    Q_UNUSED(outcome);
    QCOMPARE(rowIDs(model), (QStringList{u"h1"_s, u"h3"_s}));
    // One forgotten hub is one removal. Taking out all rows and inserting the rest again would
    // also end in the right order, but with more signals.
    QCOMPARE(removed.count(), 1);
    // h3 has moved up from index 2 to index 1 and is still the last row.
    QCOMPARE(model.index(1).data(SidebarModel::CanMoveDownRole).toBool(), false);
    QCOMPARE(reset.count(), 0);
    QCOMPARE(view.rows(), view.current());
}

void TestSidebarModel::nearbyCard_data()
{
    QTest::addColumn<QList<DnsSdResult>>("announced");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("title");
    // An announcement counts unless its id is already saved or it says claimed=1. Missing fields
    // do not exclude it. With exactly one hub the title is that hub's name and not a number.
    QTest::addRow("no id, no claimed flag counts") << QList<DnsSdResult>{announcement(u"Garden"_s, {})} << 1
                                                   << u"Garden"_s;
    // The title is still worked out for zero hubs, although the card is not shown then.
    QTest::addRow("saved id never counts, even unclaimed")
        << QList<DnsSdResult>{announcement(u"Mine"_s, {"id=h1", "claimed=0"})} << 0 << u"0 hubs nearby"_s;
    QTest::addRow("claimed never counts")
        << QList<DnsSdResult>{announcement(u"Neighbour"_s, {"id=x9", "claimed=1"})} << 0 << u"0 hubs nearby"_s;
    // A and B carry no claimed field and C says 0, so all three count and the title changes to the
    // number.
    QTest::addRow("three nearby") << QList<DnsSdResult>{announcement(u"A"_s, {"id=a"}), announcement(u"B"_s, {"id=b"}),
                                                        announcement(u"C"_s, {"id=c", "claimed=0"})}
                                  << 3 << u"3 hubs nearby"_s;
}

void TestSidebarModel::nearbyCard()
{
    QFETCH(QList<DnsSdResult>, announced);
    QFETCH(int, count);
    QFETCH(QString, title);
    ShellFixture f({savedHub(u"h1"_s)});
    SidebarModel model(f.store.get(), f.statuses.get(), f.browser.get(), nullptr);
    // The card is hidden while set-up is selected, so a saved hub is selected first. The card then
    // depends on the count alone.
    model.setSelection(D::hub(u"h1"_s));
    QSignalSpy changed(&model, &SidebarModel::nearbyChanged);
    f.announce(announced);
    // The signal is expected even in the rows where the count stays 0, so a listener must read the
    // count again and not assume that it changed.
    QVERIFY(changed.count() >= 1);
    QCOMPARE(model.nearbyCount(), count);
    QCOMPARE(model.showsNearbyCard(), count > 0);
    QCOMPARE(model.nearbyTitle(), title);
}

void TestSidebarModel::nearbyCardHiddenWhileSettingUp()
{
    ShellFixture f({savedHub(u"h1"_s)});
    SidebarModel model(f.store.get(), f.statuses.get(), f.browser.get(), nullptr);
    model.setSelection(D::hub(u"h1"_s));
    f.announce({announcement(u"Garden"_s, {"id=g1"})});
    QVERIFY(model.showsNearbyCard());
    QSignalSpy changed(&model, &SidebarModel::nearbyChanged);
    // The announcement is still there. Only the selection hides the card, because the set-up page
    // is already open.
    model.select(DestinationKind::SetupHub);
    QVERIFY(!model.showsNearbyCard());
    // The spy was attached after the announcement, so this one signal comes from the selection
    // change.
    QCOMPARE(changed.count(), 1);
    // Leaving set-up brings the card back without a new announcement, so the nearby hubs must be
    // kept while the card is hidden.
    model.select(DestinationKind::Integrations);
    QVERIFY(model.showsNearbyCard());
}

// A click on the row already selected keeps the selection and says it was chosen again.
void TestSidebarModel::clickOnTheSelectedRow()
{
    ShellFixture f({savedHub(u"h1"_s)});
    SidebarModel model(f.store.get(), f.statuses.get(), f.browser.get(), nullptr);
    // Selected before the spies exist, so this first change is not counted.
    model.setSelection(D::setupHub());
    QSignalSpy changed(&model, &SidebarModel::selectionChanged);
    QSignalSpy again(&model, &SidebarModel::selectedAgain);
    model.select(DestinationKind::SetupHub);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(again.count(), 1);
    // Choosing a different row is a plain change and must not count as chosen again. A hub needs
    // its id as well as the kind, since all hubs share one kind.
    model.select(DestinationKind::Hub, u"h1"_s);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(again.count(), 1);
    model.select(DestinationKind::Hub, u"h1"_s);
    QCOMPARE(again.count(), 2);
}

void TestSidebarModel::avatarInitial_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("initial");
    // Leading white space is skipped and the letter is made upper case, also outside ASCII.
    QTest::addRow("spaces, then a lower-case accented letter") << u"  éclair"_s << u"É"_s;
    // The letter and the combining accent are two code points but one visible character. Cutting
    // after the first would lose the accent.
    QTest::addRow("decomposed accent stays with its letter") << u"e\u0301clair"_s << u"E\u0301"_s;
    QTest::addRow("empty") << QString() << u"?"_s;
    QTest::addRow("blank with line breaks") << u" \n\t "_s << u"?"_s;
    // A flag is two code points, each stored as a surrogate pair, so four QChars in all. Taking
    // only the first QChar would leave half a pair, which is no character.
    QTest::addRow("a flag emoji whole") << u"\U0001F1F3\U0001F1F1 Home"_s << u"\U0001F1F3\U0001F1F1"_s;
    QTest::addRow("line break before the name") << u"\nmaple"_s << u"M"_s;
}

void TestSidebarModel::avatarInitial()
{
    QFETCH(QString, name);
    QFETCH(QString, initial);
    // The function is static and works on the name alone, so no fixture or model is needed.
    QCOMPARE(SidebarModel::avatarInitial(name), initial);
}

// As the main is guiless, these tests can use only the model and no widgets or windows.
QTEST_GUILESS_MAIN(TestSidebarModel)
#include "tst_sidebarmodel.moc"
