// A main window's controller over a real store, browser (scripted DNS-SD) and simulators: its
// first selection, re-selection, the sweep's restarts, browsing, the feedback facts and the
// journal prune schedule.
#include "shell/feedbackmodel.h"
#include "shell/shellservices.h"
#include "shell/rootcontroller.h"

#include "connection/mqttjournal.h"
#include "coroutines.h"
#include "hubpage/hubsessions.h"
#include "hubsim.h"
#include "settle.h"
#include "shellfixture.h"

#include "install/pendingpiinstall.h"
#include "provisioning/localnetworkaccess.h"
#include "provisioning/sdpreparedcard.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using D = CorvelDestination;

namespace {

// The current time for controllers built by the fixture below. Record ages are counted back from
// it, so limits can be tested to the second.
const QDateTime kNow(QDate(2026, 12, 16), QTime(12, 0), Qt::UTC);

// Wires a controller to the fixture's store and browser, with callbacks that read or record plain
// members. The callbacks hold this, so an object must stay where it was built. The controller is
// declared last and is destroyed first, while everything it points to still exists.
struct Controller
{
    ShellFixture f;
    FeedbackModel feedback{nullptr};
    QList<QStringList> prunes;
    int installReads = 0;
    std::optional<QDateTime> card;
    std::optional<QDateTime> install;
    std::unique_ptr<RootController> root;

    // A null access behaves as clear access, so tests that do not care about it can leave it out.
    // The long default interval keeps scheduled prunes out of tests that count none.
    explicit Controller(const QList<KnownHub> &hubs, LocalNetworkAccess *access = nullptr,
                        std::chrono::milliseconds pruneInterval = 600s, MqttJournal *journal = nullptr)
        : f(hubs)
    {
        RootController::Options o;
        o.now = [] { return kNow; };
        // The dates are read when the controller asks, not when it is built, so a test can set
        // them after construction as long as it does so before start().
        o.cardPreparedAt = [this] { return card; };
        o.installStartedAt = [this] {
            // Counting the reads lets a test see that the install record was skipped, which the
            // selection alone would not show.
            ++installReads;
            return install;
        };
        o.pruneJournals = [this](const QStringList &keep) { prunes.append(keep); };
        o.pruneInterval = pruneInterval;
        o.sweepTiming = {300ms, 50ms, 60s};
        root = std::make_unique<RootController>(
            RootController::Services{f.store.get(), f.browser.get(), access, &feedback, nullptr, journal}, o);
    }
};

// The order matters to the tests: h1 is the first saved hub and so the one chosen whenever a
// fallback is needed.
QList<KnownHub> threeHubs()
{
    return {savedHub(u"h1"_s), savedHub(u"h2"_s), savedHub(u"h3"_s)};
}

} // namespace

class TestRootController : public QObject
{
    Q_OBJECT

private slots:
    // Each test's controller is gone by now; its status probes end with it, through queued steps.
    void cleanup() { settleQueuedWork(); }

    void initialDestination_data();
    void initialDestination();
    void pendingRecordsOnDisk();
    void reselection_data();
    void reselection();
    void renameRestartsSweepKeepsSelection();
    void openHub_data();
    void openHub();
    void routes_data();
    void routes();
    void feedbackFacts();
    void announcedHubsFollowed();
    void journalsPrunedAtShowAndOnSchedule();
    void standingChanges_data();
    void standingChanges();
    void accessNotClear();
    void hubSessions();
};

// A recent card or install record sends the first window to the wizard; otherwise the first saved
// hub is shown, or the wizard when there is none. The card is asked first, and a recent one
// settles the matter without reading the install record.
void TestRootController::initialDestination_data()
{
    QTest::addColumn<int>("hubCount");
    QTest::addColumn<std::optional<QDateTime>>("card");
    QTest::addColumn<std::optional<QDateTime>>("install");
    QTest::addColumn<D>("expected");
    QTest::addColumn<bool>("installRead");
    const std::optional<QDateTime> none;
    // Turns days into whole seconds before the fixed time: six days are 518,400 seconds and seven
    // are 604,800.
    const auto daysAgo = [](double days) { return std::optional<QDateTime>(kNow.addSecs(qint64(-days * 86400))); };
    QTest::addRow("no hub, no record") << 0 << none << none << D::setupHub() << true;
    QTest::addRow("hubs, no record") << 2 << none << none << D::hub(u"h1"_s) << true;
    QTest::addRow("install six days old") << 2 << none << daysAgo(6) << D::setupHub() << true;
    // Exactly seven days is already too old. The next row is 604,799 seconds old, one less, and
    // still counts as recent.
    QTest::addRow("install seven days old") << 2 << none << daysAgo(7) << D::hub(u"h1"_s) << true;
    QTest::addRow("install a second short of seven days")
        << 2 << none << std::optional<QDateTime>(kNow.addSecs(-604799)) << D::setupHub() << true;
    QTest::addRow("card and install recent: install unread") << 2 << daysAgo(1) << daysAgo(1) << D::setupHub()
                                                             << false;
    // A card dated ahead of the clock has a negative age and counts as recent, so a clock that was
    // set back does not hide it.
    QTest::addRow("card dated in the future") << 2 << std::optional<QDateTime>(kNow.addDays(3)) << none
                                              << D::setupHub() << false;
    QTest::addRow("old card, no install") << 2 << daysAgo(30) << none << D::hub(u"h1"_s) << true;
    // A record without a usable date reaches the controller as no date at all, so the inputs equal
    // those of the row without records.
    QTest::addRow("unreadable record (no date)") << 2 << none << none << D::hub(u"h1"_s) << true;
}

void TestRootController::initialDestination()
{
    QFETCH(int, hubCount);
    QFETCH(std::optional<QDateTime>, card);
    QFETCH(std::optional<QDateTime>, install);
    QFETCH(D, expected);
    QFETCH(bool, installRead);
    // mid() takes the first hubs of the three, so a count of 2 leaves h1 and h2, and 0 leaves an
    // empty store.
    Controller c(threeHubs().mid(0, hubCount));
    c.card = card;
    c.install = install;
    c.root->start();
    QCOMPARE(*c.root->selection(), expected);
    QCOMPARE(c.installReads > 0, installRead);
}

// The app's own readers of the two records in the data folder: a fresh install record sends
// the first window to the wizard; an unreadable card file counts as none and stays on disk.
void TestRootController::pendingRecordsOnDisk()
{
    QTemporaryDir data;
    // Must come before the first look at the data folder, so that records are read from and
    // written to the temporary one and not the user's own.
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    const QList<KnownHub> hubs{savedHub(u"h1"_s)};
    // Each call builds a new store and controller, like a fresh launch, so what carries over from
    // one call to the next is on disk. The destination is returned by value because the controller
    // ends with the call.
    const auto firstDestination = [&] {
        ShellFixture f(hubs);
        RootController::Options o = RootController::defaultOptions(nullptr);
        // The default options are used for the record readers; pruning is replaced because it has
        // no part in this test.
        o.pruneJournals = [](const QStringList &) {};
        RootController root({f.store.get(), f.browser.get(), nullptr, nullptr, nullptr}, o);
        root.start();
        return *root.selection();
    };
    QCOMPARE(firstDestination(), D::hub(u"h1"_s));

    QVERIFY(!SDPreparedCard::pendingPath().isEmpty());
    {
        // The inner scope closes the file, which flushes the text to disk before the next launch
        // reads it. The JSON lacks its closing brace, so it cannot be parsed.
        QFile bad(SDPreparedCard::pendingPath());
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("{\"preparedAt\": \"yesterday\"");
    }
    QCOMPARE(firstDestination(), D::hub(u"h1"_s));
    QVERIFY(QFile::exists(SDPreparedCard::pendingPath()));

    PendingPiInstall install;
    install.host = u"10.0.0.7"_s;
    install.user = u"pi"_s;
    install.installID = u"install-1"_s;
    // Dates here count from the real clock, because the default options do not use the fixed time.
    // Six and eight days lie well to either side of the seven-day limit, so the test's own running
    // time cannot tip the result. The broken card file is still there and must not keep the
    // install record from being read.
    install.startedAt = QDateTime::currentDateTimeUtc().addDays(-6);
    install.save();
    QCOMPARE(firstDestination(), D::setupHub());
    install.startedAt = QDateTime::currentDateTimeUtc().addDays(-8);
    install.save();
    QCOMPARE(firstDestination(), D::hub(u"h1"_s));
    qunsetenv("XDG_DATA_HOME");
}

// Only a selected hub that disappears moves the selection, and then to the first hub left, or to
// the wizard when none is. Pages that are not hubs stay even with an empty store.
void TestRootController::reselection_data()
{
    QTest::addColumn<D>("selected");
    QTest::addColumn<QStringList>("forget");
    QTest::addColumn<D>("expected");
    QTest::addRow("forget the selected hub") << D::hub(u"h2"_s) << QStringList{u"h2"_s} << D::hub(u"h1"_s);
    QTest::addRow("forget the first, selected") << D::hub(u"h1"_s) << QStringList{u"h1"_s} << D::hub(u"h2"_s);
    // The hubs go one at a time, so the selection passes from h1 to h2 and h3 before it ends at
    // the wizard.
    QTest::addRow("forget the last hub") << D::hub(u"h1"_s) << QStringList{u"h1"_s, u"h2"_s, u"h3"_s}
                                         << D::setupHub();
    QTest::addRow("forget another hub") << D::hub(u"h3"_s) << QStringList{u"h1"_s} << D::hub(u"h3"_s);
    QTest::addRow("a page stays") << D::integrations() << QStringList{u"h1"_s, u"h2"_s, u"h3"_s}
                                  << D::integrations();
}

void TestRootController::reselection()
{
    QFETCH(D, selected);
    QFETCH(QStringList, forget);
    QFETCH(D, expected);
    Controller c(threeHubs());
    c.root->start();
    c.root->setSelection(selected);
    for (const QString &id : forget)
        awaitTask(c.f.store->forget(savedHub(id)));
    QCOMPARE(*c.root->selection(), expected);
}

// A sweep restarts when the saved records change, not when they are merely reordered or written
// again unchanged. Restarting must not touch the selection, here the second hub and not the
// default first.
void TestRootController::renameRestartsSweepKeepsSelection()
{
    Controller c(threeHubs());
    QSignalSpy restarts(c.root.get(), &RootController::sweepRestarted);
    c.root->start();
    QCOMPARE(restarts.count(), 1);
    // The signal's argument tells whether a sweep now runs; it is false after access is lost, see
    // standingChanges().
    QCOMPARE(restarts.first().first().toBool(), true);
    c.root->setSelection(D::hub(u"h2"_s));

    c.f.store->rename(savedHub(u"h2"_s), u"New name"_s);
    QCOMPARE(restarts.count(), 2);
    QCOMPARE(*c.root->selection(), D::hub(u"h2"_s));
    c.f.store->move(0, 2); // the same records in another order: the same set
    QCOMPARE(restarts.count(), 2);
    c.f.store->rename(savedHub(u"h2"_s), u"New name"_s); // no change
    QCOMPARE(restarts.count(), 2);
}

// An id that is not saved falls back just as a missing one does: to the first hub, or to the
// wizard when nothing is saved.
void TestRootController::openHub_data()
{
    QTest::addColumn<int>("hubCount");
    QTest::addColumn<QString>("id");
    QTest::addColumn<D>("expected");
    QTest::addRow("a saved id") << 3 << u"h3"_s << D::hub(u"h3"_s);
    QTest::addRow("an id not saved") << 3 << u"zz"_s << D::hub(u"h1"_s);
    QTest::addRow("no id") << 3 << QString() << D::hub(u"h1"_s);
    QTest::addRow("nothing saved") << 0 << u"zz"_s << D::setupHub();
}

void TestRootController::openHub()
{
    QFETCH(int, hubCount);
    QFETCH(QString, id);
    QFETCH(D, expected);
    Controller c(threeHubs().mid(0, hubCount));
    c.root->start();
    // Starting from the wizard makes the move visible, since start() alone would already have
    // selected h1.
    c.root->setSelection(D::setupHub());
    c.root->openHub(id);
    QCOMPARE(*c.root->selection(), expected);
}

void TestRootController::routes_data()
{
    QTest::addColumn<D>("selected");
    QTest::addColumn<int>("page");
    QTest::addRow("wizard") << D::setupHub() << int(RoutedPage::Wizard);
    QTest::addRow("device page") << D::deviceCorvel() << int(RoutedPage::DeviceCorvel);
    QTest::addRow("integrations") << D::integrations() << int(RoutedPage::Integrations);
    QTest::addRow("saved hub") << D::hub(u"h2"_s) << int(RoutedPage::HubDetail);
    // A selection may name a hub that the store does not hold; it is routed to an empty page
    // instead of being replaced.
    QTest::addRow("hub not saved") << D::hub(u"gone"_s) << int(RoutedPage::Empty);
}

void TestRootController::routes()
{
    QFETCH(D, selected);
    QFETCH(int, page);
    Controller c(threeHubs());
    c.root->start();
    c.root->setSelection(selected);
    QCOMPARE(int(c.root->page()), page);
    if (page == RoutedPage::HubDetail) {
        QCOMPARE(c.root->routedHubName(), u"Hub h2"_s);
        QCOMPARE(c.root->routedHubAddress(), u"127.0.0.1:8420"_s);
    }
}

// The facts of the hub on screen: none off a hub page, none for an unknown id; a replaced hub
// reads as out of reach without version; otherwise what the sweep found.
void TestRootController::feedbackFacts()
{
    HubSim live;
    HubSim other;
    QVERIFY(live.start());
    QVERIFY(other.start());
    const QList<KnownHub> hubs{savedHub(live.hubId(), u"Live"_s, u"127.0.0.1"_s, live.port()),
                               savedHub(u"moved"_s, u"Moved"_s, u"127.0.0.1"_s, other.port())};
    Controller c(hubs);
    c.root->start();
    // start() selects the first hub, the live one. No probe has finished yet, so its state is
    // still connecting and carries no version.
    QCOMPARE(c.feedback.openHub(), (std::optional<FeedbackHub>(FeedbackHub{{}, {}, u"connecting"_s})));

    // Awaiting a whole sweep fills in the statuses without waiting for the timed one, so later
    // selections find their facts ready.
    awaitTask(c.root->statuses()->sweep(hubs));
    const QJsonObject info = live.hubInfo();
    // The expected facts come from what the simulator itself reports, with a missing build kept
    // apart from an empty one.
    const FeedbackHub expected{info.value(u"version"_s).toString(),
                               info.contains(u"build"_s) ? std::optional(info.value(u"build"_s).toString())
                                                         : std::nullopt,
                               u"reachable"_s};
    QCOMPARE(c.root->feedbackHub(), std::optional(expected));
    QCOMPARE(c.feedback.openHub(), std::optional(expected));

    // No new sweep is needed: changing the selection alone must bring the feedback model up to
    // date.
    c.root->setSelection(D::hub(u"moved"_s));
    QCOMPARE(c.feedback.openHub(), (std::optional<FeedbackHub>(FeedbackHub{{}, {}, u"out_of_reach"_s})));

    c.root->setSelection(D::hub(u"gone"_s));
    QCOMPARE(c.feedback.openHub(), std::nullopt);
    c.root->setSelection(D::deviceCorvel());
    QCOMPARE(c.feedback.openHub(), std::nullopt);

    // The live hub is selected again first, so that the facts vanish because of stop() and not
    // because of the page before it.
    c.root->setSelection(D::hub(live.hubId()));
    QVERIFY(c.feedback.openHub());
    c.root->stop();
    QCOMPARE(c.feedback.openHub(), std::nullopt);

    QCOMPARE(RootController::reachabilityWord(HubConnection::Offline), u"out_of_reach"_s);
}

void TestRootController::announcedHubsFollowed()
{
    HubSim moved; // where the hub is announced now; the saved port is closed
    QVERIFY(moved.start());
    Controller c({savedHub(u"h1"_s, u"Hub"_s, u"127.0.0.1"_s, 1)});
    // The probe of the closed port has to fail before the announcement can be followed; a short
    // timeout keeps that wait small.
    c.f.store->setProbeTimeout(0.2);
    c.root->start(); // access is clear: browsing starts
    QVERIFY(c.f.source->isBrowsing());
    QSignalSpy ended(c.f.store.get(), &HubStore::followEnded);
    // The address is in place before the announcement, since the announcement is what makes the
    // store look it up.
    c.f.source->setAddress(u"Hub"_s, DnsSdAddress{moved.address(), moved.port()});
    c.f.source->announce({announcement(u"Hub"_s, {"id=h1"})});
    // The store took the announcement up (without a token in the keyring it keeps the address).
    QTRY_COMPARE(ended.count(), 1);
    QCOMPARE(ended.first().first().toString(), u"h1"_s);
    QCOMPARE(ended.first().at(1).toBool(), false);
}

// start() prunes once right away, with the ids of the saved hubs as the ones to keep, and then
// repeats on the interval until stop().
void TestRootController::journalsPrunedAtShowAndOnSchedule()
{
    Controller c(threeHubs(), nullptr, 40ms);
    QVERIFY(c.prunes.isEmpty());
    c.root->start();
    QCOMPARE(c.prunes.size(), 1);
    QCOMPARE(c.prunes.first(), (QStringList{u"h1"_s, u"h2"_s, u"h3"_s}));
    // One prune came from start(), so three or more prove that the schedule fired at least twice
    // and not just once.
    QTRY_VERIFY(c.prunes.size() >= 3);
    c.root->stop();
    const qsizetype after = c.prunes.size();
    // Starting again prunes at once and restarts the schedule.
    c.root->start();
    // No event loop runs between the two counts, so no scheduled prune can slip in and the
    // difference is exactly the one from start().
    QCOMPARE(c.prunes.size(), after + 1);
    c.root->stop();

    Controller none({}, nullptr, 600s);
    none.root->start();
    // The list holds one entry, itself empty: with no hubs saved, pruning is still asked for, with
    // nothing to keep.
    QCOMPARE(none.prunes, QList<QStringList>{QStringList()});
}

// Gaining access restarts both the sweep and the browse, and a browse still running is stopped
// first because it began without access. Losing access ends the sweep but leaves the browse alone.
void TestRootController::standingChanges_data()
{
    using S = LocalNetworkAccess::Standing;
    QTest::addColumn<S>("from");
    QTest::addColumn<S>("to");
    QTest::addColumn<int>("stops");
    QTest::addColumn<int>("starts");
    QTest::addColumn<bool>("sweeping");
    QTest::addColumn<bool>("browsing"); // a browse left from before the refusal
    QTest::addRow("refused to clear") << S::refused << S::clear << 1 << 1 << true << true;
    QTest::addRow("asking to clear") << S::asking << S::clear << 0 << 1 << true << false;
    QTest::addRow("clear to refused") << S::clear << S::refused << 0 << 0 << false << true;
}

void TestRootController::standingChanges()
{
    QFETCH(LocalNetworkAccess::Standing, from);
    QFETCH(LocalNetworkAccess::Standing, to);
    QFETCH(int, stops);
    QFETCH(int, starts);
    QFETCH(bool, sweeping);
    QFETCH(bool, browsing);
    FakeLocalNetworkAccess access;
    // Set before start(), so that the controller begins in the old standing and sees just one
    // change.
    access.setStanding(from);
    Controller c(threeHubs(), &access);
    c.root->start();
    if (browsing)
        c.f.browser->start();
    // The counts so far include the browse begun during setup; only the differences belong to the
    // change of standing.
    const int stopsBefore = c.f.source->stops();
    const int startsBefore = c.f.source->starts();
    // Made after start(), whose own restart signal would otherwise be counted as well.
    QSignalSpy restarts(c.root.get(), &RootController::sweepRestarted);
    access.setStanding(to);
    QCOMPARE(c.f.source->stops() - stopsBefore, stops);
    QCOMPARE(c.f.source->starts() - startsBefore, starts);
    QCOMPARE(c.f.source->isBrowsing(), true); // never stopped for a lost access
    QCOMPARE(restarts.count(), 1);
    QCOMPARE(restarts.first().first().toBool(), sweeping);
}

// Without access at start, nothing is browsed or probed. The first hub is still selected, but its
// page gives way to the one about local network access, and its facts say out of reach instead of
// connecting.
void TestRootController::accessNotClear()
{
    FakeLocalNetworkAccess access;
    access.setStanding(LocalNetworkAccess::Standing::refused);
    Controller c(threeHubs(), &access);
    c.root->start();
    QVERIFY(!c.f.source->isBrowsing());
    QCOMPARE(int(c.root->page()), int(RoutedPage::LocalNetworkHub));
    QCOMPARE(c.feedback.openHub(), (std::optional<FeedbackHub>(FeedbackHub{{}, {}, u"out_of_reach"_s})));
    QVERIFY(!c.root->statuses()->isChecking());
}

// The window's hub sessions: made with the services, handed to QML typed, fed by the journal.
void TestRootController::hubSessions()
{
    QTemporaryDir dir;
    // Declared before the controller, so it outlives the sessions that hold a pointer to it.
    MqttJournal journal(dir.path());
    Controller c(threeHubs(), nullptr, 600s, &journal);
    HubSessions *sessions = c.root->hubSessions();
    QVERIFY(sessions);
    // Reading the property with its exact type checks that QML gets the same object and not an
    // untyped or empty value.
    QCOMPARE(c.root->property("hubSessions").value<HubSessions *>(), sessions);
    QCOMPARE(sessions->journal(), &journal);
    QObject page;
    HubSession *session = sessions->open(u"h2"_s, &page);
    QVERIFY(session);
    QCOMPARE(session->hub(), savedHub(u"h2"_s));
    // An id that is not saved yields no session, so callers must check the result before using it.
    QVERIFY(!sessions->open(u"zz"_s, &page));
    QTRY_VERIFY(!session->isReadingClient()); // no keyring here: a client without a token
    QVERIFY(!session->hasToken());
}

QTEST_GUILESS_MAIN(TestRootController)
#include "tst_rootcontroller.moc"
