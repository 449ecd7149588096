// What both install monitors show of a new hub: which host to read the pairing code on, which
// code and problem remain after a read, and an address that cannot be a hub's.
#include "install/installedhub.h"
#include "platform/cancellation.h"

#include "coroutines.h"

#include <QTest>

using namespace Qt::StringLiterals;

using Text = std::optional<QString>;

// Calls three InstalledHub functions directly with made-up input and compares what they return, so
// no case needs a running hub.
class TestInstalledHub : public QObject
{
    Q_OBJECT

private slots:
    // The first five columns go in, the last two are expected. An empty optional means no value,
    // which is not the same as an empty string.
    void afterRead_data()
    {
        QTest::addColumn<Text>("readCode");
        QTest::addColumn<Text>("readProblem");
        QTest::addColumn<Text>("shownCode");
        QTest::addColumn<Text>("shownProblem");
        QTest::addColumn<Text>("loggedCode");
        QTest::addColumn<Text>("code");
        QTest::addColumn<Text>("problem");
        const Text none;
        const Text read = u"73519046"_s;
        const Text shown = u"11112222"_s;
        const Text logged = u"33334444"_s;
        const Text why = u"no sign-in"_s;
        const Text before = u"an earlier problem"_s;
        QTest::addRow("a code read replaces all") << read << none << shown << before << logged << read << none;
        QTest::addRow("no code: the one shown stays") << none << why << shown << none << logged << shown << none;
        QTest::addRow("no code: the logged one") << none << why << none << none << logged << logged << none;
        // With no code read, shown or logged, the read's own problem is what remains.
        QTest::addRow("no code at all: the problem") << none << why << none << none << none << none << why;
        // The kept code 11112222 stays with the problem shown beside it, so "no sign-in" from the
        // new read is dropped.
        QTest::addRow("a code kept keeps its problem") << none << why << shown << before << none << shown << before;
    }
    void afterRead()
    {
        QFETCH(Text, readCode);
        QFETCH(Text, readProblem);
        QFETCH(Text, shownCode);
        QFETCH(Text, shownProblem);
        QFETCH(Text, loggedCode);
        QFETCH(Text, code);
        QFETCH(Text, problem);
        PairingCodeReader::Outcome outcome;
        outcome.code = readCode;
        outcome.problem = readProblem;
        const InstalledHub::PairingCodeShown after =
            InstalledHub::afterRead(outcome, {shownCode, shownProblem}, loggedCode);
        QCOMPARE(after.code, code);
        QCOMPARE(after.problem, problem);
    }

    void firstHost()
    {
        // Both a missing and an empty entry are passed over, and the first host with text wins, so
        // pi.local comes before 10.0.0.5.
        QCOMPARE(InstalledHub::firstHost({std::nullopt, u""_s, u"pi.local"_s, u"10.0.0.5"_s}), u"pi.local"_s);
        // QString compares a null string equal to an empty one, so this accepts either as "no
        // host".
        QCOMPARE(InstalledHub::firstHost({std::nullopt, u""_s}), QString());
    }

    void identityAtNoAddress()
    {
        // The lookups need a live context object. The null context below shows what happens
        // without one.
        QObject context;
        // A host and port that make no hub address ask nothing and find no hub.
        for (const auto &[host, port] :
             {std::pair{QString(), 8420}, std::pair{u"a b"_s, 8420}, std::pair{u"127.0.0.1"_s, 0}})
            QCOMPARE(awaitTask(InstalledHub::identityAt(host, port, 1.0, &context)), std::nullopt);
        // This host and port are well formed, so the exception comes from the null context: it
        // counts as cancelled, not as "no hub found".
        QVERIFY_THROWS_EXCEPTION(OperationCancelled,
                                 awaitTask(InstalledHub::identityAt(u"127.0.0.1"_s, 8420, 1.0, nullptr)));
    }
};

QTEST_GUILESS_MAIN(TestInstalledHub)
#include "tst_installedhub.moc"
