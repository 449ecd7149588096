// The announcement browser over a scripted DNS-SD source; addresses are checked against real
// listeners on loopback addresses.
#include "connection/bonjourbrowser.h"
#include "coroutines.h"
#include "platform/avahifake.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <QCoroTask>
#include <QCoroTimer>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Builds a service result with a fixed type and domain. The default is a TXT record that exists
// but is empty; pass std::nullopt for an announcement with no TXT record at all.
DnsSdResult result(const QString &name, std::optional<QList<QByteArray>> txt = QList<QByteArray>{})
{
    DnsSdResult r;
    r.name = name;
    r.type = u"_vantory._tcp"_s;
    r.domain = u"local"_s;
    r.txt = std::move(txt);
    return r;
}

// The server must be listening when this is called: the tests let the system pick the port, and
// serverPort() returns 0 once the server is closed.
DnsSdAddress at(const QTcpServer &server)
{
    DnsSdAddress a;
    a.address = server.serverAddress();
    a.port = server.serverPort();
    return a;
}

// A browser already started on a scripted source. The browser receives the source, so `source` is
// a borrowed pointer and must not be used after `browser` is reset.
struct Fixture
{
    FakeDnsSdSource *source = nullptr;
    std::unique_ptr<BonjourBrowser> browser;

    Fixture()
    {
        auto fake = std::make_unique<FakeDnsSdSource>();
        // Taken before the move, which leaves `fake` null.
        source = fake.get();
        browser = std::make_unique<BonjourBrowser>(std::move(fake));
        browser->start();
    }
};

// Keeps the order of the list, so comparing the names also checks the sorting.
QStringList names(const QList<DiscoveredHub> &hubs)
{
    QStringList out;
    for (const DiscoveredHub &h : hubs)
        out.append(h.serviceName);
    return out;
}

} // namespace

class TestBonjourBrowser : public QObject
{
    Q_OBJECT

private slots:
    void mapsAnnouncement_data();
    void mapsAnnouncement();
    void sortsByCodePoint();
    void startAndStop();
    void learnsReachableIPv4Address();
    void keepsGuessWhenAddressCannotBeUsed_data();
    void keepsGuessWhenAddressCannotBeUsed();
    void oneResolutionPerServiceName();
    void sharedServiceNameGetsAddressOnFirst();
    void rebuiltListFallsBackToGuess();
    void stopEndsResolutions();
    void ipv4TextDropsScope();
};

// Row values must have exactly the type of their column, hence the Txt, Id and Claimed wrappers: a
// bare u"hub-1"_s is a QString, not a std::optional<QString>.
void TestBonjourBrowser::mapsAnnouncement_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<std::optional<QList<QByteArray>>>("txt");
    QTest::addColumn<std::optional<QString>>("hubID");
    QTest::addColumn<std::optional<bool>>("claimed");
    QTest::addColumn<QString>("host");

    using Txt = std::optional<QList<QByteArray>>;
    using Id = std::optional<QString>;
    using Claimed = std::optional<bool>;
    // Without a record, and in the next row with a record that lacks the keys, id and claimed stay
    // unset, which is not the same as an empty id or claimed being false.
    QTest::addRow("no TXT record") << u"Maple"_s << Txt() << Id() << Claimed() << u"Maple.local"_s;
    QTest::addRow("TXT without the keys") << u"Maple"_s << Txt(QList<QByteArray>{"version=2"}) << Id() << Claimed() << u"Maple.local"_s;
    QTest::addRow("claimed") << u"Maple House"_s << Txt(QList<QByteArray>{"id=hub-1", "claimed=1"}) << Id(u"hub-1"_s)
                             << Claimed(true) << u"Maple-House.local"_s;
    QTest::addRow("not claimed") << u"Maple House"_s << Txt(QList<QByteArray>{"id=hub-1", "claimed=0"}) << Id(u"hub-1"_s)
                                 << Claimed(false) << u"Maple-House.local"_s;
    // Here and in the next two rows the key is present with a value other than "0": empty, missing
    // or "no". Each counts as claimed; "0" in the row above gives false.
    QTest::addRow("claimed empty") << u"A B C"_s << Txt(QList<QByteArray>{"claimed="}) << Id() << Claimed(true) << u"A-B-C.local"_s;
    QTest::addRow("claimed bare key") << u"x"_s << Txt(QList<QByteArray>{"claimed"}) << Id() << Claimed(true) << u"x.local"_s;
    QTest::addRow("claimed other text") << u"x"_s << Txt(QList<QByteArray>{"claimed=no"}) << Id() << Claimed(true) << u"x.local"_s;
    // An id that is present but empty gives an optional holding an empty string, not std::nullopt.
    QTest::addRow("empty id kept") << u"x"_s << Txt(QList<QByteArray>{"id="}) << Id(QString()) << Claimed() << u"x.local"_s;
    QTest::addRow("keys ignore case, first wins") << u"x"_s << Txt(QList<QByteArray>{"ID=hub-2", "id=hub-3"}) << Id(u"hub-2"_s)
                                                  << Claimed() << u"x.local"_s;
    // The literal is split because a hex escape takes in every hex digit that follows: written
    // together, \xbcb would be read as one escape.
    QTest::addRow("UTF-8 value") << u"x"_s << Txt(QList<QByteArray>{"id=h\xc3\xbc" "b"}) << Id(u"hüb"_s) << Claimed() << u"x.local"_s;
}

void TestBonjourBrowser::mapsAnnouncement()
{
    QFETCH(QString, name);
    QFETCH(std::optional<QList<QByteArray>>, txt);
    QFETCH(std::optional<QString>, hubID);
    QFETCH(std::optional<bool>, claimed);
    QFETCH(QString, host);

    Fixture f;
    // No address is scripted, so the hub keeps its guess: the name with spaces turned into hyphens
    // plus ".local", and port 8420. "A B C" becomes "A-B-C.local". The list is read right away,
    // with no event loop in between.
    f.source->announce({result(name, txt)});
    QCOMPARE(f.browser->hubs().size(), 1);
    const DiscoveredHub hub = f.browser->hubs().first();
    QCOMPARE(hub.serviceName, name);
    QCOMPARE(hub.hubID, hubID);
    QCOMPARE(hub.claimed, claimed);
    QCOMPARE(hub.host, std::optional<QString>(host));
    QCOMPARE(hub.port, std::optional<int>(8420));

    // A result that is not a service has no usable name, so its own "whatever" is passed over for
    // the fallback name.
    DnsSdResult notService = result(u"whatever"_s);
    notService.isService = false;
    QCOMPARE(BonjourBrowser::discoveredHub(notService).serviceName, u"Vantory Hub"_s);
}

void TestBonjourBrowser::sortsByCodePoint()
{
    Fixture f;
    // Expected after "b" (U+0062), where the composed É (U+00C9) belongs. Compared by its raw
    // first letter E (U+0045), it would land between "B" and "a".
    const QString decomposed = u"E\u0301cole"_s; // É as E + combining acute
    const QString precomposed = u"\u00C9cole"_s;
    f.source->announce({result(u"b"_s), result(u"\U0001F3E0 Home"_s), result(u"\uFB01 hub"_s), result(u"B"_s),
                        result(decomposed), result(u"a"_s), result(u"A"_s)});
    // Upper case before lower case; U+FB01 before U+1F3E0, which UTF-16 order would reverse.
    QCOMPARE(names(f.browser->hubs()),
             (QStringList{u"A"_s, u"B"_s, u"a"_s, u"b"_s, decomposed, u"\uFB01 hub"_s, u"\U0001F3E0 Home"_s}));
    // Neither spelling is less than the other, so the sort treats them as equal. Both directions
    // are needed to show that.
    QVERIFY(!BonjourBrowser::serviceNameLess(decomposed, precomposed));
    QVERIFY(!BonjourBrowser::serviceNameLess(precomposed, decomposed));
}

void TestBonjourBrowser::startAndStop()
{
    Fixture f;
    QCOMPARE(f.source->starts(), 1);
    QCOMPARE(f.source->browsedType(), u"_vantory._tcp"_s);
    // Starting a running browser does nothing: the source still counts one start, the one from the
    // fixture.
    f.browser->start();
    QCOMPARE(f.source->starts(), 1);

    f.source->announce({result(u"Maple"_s)});
    // Stopping ends the browsing but keeps the hubs found so far.
    f.browser->stop();
    QCOMPARE(f.source->stops(), 1);
    QCOMPARE(f.browser->hubs().size(), 1);

    // A new browser; the old list stays until it reports.
    f.browser->start();
    QCOMPARE(f.source->starts(), 2);
    QCOMPARE(names(f.browser->hubs()), QStringList{u"Maple"_s});
    // An announcement carries the complete set of results, so Maple goes because it is not in this
    // one.
    f.source->announce({result(u"Oak"_s)});
    QCOMPARE(names(f.browser->hubs()), QStringList{u"Oak"_s});
}

void TestBonjourBrowser::learnsReachableIPv4Address()
{
    QTcpServer hub;
    QVERIFY(hub.listen(QHostAddress(u"127.0.0.5"_s)));
    Fixture f;
    // Scripted before announcing, because the announcement itself starts the resolution.
    f.source->setAddress(u"Maple House"_s, at(hub));
    f.source->announce({result(u"Maple House"_s, QList<QByteArray>{"id=hub-1"})});
    QTRY_COMPARE(f.browser->hubs().first().host, std::optional<QString>(u"127.0.0.5"_s));
    QCOMPARE(f.browser->hubs().first().port, std::optional<int>(hub.serverPort()));
    QCOMPARE(f.browser->hubs().first().hubID, std::optional<QString>(u"hub-1"_s));
    // Polled separately, as the name may still be listed as resolving when the new host becomes
    // visible.
    QTRY_VERIFY(f.browser->resolvingNames().isEmpty());
}

void TestBonjourBrowser::keepsGuessWhenAddressCannotBeUsed_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addRow("not resolved") << u"none"_s;
    QTest::addRow("IPv6 only") << u"ipv6"_s;
    QTest::addRow("nothing listens") << u"refused"_s;
}

void TestBonjourBrowser::keepsGuessWhenAddressCannotBeUsed()
{
    QFETCH(QString, kind);
    Fixture f;
    // Keeps a connection attempt that gets no answer well inside the 3000 ms wait below.
    f.browser->setConnectTimeout(200ms);

    QTcpServer v6;
    QTcpServer closed;
    if (kind == u"ipv6"_s) {
        // An IPv6 address that answers: the IPv4-mapped form of a listener on the loopback, so
        // the row runs on machines without an IPv6 loopback too.
        QVERIFY(v6.listen(QHostAddress(u"127.0.0.7"_s)));
        DnsSdAddress mapped = at(v6);
        mapped.address = QHostAddress(u"::ffff:127.0.0.7"_s);
        // Guards the row's premise: if Qt reported the mapped address as IPv4, the row would no
        // longer test an IPv6 answer.
        QCOMPARE(mapped.address.protocol(), QAbstractSocket::IPv6Protocol);
        f.source->setAddress(u"Maple"_s, mapped);
    } else if (kind == u"refused"_s) {
        QVERIFY(closed.listen(QHostAddress(u"127.0.0.6"_s)));
        // Read before close(), which forgets the port. Afterwards nobody listens there, so
        // connecting is refused.
        const DnsSdAddress gone = at(closed);
        closed.close();
        f.source->setAddress(u"Maple"_s, gone);
    }
    f.source->announce({result(u"Maple"_s)});
    // The guess is in place from the start, so the host proves something only after the resolution
    // has ended.
    QTRY_VERIFY_WITH_TIMEOUT(f.browser->resolvingNames().isEmpty(), 3000);
    QCOMPARE(f.browser->hubs().first().host, std::optional<QString>(u"Maple.local"_s));
    QCOMPARE(f.browser->hubs().first().port, std::optional<int>(8420));
}

void TestBonjourBrowser::oneResolutionPerServiceName()
{
    QTcpServer hub;
    QVERIFY(hub.listen(QHostAddress(u"127.0.0.8"_s)));
    Fixture f;
    // The delay keeps the first resolution pending while the second announcement arrives. Maple is
    // therefore not resolved again, and only Oak adds a call.
    f.source->setAddress(u"Maple"_s, at(hub), 150ms);
    f.source->announce({result(u"Maple"_s, QList<QByteArray>{"claimed=0"})});
    f.source->announce({result(u"Maple"_s, QList<QByteArray>{"claimed=1"}), result(u"Oak"_s)});
    QCOMPARE(f.source->resolveCalls(), (QStringList{u"Maple"_s, u"Oak"_s}));
    // The address learned lands on the hub of that name in the rebuilt list.
    QTRY_COMPARE(f.browser->hubs().first().host, std::optional<QString>(u"127.0.0.8"_s));
    // The value comes from the second announcement, so the address was added to the new entry and
    // did not bring the old one back.
    QCOMPARE(f.browser->hubs().first().claimed, std::optional<bool>(true));
}

void TestBonjourBrowser::sharedServiceNameGetsAddressOnFirst()
{
    QTcpServer hub;
    QVERIFY(hub.listen(QHostAddress(u"127.0.0.9"_s)));
    Fixture f;
    f.source->setAddress(u"Hub"_s, at(hub));
    f.source->announce({result(u"Hub"_s, QList<QByteArray>{"id=hub-1"}), result(u"Hub"_s, QList<QByteArray>{"id=hub-2"})});
    QCOMPARE(f.browser->hubs().size(), 2);
    // Resolutions go by service name, so two hubs sharing one get a single call, and its address
    // goes to the first in the list.
    QCOMPARE(f.source->resolveCalls().size(), 1);
    QTRY_COMPARE(f.browser->hubs().at(0).host, std::optional<QString>(u"127.0.0.9"_s));
    QCOMPARE(f.browser->hubs().at(1).host, std::optional<QString>(u"Hub.local"_s));
}

void TestBonjourBrowser::rebuiltListFallsBackToGuess()
{
    QTcpServer hub;
    QVERIFY(hub.listen(QHostAddress(u"127.0.0.10"_s)));
    Fixture f;
    f.source->setAddress(u"Maple"_s, at(hub));
    f.source->announce({result(u"Maple"_s)});
    QTRY_COMPARE(f.browser->hubs().first().host, std::optional<QString>(u"127.0.0.10"_s));
    // The first resolution must be over before the next announcement; while it runs, the name
    // would not be resolved a second time.
    QTRY_VERIFY(f.browser->resolvingNames().isEmpty());

    // A change of the results starts from the guess and learns the address again.
    f.source->announce({result(u"Maple"_s), result(u"Oak"_s)});
    // Checked before the event loop runs again, while the guess is still visible.
    QCOMPARE(f.browser->hubs().first().host, std::optional<QString>(u"Maple.local"_s));
    QTRY_COMPARE(f.browser->hubs().first().host, std::optional<QString>(u"127.0.0.10"_s));
    QCOMPARE(f.source->resolveCalls().count(u"Maple"_s), 2);
}

void TestBonjourBrowser::stopEndsResolutions()
{
    QTcpServer hub;
    QVERIFY(hub.listen(QHostAddress(u"127.0.0.11"_s)));
    Fixture f;
    // The delay leaves the resolution pending at stop(). The 250 ms sleep then outlasts it, so a
    // late answer would have had time to change the host.
    f.source->setAddress(u"Maple"_s, at(hub), 100ms);
    f.source->announce({result(u"Maple"_s)});
    QCOMPARE(f.browser->resolvingNames(), QStringList{u"Maple"_s});
    f.browser->stop();
    QVERIFY(f.browser->resolvingNames().isEmpty());
    awaitTask(QCoro::sleepFor(250ms));
    QCOMPARE(f.browser->hubs().first().host, std::optional<QString>(u"Maple.local"_s));

    // Destroying the browser while a resolution waits is harmless.
    f.browser->start();
    f.source->announce({result(u"Maple"_s)});
    // Destroys the browser with the resolution still waiting; `f.source` must not be touched from
    // here on. The sleep lets the delay run out while the test can still notice a late callback.
    f.browser.reset();
    awaitTask(QCoro::sleepFor(250ms));
}

void TestBonjourBrowser::ipv4TextDropsScope()
{
    QCOMPARE(BonjourBrowser::ipv4Text(u"192.168.1.5%en0"_s), u"192.168.1.5"_s);
    QCOMPARE(BonjourBrowser::ipv4Text(u"10.0.0.7"_s), u"10.0.0.7"_s);
    // The text is cut at the percent sign even when no scope follows it.
    QCOMPARE(BonjourBrowser::ipv4Text(u"10.0.0.7%"_s), u"10.0.0.7"_s);
}

// Runs with a QCoreApplication: sockets and timers get their event loop, and no display is needed.
QTEST_GUILESS_MAIN(TestBonjourBrowser)
#include "tst_bonjourbrowser.moc"
