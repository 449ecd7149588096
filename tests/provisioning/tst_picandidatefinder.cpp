// The Pi finder over fakes of its seams (DNS-SD browsers, interface list, ARP table, resolver)
// and real TCP: the "Pis" are servers on 127.77.19.x, the silent addresses refuse, and a hub
// simulator answers the hub check. The host's own interfaces are never seen or swept.
#include "provisioning/picandidatefinder.h"

#include "hubsim.h"
#include "platform/avahifake.h"
#include "sshgreeter.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QCoroSignal>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using Evidence = PiCandidate::Evidence;

namespace {

// Drives PiCandidateFinder through fake seams while its SSH probes and hub checks use real
// loopback sockets. Fixture holds the fakes and the timing, make() wires them into a finder, and
// tests then announce services, sweep, and read the published candidates. Servers have to listen
// before make(), because they choose the ports that the timing carries into the finder. Gate and
// SSHGreeter's connection count let a test hold a sweep at a known point, so overlapping sweeps
// and destruction can be checked without guessing at delays.
const auto kUpRunning = QNetworkInterface::IsUp | QNetworkInterface::IsRunning | QNetworkInterface::CanBroadcast;

// Holds answers back while closed.
class Gate : public QObject
{
    Q_OBJECT
public:
    bool closed = false;
    void open()
    {
        // Cleared before the signal, since a waiting coroutine may resume inside the emit and ask
        // for its next name. If the gate still read as closed, that request would wait for a
        // signal already sent.
        closed = false;
        emit opened();
    }
signals:
    void opened();
};

class MapResolver : public HostResolver
{
public:
    QHash<QString, QString> names;
    QStringList asked;
    Gate gate;
    QCoro::Task<std::optional<QString>> resolveIPv4(QString name) override
    {
        // Recorded before any wait, so a request held at the gate and one that finds no address
        // both count as asked.
        asked.append(name);
        if (gate.closed)
            co_await qCoro(&gate, &Gate::opened);
        // Looked up after the wait, so an answer added while the gate was closed is still found.
        // An unknown name gives nullopt.
        const auto found = names.constFind(name);
        co_return found == names.cend() ? std::nullopt : std::optional(*found);
    }
};

LANInterfaceAddress interfaceAt(const QString &address, const QString &mask)
{
    return {kUpRunning, QHostAddress(address), QHostAddress(mask)};
}

// The pointer leads into the list passed in, so it must not be used once those elements are gone
// or changed. Null means that no candidate has exactly this host.
const PiCandidate *findHost(const QList<PiCandidate> &candidates, const QString &host)
{
    for (const PiCandidate &c : candidates) {
        if (c.host == host)
            return &c;
    }
    return nullptr;
}

} // namespace

class TestPiCandidateFinder : public QObject
{
    Q_OBJECT

    // The seams of one finder, and what the test made of them.
    struct Fixture
    {
        // Shared with the finder, so a test can still read the asked names and work the gate after
        // make().
        std::shared_ptr<MapResolver> resolver = std::make_shared<MapResolver>();
        QList<LANInterfaceAddress> interfaces;
        QString arp;
        // Entries are appended and not removed, so the size counts the browsers ever made.
        // QPointer turns null if a browser is deleted with its parent or on stop.
        QList<QPointer<FakeDnsSdSource>> browsers;
        PiCandidateFinder::Timing timing;

        // The lambdas capture this Fixture, so it must stay in place and outlive the finder. Tests
        // declare the fixture first, which destroys the finder first. Set the timing before this
        // call, as it is passed to the constructor here.
        std::unique_ptr<PiCandidateFinder> make()
        {
            PiCandidateFinder::Services services;
            services.makeBrowser = [this](QObject *parent) {
                auto *browser = new FakeDnsSdSource(parent);
                browsers.append(browser);
                return browser;
            };
            // The interfaces and the ARP text are read from the fixture when the finder calls
            // these, not when it is made.
            services.interfaces = [this] { return interfaces; };
            services.arpTable = [this] { return arp; };
            services.resolver = resolver;
            return std::make_unique<PiCandidateFinder>(services, timing);
        }
        FakeDnsSdSource *browserFor(const QString &type) const
        {
            for (const auto &b : browsers) {
                // After a stop and a new start the list still has the old entries, null or no
                // longer browsing. Skipping them makes an announcement reach a current browser.
                if (b && b->isBrowsing() && b->browsedType() == type)
                    return b;
            }
            return nullptr;
        }
        // The browser of `type` reports one service named `name`; false when none browses it.
        bool announce(const QString &type, const QString &name) const
        {
            FakeDnsSdSource *browser = browserFor(type);
            if (!browser)
                return false;
            // Just a name, type and domain are given. The address has to come from the resolver or
            // another source.
            DnsSdResult result;
            result.name = name;
            result.type = type;
            result.domain = u"local"_s;
            browser->announce({result});
            return true;
        }
    };

    // Listens on `address` at the fixture's SSH port; the first call picks the port.
    bool listenSSH(Fixture &fixture, SSHGreeter &server, const QString &address)
    {
        // With port 0 the system picks a free port. Later servers must bind that same port on
        // their own 127.x address, because the finder has one SSH port for all machines. A failed
        // listen leaves the stored port alone.
        if (!server.listen(QHostAddress(address), fixture.timing.sshPort))
            return false;
        fixture.timing.sshPort = server.serverPort();
        return true;
    }

    Fixture baseFixture()
    {
        Fixture f;
        f.timing.sshPort = 0;
        // Short, because a machine that accepts and says nothing holds a probe for this whole
        // time.
        f.timing.nameProbeTimeout = 800ms;
        f.timing.sweepProbeTimeout = 800ms;
        f.timing.hubCheckTimeout = 2.0;
        f.timing.hubPort = 1; // nothing listens: every hub check is refused
        return f;
    }

private slots:
    void onePiFromEverySourceAndAHubBesideIt()
    {
        Fixture f = baseFixture();
        f.interfaces = {interfaceAt(u"127.77.19.1"_s, u"255.255.255.248"_s)};
        SSHGreeter pi("SSH-2.0-OpenSSH_9.2p1 Debian-2+deb12u3\r\n");
        // No Debian in this banner, so this machine must end up without the debianBanner evidence.
        SSHGreeter hubMachine("SSH-2.0-OpenSSH_9.6\r\n");
        QVERIFY(listenSSH(f, pi, u"127.77.19.2"_s));
        QVERIFY(listenSSH(f, hubMachine, u"127.77.19.3"_s));
        HubSim hub;
        QVERIFY(hub.start(QHostAddress(u"127.77.19.3"_s)));
        // The hub listens on .3 alone, so the same check against .2 is refused and that
        // candidate's hub stays unset.
        f.timing.hubPort = hub.port();
        f.resolver->names.insert(u"raspberrypi.local"_s, u"127.77.19.2"_s);
        // The first row ties a MAC to .2, with octets of one digit that must come out padded. The
        // second row names .5, where no server listens, and must not add a candidate.
        f.arp = u"IP address       HW type     Flags       HW address            Mask     Device\n"
                "127.77.19.2      0x1         0x2         dc:a6:32:1:2:3        *        eth0\n"
                "127.77.19.5      0x1         0x0         00:00:00:00:00:00     *        eth0\n"_s;

        auto finder = f.make();
        finder->start();
        // Checked before announcing, since announce() needs a browser that start() has already set
        // going.
        QCOMPARE(f.browsers.size(), 4);
        QVERIFY(f.announce(u"_workstation._tcp"_s, u"raspberrypi [dc:a6:32:1:2:3]"_s));

        QVERIFY(finder->isSearching());
        QTRY_VERIFY_WITH_TIMEOUT(!finder->isSearching(), 20000);
        // Progress falls back to zero once the search is over, rather than resting at 1.0.
        QCOMPARE(finder->progress(), 0.0);
        // The hub check of the announced machine runs beside the sweep.
        QTRY_VERIFY_WITH_TIMEOUT(findHost(finder->candidates(), u"127.77.19.3"_s)
                                     && findHost(finder->candidates(), u"127.77.19.3"_s)->hub,
                                 10000);

        const QList<PiCandidate> candidates = finder->candidates();
        // The machine at .2 is heard of by announcement, known name, sweep and ARP table, and
        // still has to be one record.
        QCOMPARE(candidates.size(), 2);
        const PiCandidate &first = candidates.first();
        QCOMPARE(first.host, u"127.77.19.2"_s);
        // The service name was "raspberrypi [dc:a6:32:1:2:3]". The bracketed MAC is cut from the
        // displayed name.
        QCOMPARE(first.displayName, u"raspberrypi"_s);
        QCOMPARE(first.evidence, Evidence::bonjour | Evidence::raspberryPiHardware | Evidence::knownHostname
                                     | Evidence::sshOpen | Evidence::debianBanner);
        QCOMPARE(first.macAddress, std::optional(u"DC:A6:32:01:02:03"_s));
        QCOMPARE(first.banner, std::optional(u"SSH-2.0-OpenSSH_9.2p1 Debian-2+deb12u3"_s));
        QCOMPARE(first.hub, std::nullopt);

        const PiCandidate &second = candidates.at(1);
        QCOMPARE(second.host, u"127.77.19.3"_s);
        QCOMPARE(second.displayName, u"127.77.19.3"_s);
        // A machine found by the sweep alone has no better name than its address, and being a hub
        // adds no evidence flag.
        QCOMPARE(second.evidence, PiCandidate::EvidenceSet(Evidence::sshOpen));
        QVERIFY(second.hub);
        QCOMPARE(second.hub->hubID, hub.hubId());
        QCOMPARE(second.hub->name, hub.hubInfo().value(u"name"_s).toString());
        QCOMPARE(second.hub->claimed, hub.hubInfo().value(u"claimed"_s).toBool());
    }

    void aLaterHubAnswerReplacesThePresenceAndAFailedCheckKeepsIt()
    {
        Fixture f = baseFixture();
        f.interfaces = {interfaceAt(u"127.77.19.1"_s, u"255.255.255.248"_s)};
        SSHGreeter machine("SSH-2.0-OpenSSH_9.6\r\n");
        QVERIFY(listenSSH(f, machine, u"127.77.19.4"_s));
        auto hub = std::make_unique<HubSim>();
        QVERIFY(hub->start(QHostAddress(u"127.77.19.4"_s)));
        f.timing.hubPort = hub->port();
        auto finder = f.make();
        // Reads the candidates anew on each call. An empty string stands for both no such
        // candidate and a candidate without a hub.
        auto hubName = [&]() -> QString {
            const PiCandidate *c = findHost(finder->candidates(), u"127.77.19.4"_s);
            return c && c->hub ? c->hub->name : QString();
        };

        finder->startSweep();
        QTRY_VERIFY_WITH_TIMEOUT(!finder->isSearching(), 20000);
        // Compared as soon as the search ends, so the hub check of a swept machine has to be
        // complete by then. The check of an announced machine may still be running at that point.
        QCOMPARE(hubName(), hub->hubInfo().value(u"name"_s).toString());

        QJsonObject renamed = hub->hubInfo();
        renamed.insert(u"name"_s, u"Cellar"_s);
        hub->setHubInfo(renamed);
        finder->startSweep();
        QTRY_VERIFY_WITH_TIMEOUT(!finder->isSearching(), 20000);
        QCOMPARE(hubName(), u"Cellar"_s);

        // The SSH server stays up, so the machine is found again and just its hub check fails.
        hub.reset();
        // Created after the second sweep, so it counts the third alone. That sweep learns nothing
        // new, and an unchanged list must not be published again.
        QSignalSpy published(finder.get(), &PiCandidateFinder::candidatesChanged);
        finder->startSweep();
        QTRY_VERIFY_WITH_TIMEOUT(!finder->isSearching(), 20000);
        QCOMPARE(hubName(), u"Cellar"_s);
        QCOMPARE(published.count(), 0);
    }

    void sweepTargetsAreCutAfter1024()
    {
        Fixture f = baseFixture();
        // A /22 listed first leaves room for 3 hosts of the /24 after it (own addresses left out).
        f.interfaces = {interfaceAt(u"127.78.0.1"_s, u"255.255.252.0"_s), interfaceAt(u"127.79.0.1"_s, u"255.255.255.0"_s)};
        // The /22 has 1022 hosts, 1021 without its own address, and 1024 - 1021 = 3. The /24 skips
        // its own .1 and gives .2, .3 and .4, so .4 is the last address swept and .5 the first one
        // cut.
        SSHGreeter inside("SSH-2.0-inside\r\n");
        SSHGreeter beyond("SSH-2.0-beyond\r\n");
        QVERIFY(listenSSH(f, inside, u"127.79.0.4"_s));
        QVERIFY(listenSSH(f, beyond, u"127.79.0.5"_s));

        auto finder = f.make();
        QList<double> progress;
        connect(finder.get(), &PiCandidateFinder::progressChanged, this, [&] { progress.append(finder->progress()); });
        finder->startSweep();
        QTRY_VERIFY_WITH_TIMEOUT(!finder->isSearching(), 60000);

        QVERIFY(progress.size() > 2);
        // The first step reported is one finished target, 1/1024, so its inverse is the number of
        // targets.
        QCOMPARE(qRound(1.0 / progress.first()), PiCandidateFinder::kMaxSweepTargets);
        QVERIFY(progress.contains(1.0));
        // The bar reaches 1.0 and is then reset, in that order. Code that watches progress must
        // not take 0.0 for a sweep that has just begun.
        QCOMPARE(progress.last(), 0.0);
        QVERIFY(findHost(finder->candidates(), u"127.79.0.4"_s));
        QVERIFY(!findHost(finder->candidates(), u"127.79.0.5"_s));
        QVERIFY(!findHost(finder->candidates(), u"127.79.0.1"_s));
    }

    void noSubnetToSweepStillRunsTheOtherSteps()
    {
        Fixture f = baseFixture();
        // A /16 is left out whole, not cut to the limit like the /22 in the test above. With no
        // other interface there are no sweep targets.
        f.interfaces = {interfaceAt(u"127.80.0.1"_s, u"255.255.0.0"_s)};
        SSHGreeter pi("SSH-2.0-OpenSSH_9.2p1 Raspbian-1\r\n");
        QVERIFY(listenSSH(f, pi, u"127.77.19.2"_s));
        f.resolver->names.insert(u"pi.local"_s, u"127.77.19.2"_s);
        // Single spaces here and padded columns in the earlier table, so the parser cannot count
        // on fixed column positions.
        f.arp = u"IP address HW type Flags HW address Mask Device\n127.77.19.2 0x1 0x2 b8:27:eb:aa:bb:cc * eth0\n"_s;

        auto finder = f.make();
        QSignalSpy progress(finder.get(), &PiCandidateFinder::progressChanged);
        finder->startSweep();
        QTRY_VERIFY_WITH_TIMEOUT(!finder->isSearching(), 20000);
        // No targets means no progress signal at all, not even a step to 1.0 and back.
        QCOMPARE(progress.count(), 0);
        QCOMPARE(finder->candidates().size(), 1);
        const PiCandidate pi0 = finder->candidates().first();
        QCOMPARE(pi0.host, u"127.77.19.2"_s);
        QCOMPARE(pi0.displayName, u"pi"_s);
        QCOMPARE(pi0.evidence, Evidence::knownHostname | Evidence::sshOpen | Evidence::debianBanner
                                   | Evidence::raspberryPiHardware);
        // Every well-known name was asked, once.
        QCOMPARE(f.resolver->asked, PiCandidateFinder::knownHostnames());
    }

    void startTwiceStopAndStartAgain()
    {
        Fixture f = baseFixture();
        SSHGreeter pi("SSH-2.0-x\r\n");
        QVERIFY(listenSSH(f, pi, u"127.77.19.2"_s));
        f.resolver->names.insert(u"raspberry.local"_s, u"127.77.19.2"_s);
        auto finder = f.make();

        finder->start();
        // A start while already running must change nothing: still four browsers, each started
        // once, and each known name asked once.
        finder->start();
        QCOMPARE(f.browsers.size(), 4);
        for (const auto &browser : f.browsers)
            QCOMPARE(browser->starts(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!finder->isSearching(), 20000);
        QCOMPARE(f.resolver->asked.size(), PiCandidateFinder::knownHostnames().size());
        QCOMPARE(finder->candidates().size(), 1);

        finder->stop();
        QCOMPARE(finder->isSearching(), false);
        // Stopping may delete a browser or just end its browsing. Both are accepted.
        for (const auto &browser : f.browsers)
            QVERIFY(!browser || !browser->isBrowsing());
        QCOMPARE(finder->candidates().size(), 1);

        // Found again; the earlier candidate is still listed while the new sweep runs.
        pi.close();
        finder->start();
        // The second start makes four new browsers instead of reusing the stopped ones, hence 4 +
        // 4.
        QCOMPARE(f.browsers.size(), 8);
        QVERIFY(finder->isSearching());
        QCOMPARE(finder->candidates().size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!finder->isSearching(), 20000);
        QCOMPARE(f.resolver->asked.size(), 2 * PiCandidateFinder::knownHostnames().size());
        // The closed server no longer answers, yet the candidate from the first run is kept after
        // the new sweep ends as well.
        QCOMPARE(finder->candidates().size(), 1);
    }

    void aReplacedSweepLeavesTheNewOneSearching()
    {
        Fixture f = baseFixture();
        f.interfaces = {interfaceAt(u"127.77.19.1"_s, u"255.255.255.248"_s)};
        // It accepts connections but sends no banner, so a probe stays open until its time-out and
        // openConnections() shows which sweep is at work.
        SSHGreeter silent(QByteArray{});
        QVERIFY(listenSSH(f, silent, u"127.77.19.2"_s));
        auto finder = f.make();
        finder->startSweep();
        // The first sweep is in its subnet step, its probe of the silent machine in flight.
        QTRY_VERIFY_WITH_TIMEOUT(silent.openConnections() == 1, 10000);
        // The second waits in its name step while the first one's probe times out and it ends.
        f.resolver->gate.closed = true;
        // The gate has to be closed before this call, because a sweep asks for the known names
        // before it probes the subnet. The first sweep is already past that step.
        finder->startSweep();
        // Created after the second sweep has begun, so it sees just the handover. If the first
        // sweep cleared the searching state as it ended, this would count a change.
        QSignalSpy searching(finder.get(), &PiCandidateFinder::isSearchingChanged);
        QTRY_VERIFY_WITH_TIMEOUT(silent.openConnections() == 0, 10000);
        f.resolver->gate.open();
        // The earlier count fell to zero, so this new connection belongs to the second sweep.
        QTRY_VERIFY_WITH_TIMEOUT(silent.openConnections() == 1, 10000);
        QCOMPARE(searching.count(), 0);
        QVERIFY(finder->isSearching());
        QTRY_VERIFY_WITH_TIMEOUT(!finder->isSearching(), 20000);
    }

    void destroyingTheFinderEndsItsProbes()
    {
        Fixture f = baseFixture();
        SSHGreeter silent(QByteArray{});
        QVERIFY(listenSSH(f, silent, u"127.77.19.2"_s));
        // The resolver is asked for the host form of the announced name: "Quiet Pi" becomes
        // "Quiet-Pi.local".
        f.resolver->names.insert(u"Quiet-Pi.local"_s, u"127.77.19.2"_s);
        // Far longer than the ten seconds waited below, so the connection can close in time
        // through the finder's destruction but not through the time-out.
        f.timing.nameProbeTimeout = 60s;
        auto finder = f.make();
        finder->start();
        QVERIFY(f.announce(u"_ssh._tcp"_s, u"Quiet Pi"_s));
        QTRY_VERIFY_WITH_TIMEOUT(silent.openConnections() == 1, 10000);
        // An announced machine is listed while its probe is still open, before SSH has answered.
        QCOMPARE(finder->candidates().size(), 1);

        finder.reset();
        // The connection closes long before the probe's time-out.
        QTRY_VERIFY_WITH_TIMEOUT(silent.openConnections() == 0, 10000);
    }

    void announcedNamesThatAreNoHostAreNeverProbed()
    {
        Fixture f = baseFixture();
        auto finder = f.make();
        finder->start();
        QVERIFY(f.announce(u"_ssh._tcp"_s, u"Pi;reboot"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!finder->isSearching(), 20000);
        // Checks the form the name would take with ".local" added. The list is not empty, since
        // the known names are asked as usual.
        QVERIFY(!f.resolver->asked.contains(u"Pi;reboot.local"_s));
        QVERIFY(finder->candidates().isEmpty());
    }
};

// Gate and the test class both declare Q_OBJECT in this source file, so the moc output has to be
// included below it for their signals and slots to link.
QTEST_GUILESS_MAIN(TestPiCandidateFinder)
#include "tst_picandidatefinder.moc"
