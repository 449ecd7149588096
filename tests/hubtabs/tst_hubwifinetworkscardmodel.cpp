// The Wi-Fi networks card's model against the hub simulator over real HTTP: its reads and what a
// failed read keeps, the limit and band rules, adding (pending, refused, conflicting), forgetting,
// the single re-read after a pending change on an injected clock, the form's rules, a card that
// goes while its work is in flight, and that the typed password shows up in no output.

#include "hubtabs/hubwifinetworkscardmodel.h"

#include "coroutines.h"
#include "hubsim.h"
#include "settle.h"
#include "simfixture.h"

#include <QCoroSignal>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The owner's token may read and change the networks; the member's is answered with 403 to both,
// as the firstReadStates and addRefused rows show.
const QString kOwner = u"sim-token-owner"_s;
const QString kMember = u"sim-token-member"_s;
// The simulator's scripts and its request log are both looked up by these paths, without a leading
// slash. Removing a network adds "/" and its id to the second one.
const QString kWifiPath = u"api/v1/settings/wifi"_s;
const QString kNetworksPath = u"api/v1/settings/wifi/networks"_s;
// 21 characters, inside the form's range of 8 to 63. passwordInNoOutput() searches for it word for
// word, so it must not occur in ordinary output.
const QString kSecret = u"correct horse battery"_s;

// The injected boot-clock wait: records what was asked and ends when the test says so, or, as the
// real one does, with OperationCancelled when its context goes (or the fake itself does).
class FakeSleep : public QObject
{
    Q_OBJECT
public:
    // Filled by the sleep service in makeCardWith(), not by the wait itself, so it lists the
    // card's requests in order, including one that is cancelled at once.
    QList<std::chrono::milliseconds> asked;
    // Raised and lowered by sleepUntilWoken() alone.
    int waiting = 0; // waits that have not ended
    // Ends all open waits together.
    void wake() { emit woke(); }
signals:
    void woke();
};

// Joins three signals into one, so that a single co_await covers a wake, the end of the context
// and the end of the fake. It lives in the waiting coroutine's frame, and its connections go with
// it.
class Waker : public QObject
{
    Q_OBJECT
signals:
    void woken();
};

// Both pointers come by value and are guarded, because either object may be deleted while the
// coroutine is suspended.
QCoro::Task<> sleepUntilWoken(QPointer<FakeSleep> sleep, QPointer<QObject> context)
{
    // Checked before the count is raised, so a wait that cannot start leaves no trace in it.
    if (!sleep || !context)
        throw OperationCancelled();
    ++sleep->waiting;
    Waker waker;
    QObject::connect(sleep.data(), &FakeSleep::woke, &waker, &Waker::woken);
    // Queued, because destroyed() is emitted from inside the destructor: a direct connection would
    // resume the coroutine in the middle of it. The price is that the wait ends only once the
    // event loop runs, so tests settle or poll after deleting something.
    QObject::connect(sleep.data(), &QObject::destroyed, &waker, &Waker::woken, Qt::QueuedConnection);
    QObject::connect(context.data(), &QObject::destroyed, &waker, &Waker::woken, Qt::QueuedConnection);
    co_await qCoro(&waker, &Waker::woken);
    // The fake may be what went away, and then there is no count left to lower.
    if (sleep)
        --sleep->waiting;
    // Comes after the count, so a cancelled wait is no longer listed as waiting either.
    if (!context)
        throw OperationCancelled();
}

// Answers at once. The client is a by-value parameter, so it lives in the coroutine's own frame;
// an empty one means this hub has no client.
QCoro::Task<std::optional<HubAPIClient>> readyClient(std::optional<HubAPIClient> client)
{
    co_return client;
}

// Only the id matters to these tests. Host and port steer no request, because the client service
// in makeCardWith() ignores the hub it is handed and returns the client chosen by the test.
KnownHub hubNamed(const QString &id)
{
    KnownHub hub;
    hub.hubID = id;
    hub.name = u"Maple House"_s;
    hub.host = u"127.0.0.1"_s;
    hub.port = 8420;
    return hub;
}

// Every message Qt and the app print while it is installed.
QStringList g_output;
// Qt takes a plain function pointer as its handler, so the messages go to a global. All levels are
// kept, and nothing is passed on to the previous handler.
void keepMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_output.append(message);
}

} // namespace

// The usual order is to script the simulator or change its state, start it, make a card, then
// await one of the card's tasks or poll for what it started by itself. makeCard() comes after
// startSim() throughout, since it reads the simulator's address and hub id.
class TestHubWiFiNetworksCardModel : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<HubSim> m_sim;
    std::unique_ptr<FakeSleep> m_sleep;

    void startSim() { QVERIFY(m_sim->start()); }
    // The cast makes the result an int, since QCOMPARE wants the same type on both sides.
    int count(const QByteArray &method, const QString &path) const { return int(m_sim->requestsTo(method, path).size()); }
    // A copy: changing it does not change the simulator, which is why setSimWifi() writes the
    // object back.
    QJsonObject simWifi() const { return m_sim->state().value(u"wifi"_s).toObject(); }
    // An undefined value removes the key, which is how a test gets a hub that does not mention a
    // setting at all.
    void setSimWifi(const char *key, const QJsonValue &value)
    {
        QJsonObject wifi = simWifi();
        if (value.isUndefined())
            wifi.remove(QString::fromLatin1(key));
        else
            wifi.insert(QString::fromLatin1(key), value);
        m_sim->state().insert(u"wifi"_s, wifi);
    }

    // A card of the simulated hub with the client of `token` (none: no client at all).
    std::unique_ptr<HubWiFiNetworksCardModel> makeCard(std::optional<QString> token = kOwner, bool available = true)
    {
        // Stays empty without a token, and the client service then answers that there is no
        // client.
        std::optional<HubAPIClient> client;
        if (token)
            client = HubAPIClient(m_sim->baseUrl(), *token);
        return makeCardWith(client, available);
    }
    std::unique_ptr<HubWiFiNetworksCardModel> makeCardWith(std::optional<HubAPIClient> client, bool available = true)
    {
        HubWiFiNetworksCardModel::Services services;
        // The lambda is no coroutine itself but calls one, so the client is copied into that
        // coroutine's frame and does not depend on the closure staying alive.
        services.client = [client](const KnownHub &) { return readyClient(client); };
        // Guarded, because the card's copy of this service can be called after cleanup() has
        // deleted the fake.
        QPointer<FakeSleep> sleep = m_sleep.get();
        services.sleep = [sleep](std::chrono::milliseconds d, QPointer<QObject> context) {
            if (sleep)
                sleep->asked.append(d);
            return sleepUntilWoken(sleep, context);
        };
        auto card = std::make_unique<HubWiFiNetworksCardModel>(services);
        card->setHub(hubNamed(m_sim->hubId()));
        HubWiFiCapability capability;
        capability.available = available;
        card->setCapability(capability);
        card->setCanManage(true);
        return card;
    }
    static QStringList ssids(const HubWiFiNetworksCardModel &card)
    {
        QStringList out;
        for (const HubWiFiNetwork &n : card.networkRows())
            out.append(n.ssid);
        return out;
    }
    // Opens the form first, as a user would, which also clears an old notice. Returns the card so
    // that a test can chain setDraftHidden() to it.
    static HubWiFiNetworksCardModel &typeNetwork(HubWiFiNetworksCardModel &card, const QString &ssid, const QString &secret)
    {
        card.startAdding();
        card.setDraftSSID(ssid);
        card.setDraftPassphrase(secret);
        return card;
    }
    // A 200 answer of the add without any change in it.
    void answerAddWithoutChange()
    {
        QJsonObject settings = simWifi();
        QJsonArray networks = settings.value(u"networks"_s).toArray();
        networks.append(QJsonObject{{u"id"_s, u"w-attic"_s}, {u"ssid"_s, u"Attic"_s}, {u"connected"_s, false}});
        settings.insert(u"networks"_s, networks);
        // These two keys of the simulator's state are taken out of the copy so that they do not
        // appear in the scripted answer. The state itself keeps them.
        for (const char *knob : {"applySeconds", "outcome"})
            settings.remove(QString::fromLatin1(knob));
        SimScript s;
        s.body = QJsonDocument(settings).toJson(QJsonDocument::Compact);
        m_sim->script("POST", kNetworksPath, s);
    }

private slots:
    // Runs before each row of a table as well, so no row sees another's requests, clock or
    // networks.
    void init()
    {
        m_sim = std::make_unique<HubSim>();
        m_sleep = std::make_unique<FakeSleep>();
    }
    // The order matters. The first settling lets queued work end while the simulator and the fake
    // still exist. Deleting the fake then queues a wake-up for every wait still open, and the
    // second settling delivers those.
    void cleanup()
    {
        settleQueuedWork();
        m_sim.reset();
        m_sleep.reset();
        settleQueuedWork();
    }

    // ---- reads

    void readsAndWhatAFailedReadKeeps()
    {
        startSim();
        auto card = makeCard();
        // Before the first read has ended the card says that it is asking, which is neither an
        // empty list nor a failure.
        QCOMPARE(card->listMessage(), u"Asking the hub…"_s);
        awaitTask(card->load());
        QCOMPARE(ssids(*card), (QStringList{u"Maple-Home"_s, u"Cabin 5G"_s}));
        QCOMPARE(card->listMessage(), QString());
        QVERIFY(!card->loadFailed());
        // The note needs somebody who can manage the networks: taking that right away hides it at
        // once, without a new read.
        QVERIFY(card->showsConnectedNote());
        card->setCanManage(false);
        QVERIFY(!card->showsConnectedNote());
        card->setCanManage(true);

        // A failed read after a good one keeps the list and says nothing.
        SimScript broken;
        broken.status = 500;
        broken.body = "{}";
        m_sim->script("GET", kWifiPath, broken);
        awaitTask(card->load());
        QCOMPARE(ssids(*card), (QStringList{u"Maple-Home"_s, u"Cabin 5G"_s}));
        QVERIFY(!card->loadFailed());
        QCOMPARE(card->error(), QString());
    }

    void firstReadStates_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("message");
        // Five different causes share this sentence. An empty list is a good answer and gets its
        // own.
        const QString couldnt = u"Corvel couldn't read this hub's networks just now."_s;
        QTest::addRow("404 (old hub)") << u"old"_s << couldnt;
        QTest::addRow("403 (no hub.wifi)") << u"member"_s << couldnt;
        QTest::addRow("malformed answer") << u"malformed"_s << couldnt;
        QTest::addRow("dropped connection") << u"drop"_s << couldnt;
        QTest::addRow("no client") << u"noclient"_s << couldnt;
        QTest::addRow("empty list") << u"empty"_s
                                    << u"The hub hasn't listed its networks yet. It does the next time it reconnects."_s;
    }
    void firstReadStates()
    {
        QFETCH(QString, setup);
        QFETCH(QString, message);
        std::optional<QString> token = kOwner;
        // Set before the card's first read, so the read itself meets the old hub; addRefused()
        // switches later, to let the read pass.
        if (setup == u"old"_s)
            SimFixture::oldHub(*m_sim);
        if (setup == u"member"_s)
            token = kMember;
        if (setup == u"noclient"_s)
            token.reset();
        if (setup == u"empty"_s)
            setSimWifi("networks", QJsonArray());
        SimScript s;
        if (setup == u"malformed"_s) {
            // Valid JSON with a number where the list belongs. The read counts as failed and not
            // as a hub with no networks.
            s.body = "{\"networks\": 7}";
            m_sim->script("GET", kWifiPath, s);
        }
        if (setup == u"drop"_s) {
            s.fault = SimScript::Fault::Drop;
            m_sim->script("GET", kWifiPath, s);
        }
        startSim();
        auto card = makeCard(token);
        awaitTask(card->load());
        QCOMPARE(card->listMessage(), message);
        // The empty list is the one setup whose read succeeds.
        QCOMPARE(card->loadFailed(), setup != u"empty"_s);
        // A failed read speaks through listMessage(); error() is left to the changes the user asks
        // for.
        QCOMPARE(card->error(), QString());
    }

    // Being unable to change networks does not stop the card from listing them. The reason in the
    // capability picks the sentence shown.
    void unavailableHubStillReads()
    {
        startSim();
        auto card = makeCard(kOwner, false);
        HubWiFiCapability capability;
        capability.reason = u"no-networkmanager"_s;
        card->setCapability(capability);
        QVERIFY(!card->isAvailable());
        QVERIFY(!card->showsExplanation());
        QVERIFY(card->unavailableMessage().startsWith(u"This hub's system manages its Wi-Fi without NetworkManager"_s));
        card->appear();
        // appear() hands back no task to await, so the request is polled for.
        QTRY_COMPARE(count("GET", kWifiPath), 1);
    }

    void explanationHiddenWhenCompact()
    {
        startSim();
        auto card = makeCard();
        QVERIFY(card->showsExplanation());
        card->setCompact(true);
        QVERIFY(!card->showsExplanation());
    }

    // A new hub id reads again; the answer still coming for the old id is dropped.
    void newHubReadsAgain()
    {
        SimScript slow;
        // Long enough for the hub to change while this answer is still on its way.
        slow.delayMs = 300;
        slow.body = R"({"available":true,"networks":[{"id":"w-old","ssid":"Old","connected":false}]})";
        // Just the first read gets this answer; the second one gets the simulator's own list.
        slow.times = 1;
        m_sim->script("GET", kWifiPath, slow);
        startSim();
        auto card = makeCard();
        card->appear();
        // The first request must have arrived before the hub changes, or the new hub's read could
        // use up the script.
        QTRY_COMPARE(count("GET", kWifiPath), 1);
        // A different id is enough to start a read; appear() is not called again.
        card->setHub(hubNamed(u"another-hub"_s));
        QTRY_COMPARE(ssids(*card), (QStringList{u"Maple-Home"_s, u"Cabin 5G"_s}));
        QTest::qWait(0);
        QTRY_COMPARE(count("GET", kWifiPath), 2);
        settleQueuedWork();
        // "Old" would be a valid row if its answer were accepted, so the unchanged list shows that
        // it was not.
        QCOMPARE(ssids(*card), (QStringList{u"Maple-Home"_s, u"Cabin 5G"_s}));
    }

    // ---- limit and bands

    void limitAndBands_data()
    {
        // The columns are JSON values so that a row can say "undefined", which setSimWifi() turns
        // into a missing key.
        QTest::addColumn<QJsonValue>("maxNetworks");
        QTest::addColumn<QJsonValue>("bands");
        QTest::addColumn<bool>("atLimit");
        QTest::addColumn<bool>("only24");
        const QJsonValue absent(QJsonValue::Undefined);
        QTest::addRow("2 of 4, 2.4 and 5") << QJsonValue(4) << QJsonValue(QJsonArray{u"2.4"_s, u"5"_s}) << false << false;
        QTest::addRow("2 of 2") << QJsonValue(2) << absent << true << false;
        // The simulator lists two networks. More networks than the limit counts as being at it,
        // just as two of two does.
        QTest::addRow("2 of 1") << QJsonValue(1) << absent << true << false;
        QTest::addRow("no limit") << absent << absent << false << false;
        QTest::addRow("2.4 only") << QJsonValue(4) << QJsonValue(QJsonArray{u"2.4"_s}) << false << true;
        QTest::addRow("2.4 and 6") << QJsonValue(4) << QJsonValue(QJsonArray{u"2.4"_s, u"6"_s}) << false << false;
        // An empty list says nothing about the radio, so it does not claim 2.4 GHz only; a missing
        // list is read the same way.
        QTest::addRow("empty bands") << QJsonValue(4) << QJsonValue(QJsonArray{}) << false << false;
        // Bands are matched exactly. "5 GHz" is not the band "5", so 2.4 is the one known band
        // left and the card warns.
        QTest::addRow("2.4 with 5 GHz spelled out") << QJsonValue(4) << QJsonValue(QJsonArray{u"2.4"_s, u"5 GHz"_s}) << false << true;
    }
    void limitAndBands()
    {
        QFETCH(QJsonValue, maxNetworks);
        QFETCH(QJsonValue, bands);
        QFETCH(bool, atLimit);
        QFETCH(bool, only24);
        setSimWifi("maxNetworks", maxNetworks);
        setSimWifi("bands", bands);
        startSim();
        auto card = makeCard();
        awaitTask(card->load());
        QCOMPARE(card->atLimit(), atLimit);
        QCOMPARE(card->limitMessage().isEmpty(), !atLimit);
        // The number named is the hub's limit, not its count: for two of one the sentence says 1.
        if (atLimit)
            QCOMPARE(card->limitMessage(),
                     u"This hub keeps %1 networks. Remove one it no longer needs to add another."_s.arg(maxNetworks.toInt()));
        QCOMPARE(card->joinsOnly24GHz(), only24);
        QCOMPARE(card->nameFootnote().contains(u"2.4 GHz networks only"_s), only24);
    }

    // ---- adding

    void addPendingThenOneReread()
    {
        startSim();
        auto card = makeCard();
        awaitTask(card->load());
        QSignalSpy cleared(card.get(), &HubWiFiNetworksCardModel::passphraseCleared);
        // The blanks around the name are typing slips and are trimmed before sending. Those around
        // the password may belong to it, so it goes out exactly as typed.
        typeNetwork(*card, u"  Attic \n"_s, u" "_s + kSecret + u" "_s).setDraftHidden(true);
        QVERIFY(card->canSubmit());
        awaitTask(card->add());

        const QList<SimRequest> posts = m_sim->requestsTo("POST", kNetworksPath);
        QCOMPARE(posts.size(), 1);
        const QJsonObject sent = posts.first().jsonBody();
        QCOMPARE(sent.value(u"ssid"_s).toString(), u"Attic"_s);
        QCOMPARE(sent.value(u"passphrase"_s).toString(), u" "_s + kSecret + u" "_s);
        QCOMPARE(sent.value(u"hidden"_s).toBool(), true);

        QCOMPARE(card->notice(), u"The hub has “Attic” and is still adding it. It shows up here in a moment."_s);
        QCOMPARE(card->error(), QString());
        QVERIFY(!card->isAdding());
        QCOMPARE(card->draftSSID(), QString());
        QVERIFY(!card->hasPassphrase());
        QVERIFY(!card->draftHidden());
        // At least one, since the test does not fix how often the form is emptied on the way to
        // success.
        QVERIFY(cleared.size() >= 1);
        QVERIFY(!card->isBusy());
        // The network is listed while the hub is still applying it, before the delayed read has
        // run.
        QCOMPARE(ssids(*card), (QStringList{u"Maple-Home"_s, u"Cabin 5G"_s, u"Attic"_s}));

        // One read, the injected five seconds later; the notice stays.
        QCOMPARE(m_sleep->asked, (QList<std::chrono::milliseconds>{5000ms}));
        const int readsBefore = count("GET", kWifiPath);
        // The simulator's clock moves before the wait ends, so the read that follows finds the
        // change applied. The other way round it could still find it pending.
        m_sim->clock().advance(5 * 1000);
        m_sleep->wake();
        QTRY_COMPARE(count("GET", kWifiPath), readsBefore + 1);
        QTRY_VERIFY(card->settings() && !card->settings()->isPending());
        QCOMPARE(card->notice(), u"The hub has “Attic” and is still adding it. It shows up here in a moment."_s);
        settleQueuedWork();
        // Still one wait: a read that finds nothing pending asks for no further one.
        QCOMPARE(m_sleep->asked.size(), 1);
    }

    // Without a pending change there is nothing to look at again, so the card starts no wait and
    // the notice speaks of a finished addition. The new row comes from the scripted answer.
    void addWithoutPendingChange()
    {
        answerAddWithoutChange();
        startSim();
        auto card = makeCard();
        awaitTask(card->load());
        typeNetwork(*card, u"Attic"_s, kSecret);
        awaitTask(card->add());
        QCOMPARE(card->notice(), u"Added. The hub joins “Attic” when it's somewhere that network reaches."_s);
        QVERIFY(m_sleep->asked.isEmpty());
        QCOMPARE(ssids(*card), (QStringList{u"Maple-Home"_s, u"Cabin 5G"_s, u"Attic"_s}));
    }

    void addRefused_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("ssid");
        QTest::addColumn<QString>("sentence");
        // True for the 409 rows, where the hub's state is not what the card thought and its list
        // may be out of date. The 502, 403 and 404 rows leave the list alone.
        QTest::addColumn<bool>("readsAgain");
        // The blanks show two things: the name is trimmed for the hub and for the sentence, while
        // the draft keeps them.
        QTest::addRow("known name (409)") << QString() << u" Cabin 5G "_s
                                          << u"This hub already knows a network called “Cabin 5G”. To change its password, "
                                             "remove it and add it again."_s
                                          << true;
        QTest::addRow("another change pending (409)") << u"pending"_s << u"Attic"_s
                                                      << u"The hub is still applying another change to its networks. Try "
                                                         "again in a moment."_s
                                                      << true;
        QTest::addRow("at the limit (409)") << u"limit"_s << u"Attic"_s
                                            << u"This hub already knows as many networks as it keeps. Remove one it no "
                                               "longer needs first."_s
                                            << true;
        QTest::addRow("unsupported, not installed (409)")
            << u"unsupported"_s << u"Attic"_s
            << u"This hub was installed before it could change its own Wi-Fi networks. Updating it adds that."_s << true;
        // Words that come with the refusal are passed on behind the card's own; the next row has
        // none, and the sentence closes without them.
        QTest::addRow("system refused with words (502)") << u"refused"_s << u"Attic"_s
                                                         << u"The hub's system refused: Secrets were required, but not "
                                                            "provided."_s
                                                         << false;
        QTest::addRow("system refused without words (502)") << u"refused-quietly"_s << u"Attic"_s
                                                            << u"The hub's system refused the change."_s << false;
        QTest::addRow("no hub.wifi (403)") << u"member"_s << u"Attic"_s
                                           << u"This home's roles don't let you change the hub's Wi-Fi networks."_s << false;
        // An old hub's 404 carries the code "not_found", and the code decides.
        QTest::addRow("old hub (404)") << u"old"_s << u"Attic"_s << u"The hub doesn't know “Attic” any more."_s << false;
    }
    void addRefused()
    {
        QFETCH(QString, setup);
        QFETCH(QString, ssid);
        QFETCH(QString, sentence);
        QFETCH(bool, readsAgain);
        std::optional<QString> token = kOwner;
        if (setup == u"pending"_s)
            setSimWifi("pending", true);
        if (setup == u"limit"_s)
            setSimWifi("maxNetworks", 2);
        if (setup == u"unsupported"_s) {
            setSimWifi("available", false);
            setSimWifi("reason", u"not-installed"_s);
        }
        // The setup's name is also the outcome's name, for both refused rows. The check fails the
        // test if the fixture does not accept it.
        if (setup.startsWith(u"refused"_s))
            QVERIFY(SimFixture::setWiFiOutcome(*m_sim, setup));
        if (setup == u"member"_s)
            token = kMember;
        startSim();
        auto card = makeCard(token);
        awaitTask(card->load());
        // After the first read, so that the add is what meets the old hub's 404.
        if (setup == u"old"_s)
            SimFixture::oldHub(*m_sim);
        typeNetwork(*card, ssid, kSecret).setDraftHidden(true);
        // Counted after the first read, so the difference below is what the refusal alone caused.
        const int readsBefore = count("GET", kWifiPath);
        awaitTask(card->add());
        QCOMPARE(card->error(), sentence);
        QCOMPARE(card->notice(), QString());
        // A refusal keeps the form open with the name and the hidden switch as they were, and
        // empties just the password.
        QVERIFY(card->isAdding());
        QCOMPARE(card->draftSSID(), ssid);
        QVERIFY(card->draftHidden());
        QVERIFY(!card->hasPassphrase());
        QVERIFY(!card->isBusy());
        QCOMPARE(count("GET", kWifiPath), readsBefore + (readsAgain ? 1 : 0));
        QCOMPARE(card->formProblem(), QString()); // the failure, not the empty password, is said

        // The card's own emptying kept the sentence; typing a password clears it.
        card->setDraftPassphrase(u"n"_s);
        // One character is enough to drop the old sentence, and being short of 8 it brings up the
        // form's own complaint.
        QCOMPARE(card->error(), QString());
        QCOMPARE(card->formProblem(), u"A Wi-Fi password is 8 to 63 characters long."_s);
    }

    void addUnreachable()
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        // Listening and closing again yields a port where nothing answers, so the connection is
        // refused without relying on a fixed number.
        const quint16 port = closed.serverPort();
        closed.close();
        startSim();
        auto card = makeCardWith(HubAPIClient(QUrl(u"http://127.0.0.1:%1"_s.arg(port)), kOwner));
        typeNetwork(*card, u"Attic"_s, kSecret);
        awaitTask(card->add());
        QVERIFY2(card->error().startsWith(u"Corvel couldn't reach the hub: "_s), qPrintable(card->error()));
        // Something has to follow the fixed opening: the cause of the failed connection.
        QVERIFY(card->error().size() > u"Corvel couldn't reach the hub: "_s.size());
    }

    // Without a client the add gives up before it touches anything. Unlike after a refusal, the
    // typed password is still there, because it was not sent.
    void addWithoutClientChangesNothing()
    {
        startSim();
        auto card = makeCard(std::nullopt);
        typeNetwork(*card, u"Attic"_s, kSecret);
        // Created after the form is filled in, so that opening and typing cannot count as status
        // changes.
        QSignalSpy status(card.get(), &HubWiFiNetworksCardModel::statusChanged);
        awaitTask(card->add());
        QVERIFY(card->hasPassphrase());
        QVERIFY(card->isAdding());
        QVERIFY(!card->isBusy());
        QCOMPARE(status.size(), 0);
    }

    // ---- the form

    void formRules()
    {
        startSim();
        auto card = makeCard();
        QSignalSpy focusName(card.get(), &HubWiFiNetworksCardModel::focusName);
        QSignalSpy focusPassword(card.get(), &HubWiFiNetworksCardModel::focusPassword);
        card->startAdding();
        QVERIFY(card->isAdding());
        QCOMPARE(focusName.size(), 1);
        // An empty form is not scolded. The missing password is named once there is a name.
        QCOMPARE(card->formProblem(), QString()); // nothing typed yet
        QVERIFY(!card->canSubmit());
        QCOMPARE(card->addButtonTitle(), u"Add Network"_s);

        card->setDraftSSID(u"Attic"_s);
        QCOMPARE(card->formProblem(), u"The hub only joins networks that have a password."_s);
        card->returnInName(); // no password: to the password field, nothing sent
        QCOMPARE(focusPassword.size(), 1);
        // Five characters, under the minimum of 8.
        card->setDraftPassphrase(u"short"_s);
        card->submitForm(); // a problem: nothing sent
        settleQueuedWork();
        QCOMPARE(count("POST", kNetworksPath), 0);

        // Return in the name field with a password typed sends.
        card->setDraftPassphrase(kSecret);
        SimScript slow;
        // The delay keeps the request open long enough to see the busy state and try a second
        // Return. With Pass the simulator still carries out the add itself afterwards.
        slow.delayMs = 200;
        slow.fault = SimScript::Fault::Pass;
        m_sim->script("POST", kNetworksPath, slow);
        card->returnInName();
        QVERIFY(card->isBusy());
        QCOMPARE(card->addButtonTitle(), u"Adding…"_s);
        QVERIFY(!card->canSubmit());
        card->submitForm(); // a second Return does nothing
        QTRY_VERIFY(!card->isBusy());
        QCOMPARE(count("POST", kNetworksPath), 1);
        QVERIFY(!card->isAdding());

        // Cancel empties the form and clears only the error.
        typeNetwork(*card, u"Cabin 5G"_s, kSecret);
        QCOMPARE(card->notice(), QString()); // "Add a Network…" cleared it
        // Lets the Attic change finish, so the next add is refused for its known name and not
        // because another change is pending.
        m_sim->clock().advance(5 * 1000);
        awaitTask(card->add());
        QVERIFY(!card->error().isEmpty());
        card->cancelAdding();
        QCOMPARE(card->error(), QString());
        QVERIFY(!card->isAdding());
        QCOMPARE(card->draftSSID(), QString());
        QVERIFY(!card->hasPassphrase());

        // Typing a name clears an error.
        typeNetwork(*card, u"Cabin 5G"_s, kSecret);
        awaitTask(card->add());
        QVERIFY(!card->error().isEmpty());
        // Any edit of the name counts, whether or not the new name would be accepted.
        card->setDraftSSID(u"Cabin 6G"_s);
        QCOMPARE(card->error(), QString());
    }

    // ---- forgetting

    void removeWorksThenRereads()
    {
        startSim();
        auto card = makeCard();
        awaitTask(card->load());
        // Asking for the connected network is ignored without an error: forgetting it could cut
        // the hub off.
        card->askToRemove(u"w-home"_s); // the connected network offers no removal
        QVERIFY(!card->asksRemoval());
        card->askToRemove(u"w-cabin"_s);
        QVERIFY(card->asksRemoval());
        QCOMPARE(card->removalTitle(), u"Remove “Cabin 5G” from this hub?"_s);
        // The question closes at once while the request runs unawaited, so the end is polled for
        // through isBusy().
        card->confirmRemoval();
        QVERIFY(!card->asksRemoval());
        QTRY_VERIFY(!card->isBusy());
        QCOMPARE(m_sim->requestsTo("DELETE", kNetworksPath + u"/w-cabin"_s).size(), 1);
        QCOMPARE(card->notice(), u"The hub is still forgetting “Cabin 5G”."_s);
        // The row goes although the hub is still forgetting the network, and one delayed read
        // follows, as after an add.
        QCOMPARE(ssids(*card), (QStringList{u"Maple-Home"_s}));
        QCOMPARE(m_sleep->asked.size(), 1);
        m_sim->clock().advance(5 * 1000);
        m_sleep->wake();
        QTRY_VERIFY(card->settings() && !card->settings()->isPending());
    }

    void removeDismissed()
    {
        startSim();
        auto card = makeCard();
        awaitTask(card->load());
        card->askToRemove(u"w-cabin"_s);
        card->dismissRemoval();
        QVERIFY(!card->asksRemoval());
        settleQueuedWork();
        // Counted after settling, so a request that was merely queued would not be missed.
        QCOMPARE(count("DELETE", kNetworksPath + u"/w-cabin"_s), 0);
    }

    void removeFailsThenRereads_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("ssid");
        QTest::addColumn<QString>("sentence");
        QTest::addRow("connected") << u"w-home"_s << u"Maple-Home"_s
                                   << u"The hub is connected through “Maple-Home” right now, so it can't forget it — "
                                      "nothing could reach the hub to undo that."_s;
        QTest::addRow("gone meanwhile") << u"w-gone"_s << u"Shed"_s << u"The hub doesn't know “Shed” any more."_s;
    }
    void removeFailsThenRereads()
    {
        QFETCH(QString, id);
        QFETCH(QString, ssid);
        QFETCH(QString, sentence);
        startSim();
        auto card = makeCard();
        awaitTask(card->load());
        // Built by hand and given to remove() directly, because askToRemove() would not offer the
        // connected network and the second row's id is not in the list at all.
        HubWiFiNetwork network;
        network.id = id;
        network.ssid = ssid;
        const int readsBefore = count("GET", kWifiPath);
        awaitTask(card->remove(network));
        QCOMPARE(card->error(), sentence);
        // Both failures mean that the list may be out of date, so it is read again at once,
        // without the five-second wait used for pending changes.
        QCOMPARE(count("GET", kWifiPath), readsBefore + 1);
        QVERIFY(!card->isBusy());
        QVERIFY(m_sleep->asked.isEmpty());
    }

    // ---- a card that goes

    void cardGoneWhileAdding()
    {
        SimScript slow;
        // Keeps the add in flight while the card is deleted; Pass lets the simulator still apply
        // it.
        slow.delayMs = 150;
        slow.fault = SimScript::Fault::Pass;
        m_sim->script("POST", kNetworksPath, slow);
        startSim();
        auto card = makeCard();
        typeNetwork(*card, u"Attic"_s, kSecret);
        card->submitForm();
        card.reset();
        // The change still reaches the hub in full; nothing is written back.
        QTRY_COMPARE(count("POST", kNetworksPath), 1);
        // The simulator's own state shows that the add was carried out, not just received.
        QTRY_VERIFY(simWifi().value(u"pending"_s).toBool());
        settleQueuedWork();
    }

    void cardGoneBeforeTheReread()
    {
        startSim();
        auto card = makeCard();
        typeNetwork(*card, u"Attic"_s, kSecret);
        awaitTask(card->add());
        QCOMPARE(m_sleep->asked.size(), 1);
        const int reads = count("GET", kWifiPath);
        card.reset();
        // Ends the wait by hand after the card has gone. The guarded context is empty by then, so
        // the wait throws OperationCancelled and the read behind it does not run.
        m_sleep->wake();
        settleQueuedWork();
        QCOMPARE(count("GET", kWifiPath), reads);
    }

    // The re-read's wait is the card's: it ends when the card goes, with nothing read and nothing
    // left waiting.
    void theRereadWaitEndsWithTheCard()
    {
        startSim();
        auto card = makeCard();
        typeNetwork(*card, u"Attic"_s, kSecret);
        awaitTask(card->add());
        QCOMPARE(m_sleep->asked.size(), 1);
        QCOMPARE(m_sleep->waiting, 1);
        bool rereadEnded = false;
        // The lambda captures nothing, because the closure is gone after this statement while its
        // coroutine lives on. The task is a by-value parameter and stays in the frame; the flag is
        // a local of the test and has to outlive the wait. Catching everything takes in the
        // cancellation, so the flag is set however the wait ends.
        [](QCoro::Task<> reread, bool &ended) -> QCoro::Task<> {
            try {
                co_await std::move(reread);
            } catch (...) {
            }
            ended = true;
        }(card->rereadAfterPendingChange(), rereadEnded);
        // Tasks start when called, so this second wait is already open beside the one that add()
        // left behind.
        QCOMPARE(m_sleep->waiting, 2);
        const int reads = count("GET", kWifiPath);
        card.reset();
        // Polled, since the waits hear of the card's end through queued connections.
        QTRY_COMPARE(m_sleep->waiting, 0);
        QVERIFY(rereadEnded);
        settleQueuedWork();
        QCOMPARE(count("GET", kWifiPath), reads);
    }

    // ---- the password stays secret

    void passwordInNoOutput()
    {
        startSim();
        // The list is global and may hold lines from earlier use.
        g_output.clear();
        const QtMessageHandler previous = qInstallMessageHandler(keepMessage);
        // Switches on debug output in all categories, so a line that is normally filtered out is
        // checked too.
        QLoggingCategory::setFilterRules(u"*.debug=true"_s);
        auto card = makeCard();
        awaitTask(card->load());
        typeNetwork(*card, u"Attic"_s, kSecret);
        // While typed: no property of the card holds it.
        const QMetaObject *meta = card->metaObject();
        // Starts after the inherited properties, so just those the card's own class declares are
        // read. The loop has to run before add(), which empties the password.
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QVariant value = meta->property(i).read(card.get());
            QVERIFY2(!value.toString().contains(kSecret), meta->property(i).name());
        }
        awaitTask(card->add());
        // A second round whose add fails, so both the success and the error path have had the
        // password in hand.
        typeNetwork(*card, u"Cabin 5G"_s, kSecret);
        awaitTask(card->add()); // refused
        // Deleted while the handler is still installed, so anything printed on the way out is kept
        // as well.
        card.reset();
        QLoggingCategory::setFilterRules(QString());
        // Put back before the check, because QVERIFY2 leaves the method at the first match and Qt
        // Test would go on with this handler installed.
        qInstallMessageHandler(previous);
        for (const QString &line : std::as_const(g_output))
            QVERIFY2(!line.contains(kSecret), qPrintable(line));
    }

};

// The real requests and the queued wake-ups both need the event loop that this main provides. The
// moc include also covers FakeSleep and Waker, which are declared in this .cpp.
QTEST_GUILESS_MAIN(TestHubWiFiNetworksCardModel)
#include "tst_hubwifinetworkscardmodel.moc"
