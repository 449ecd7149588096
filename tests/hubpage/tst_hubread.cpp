// The one way cards read from a hub: HubResource over HubRequestSeries/HubRequestTicket, driven by
// scripted answers (no network). Each request of the script is answered, failed or cancelled when
// the test says, in any order, and the table checks what the card is left showing.

#include "hubpage/hubread.h"
#include "hubpage/hubresource.h"
#include "hubpage/hubsession.h"

#include "settle.h"

#include <QCoroSignal>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <memory>

// Proves that a card shows the outcome of its newest request and drops what arrives late, for an
// earlier hub or after the card is gone. ScriptedHub stands in as the request function: starting a
// load appends a Call, and the request stays suspended until the test settles that Call or the
// resource it is bound to is destroyed. Outcomes reach the resource through the event loop, so a
// test runs settleQueuedWork() between settling a Call and checking the result. ExampleCatalogCard
// puts the same pieces together as a card, with a read through HubResource and a write guarded by
// a ticket.
Q_IMPORT_QML_PLUGIN(Corvel_HubPagePlugin)

using namespace Qt::StringLiterals;

namespace {

// Joins two wake-up causes, an answer and the loss of the owner, into one signal, because the
// waiting coroutine awaits a single signal.
class Waker : public QObject
{
    Q_OBJECT
signals:
    void woken();
};

// One request of the script: it waits until the test settles it, and ends with
// OperationCancelled when the context its client is bound to is destroyed first, as a real
// request does.
struct Call : QObject
{
    Q_OBJECT
public:
    // Turns null by itself when the resource is destroyed, so it can be tested at any moment
    // without touching a dead object.
    QPointer<QObject> context;
    // Recorded when the request starts, since a context that is null later could mean either
    // "never bound" or "already destroyed".
    bool bound = false;
    bool settled = false;
    // Tells a request ended by its owner's destruction from one the script cancelled; both throw
    // OperationCancelled, so the exception alone can't.
    bool cancelledByOwner = false;
    std::optional<int> value;
    std::exception_ptr error;

    // Give either an answer or a failure. With neither, wait() would read an empty optional.
    void settle(std::optional<int> answer, std::exception_ptr failure)
    {
        // The outcome is stored before done() is emitted, because the signal wakes the waiter,
        // which then reads these fields.
        settled = true;
        value = answer;
        error = failure;
        emit done();
    }

signals:
    void done();
};

class ScriptedHub
{
public:
    // In order of start, so the N of "answer N V" is an index here. The list shares ownership,
    // which keeps a Call readable after its request has ended.
    QList<std::shared_ptr<Call>> calls;

    // The returned function holds a pointer to this object, so the ScriptedHub must outlive the
    // resources and steps that use it.
    std::function<QCoro::Task<int>(const HubAPIClient &)> request()
    {
        // A plain lambda that hands over to a static coroutine: the coroutine keeps its own shared
        // pointer to the Call and needs neither the closure nor the client after it suspends.
        return [this](const HubAPIClient &client) {
            auto call = std::make_shared<Call>();
            call->context = client.context();
            call->bound = client.isBound();
            // Appended before the wait begins, so a test can settle the Call as soon as reload()
            // returns.
            calls.append(call);
            return wait(call);
        };
    }

private:
    static QCoro::Task<int> wait(std::shared_ptr<Call> call)
    {
        if (!call->settled) {
            // Lives in the coroutine's frame, so both connections below end with it when the
            // request finishes.
            Waker waker;
            QObject::connect(call.get(), &Call::done, &waker, &Waker::woken);
            // An unbound client has no context to watch, and then done() alone can wake the
            // request. The connection is queued because destroyed() is emitted from inside the
            // destructor; the coroutine resumes only after that has finished.
            if (call->context)
                QObject::connect(call->context.data(), &QObject::destroyed, &waker, &Waker::woken, Qt::QueuedConnection);
            co_await qCoro(&waker, &Waker::woken);
        }
        // Woken without an outcome: the cause was the context's destruction.
        if (!call->settled) {
            call->cancelledByOwner = true;
            throw OperationCancelled();
        }
        if (call->error)
            std::rethrow_exception(call->error);
        co_return *call->value;
    }
};

// Builds the exception for a word of the script: "timeout" is a transport error, "cancel" a
// cancellation, and the rest is read as an HTTP status, so "500" gives a bad status 500 with the
// text "Boom.".
std::exception_ptr failure(const QString &kind)
{
    if (kind == u"timeout"_s)
        return std::make_exception_ptr(HubTransportError(HubTransportError::Kind::TimedOut, QNetworkReply::TimeoutError, {}));
    if (kind == u"cancel"_s)
        return std::make_exception_ptr(OperationCancelled());
    return std::make_exception_ptr(HubAPIClient::ClientError::badStatus(kind.toInt(), u"Boom."_s));
}

KnownHub sampleHub()
{
    KnownHub hub;
    hub.hubID = u"hub-maple"_s;
    hub.name = u"Maple House"_s;
    hub.host = u"127.0.0.1"_s;
    hub.port = 9;
    return hub;
}

// The scripted requests take only the context and the bound flag from this client; its address and
// token go unused by them.
HubAPIClient sampleClient()
{
    return HubAPIClient(QUrl(u"http://127.0.0.1:9"_s), u"token"_s);
}

// Ends with a space because the sentence about the failure is appended directly to it.
const QString kLead = u"Corvel couldn't read the widgets. "_s;
const QString kTimedOut =
    u"The hub didn't answer in time. Check that it is switched on and connected to your network, then try again."_s;

// A card's read over a standalone session, answered by the script.
struct Rig
{
    // The order of the members matters. `widgets` uses the three above it, and being last it is
    // destroyed first; `card`, its parent, would otherwise delete a member that was never
    // allocated on its own.
    HubSession session{sampleHub(), sampleClient(), {}};
    ScriptedHub hub;
    QObject card;
    HubResource<int> widgets{&card, hub.request()};

    Rig()
    {
        widgets.setWording({kLead, {}});
        // Sets the session without sending anything, so the first "load" of a script is request 0.
        widgets.setSession(&session);
    }
};

} // namespace

// A card written the way the hub page's cards are: its requests handed in as services (the real
// ones by default, fakes in tests), the hub's session handed in, one value read through
// HubResource and shown in a typed property, one change sent through a ticket of its own.
class ExampleCatalogCard : public QObject
{
    Q_OBJECT
    Q_PROPERTY(HubResourceBase *catalogRead READ catalogRead CONSTANT)
    Q_PROPERTY(QStringList permissionKeys READ permissionKeys NOTIFY catalogChanged)
    Q_PROPERTY(bool renameBusy READ renameBusy NOTIFY renameChanged)
    Q_PROPERTY(QString renameError READ renameError NOTIFY renameChanged)

public:
    // The defaults call the real client. A test replaces one or both before it hands the struct to
    // the card.
    struct Services
    {
        std::function<QCoro::Task<std::optional<QList<HubPermission>>>(const HubAPIClient &)> readCatalog =
            [](const HubAPIClient &c) { return c.permissions(); };
        std::function<QCoro::Task<HubHome>(const HubAPIClient &, const QString &)> renameHome =
            [](const HubAPIClient &c, const QString &name) { return c.renameHome(name); };
    };

    // The resource is built from m_services and not from the parameter, which has been moved from
    // by then.
    explicit ExampleCatalogCard(Services services, QObject *parent = nullptr)
        : QObject(parent), m_services(std::move(services)), m_catalog(this, m_services.readCatalog)
    {
        m_catalog.setWording({u"Corvel couldn't read this hub's permissions. "_s, {}});
        // The value is an optional inside an optional: the outer one is empty until an answer is
        // held, the inner one when that answer carries no list. Without an answer the session's
        // catalog is left alone; an answer without a list sets an empty one.
        connect(&m_catalog, &HubResourceBase::changed, this, [this] {
            // The gates read the catalog from the session.
            if (m_session && m_catalog.value())
                m_session->setPermissionCatalog(m_catalog.value()->value_or(QList<HubPermission>()));
            emit catalogChanged();
        });
    }

    void setSession(HubSession *session)
    {
        m_session = session;
        m_renames.dropAll();
        m_catalog.setSession(session);
        // Needed because setting a session doesn't read by itself. With a null session it sends
        // nothing.
        m_catalog.reload();
    }

    HubResourceBase *catalogRead() { return &m_catalog; }
    QStringList permissionKeys() const
    {
        QStringList keys;
        // The first value_or covers "no answer yet", the second "an answer without a list"; both
        // give no keys.
        for (const HubPermission &p : m_catalog.value().value_or(std::nullopt).value_or(QList<HubPermission>()))
            keys.append(p.key);
        return keys;
    }
    bool renameBusy() const { return m_renameBusy; }
    QString renameError() const { return m_renameError; }

    // One change at a time: the busy flag is set before the first wait.
    QCoro::Task<> rename(QString name)
    {
        if (m_renameBusy || !m_session)
            co_return;
        // Taken before the first wait, so that whatever outdates the series during that wait is
        // noticed afterwards.
        const HubRequestTicket write = m_renames.next();
        setRename(true, {});
        const std::optional<HubAPIClient> client = co_await m_session->awaitClient(this);
        // The card may have been destroyed during the wait. The ticket lives in the coroutine's
        // frame, so it can be asked before any member is touched.
        if (!write.isCurrent())
            co_return;
        // No client means nothing was sent: the card goes back to idle without an error sentence.
        if (!client) {
            setRename(false, {});
            co_return;
        }
        // Copies the request function and the name instead of capturing the card, so the request
        // doesn't reach into the card while it runs.
        const auto send = [request = m_services.renameHome, name](const HubAPIClient &c) { return request(c, name); };
        const HubFailureWording wording{u"Corvel couldn't rename this hub. "_s, {}};
        const HubRequestResult<HubHome> done = co_await write.run(*client, send, wording);
        if (!write.isCurrent())
            co_return; // the card is gone, or its hub changed
        setRename(false, done.failed() ? done.sentence : QString());
    }

signals:
    void catalogChanged();
    void renameChanged();

private:
    // Both fields are written before the one signal, so a listener never sees a new busy flag
    // beside an old error.
    void setRename(bool busy, const QString &error)
    {
        m_renameBusy = busy;
        m_renameError = error;
        emit renameChanged();
    }

    Services m_services;
    QPointer<HubSession> m_session;
    HubResource<std::optional<QList<HubPermission>>> m_catalog;
    HubRequestSeries m_renames{this};
    bool m_renameBusy = false;
    QString m_renameError;
};

class TestHubRead : public QObject
{
    Q_OBJECT

private slots:
    void resource_data();
    void resource();
    void ownerDestroyedMidRequest();
    void withoutClient();
    void anotherSession();
    void tickets();
    void wording();
    void exampleCard();
    void typedInQml();
};

// Feeds resource() one row at a time. "loaded" follows whether a value is held, so a failed reload
// after a good answer still expects true, next to the error sentence.
void TestHubRead::resource_data()
{
    // Steps: "load" starts a request (numbered from 0); "answer N V", "fail N KIND" (timeout or an
    // HTTP status) and "cancel N" end request N.
    QTest::addColumn<QString>("script");
    QTest::addColumn<QVariant>("value"); // null: none
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("loading");
    QTest::addColumn<bool>("loaded");

    // A null QVariant stands for "no value", which keeps it apart from a real answer of 0.
    const QVariant none;
    QTest::addRow("answer") << u"load; answer 0 7"_s << QVariant(7) << QString() << false << true;
    QTest::addRow("failure keeps the last good value")
        << u"load; answer 0 7; load; fail 1 timeout"_s << QVariant(7) << kLead + kTimedOut << false << true;
    QTest::addRow("failure before any answer")
        << u"load; fail 0 500"_s << none << kLead + u"The hub answered 500. Boom."_s << false << false;
    QTest::addRow("refusal")
        << u"load; fail 0 403"_s << none
        << kLead + u"The hub allowed this computer in, but this home's roles don't let it do this."_s << false << false;
    QTest::addRow("answer clears the sentence")
        << u"load; fail 0 timeout; load; answer 1 3"_s << QVariant(3) << QString() << false << true;
    QTest::addRow("cancelled: silence") << u"load; answer 0 7; load; cancel 1"_s << QVariant(7) << QString() << false << true;
    QTest::addRow("cancelled first: silence") << u"load; cancel 0"_s << none << QString() << false << false;
    QTest::addRow("newer answers first, older dropped")
        << u"load; load; answer 1 2; answer 0 1"_s << QVariant(2) << QString() << false << true;
    // Starting request 1 already outdates request 0, so the answer 1 is dropped even though
    // nothing newer has arrived, and loading stays true for request 1.
    QTest::addRow("older answers first: dropped, still loading")
        << u"load; load; answer 0 1"_s << none << QString() << true << false;
    QTest::addRow("older answers, then newer")
        << u"load; load; answer 0 1; answer 1 2"_s << QVariant(2) << QString() << false << true;
    QTest::addRow("older fails after newer answered")
        << u"load; load; answer 1 2; fail 0 500"_s << QVariant(2) << QString() << false << true;
    QTest::addRow("older fails while newer runs") << u"load; load; fail 0 500"_s << none << QString() << true << false;
    // The failure of request 1 is the final word: the late success of request 0 neither fills in
    // the value nor clears the sentence.
    QTest::addRow("newer fails, older answers late")
        << u"load; load; fail 1 timeout; answer 0 1"_s << none << kLead + kTimedOut << false << false;
    QTest::addRow("older cancelled while newer runs") << u"load; load; cancel 0"_s << none << QString() << true << false;
    QTest::addRow("three in a row, the middle one last")
        << u"load; load; load; answer 2 3; answer 0 1; answer 1 2"_s << QVariant(3) << QString() << false << true;
}

void TestHubRead::resource()
{
    QFETCH(QString, script);
    QFETCH(QVariant, value);
    QFETCH(QString, error);
    QFETCH(bool, loading);
    QFETCH(bool, loaded);

    Rig rig;
    ScriptedHub &hub = rig.hub;
    HubResource<int> &widgets = rig.widgets;
    QSignalSpy changed(&widgets, &HubResourceBase::changed);

    // Splitting "load; answer 0 7" leaves a space before "answer"; simplified() removes it, so the
    // words are "answer", "0" and "7".
    for (const QString &step : script.split(u';')) {
        const QStringList words = step.simplified().split(u' ');
        if (words.first() == u"load"_s) {
            widgets.reload();
        } else {
            const int index = words.at(1).toInt();
            // Stops a script that names a request not yet started before the list is read out of
            // range.
            QVERIFY(index < hub.calls.size());
            Call &call = *hub.calls.at(index);
            if (words.first() == u"answer"_s)
                call.settle(words.at(2).toInt(), nullptr);
            else if (words.first() == u"fail"_s)
                call.settle(std::nullopt, failure(words.at(2)));
            else
                call.settle(std::nullopt, failure(u"cancel"_s));
        }
        // Run after every step, so that outcomes arrive in the order the script gives and don't
        // pile up until the end.
        settleQueuedWork();
    }

    QCOMPARE(widgets.value().has_value(), !value.isNull());
    if (!value.isNull())
        QCOMPARE(*widgets.value(), value.toInt());
    QCOMPARE(widgets.error(), error);
    QCOMPARE(widgets.isLoading(), loading);
    QCOMPARE(widgets.isLoaded(), loaded);
    QVERIFY(changed.size() > 0);
    // Every request was bound to the resource, so that it ends with the card.
    for (const auto &call : std::as_const(hub.calls)) {
        QVERIFY(call->bound);
        QCOMPARE(call->context.data(), static_cast<QObject *>(&widgets));
    }
}

void TestHubRead::ownerDestroyedMidRequest()
{
    HubSession session(sampleHub(), sampleClient(), {});
    ScriptedHub hub;
    auto card = std::make_unique<QObject>();
    // Allocated with the card as its parent, so deleting the card deletes the resource too.
    auto *widgets = new HubResource<int>(card.get(), hub.request());
    widgets->setSession(&session);
    widgets->reload();
    // A second reload doesn't wait for the first or replace it: both requests are in flight.
    widgets->reload();
    QCOMPARE(hub.calls.size(), 2);
    QSignalSpy destroyed(widgets, &QObject::destroyed);

    card.reset(); // the card goes away with two requests in flight
    // The wake-up on destruction is queued, so the requests end here and not inside card.reset().
    settleQueuedWork();

    QCOMPARE(destroyed.size(), 1);
    // Both ended as cancelled (a real request is aborted) and nothing touched the card.
    QVERIFY(hub.calls.at(0)->cancelledByOwner);
    QVERIFY(hub.calls.at(1)->cancelledByOwner);
}

// Without a session, or with one that has no client, reload() does nothing: no request, no loading
// state and no error sentence.
void TestHubRead::withoutClient()
{
    ScriptedHub hub;
    QObject card;
    HubResource<int> widgets(&card, hub.request());
    widgets.reload(); // no session
    HubSession session(sampleHub(), std::nullopt, {});
    widgets.setSession(&session);
    widgets.reload(); // a session without a client
    settleQueuedWork();
    QVERIFY(hub.calls.isEmpty());
    QVERIFY(!widgets.isLoading());
    QVERIFY(!widgets.isLoaded());
    QVERIFY(widgets.error().isEmpty());
}

void TestHubRead::anotherSession()
{
    HubSession first(sampleHub(), sampleClient(), {});
    // Same hub and client data as the first, so the reset checked below can only come from the
    // session being a different object.
    HubSession second(sampleHub(), sampleClient(), {});
    ScriptedHub hub;
    QObject card;
    HubResource<int> widgets(&card, hub.request());
    widgets.setSession(&first);
    widgets.reload();
    hub.calls.at(0)->settle(1, nullptr);
    settleQueuedWork();
    widgets.reload();
    QVERIFY(widgets.isLoading());

    // Another hub: the value and the request in flight belonged to the first.
    widgets.setSession(&second);
    QVERIFY(!widgets.value());
    QVERIFY(!widgets.isLoading());
    QVERIFY(!widgets.isLoaded());
    // The answer of the first session's request arrives after the switch and must not show up as
    // the second's value.
    hub.calls.at(1)->settle(2, nullptr);
    settleQueuedWork();
    QVERIFY(!widgets.value());

    widgets.setSession(&second); // the same session again changes nothing
    widgets.reload();
    hub.calls.at(2)->settle(3, nullptr);
    settleQueuedWork();
    QCOMPARE(widgets.value(), std::optional(3));
    // With a value in place, setting the same session again must keep it; a reset here would blank
    // the card.
    widgets.setSession(&second);
    QCOMPARE(widgets.value(), std::optional(3));
}

// A ticket is current while it is the newest of its series and the owner lives. Taking another,
// dropAll() and the owner's destruction each outdate it for good.
void TestHubRead::tickets()
{
    auto owner = std::make_unique<QObject>();
    // Held apart from the owner, so that each can be destroyed alone and the tickets asked
    // afterwards.
    auto series = std::make_unique<HubRequestSeries>(owner.get());
    const HubRequestTicket first = series->next();
    QVERIFY(first.isCurrent());
    const HubRequestTicket second = series->next();
    QVERIFY(!first.isCurrent());
    QVERIFY(second.isCurrent());
    series->dropAll();
    QVERIFY(!second.isCurrent());
    // dropAll() outdates the tickets given out so far but doesn't close the series.
    const HubRequestTicket third = series->next();
    QVERIFY(third.isCurrent());
    owner.reset();
    QVERIFY(!third.isCurrent());
    const HubRequestTicket fourth = series->next(); // taken after the owner went
    QVERIFY(!fourth.isCurrent());
    // A ticket can still be asked once its series is gone, as happens when a coroutine outlives
    // the card that started it.
    series.reset();
    QVERIFY(!fourth.isCurrent());
    QVERIFY(!HubRequestTicket().isCurrent());

    // One ticket over several steps, as a page's load runs; a write without an answer body.
    QObject page;
    HubRequestSeries loads(&page);
    const HubRequestTicket load = loads.next();
    ScriptedHub hub;
    auto step = hub.request();
    // A coroutine lambda reaches its captures through the closure, so `run` is a named local that
    // outlives the coroutine; a temporary would leave dangling references.
    auto run = [&]() -> QCoro::Task<QList<int>> {
        QList<int> seen;
        auto a = co_await load.run(sampleClient(), step);
        seen.append(a.answered() ? *a.value : -1);
        auto b = co_await load.run(sampleClient(), [](const HubAPIClient &) -> QCoro::Task<> { co_return; });
        seen.append(b.answered() ? 0 : -1);
        auto c = co_await load.run(sampleClient(), step);
        // -2 marks a dropped result, apart from the -1 of an unanswered one. The value may be read
        // only when the result wasn't dropped.
        seen.append(c.dropped() ? -2 : *c.value);
        co_return seen;
    };
    std::optional<QList<int>> seen;
    auto collect = [&]() -> QCoro::Task<> { seen = co_await run(); };
    // Runs at once up to the first wait, so call 0 exists on the next line.
    collect();
    hub.calls.at(0)->settle(5, nullptr);
    settleQueuedWork();
    // The write in the middle finishes without waiting and isn't scripted, so the second scripted
    // call is already the third step.
    QCOMPARE(hub.calls.size(), 2);
    loads.next(); // a newer load overtakes this one mid-way
    hub.calls.at(1)->settle(6, nullptr);
    settleQueuedWork();
    // 5 is the first answer, 0 the write without a body, and -2 the third step: it was answered
    // with 6, but the newer ticket had outdated it.
    QCOMPARE(seen, std::optional(QList<int>{5, 0, -2}));
}

void TestHubRead::wording()
{
    const auto refused = std::make_exception_ptr(HubAPIClient::ClientError::badStatus(403, u"{\"error\":\"not_owner\"}"_s));
    const HubFailureWording plain{u"Corvel couldn't make the key. "_s, {}};
    QCOMPARE(plain.sentence(refused),
             u"Corvel couldn't make the key. The hub allowed this computer in, but this home's roles don't let it do this."_s);
    // A card that words the hub's refusals itself.
    const HubFailureWording own{u"Corvel couldn't make the key. "_s, [](const std::exception_ptr &e) {
                                    // Only a 403 gets the card's own words; other failures fall
                                    // back to the shared sentence. The lead is put in front either
                                    // way.
                                    return HubRequestResult<int>::hubFailureStatus(e) == 403 ? u"Only an owner can."_s
                                                                                          : hubErrorSentence(e);
                                }};
    QCOMPARE(own.sentence(refused), u"Corvel couldn't make the key. Only an owner can."_s);
    QCOMPARE(HubFailureWording().sentence(failure(u"timeout"_s)), kTimedOut);

    QCOMPARE(HubRequestResult<int>::hubFailureStatus(refused), 403);
    // 0 means that no HTTP status is known: a timeout, no exception at all, or a response that
    // couldn't be understood.
    QCOMPARE(HubRequestResult<int>::hubFailureStatus(failure(u"timeout"_s)), 0);
    QCOMPARE(HubRequestResult<int>::hubFailureStatus(nullptr), 0);
    QCOMPARE(HubRequestResult<int>::hubFailureStatus(std::make_exception_ptr(HubAPIClient::ClientError::invalidResponse())), 0);
}

void TestHubRead::exampleCard()
{
    HubSession session(sampleHub(), sampleClient(), {});
    QSignalSpy gates(&session, &HubSession::gateInputsChanged);
    QList<QString> renamedTo;
    int renameFailures = 0;
    ExampleCatalogCard::Services services;
    services.readCatalog = [](const HubAPIClient &) -> QCoro::Task<std::optional<QList<HubPermission>>> {
        HubPermission mqtt;
        mqtt.key = u"hub.mqtt"_s;
        co_return QList<HubPermission>{mqtt};
    };
    // Captures the list and the counter by reference, so both are declared before the card that
    // keeps this function.
    services.renameHome = [&](const HubAPIClient &, const QString &name) -> QCoro::Task<HubHome> {
        renamedTo.append(name);
        // With the counter at 1 the first call throws and leaves 0; the next compares 0 > 0 and
        // succeeds. The name is noted before the throw, so the failed attempt is in the list too.
        if (renameFailures-- > 0)
            throw HubAPIClient::ClientError::badStatus(500, u"Disk full."_s);
        co_return HubHome();
    };
    ExampleCatalogCard card(services);
    card.setSession(&session);
    settleQueuedWork();

    QCOMPARE(card.permissionKeys(), QStringList{u"hub.mqtt"_s});
    QVERIFY(card.catalogRead()->isLoaded());
    QCOMPARE(session.gateInputs().permissionCatalog.size(), 1);
    // One answer must reach the gates as one signal, whatever else changed on the card meanwhile.
    QCOMPARE(gates.size(), 1);

    renameFailures = 1;
    card.rename(u"Oak House"_s);
    settleQueuedWork();
    QCOMPARE(card.renameError(), u"Corvel couldn't rename this hub. The hub answered 500. Disk full."_s);
    QVERIFY(!card.renameBusy());
    card.rename(u"Oak House"_s);
    settleQueuedWork();
    // A rename that succeeds also clears the sentence left by the failed one.
    QCOMPARE(card.renameError(), QString());
    QCOMPARE(renamedTo, (QList<QString>{u"Oak House"_s, u"Oak House"_s}));
}

// QML knows the session, its socket and a card's read by type and binds to their properties.
void TestHubRead::typedInQml()
{
    QQmlEngine engine;
    engine.addImportPath(u"qrc:/"_s);
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQml
        import Corvel.HubPage
        QtObject {
            property HubSession session
            property HubResource read
            readonly property string name: session ? session.hubName : ""
            readonly property bool streamIdle: session !== null && session.socket !== null && session.socket.frameCount === 0
            readonly property bool busy: read ? read.loading : false
            readonly property string sentence: read ? read.error : ""
        })",
                      QUrl(u"qrc:/typed.qml"_s));
    std::unique_ptr<QObject> view(component.create());
    // Creation gives null when the import or a property type is unknown; the message then carries
    // the QML error.
    QVERIFY2(view, qPrintable(component.errorString()));

    Rig rig;
    HubSession &session = rig.session;
    ScriptedHub &hub = rig.hub;
    HubResource<int> &widgets = rig.widgets;
    QVERIFY(view->setProperty("session", QVariant::fromValue(&session)));
    // Passed as the base class, the type QML knows as HubResource; the template itself can't carry
    // Q_OBJECT.
    QVERIFY(view->setProperty("read", QVariant::fromValue(static_cast<HubResourceBase *>(&widgets))));
    QCOMPARE(view->property("name").toString(), u"Maple House"_s);
    QCOMPARE(view->property("streamIdle").toBool(), true);

    widgets.reload();
    // Loading is set inside reload(), so the binding has followed before the event loop runs.
    QCOMPARE(view->property("busy").toBool(), true);
    hub.calls.at(0)->settle(std::nullopt, failure(u"timeout"_s));
    settleQueuedWork();
    QCOMPARE(view->property("busy").toBool(), false);
    QCOMPARE(view->property("sentence").toString(), kLead + kTimedOut);

    KnownHub renamed = sampleHub();
    renamed.name = u"Oak House"_s;
    // Changes the hub within the same session: the binding to hubName must follow without the
    // property being assigned again.
    session.update(renamed, sampleClient());
    QCOMPARE(view->property("name").toString(), u"Oak House"_s);
}

// Runs on a core application without a display; the QML above is a plain QtObject and creates no
// window.
QTEST_GUILESS_MAIN(TestHubRead)
#include "tst_hubread.moc"
