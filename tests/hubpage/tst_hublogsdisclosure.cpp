// The "Hub logs" section's model with a scripted log reader: one read per opening while no outcome
// is held, no second read while one runs, a cancelled opening read that stores nothing, forgetting
// every changed host of the outcome once before one read; and the real reader's answer for a hub on
// this computer, which needs no SSH.

#include "hubpage/hublogsdisclosuremodel.h"
#include "platform/cancellation.h"

#include "coroutines.h"
#include "settle.h"

#include <QCoroSignal>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

class Waker : public QObject
{
    Q_OBJECT
signals:
    void woken();
};

// A reader that answers when the test says so, recording each call. As the real reader does, a
// read ends with OperationCancelled when its owner goes first.
class ScriptedReader : public QObject
{
    Q_OBJECT

public:
    struct Call
    {
        QString host;
        std::optional<QString> user;
        std::optional<QString> expected;
        QPointer<QObject> owner;
    };
    QList<Call> calls;
    QList<QStringList> forgets;
    HubLogReader::Outcome next;
    int waiting = 0; // reads that have not ended

    HubLogsDisclosureModel::Services services()
    {
        HubLogsDisclosureModel::Services s;
        s.read = [this](QString host, std::optional<QString> user, std::optional<QString> expected, QPointer<QObject> owner) {
            return read(std::move(host), std::move(user), std::move(expected), owner);
        };
        s.forgetHostKeys = [this](QStringList hosts) { return forget(std::move(hosts)); };
        return s;
    }
    // Ends every read that waits with `next`, and lets the model take the answer.
    void answer()
    {
        emit answered();
        settleQueuedWork();
    }

signals:
    void answered();

private:
    QCoro::Task<HubLogReader::Outcome> read(QString host, std::optional<QString> user, std::optional<QString> expected,
                                            QPointer<QObject> owner)
    {
        calls.append({host, user, expected, owner});
        const QPointer<ScriptedReader> self(this);
        const bool owned = !owner.isNull();
        ++waiting;
        Waker waker;
        connect(this, &ScriptedReader::answered, &waker, &Waker::woken);
        connect(this, &QObject::destroyed, &waker, &Waker::woken, Qt::QueuedConnection);
        if (owned)
            connect(owner.data(), &QObject::destroyed, &waker, &Waker::woken, Qt::QueuedConnection);
        co_await qCoro(&waker, &Waker::woken);
        if (!self || (owned && !owner)) {
            if (self)
                --waiting;
            throw OperationCancelled();
        }
        --waiting;
        HubLogReader::Outcome answer = next;
        co_return answer;
    }
    QCoro::Task<void> forget(QStringList hosts)
    {
        forgets.append(hosts);
        co_return;
    }
};

HubLogReader::Outcome withLines()
{
    HubLogReader::Outcome o;
    o.lines = {u"=== services ==="_s, u"hub: running"_s};
    o.problem = u"A sentence that is not shown beside lines."_s;
    o.host = u"192.168.1.20"_s;
    return o;
}

HubLogReader::Outcome changedKeys()
{
    HubLogReader::Outcome o;
    o.problem = u"The Pi's identity key changed."_s;
    o.changedHostKeys.hosts = {u"192.168.1.20"_s, u"maple-pi.local"_s};
    return o;
}

} // namespace

class TestHubLogsDisclosure : public QObject
{
    Q_OBJECT

private slots:
    void openCloseOpenReadsOnce();
    void secondRequestWhileReading();
    void closingMidReadReadsAgain();
    void forgetsEveryChangedHostOnce();
    void readsEndWithTheModel();
    void failureWords_data();
    void failureWords();
    void thisComputerNeedsNoSSH();
};

void TestHubLogsDisclosure::openCloseOpenReadsOnce()
{
    ScriptedReader reader;
    HubLogsDisclosureModel model(reader.services());
    model.setHost(u"192.168.1.20"_s);
    model.setExpectedHubID(u"hub-1"_s);
    QVERIFY(!model.isLoading());
    QVERIFY(!model.hasOutcome());

    model.contentShown();
    QCOMPARE(reader.calls.size(), 1);
    QCOMPARE(reader.calls[0].host, u"192.168.1.20"_s);
    QCOMPARE(reader.calls[0].user, std::nullopt);
    QCOMPARE(reader.calls[0].expected, std::optional(u"hub-1"_s));
    QVERIFY(model.isLoading());
    QCOMPARE(model.loadingText(), u"Reading the logs from 192.168.1.20…"_s);
    reader.next = withLines();
    reader.answer();
    QVERIFY(!model.isLoading());
    QVERIFY(model.showsLines());
    QCOMPARE(model.lines(), withLines().lines);

    model.contentHidden();
    model.contentShown();
    QCOMPARE(reader.calls.size(), 1);
    QVERIFY(model.showsLines());
    // Refresh reads again.
    model.load();
    QCOMPARE(reader.calls.size(), 2);
}

void TestHubLogsDisclosure::secondRequestWhileReading()
{
    ScriptedReader reader;
    HubLogsDisclosureModel model(reader.services());
    model.setHost(u"maple-pi.local"_s);
    model.contentShown();
    model.load();
    model.contentShown();
    model.loadIfNeeded();
    QCOMPARE(reader.calls.size(), 1);
    reader.next = changedKeys();
    reader.answer();
    // A reload hides the held outcome until it ends.
    model.load();
    QVERIFY(model.isLoading());
    model.forgetKeyAndRetry();
    model.load();
    QCOMPARE(reader.calls.size(), 2);
    QVERIFY(reader.forgets.isEmpty());
    reader.answer();
    QVERIFY(!model.isLoading());
}

// Closing the section stops the opening read and keeps nothing of it.
void TestHubLogsDisclosure::closingMidReadReadsAgain()
{
    ScriptedReader reader;
    HubLogsDisclosureModel model(reader.services());
    model.setHost(u"192.168.1.20"_s);
    model.contentShown();
    QVERIFY(reader.calls[0].owner);
    model.contentHidden();
    QVERIFY(!reader.calls[0].owner); // the reader makes no further attempt
    QVERIFY(!model.isLoading());
    HubLogReader::Outcome timedOut;
    timedOut.problem = u"Corvel spent long enough trying to read the logs off 192.168.1.20 and stopped."_s;
    reader.next = timedOut;
    reader.answer();
    QVERIFY(!model.hasOutcome());

    model.contentShown();
    QCOMPARE(reader.calls.size(), 2);
    reader.next = withLines();
    reader.answer();
    QVERIFY(model.showsLines());
    // A read started by a button is not stopped by closing.
    model.load();
    model.contentHidden();
    QVERIFY(model.isLoading());
    QVERIFY(reader.calls[2].owner);
    reader.answer();
    QVERIFY(!model.isLoading());
    QVERIFY(model.showsLines());
}

void TestHubLogsDisclosure::forgetsEveryChangedHostOnce()
{
    ScriptedReader reader;
    HubLogsDisclosureModel model(reader.services());
    model.setHost(u"192.168.1.20"_s);
    model.contentShown();
    reader.next = changedKeys();
    reader.answer();
    QVERIFY(model.offersForgetKey());
    QVERIFY(reader.forgets.isEmpty()); // nothing is forgotten by itself
    QCOMPARE(model.problemText(), u"The Pi's identity key changed."_s);

    model.forgetKeyAndRetry();
    model.forgetKeyAndRetry();
    QCOMPARE(reader.forgets, (QList<QStringList>{{u"192.168.1.20"_s, u"maple-pi.local"_s}}));
    QCOMPARE(reader.calls.size(), 2);
    reader.next = withLines();
    reader.answer();
    QVERIFY(!model.offersForgetKey());
    QVERIFY(model.showsLines());
}

// A read of a model that goes ends with it: nothing is left waiting on the reader.
void TestHubLogsDisclosure::readsEndWithTheModel()
{
    ScriptedReader reader;
    auto model = std::make_unique<HubLogsDisclosureModel>(reader.services());
    model->setHost(u"192.168.1.20"_s);
    bool ended = false;
    [](QCoro::Task<> read, bool &ended) -> QCoro::Task<> {
        try {
            co_await std::move(read);
        } catch (...) {
        }
        ended = true;
    }(model->read(false), ended);
    QCOMPARE(reader.waiting, 1);
    model.reset();
    QTRY_VERIFY(ended);
    QCOMPARE(reader.waiting, 0);
}

void TestHubLogsDisclosure::failureWords_data()
{
    QTest::addColumn<QVariant>("problem");
    QTest::addColumn<QString>("shown");
    QTest::addRow("the reader's sentence") << QVariant(u"Corvel couldn't sign in to 192.168.1.20."_s)
                                           << u"Corvel couldn't sign in to 192.168.1.20."_s;
    QTest::addRow("no sentence") << QVariant() << u"Corvel couldn't read the logs."_s;
}

void TestHubLogsDisclosure::failureWords()
{
    QFETCH(QVariant, problem);
    QFETCH(QString, shown);
    ScriptedReader reader;
    HubLogsDisclosureModel model(reader.services());
    model.setHost(u"192.168.1.20"_s);
    model.contentShown();
    if (!problem.isNull())
        reader.next.problem = problem.toString();
    reader.answer();
    QVERIFY(model.hasOutcome());
    QVERIFY(!model.showsLines());
    QVERIFY(!model.offersForgetKey());
    QCOMPARE(model.problemText(), shown);
    QCOMPARE(model.texts().commands.size(), 4);
}

// The real reader answers for a hub on this computer at once, without signing in anywhere.
void TestHubLogsDisclosure::thisComputerNeedsNoSSH()
{
    HubLogsDisclosureModel::Services services;
    int forgets = 0;
    services.forgetHostKeys = [&forgets](QStringList) -> QCoro::Task<void> {
        ++forgets;
        co_return;
    };
    HubLogsDisclosureModel model(services);
    model.setHost(u" localhost "_s);
    model.contentShown();
    // No ssh ran: the answer is there before the event loop turns.
    QVERIFY(!model.isLoading());
    QVERIFY(model.hasOutcome());
    QVERIFY(!model.showsLines());
    QVERIFY2(model.problemText().startsWith(u"This hub runs on this computer"_s), qPrintable(model.problemText()));
    QVERIFY(model.problemText().contains(u"~/.local/state/vantory/hubd.log"_s));
    QVERIFY(!model.offersForgetKey());
    QCOMPARE(forgets, 0);
}

QTEST_GUILESS_MAIN(TestHubLogsDisclosure)
#include "tst_hublogsdisclosure.moc"
