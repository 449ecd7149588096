// The hub page's model against the hub simulator over real HTTP and WebSocket, with a real hub
// store in a temporary folder whose tokens live in a private keyring (run under with-keyring.sh)
// and a real MQTT journal: the load and its failures, the reloads that probe answers start, the
// streams each tab subscribes, the header when another hub answers at the address, renaming,
// forgetting, and what the stream's activity and Zigbee events set in motion.

#include "hubpage/hubpagemodel.h"
#include "hubpage/hubsessions.h"

#include "eventstream.h"
#include "hubsim.h"
#include "hubstorerig.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Stream = HubSocket::Stream;

namespace {

const QString kHubID = u"hub-page-1"_s;
const QString kOwnerToken = u"sim-token-owner"_s;
const QDateTime kNow(QDate(2026, 12, 16), QTime(7, 0, 0), Qt::UTC);
const QStringList kListPaths{u"api/v1/devices"_s, u"api/v1/members"_s, u"api/v1/activity"_s, u"api/v1/settings/ai"_s};

HubPageModel::Options pageOptions()
{
    HubPageModel::Options o;
    o.monitorTiming.probeTimeout = 3000ms;
    o.monitorTiming.retryDelay = 10ms;
    o.monitorTiming.sweepInterval = 1h; // later sweeps are the test's
    o.clock = [] { return kNow; };
    o.locale = QLocale(u"en_GB"_s);
    o.zone = QTimeZone("UTC");
    return o;
}

std::unique_ptr<HubSim> startHub(const QString &hubID, quint16 port = 0)
{
    return startSimulatedHub(hubID, u"127.0.0.1"_s, port);
}

SimScript answer(int status, const QByteArray &body = "{\"error\":\"refused\"}", int times = -1)
{
    SimScript s;
    s.status = status;
    s.body = body;
    s.times = times;
    return s;
}

// The GET paths of the load's lists, in the order they were asked for.
QStringList listRequests(const HubSim &sim)
{
    QStringList out;
    for (const SimRequest &r : sim.requests())
        if (r.method == "GET" && kListPaths.contains(r.path))
            out.append(r.path);
    return out;
}

int requestCount(const HubSim &sim, const QByteArray &method, const QString &path)
{
    return int(sim.requestsTo(method, path).size());
}

QJsonObject activityFrame(qint64 id, const QString &kind)
{
    return {{u"type"_s, u"activity"_s},
            {u"entry"_s, QJsonObject{{u"id"_s, id}, {u"at"_s, u"2026-12-16T06:59:00Z"_s}, {u"kind"_s, kind},
                                     {u"message"_s, u"Entry "_s + QString::number(id)}}}};
}

QJsonObject zigbeeFrame(const QString &at, const QString &type)
{
    return {{u"type"_s, u"zigbeeEvent"_s},
            {u"event"_s, QJsonObject{{u"at"_s, at}, {u"type"_s, type}, {u"ieee"_s, u"0x00158d0001"_s}}}};
}

} // namespace

class TestHubPageModel : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<HubStoreRig> m_rig;
    MqttJournal *m_journal = nullptr;
    HubStore *m_store = nullptr;
    HubSessions *m_sessions = nullptr;
    std::unique_ptr<HubPageModel> m_page;

    KnownHub hubAt(quint16 port) const
    {
        KnownHub hub;
        hub.hubID = kHubID;
        hub.name = u"Maple House"_s;
        hub.host = u"127.0.0.1"_s;
        hub.port = port;
        hub.memberName = u"Study computer (saved)"_s;
        hub.createdAt = QDateTime(QDate(2026, 5, 1), QTime(18, 30, 0), Qt::UTC);
        return hub;
    }
    bool save(const KnownHub &hub) { return m_rig->save(hub, kOwnerToken); }
    // Opens the page and waits for its first load and its monitor's first sweep (and any load
    // that sweep started) to end.
    HubPageModel *openPage()
    {
        m_page = std::make_unique<HubPageModel>();
        m_page->setOptions(pageOptions());
        m_page->setSessions(m_sessions);
        m_page->setHubStore(m_store);
        m_page->setHubID(kHubID);
        QSignalSpy finished(m_page.get(), &HubPageModel::loadFinished);
        m_page->open();
        const auto settled = [&] {
            return finished.size() > 0 && !m_page->isReloading() && !m_page->monitor()->isChecking();
        };
        if (!m_page->session() || !QTest::qWaitFor(settled, 15000))
            return nullptr;
        return m_page.get();
    }
    // One probe of the page's monitor, then whatever load it started.
    void sweep()
    {
        awaitTask(m_page->monitor()->sweep({m_page->hub()}));
        QTRY_VERIFY_WITH_TIMEOUT(!m_page->isReloading(), 15000);
    }

private slots:
    void init()
    {
        m_rig = std::make_unique<HubStoreRig>();
        m_journal = m_rig->journal.get();
        m_store = m_rig->store.get();
        m_sessions = m_rig->sessions.get();
    }
    void cleanup()
    {
        m_page.reset();
        m_rig.reset();
        awaitTask(TokenStore().remove(kHubID));
    }
    // A simulator saved as the page's hub, the page open and its stream subscribed.
    std::unique_ptr<HubSim> openLivePage()
    {
        auto sim = startHub(kHubID);
        if (!sim || !save(hubAt(sim->port())) || !openPage())
            return nullptr;
        if (!QTest::qWaitFor([&] { return SimEventStream::of(*sim)->subscribes().size() == 1; }, 10000))
            return nullptr;
        return sim;
    }

    void load_data();
    void load();
    void reloadsOnProbeAnswersUntilComplete();
    void unreachableThenAnswers();
    void streamsPerTab();
    void withoutATokenNoStream();
    void anotherHubAtTheAddress();
    void reconnectsOnlyToTheSavedHub_data();
    void reconnectsOnlyToTheSavedHub();
    void rename();
    void forgetRemovesEverything();
    void streamActivity();
    void streamFrames();
};

void TestHubPageModel::load_data()
{
    // setup: "plain"; "script METHOD PATH STATUS [BODY]"; "hubId ID"; "hubName NAME".
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("error"); // the banner's start; empty: none
    QTest::addColumn<bool>("failed");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<bool>("hasAI");
    QTest::addColumn<QString>("savedName");

    const QString partial = u"The hub answered, but Corvel couldn't read everything from it: "_s;
    QTest::addRow("complete") << u"plain"_s << QString() << false << kListPaths << true << u"Maple House"_s;
    QTest::addRow("members refused") << u"script GET api/v1/members 403"_s
                                     << partial + u"The hub allowed this computer in, but this home's roles"_s << false
                                     << kListPaths.mid(0, 2) << false << u"Maple House"_s;
    QTest::addRow("devices fail") << u"script GET api/v1/devices 500"_s << partial + u"The hub answered 500."_s << true
                                  << kListPaths.mid(0, 1) << false << u"Maple House"_s;
    QTest::addRow("activity unreadable") << u"script GET api/v1/activity 200 {}"_s << partial << true
                                         << kListPaths.mid(0, 3) << false << u"Maple House"_s;
    QTest::addRow("AI settings 404") << u"script GET api/v1/settings/ai 404"_s << QString() << false << kListPaths << false
                                     << u"Maple House"_s;
    QTest::addRow("hub unreadable") << u"script GET api/v1/hub 200 nonsense"_s << u"Could not reach the hub: "_s << true
                                    << QStringList() << false << u"Maple House"_s;
    QTest::addRow("another hub") << u"hubId hub-somebody-else"_s << QString() << true << QStringList() << false
                                 << u"Maple House"_s;
    QTest::addRow("renamed on the hub") << u"hubName Oak House"_s << QString() << false << kListPaths << true
                                        << u"Oak House"_s;
    QTest::addRow("no name on the hub") << u"hubName"_s << QString() << false << kListPaths << true << u"Maple House"_s;
}

void TestHubPageModel::load()
{
    QFETCH(QString, setup);
    QFETCH(QString, error);
    QFETCH(bool, failed);
    QFETCH(QStringList, asked);
    QFETCH(bool, hasAI);
    QFETCH(QString, savedName);

    const QStringList words = setup.split(u' ');
    auto sim = startHub(words.first() == u"hubId" ? words.at(1) : kHubID);
    QVERIFY(sim);
    if (words.first() == u"script") {
        sim->script(words.at(1).toUtf8(), words.at(2), answer(words.at(3).toInt(), words.value(4, u"{\"error\":\"refused\"}"_s).toUtf8()));
    } else if (words.first() == u"hubName") {
        QJsonObject info = sim->hubInfo();
        info.insert(u"name"_s, QStringList(words.mid(1)).join(u' '));
        sim->setHubInfo(info);
    }
    QVERIFY(save(hubAt(sim->port())));
    HubPageModel *page = openPage();
    QVERIFY(page);

    if (error.isEmpty())
        QCOMPARE(page->loadError(), QString());
    else
        QVERIFY2(page->loadError().startsWith(error), qPrintable(page->loadError()));
    QCOMPARE(page->loadFailed(), failed);
    // A failed load may have been repeated by the probe's answer; each list is asked in order.
    QStringList askedOnce = listRequests(*sim);
    askedOnce.removeDuplicates();
    QCOMPARE(askedOnce, asked);
    QCOMPARE(page->aiSettings().has_value(), hasAI);
    QCOMPARE(m_store->hub(kHubID)->name, savedName);
    // The hub's identity is asked for without the token, by the load and the probe alike.
    for (const SimRequest &r : sim->requestsTo("GET", u"api/v1/hub"_s))
        QVERIFY(r.header("authorization").isEmpty());
    QVERIFY(!page->isReloading());

    if (asked == kListPaths && hasAI) {
        QCOMPARE(page->devices().size(), 3);
        QCOMPARE(page->members().size(), 4);
        QCOMPARE(page->activity().size(), 3);
        QCOMPARE(page->activityRows()->rowCount(), 3);
        QCOMPARE(page->macMemberName(), u"Study Computer"_s);
        QCOMPARE(page->overviewStats().at(1).value, u"1"_s);
    }
    if (words.first() == u"hubId") {
        // Nothing carried the token to the other hub: no list, no stream.
        QCOMPARE(page->info()->hubId, u"hub-somebody-else"_s);
        for (const SimRequest &r : sim->requests())
            QVERIFY2(r.header("authorization").isEmpty(), qPrintable(r.path));
        QCOMPARE(SimEventStream::of(*sim)->connectionCount(), 0);
    }
    if (words.first() == u"script" && words.at(2) == u"api/v1/members") {
        // Refused a list: complete with the banner, so a probe answer does not load again.
        sweep();
        QCOMPARE(listRequests(*sim), asked);
    }
}

// A list that failed for another reason than a refusal loads again at the next probe answer,
// once per answer, until a load completes.
void TestHubPageModel::reloadsOnProbeAnswersUntilComplete()
{
    auto sim = startHub(kHubID);
    QVERIFY(sim);
    sim->script("GET", u"api/v1/devices"_s, answer(503, "busy"));
    QVERIFY(save(hubAt(sim->port())));
    HubPageModel *page = openPage();
    QVERIFY(page);
    QVERIFY(page->loadFailed());
    const int first = requestCount(*sim, "GET", u"api/v1/devices"_s);

    sweep();
    QVERIFY(page->loadFailed());
    QCOMPARE(requestCount(*sim, "GET", u"api/v1/devices"_s), first + 1);
    sim->clearScripts();
    sweep();
    QVERIFY(!page->loadFailed());
    QCOMPARE(page->loadError(), QString());
    QCOMPARE(requestCount(*sim, "GET", u"api/v1/devices"_s), first + 2);
    sweep(); // complete: no more loads
    QCOMPARE(requestCount(*sim, "GET", u"api/v1/devices"_s), first + 2);

    // "Check again" sweeps and loads at once, whatever the last load did.
    QSignalSpy finished(page, &HubPageModel::loadFinished);
    const int recheck = page->recheck();
    page->checkAgain();
    QCOMPARE(page->recheck(), recheck + 1);
    QVERIFY(page->isBusy());
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 15000);
    QCOMPARE(requestCount(*sim, "GET", u"api/v1/devices"_s), first + 3);
}

// A hub that does not answer shows the banner; once it answers the probe, the page loads.
void TestHubPageModel::unreachableThenAnswers()
{
    quint16 port = 0;
    {
        HubSim gone;
        QVERIFY(gone.start());
        port = gone.port();
    }
    QVERIFY(save(hubAt(port)));
    HubPageModel *page = openPage();
    QVERIFY(page);
    QVERIFY2(page->loadError().startsWith(u"Could not reach the hub: "_s), qPrintable(page->loadError()));
    QVERIFY(page->loadFailed());
    QVERIFY(!page->info());
    QTRY_COMPARE(page->connection(), HubConnection::Offline);
    QCOMPARE(page->overviewStats().at(3).value, u"—"_s);

    auto sim = startHub(kHubID, port);
    QVERIFY(sim);
    sweep();
    QCOMPARE(page->connection(), HubConnection::Online);
    QVERIFY(page->isLive());
    QCOMPARE(page->loadError(), QString());
    QVERIFY(!page->loadFailed());
    QCOMPARE(listRequests(*sim), kListPaths);
    QCOMPARE(page->overviewStats().at(3).value, u"1.8.2"_s);
}

// The stream carries exactly the selected tab's streams, re-subscribed on every change.
void TestHubPageModel::streamsPerTab()
{
    auto sim = startHub(kHubID);
    QVERIFY(sim);
    QVERIFY(save(hubAt(sim->port())));
    HubPageModel *page = openPage();
    QVERIFY(page);
    SimEventStream *stream = SimEventStream::of(*sim);
    const auto subscribed = [&](const QSet<Stream> &streams) {
        return QJsonDocument::fromJson(HubSocket::subscribeMessage(streams)).object();
    };
    QTRY_COMPARE_WITH_TIMEOUT(stream->subscribes().size(), 1, 10000);
    QCOMPARE(stream->subscribes().last(), subscribed({Stream::Zigbee}));
    QCOMPARE(stream->authorizations(), QList<QByteArray>{"Bearer " + kOwnerToken.toUtf8()});

    const QList<std::pair<HubTab::Tab, QSet<Stream>>> steps{
        {HubTab::Devices, {Stream::Zigbee, Stream::Ai}},
        {HubTab::Zigbee, {Stream::Mqtt, Stream::Zigbee}},
        {HubTab::People, {}},
        {HubTab::Ai, {Stream::Ai}},
        {HubTab::Overview, {Stream::Zigbee}},
    };
    int expected = 1;
    for (const auto &[tab, streams] : steps) {
        page->setTab(tab);
        QCOMPARE(page->tab(), tab);
        ++expected;
        QTRY_COMPARE_WITH_TIMEOUT(stream->subscribes().size(), expected, 10000);
        QCOMPARE(stream->subscribes().last(), subscribed(streams));
        QTRY_COMPARE(stream->openCount(), 1); // the People tab too keeps a connection open
    }
    page->setTab(HubTab::Overview); // the same tab again: nothing new
    page->setTabValue(42);          // no such tab
    QCOMPARE(page->tab(), HubTab::Overview);
    QTest::qWait(50);
    QCOMPARE(stream->subscribes().size(), expected);

    // The page goes: its stream closes.
    m_page.reset();
    QTRY_COMPARE(stream->openCount(), 0);
}

// Without a token for the hub no stream opens; the gates then follow the member list alone.
void TestHubPageModel::withoutATokenNoStream()
{
    auto sim = startHub(kHubID);
    QVERIFY(sim);
    QVERIFY(save(hubAt(sim->port())));
    QVERIFY(awaitTask(TokenStore().remove(kHubID)).ok());
    HubPageModel *page = openPage();
    QVERIFY(page);
    // The lists are refused (401): the banner, and the page counts as complete.
    QVERIFY(page->loadError().startsWith(u"The hub answered, but Corvel couldn't read everything from it: "_s));
    QVERIFY(!page->loadFailed());
    page->setTab(HubTab::Devices);
    QTest::qWait(100);
    QCOMPARE(SimEventStream::of(*sim)->connectionCount(), 0);
    QVERIFY(!page->isOwner());
    QVERIFY(!page->holds(u"hub.wifi"_s));
}

// Another hub answering at the saved address: "Replaced" wins, the saved name and member name
// show, nothing of the saved hub's is sent there, and the page comes back when the hub does.
void TestHubPageModel::anotherHubAtTheAddress()
{
    auto sim = startHub(u"hub-reinstalled"_s);
    QVERIFY(sim);
    QVERIFY(save(hubAt(sim->port())));
    HubPageModel *page = openPage();
    QVERIFY(page);
    QTRY_VERIFY_WITH_TIMEOUT(page->isReplaced(), 10000);
    QCOMPARE(page->connection(), HubConnection::Online);
    QVERIFY(!page->isLive());
    QCOMPARE(page->displayName(), u"Maple House"_s);
    QVERIFY(!page->canRename());
    QCOMPARE(page->macMemberName(), u"Study computer (saved)"_s);
    QCOMPARE(page->joinedAsLine(), u"127.0.0.1:"_s + QString::number(sim->port()) + u" · joined as Study computer (saved)"_s);
    QVERIFY(page->missingHubExplanation().startsWith(u"Something is answering at 127.0.0.1:"_s));
    QVERIFY(page->replacementFact().endsWith(u"is already claimed — if that was you, it has its own row under My Hubs in the sidebar."_s));
    page->setTab(HubTab::Zigbee);
    QTest::qWait(100);
    QCOMPARE(SimEventStream::of(*sim)->connectionCount(), 0);
    QCOMPARE(listRequests(*sim), QStringList());

    // The same machine reports that it is not claimed.
    QJsonObject info = sim->hubInfo();
    info.insert(u"claimed"_s, false);
    sim->setHubInfo(info);
    sweep();
    QVERIFY(page->replacementFact().endsWith(u"hasn't been claimed yet. Set up a hub lists it under “Found on your network”, ready to claim."_s));

    // The saved hub answers there again.
    info.insert(u"hubId"_s, kHubID);
    info.insert(u"claimed"_s, true);
    sim->setHubInfo(info);
    QSignalSpy finished(page, &HubPageModel::loadFinished);
    page->checkAgain();
    QTRY_VERIFY_WITH_TIMEOUT(!page->isReplaced() && finished.size() > 0 && !page->isReloading(), 15000);
    QVERIFY(page->isLive());
    QVERIFY(page->canRename());
    QCOMPARE(listRequests(*sim), kListPaths);
    QCOMPARE(page->macMemberName(), u"Study Computer"_s);
    QTRY_COMPARE_WITH_TIMEOUT(SimEventStream::of(*sim)->subscribes().size(), 1, 10000);
    QCOMPARE(SimEventStream::of(*sim)->subscribes().last(),
             QJsonDocument::fromJson(HubSocket::subscribeMessage({Stream::Mqtt, Stream::Zigbee})).object());
}

// The stream drops and another hub takes the address before it reconnects: the reconnect (or a
// new tab's connection) first asks who answers there, without the token, and stops with the
// missing-hub notice; the token reaches nothing of the other hub. The saved hub's return
// reopens the stream.
void TestHubPageModel::reconnectsOnlyToTheSavedHub_data()
{
    QTest::addColumn<bool>("switchTab"); // a new tab's connection instead of the reconnect
    QTest::addRow("reconnect after a drop") << false;
    QTest::addRow("another tab's streams") << true;
}

void TestHubPageModel::reconnectsOnlyToTheSavedHub()
{
    QFETCH(bool, switchTab);
    auto sim = openLivePage();
    QVERIFY(sim);
    HubPageModel *page = m_page.get();
    const quint16 port = sim->port();
    QVERIFY(page->isLive());
    QSignalSpy retries(page->session()->socket(), &HubSocket::retryScheduled);

    SimEventStream::of(*sim)->dropAll();
    sim.reset();
    if (!switchTab)
        QTRY_VERIFY_WITH_TIMEOUT(retries.size() >= 2, 10000); // it has tried while nobody answered
    auto other = startHub(u"hub-somebody-else"_s, port);
    QVERIFY(other);
    if (switchTab)
        page->setTab(HubTab::Zigbee);
    QTRY_VERIFY_WITH_TIMEOUT(page->isReplaced(), 10000);
    QVERIFY(!page->isLive());
    QTRY_COMPARE(page->session()->socket()->stateKind(), HubSocket::StateKind::Idle);
    QTest::qWait(100); // a wrongly sent opening would have arrived by now
    SimEventStream *otherStream = SimEventStream::of(*other);
    QCOMPARE(otherStream->connectionCount(), 0);
    QCOMPARE(otherStream->authorizations(), QList<QByteArray>());
    QVERIFY(!other->requestsTo("GET", u"api/v1/hub"_s).isEmpty());
    for (const SimRequest &r : other->requests())
        QVERIFY2(r.header("authorization").isEmpty(), qPrintable(r.path));
    QCOMPARE(listRequests(*other), QStringList());
    QVERIFY(page->replacementFact().endsWith(u"is already claimed — if that was you, it has its own row under My Hubs in the sidebar."_s));

    // The saved hub answers there again: the page loads and its stream opens.
    other.reset();
    auto back = startHub(kHubID, port);
    QVERIFY(back);
    sweep();
    QTRY_VERIFY_WITH_TIMEOUT(!page->isReplaced() && !page->isReloading(), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(SimEventStream::of(*back)->subscribes().size(), 1, 10000);
    QCOMPARE(SimEventStream::of(*back)->authorizations(), QList<QByteArray>{"Bearer " + kOwnerToken.toUtf8()});
}

void TestHubPageModel::rename()
{
    auto sim = startHub(kHubID);
    QVERIFY(sim);
    QVERIFY(save(hubAt(sim->port())));
    HubPageModel *page = openPage();
    QVERIFY(page);
    QVERIFY(page->canRename());
    HubNameEditor *editor = page->nameEditor();
    QSignalSpy began(page, &HubPageModel::renameBegan);

    editor->begin();
    QCOMPARE(began.size(), 1);
    QVERIFY(editor->isRenaming());
    QCOMPARE(editor->draftName(), u"Maple House"_s);
    // The name already shown: closed without a request.
    awaitTask(editor->save());
    QVERIFY(!editor->isRenaming());
    QCOMPARE(requestCount(*sim, "PATCH", u"api/v1/home"_s), 0);

    // Blank: nothing can be saved.
    editor->begin();
    editor->setDraftName(u"  \n "_s);
    QVERIFY(!editor->canSave());
    awaitTask(editor->save());
    QVERIFY(editor->isRenaming());
    QCOMPARE(requestCount(*sim, "PATCH", u"api/v1/home"_s), 0);

    // Refused: the sentence, the editor stays open with the text.
    sim->script("PATCH", u"api/v1/home"_s, answer(500, "Disk full.", 1));
    editor->setDraftName(u"  Oak\nHouse "_s);
    QVERIFY(editor->canSave());
    awaitTask(editor->save());
    QCOMPARE(editor->error(), u"Corvel couldn't rename this hub. The hub answered 500. Disk full."_s);
    QVERIFY(editor->isRenaming());
    QVERIFY(!editor->inFlight());
    QCOMPARE(editor->draftName(), u"  Oak\nHouse "_s);

    // Sent again: one line, and the name the hub answers with goes everywhere.
    awaitTask(editor->save());
    const QList<SimRequest> patches = sim->requestsTo("PATCH", u"api/v1/home"_s);
    QCOMPARE(patches.size(), 2);
    QCOMPARE(patches.last().jsonBody(), (QJsonObject{{u"name"_s, u"Oak House"_s}}));
    QVERIFY(!editor->isRenaming());
    QCOMPARE(editor->error(), QString());
    QCOMPARE(page->displayName(), u"Oak House"_s);
    QCOMPARE(page->info()->name, u"Oak House"_s);
    QCOMPARE(m_store->hub(kHubID)->name, u"Oak House"_s);
    QCOMPARE(m_sessions->session(kHubID)->hubName(), u"Oak House"_s);

    // Cancelling clears the sentence and keeps the draft until the editor opens again.
    editor->begin();
    editor->setDraftName(u"x"_s);
    editor->cancel();
    QVERIFY(!editor->isRenaming());
    QCOMPARE(editor->draftName(), u"x"_s);
    editor->begin();
    QCOMPARE(editor->draftName(), u"Oak House"_s);
    // 81 characters typed keep 80.
    editor->setDraftName(QString(81, u'n'));
    QCOMPARE(editor->draftName(), QString(80, u'n'));
}

// Forgetting removes the entry, the keyring's token and the journal, sends nothing to the hub,
// and closes the page.
void TestHubPageModel::forgetRemovesEverything()
{
    auto sim = startHub(kHubID);
    QVERIFY(sim);
    QVERIFY(save(hubAt(sim->port())));
    HubMqttFrame frame;
    frame.seq = 7;
    frame.at = u"2026-12-16T06:59:00Z"_s;
    frame.topic = u"home/lamp"_s;
    frame.id = HubMqttFrame::makeID(frame.at, frame.seq);
    m_journal->append({frame}, kHubID);
    MqttJournal::waitForIdle();
    QVERIFY(QFile::exists(m_journal->filePath(kHubID)));
    HubPageModel *page = openPage();
    QVERIFY(page);
    QSignalSpy closed(page, &HubPageModel::closed);
    const int requestsBefore = int(sim->requests().size());

    page->forgetHub();
    QTRY_COMPARE(closed.size(), 1);
    QVERIFY(!m_store->hub(kHubID));
    QTRY_VERIFY(!awaitTask(TokenStore().read(kHubID)));
    MqttJournal::waitForIdle();
    QTRY_VERIFY(!QFile::exists(m_journal->filePath(kHubID)));
    QCOMPARE(m_sessions->count(), 0);
    settleQueuedWork();
    QCOMPARE(closed.size(), 1);
    for (qsizetype i = requestsBefore; i < sim->requests().size(); ++i)
        QVERIFY2(sim->requests().at(i).method == "GET", "nothing is sent to the hub");
}

// The stream's activity merges in; member and key news start their reloads.
void TestHubPageModel::streamActivity()
{
    auto sim = openLivePage();
    QVERIFY(sim);
    HubPageModel *page = m_page.get();
    QSignalSpy absorbed(page, &HubPageModel::activityAbsorbed);
    QSignalSpy keys(page, &HubPageModel::apiKeysOutdated);
    QSignalSpy invite(page, &HubPageModel::inviteUsed);
    const int members = requestCount(*sim, "GET", u"api/v1/members"_s);

    sim->broadcast(activityFrame(100, u"member.joined"_s));
    QTRY_COMPARE_WITH_TIMEOUT(absorbed.size(), 1, 10000);
    QCOMPARE(page->activity().first().id, 100);
    QCOMPARE(page->activityRows()->rowCount(), 4);
    QCOMPARE(page->activityRows()->index(0).data(HubActivityModel::TimeRole).toString(), u"06:59"_s);
    QCOMPARE(invite.size(), 1);
    QCOMPARE(keys.size(), 0); // the key list was never read
    QTRY_COMPARE(requestCount(*sim, "GET", u"api/v1/members"_s), members + 1);

    page->setApiKeysLoaded(true);
    sim->broadcast(activityFrame(101, u"apikey.created"_s));
    QTRY_COMPARE_WITH_TIMEOUT(absorbed.size(), 2, 10000);
    QCOMPARE(keys.size(), 1);
    // The same entry again is no news.
    sim->broadcast(activityFrame(101, u"apikey.created"_s));
    sim->broadcast(activityFrame(99, u"device.added"_s));
    QTRY_COMPARE_WITH_TIMEOUT(absorbed.size(), 3, 10000);
    QCOMPARE(keys.size(), 1);
    QCOMPARE(requestCount(*sim, "GET", u"api/v1/members"_s), members + 1);
    QCOMPARE(page->activity().size(), 6);
    QCOMPARE(page->activity().at(2).id, 99);

    // A load keeps what the stream brought meanwhile.
    QSignalSpy finished(page, &HubPageModel::loadFinished);
    page->reload();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 15000);
    QCOMPARE(page->activity().first().id, 101);
}

// Status and permit-join frames update the hub and the pairing deadline; a new "interviewed"
// event reloads the devices once.
void TestHubPageModel::streamFrames()
{
    auto sim = openLivePage();
    QVERIFY(sim);
    HubPageModel *page = m_page.get();
    SimEventStream *stream = SimEventStream::of(*sim);
    QTRY_VERIFY(page->session()->access().has_value());
    QVERIFY(page->isOwner());
    QVERIFY(page->holds(u"hub.wifi"_s));
    QCOMPARE(page->wifiSection(), int(HubSectionForm::Card));
    const std::optional<HubRadio> radio = page->info()->radio;
    QVERIFY(radio);

    stream->send({{u"type"_s, u"hubStatus"_s},
                  {u"zigbee"_s, QJsonObject{{u"enabled"_s, true}, {u"connected"_s, false},
                                            {u"permitJoin"_s, QJsonObject{{u"active"_s, true}, {u"remainingSeconds"_s, 120}}}}}});
    QTRY_VERIFY_WITH_TIMEOUT(!page->info()->zigbee->connected, 10000);
    QCOMPARE(page->info()->radio, radio); // a frame without radio leaves it
    QCOMPARE(page->permitJoinDeadline(), std::optional(kNow.addSecs(120)));
    stream->send({{u"type"_s, u"permitJoin"_s}, {u"active"_s, false}, {u"remainingSeconds"_s, 0}});
    QTRY_VERIFY_WITH_TIMEOUT(!page->permitJoinDeadline(), 10000);

    const int devices = requestCount(*sim, "GET", u"api/v1/devices"_s);
    sim->broadcast(zigbeeFrame(u"2026-12-16T06:59:01Z"_s, u"joined"_s), u"zigbee"_s);
    sim->broadcast(zigbeeFrame(u"2026-12-16T06:59:02Z"_s, u"interviewed"_s), u"zigbee"_s);
    QTRY_COMPARE_WITH_TIMEOUT(requestCount(*sim, "GET", u"api/v1/devices"_s), devices + 1, 10000);
    sim->broadcast(zigbeeFrame(u"2026-12-16T06:59:02Z"_s, u"interviewed"_s), u"zigbee"_s); // the same event
    sim->broadcast(zigbeeFrame(u"2026-12-16T06:59:03Z"_s, u"left"_s), u"zigbee"_s);
    QTRY_COMPARE_WITH_TIMEOUT(page->session()->socket()->zigbeeEvents().size(), 4, 10000);
    QTest::qWait(100);
    QCOMPARE(requestCount(*sim, "GET", u"api/v1/devices"_s), devices + 1);
}

QTEST_GUILESS_MAIN(TestHubPageModel)
#include "tst_hubpagemodel.moc"
