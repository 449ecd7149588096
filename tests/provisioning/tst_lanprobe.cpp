// The LAN probe: TCP probes with a banner read against servers on loopback, and the pure parts
// (banner lines, subnets from an interface list, the ARP table, hardware prefixes).
#include "provisioning/lanprobe.h"

#include "coroutines.h"
#include "sshgreeter.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// Listens on 127.0.0.1; the port, or 0.
quint16 listenLocal(SSHGreeter &server)
{
    // Port 0 asks the system for any free port, so parallel test runs don't collide. serverPort()
    // then gives the real number, and since it is never 0 for a listening server, 0 can stand for
    // failure.
    return server.listen(QHostAddress(u"127.0.0.1"_s), 0) ? server.serverPort() : 0;
}

// Gets a port that refuses connections by binding a free one and releasing it at once. Nothing
// listens there afterwards, so connecting to it on loopback is turned down immediately instead of
// running into a time-out. Returns 0 if the bind fails.
quint16 closedPort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress(u"127.0.0.1"_s), 0))
        return 0;
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

// Builds one interface address for the subnet tests. The default flags describe a normal working
// interface, so a row passes flags only when they are what it tests.
LANInterfaceAddress entry(const QString &address, const QString &mask,
                          QNetworkInterface::InterfaceFlags flags = QNetworkInterface::IsUp | QNetworkInterface::IsRunning
                                                                    | QNetworkInterface::CanBroadcast)
{
    return {flags, QHostAddress(address), QHostAddress(mask)};
}

} // namespace

class TestLANProbe : public QObject
{
    Q_OBJECT

private slots:
    void probeReadsTheFirstLine_data()
    {
        QTest::addColumn<QByteArray>("greeting");
        QTest::addColumn<std::optional<QString>>("banner");
        QTest::addRow("ssh identification") << "SSH-2.0-OpenSSH_9.2p1 Debian-2+deb12u3\r\n"_ba
                                            << std::optional(u"SSH-2.0-OpenSSH_9.2p1 Debian-2+deb12u3"_s);
        // The leading line break makes an empty first line, which is skipped, and the spaces
        // around the chosen line are trimmed off.
        QTest::addRow("only the first line") << "\r\n  SSH-2.0-dropbear  \nsecond line\n"_ba << std::optional(u"SSH-2.0-dropbear"_s);
        // The connection alone makes the hit. The banner stays empty because nothing arrives
        // before the time-out.
        QTest::addRow("silent") << QByteArray() << std::optional<QString>();
        // Bytes that are not valid UTF-8 drop the whole banner. They are not replaced, so no
        // damaged text is returned.
        QTest::addRow("bad utf-8") << "SSH-2.0-\xff\xfe\r\n"_ba << std::optional<QString>();
        QTest::addRow("only spaces") << "   \t \r\n  \r\n"_ba << std::optional<QString>();
        // Unlike an empty line, a line of spaces counts as the first line. It trims to nothing, so
        // there is no banner, and the good line after it is not used.
        QTest::addRow("spaces, then a line") << "   \r\nSSH-2.0-x\r\n"_ba << std::optional<QString>();
    }
    void probeReadsTheFirstLine()
    {
        QFETCH(QByteArray, greeting);
        QFETCH(std::optional<QString>, banner);
        SSHGreeter server(greeting);
        const quint16 port = listenLocal(server);
        QVERIFY(port);
        // A silent host is given up on at the time-out, so keep it short; a talking one answers
        // well before it.
        const auto timeout = greeting.isEmpty() ? 300ms : 10s;
        const auto hit = awaitTask(LANProbe::probe(u"127.0.0.1"_s, port, timeout, true));
        // A hit without a banner and no hit at all are different results: the outer optional says
        // whether the port accepted, the inner one whether a line was read.
        QVERIFY(hit);
        QCOMPARE(hit->address, u"127.0.0.1"_s);
        QCOMPARE(hit->banner, banner);
    }

    void probeWithoutBannerReadEndsOnConnect()
    {
        SSHGreeter server;
        const quint16 port = listenLocal(server);
        QElapsedTimer clock;
        clock.start();
        // With the banner read off, the probe must end once connected. The 30 s time-out against
        // the 10 s limit below leaves a wide gap, so a slow machine still passes but a probe that
        // ran to its time-out fails.
        const auto hit = awaitTask(LANProbe::probe(u"127.0.0.1"_s, port, 30s, false));
        QVERIFY(hit);
        QCOMPARE(hit->banner, std::nullopt);
        QVERIFY2(clock.elapsed() < 10000, "ended at the connection, not the time-out");
    }

    void refusedOrImpossibleEndsAtOnceWithoutHit_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        // The column is an int, so the port is widened here and narrowed back to quint16 in the
        // test.
        QTest::addRow("refused") << u"127.0.0.1"_s << int(closedPort());
        QTest::addRow("port 0") << u"127.0.0.1"_s << 0;
    }
    void refusedOrImpossibleEndsAtOnceWithoutHit()
    {
        QFETCH(QString, host);
        QFETCH(int, port);
        QElapsedTimer clock;
        clock.start();
        const auto hit = awaitTask(LANProbe::probe(host, quint16(port), 30s, true));
        QCOMPARE(hit, std::nullopt);
        QVERIFY2(clock.elapsed() < 10000, "a refusal does not wait for the time-out");
    }

    // The last argument ties the probe to an object's lifetime. Destroying that object must end
    // the probe early with no hit, even though the port is open and accepts connections.
    void ownerGoneEndsTheProbeWithoutHit()
    {
        SSHGreeter server;
        const quint16 port = listenLocal(server);
        auto owner = std::make_unique<QObject>();
        QElapsedTimer clock;
        clock.start();
        auto task = LANProbe::probe(u"127.0.0.1"_s, port, 30s, true, owner.get());
        // The timer fires while awaitTask waits below, so the local owner is still in scope.
        // reset() also leaves the pointer null, so nothing is deleted twice when the function
        // returns.
        QTimer::singleShot(50ms, [&owner] { owner.reset(); });
        QCOMPARE(awaitTask(std::move(task)), std::nullopt);
        QVERIFY(clock.elapsed() < 10000);
    }

    void manyProbesSettleOnceEach()
    {
        SSHGreeter talking("SSH-2.0-a\r\n");
        const quint16 port = listenLocal(talking);
        // QCoro tasks start running when they are created, so all 40 probes are under way before
        // the first is awaited. Each must still give its own result, including those that finish
        // while another is being awaited.
        std::vector<QCoro::Task<std::optional<LANHit>>> probes;
        for (int i = 0; i < 40; ++i)
            probes.push_back(LANProbe::probe(u"127.0.0.1"_s, port, 10s, true));
        for (auto &probe : probes) {
            // A task can't be copied, so it is moved out of the vector.
            const auto hit = awaitTask(std::move(probe));
            QVERIFY(hit);
            QCOMPARE(hit->banner, std::optional(u"SSH-2.0-a"_s));
        }
    }

    // These rows call bannerLine directly, without a socket. The text goes in as UTF-8, where
    // U+2028 takes three bytes and U+0085 two, so these breaks are recognised as characters and
    // not as single bytes. A break at the start only makes an empty line, which is skipped:
    // U+2028, x, U+2029, y gives x.
    void bannerLineSplitsAtEveryLineBreak_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QString>>("banner");
        QTest::addRow("vertical tab") << u"a\vb"_s << std::optional(u"a"_s);
        QTest::addRow("line separator") << u"\u2028x\u2029y"_s << std::optional(u"x"_s);
        QTest::addRow("next line") << u"\u0085z"_s << std::optional(u"z"_s);
        QTest::addRow("empty") << QString() << std::optional<QString>();
    }
    void bannerLineSplitsAtEveryLineBreak()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<QString>, banner);
        QCOMPARE(LANProbe::bannerLine(text.toUtf8()), banner);
    }

    void hostsAndDottedQuads()
    {
        // Addresses and masks are plain numbers with the first octet highest: 0xC0A80100 is
        // 192.168.1.0. Its /24 holds 256 addresses, less the network and broadcast ones, which
        // leaves 254 hosts from .1 to .254.
        const LANSubnet home{0xC0A80100u, 0xFFFFFF00u};
        const QList<quint32> hosts = home.hosts();
        QCOMPARE(hosts.size(), 254);
        QCOMPARE(LANSubnet::dottedQuad(hosts.first()), u"192.168.1.1"_s);
        QCOMPARE(LANSubnet::dottedQuad(hosts.last()), u"192.168.1.254"_s);
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments. A /22 gives 1024 - 2 hosts, a /30 gives 4 - 2, and a /31 has none left.
        QCOMPARE((LANSubnet{0x0A000000u, 0xFFFFFC00u}.hosts().size()), 1022);
        QCOMPARE((LANSubnet{0x0A000004u, 0xFFFFFFFCu}.hosts().size()), 2);
        QCOMPARE((LANSubnet{0x0A000004u, 0xFFFFFFFEu}.hosts().size()), 0);
        QCOMPARE(LANSubnet::dottedQuad(0), u"0.0.0.0"_s);
        QCOMPARE(LANSubnet::dottedQuad(0xFFFFFFFFu), u"255.255.255.255"_s);
        QCOMPARE(LANSubnet::dottedQuad(0x0A000005u), u"10.0.0.5"_s);
    }

    void subnetsFollowTheInterfaceRules_data()
    {
        using Flags = QNetworkInterface::InterfaceFlags;
        const Flags upRunning = QNetworkInterface::IsUp | QNetworkInterface::IsRunning;
        QTest::addColumn<QList<LANInterfaceAddress>>("interfaces");
        QTest::addColumn<QList<LANSubnet>>("subnets");
        QTest::addRow("a /24") << QList{entry(u"192.168.1.23"_s, u"255.255.255.0"_s)}
                               << QList{LANSubnet{0xC0A80100u, 0xFFFFFF00u}};
        QTest::addRow("no broadcast needed") << QList{entry(u"10.1.2.3"_s, u"255.255.252.0"_s, upRunning)}
                                             << QList{LANSubnet{0x0A010000u, 0xFFFFFC00u}};
        // The default flags are all good here, so each address is turned down for its mask or its
        // range alone.
        QTest::addRow("/16, /31, /32 and link-local")
            << QList{entry(u"10.9.0.1"_s, u"255.255.0.0"_s), entry(u"10.8.0.1"_s, u"255.255.255.254"_s),
                     entry(u"10.7.0.1"_s, u"255.255.255.255"_s), entry(u"169.254.3.4"_s, u"255.255.255.0"_s)}
            << QList<LANSubnet>{};
        // The masks are all an acceptable /24, which leaves the flags to decide: an interface must
        // be both up and running, and not loopback.
        QTest::addRow("loopback, down, not running")
            << QList{entry(u"127.0.0.1"_s, u"255.255.255.0"_s, upRunning | QNetworkInterface::IsLoopBack),
                     entry(u"10.1.0.1"_s, u"255.255.255.0"_s, QNetworkInterface::IsRunning),
                     entry(u"10.2.0.1"_s, u"255.255.255.0"_s, QNetworkInterface::IsUp)}
            << QList<LANSubnet>{};
        QTest::addRow("IPv6 and a zero address")
            << QList{entry(u"fe80::1"_s, u"ffff:ffff:ffff:ffff::"_s), entry(u"0.0.0.0"_s, u"255.255.255.0"_s)}
            << QList<LANSubnet>{};
        QTest::addRow("two addresses of one subnet, in interface order")
            << QList{entry(u"10.3.0.9"_s, u"255.255.255.0"_s), entry(u"192.168.5.1"_s, u"255.255.255.252"_s),
                     entry(u"10.3.0.10"_s, u"255.255.255.0"_s)}
            << QList{LANSubnet{0x0A030000u, 0xFFFFFF00u}, LANSubnet{0xC0A80500u, 0xFFFFFFFCu}};
    }
    void subnetsFollowTheInterfaceRules()
    {
        QFETCH(QList<LANInterfaceAddress>, interfaces);
        QFETCH(QList<LANSubnet>, subnets);
        QCOMPARE(LANProbe::localSubnets(interfaces), subnets);
    }

    // The flag and mask rules for subnets don't apply here: loopback, an interface with no flags
    // at all and a /16 still count as own addresses. Only the IPv6 one is left out.
    void ownAddressesIncludeEveryIPv4Address()
    {
        const QList<LANInterfaceAddress> interfaces{
            entry(u"127.0.0.1"_s, u"255.0.0.0"_s, QNetworkInterface::IsLoopBack),
            entry(u"10.9.0.1"_s, u"255.255.0.0"_s, {}),
            entry(u"fe80::1"_s, u"ffff:ffff:ffff:ffff::"_s),
        };
        QCOMPARE(LANProbe::localIPv4Addresses(interfaces), (QSet<QString>{u"127.0.0.1"_s, u"10.9.0.1"_s}));
    }

    void arpTable()
    {
        // The heading, the entry with flags 0x0 and a zero hardware address, the five-group
        // address, the IPv6 line and the line with too few columns must all be passed over without
        // stopping the parse.
        const QString table = uR"(IP address       HW type     Flags       HW address            Mask     Device
192.168.1.20     0x1         0x2         dc:a6:32:1:2:3        *        eth0
192.168.1.21     0x1         0x0         00:00:00:00:00:00     *        eth0
192.168.1.22     0x1         0x2         dc:a6:32:01:02        *        eth0
192.168.1.23     0x1         0x2         aa:bb:cc:dd:ee:fff    *        eth0
192.168.1.24     0x1         0x6         b8:27:eb:aa:bb:cc     *        eth0
192.168.1.24     0x1         0x2         b8:27:eb:aa:bb:cd     *        eth0
fe80::1          0x1         0x2         b8:27:eb:aa:bb:ce     *        eth0
garbage
)"_s;
        const QHash<QString, QString> parsed = LANProbe::parseARPTable(table);
        const QHash<QString, QString> expected{
            {u"192.168.1.20"_s, u"DC:A6:32:01:02:03"_s}, // one-character groups padded
            {u"192.168.1.23"_s, u"AA:BB:CC:DD:EE:FFF"_s}, // longer groups left alone
            {u"192.168.1.24"_s, u"B8:27:EB:AA:BB:CD"_s}, // the later line wins
        };
        QCOMPARE(parsed, expected);
        // The check takes the upper-case, padded form that parseARPTable returns.
        QVERIFY(LANProbe::isRaspberryPiMAC(parsed.value(u"192.168.1.20"_s)));
        QVERIFY(!LANProbe::isRaspberryPiMAC(parsed.value(u"192.168.1.23"_s)));
        QCOMPARE(LANProbe::raspberryPiPrefixes().size(), 6);
    }

    void normalisedMAC_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // empty: none
        QTest::addRow("six groups") << u"dc:a6:32:aa:bb:cc"_s << u"DC:A6:32:AA:BB:CC"_s;
        QTest::addRow("one-character groups padded") << u"b8:27:eb:1:2:3"_s << u"B8:27:EB:01:02:03"_s;
        // Splitting gives seven parts, one of them empty. Dropping empty parts would leave six and
        // wrongly accept the text, so they have to be kept and checked.
        QTest::addRow("an empty group") << u"a::b:c:d:e:f"_s << QString();
        // Here and in the next row the count is six with the empty part included, so counting
        // groups is not enough either.
        QTest::addRow("an empty group at the end") << u"a:b:c:d:e:"_s << QString();
        QTest::addRow("an empty group at the start") << u":a:b:c:d:e"_s << QString();
        QTest::addRow("five groups") << u"a:b:c:d:e"_s << QString();
        QTest::addRow("seven groups") << u"a:b:c:d:e:f:0"_s << QString();
        QTest::addRow("empty") << QString() << QString();
    }
    void normalisedMAC()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // Text that is no address must give nullopt, not an empty string.
        QCOMPARE(LANProbe::normalisedMAC(text), expected.isEmpty() ? std::nullopt : std::optional(expected));
    }
};

// Runs the tests under a QCoreApplication, which gives the sockets and timers their event loop
// without needing a display.
QTEST_GUILESS_MAIN(TestLANProbe)
#include "tst_lanprobe.moc"
