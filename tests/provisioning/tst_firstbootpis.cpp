// The first-boot status script and monitor against real sshd "Pis" (tests/support/fakepi.h):
// the script runs in the accounts' bash; the monitor signs in with the app's key, reads card ids,
// logs and installed markers that the test writes on the Pis, and probes hub simulators. The
// finder is scripted; the monitor's clock moves on by itself when it sleeps, while ssh runs take
// their real time. Some cases put a hub on 127.0.0.1:8420, which the Pis reach as "localhost"
// (ctest serialises them with the other users of that port).
#include "coroutines.h"
#include "firstboottesting.h"
#include "fakepi.h"
#include "labsession.h"
#include "hubsim.h"
#include "skipping.h"

#include "install/corvelkey.h"
#include "install/knownpis.h"
#include "install/remoteshell.h"
#include "provisioning/firstbootmonitor.h"

#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using Stage = FirstBootMonitor::Stage;
using namespace firstboottesting;

namespace {

const QString kCardID = u"5d2c1e7a-0b1f-4c53-9a35-6f1e2d3c4b5a"_s;
const QString kOtherCardID = u"0aa0e7a1-9d1f-4c53-9a35-6f1e2d3c0000"_s;
const quint16 kHubPort = 8420;

// The system's ssh, with every run and its exit status recorded.
class CountingShell : public RemoteShell
{
public:
    struct Run
    {
        QString host;
        QString user;
        int status = -2; // -2 while running
    };
    QList<Run> runs;

    QCoro::Task<ShellRunner::Outcome> runSSH(SSHInstaller::Target target, QString script, std::optional<QByteArray> input,
                                             std::optional<std::chrono::milliseconds> timeout,
                                             ShellRunner::LineHandler onLine, QPointer<QObject> owner = {}) override
    {
        const qsizetype index = runs.size();
        runs.append(Run{target.host, target.user});
        QCoro::Task<ShellRunner::Outcome> running = SSHSession::system().runSSH(
            std::move(target), std::move(script), std::move(input), timeout, std::move(onLine), owner);
        const ShellRunner::Outcome outcome = co_await std::move(running);
        runs[index].status = outcome.status;
        co_return outcome;
    }
    qsizetype runsOn(const QString &host) const
    {
        return std::count_if(runs.cbegin(), runs.cend(), [&](const Run &r) { return r.host == host; });
    }
};

PiCandidate piCandidate(const QString &host)
{
    PiCandidate c;
    c.host = host;
    c.displayName = host;
    c.evidence = PiCandidate::Evidence::raspberryPiHardware | PiCandidate::Evidence::sshOpen;
    return c;
}

QByteArray lines(const QStringList &list)
{
    QByteArray bytes;
    for (const QString &line : list)
        bytes += line.toUtf8() + '\n';
    return bytes;
}

// How many connections a Pi's sshd has seen.
qsizetype connectionsTo(const FakePi *pi)
{
    return pi->log().count(u"Connection from"_s);
}

} // namespace

class TestFirstBootPis : public QObject
{
    Q_OBJECT

    // One monitor on the real ssh with a scripted finder and pairing-code read.
    struct Fixture
    {
        CountingShell shell;
        FakeClock clock;
        QList<PiCandidate> candidates;
        QList<std::optional<QString>> pairingReads;
        std::unique_ptr<FirstBootMonitor> monitor;

        // Reads pairing codes with `reader`, or else records each read and answers a code.
        explicit Fixture(FirstBootMonitor::Timing timing, FirstBootMonitor::PairingReader reader = {})
        {
            if (!reader) {
                reader = [this](QString, std::optional<QString>, std::optional<QString> expected,
                                QPointer<QObject>) -> QCoro::Task<FirstBootMonitor::PairingRead> {
                    pairingReads.append(expected);
                    return code();
                };
            }
            monitor = std::make_unique<FirstBootMonitor>(shell, timing, clock.clock(), std::move(reader));
        }
        static QCoro::Task<FirstBootMonitor::PairingRead> code() { co_return FirstBootMonitor::PairingRead{u"482913"_s, {}}; }
        FirstBootMonitor::Finder finder()
        {
            FirstBootMonitor::Finder f;
            f.alive = [] { return true; };
            f.candidates = [this] { return candidates; };
            f.isSearching = [] { return false; };
            f.start = [] {};
            f.startSweep = [] {};
            return f;
        }
        void start(const SDPreparedCard &card)
        {
            monitor->watch(card, finder());
            monitor->beginLooking();
        }
    };

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void statusScriptOnPi_data();
    void statusScriptOnPi();
    void cardPiToHubUp();
    void refusedUserNotRetried();
    void changedHostKeyForgetsThatHostOnly();
    void stalledHostTimesOut();
    void stopMidCountdown();
    void hubOnPiOnly();
    void reportedHubAndItsPairingCode();

private:
    SDPreparedCard card(const QString &user) const
    {
        SDPreparedCard c;
        c.userName = user;
        c.installID = kCardID;
        c.preparedAt = QDateTime::currentDateTimeUtc();
        return c;
    }
    FirstBootMonitor::Timing timing() const
    {
        FirstBootMonitor::Timing t;
        t.hubPort = 1; // nothing answers this computer unless a case says so
        t.hubProbeTimeout = 2.0;
        return t;
    }
    // Makes `pi` a machine that booted from a card with `cardID` and has logged `log`.
    void boot(FakePi *pi, const QString &cardID, const QStringList &log)
    {
        QVERIFY(pi->writeFile(FirstBootMonitor::kCardIDPath, cardID.toUtf8() + '\n'));
        QVERIFY(pi->writeFile(FirstBootMonitor::kLogPath, lines(log)));
    }
    void wipe(FakePi *pi)
    {
        QVERIFY(pi->runAsRoot(u"rm -f /var/log/vantory-firstboot.log /var/lib/vantory/corvel-card-id /var/lib/vantory/installed"_s));
        QFile::remove(pi->controlPath(u"is-active"_s));
        QDir(pi->controlPath(u"hubctl"_s)).removeRecursively();
        QVERIFY(QDir().mkpath(pi->controlPath(u"hubctl"_s)));
    }
    SSHInstaller::RunResult runScript(FakePi *pi, int fromLine)
    {
        return awaitTask(SSHInstaller::run({pi->address(), m_lab.keyUser().name, {}, {}},
                                           FirstBootMonitor::statusScript(fromLine), 30s));
    }

    FakePiLab m_lab;
    FakePi *m_cardPi = nullptr;
    FakePi *m_otherPi = nullptr;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestFirstBootPis::initTestCase()
{
    if (const QString why = FakePiLab::unavailableReason(); !why.isEmpty())
        skipWholeTest(why);
    QString error;
    QVERIFY2(m_lab.setUp(&error), qPrintable(error));
    m_cardPi = m_lab.addPi(&error);
    QVERIFY2(m_cardPi, qPrintable(error));
    m_otherPi = m_lab.addPi(&error);
    QVERIFY2(m_otherPi, qPrintable(error));
    useLabForAppSession(m_lab);

    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    qputenv("XDG_DATA_HOME", m_dir->filePath(u"data"_s).toUtf8());
    qputenv("XDG_RUNTIME_DIR", m_dir->filePath(u"run"_s).toUtf8());
    QVERIFY(QDir().mkpath(m_dir->filePath(u"run"_s)));
    QFile::setPermissions(m_dir->filePath(u"run"_s), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The card authorised the app's key for the key account and the one with passwordless sudo.
    const std::optional<QString> key = awaitTask(CorvelKey::ensure());
    QVERIFY(key.has_value());
    QVERIFY2(m_lab.authorizeKey(m_lab.keyUser(), *key, &error), qPrintable(error));
    QVERIFY2(m_lab.authorizeKey(m_lab.sudoUser(), *key, &error), qPrintable(error));
}

void TestFirstBootPis::cleanupTestCase()
{
    m_lab.tearDown();
}

void TestFirstBootPis::init()
{
    wipe(m_cardPi);
    wipe(m_otherPi);
    QFile::remove(KnownPis::filePath());
}

void TestFirstBootPis::statusScriptOnPi_data()
{
    QTest::addColumn<QByteArray>("cardFile");
    QTest::addColumn<int>("logLines"); // -1: no log
    QTest::addColumn<QString>("logMode");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<int>("fromLine");
    QTest::addColumn<FirstBootMonitor::Status>("expected");

    const auto logFrom = [](int first, int last) {
        QStringList l;
        for (int i = first; i <= last; ++i)
            l << u"log line %1"_s.arg(i);
        return l;
    };
    FirstBootMonitor::Status bare;
    bare.unitState = u"inactive"_s;
    bare.logTotal = 0;
    QTest::addRow("not a first-boot Pi") << QByteArray() << -1 << QString() << false << QString() << 1 << bare;

    FirstBootMonitor::Status whole;
    whole.hasLog = true;
    whole.cardID = kCardID;
    whole.installed = true;
    whole.unitState = u"failed"_s;
    whole.logTotal = 10;
    whole.logLines = logFrom(1, 10);
    QTest::addRow("from line 1") << (kCardID.toUtf8() + '\n') << 10 << u"0644"_s << true << u"failed"_s << 1 << whole;

    FirstBootMonitor::Status tail = whole;
    tail.installed = false;
    tail.unitState = u"activating"_s;
    tail.logLines = logFrom(4, 10);
    QTest::addRow("from line 4") << (" " + kCardID.toUtf8() + " \n") << 10 << u"0644"_s << false << u"activating"_s << 4 << tail;

    FirstBootMonitor::Status past = tail;
    past.logLines = {};
    QTest::addRow("past the end") << kCardID.toUtf8() << 10 << u"0644"_s << false << u"activating"_s << 11 << past;

    // Only root may read the log and the account has no sudo: the log exists, but reads as empty.
    FirstBootMonitor::Status unreadable;
    unreadable.hasLog = true;
    unreadable.unitState = u"inactive"_s;
    unreadable.logTotal = 0;
    QTest::addRow("unreadable log, white-space id") << QByteArray(" \n\t\n") << 10 << u"0600"_s << false << QString() << 1
                                                    << unreadable;
}

void TestFirstBootPis::statusScriptOnPi()
{
    QFETCH(QByteArray, cardFile);
    QFETCH(int, logLines);
    QFETCH(QString, logMode);
    QFETCH(bool, installed);
    QFETCH(QString, unit);
    QFETCH(int, fromLine);
    QFETCH(FirstBootMonitor::Status, expected);

    if (!cardFile.isNull())
        QVERIFY(m_cardPi->writeFile(FirstBootMonitor::kCardIDPath, cardFile));
    if (logLines >= 0) {
        QStringList log;
        for (int i = 1; i <= logLines; ++i)
            log << u"log line %1"_s.arg(i);
        QVERIFY(m_cardPi->writeFile(FirstBootMonitor::kLogPath, lines(log), logMode));
    }
    if (installed)
        QVERIFY(m_cardPi->writeFile(FirstBootMonitor::kInstalledPath, {}));
    if (!unit.isEmpty()) {
        QFile state(m_cardPi->controlPath(u"is-active"_s));
        QVERIFY(state.open(QIODevice::WriteOnly));
        state.write(unit.toUtf8() + '\n');
    }
    const SSHInstaller::RunResult result = runScript(m_cardPi, fromLine);
    QVERIFY2(result.status == 0, qPrintable(result.output));
    QCOMPARE(FirstBootMonitor::parseStatus(result.output), expected);
}

void TestFirstBootPis::cardPiToHubUp()
{
    // The card's hub will answer this computer at the Pi's address; a claimed household hub
    // answers on the same port at 127.0.0.1 from the start and is announced there.
    HubSim cardHub;
    cardHub.loadDefaultFixture();
    cardHub.setHubInfo(hubObject(u"hub-card"_s, false));
    QVERIFY(cardHub.start(QHostAddress(m_cardPi->address()), 0));
    HubSim household;
    household.loadDefaultFixture();
    QVERIFY2(household.start(QHostAddress::LocalHost, cardHub.port()), "the card hub's port is taken on 127.0.0.1");

    FirstBootMonitor::Timing t = timing();
    t.hubPort = cardHub.port();
    Fixture f(t);
    f.candidates = {piCandidate(m_otherPi->address()), piCandidate(m_cardPi->address())};
    boot(m_otherPi, kOtherCardID, {u"=== Vantory install: earlier ==="_s});
    f.monitor->setAnnouncedHubIDs({household.hubId()});
    f.monitor->setHubHints({u"127.0.0.1"_s});

    // Before the card's Pi has booted: both machines answer but neither carries the card.
    QSignalSpy checking(f.monitor.get(), &FirstBootMonitor::isCheckingChanged);
    f.start(card(m_lab.keyUser().name));
    QVERIFY(waitUntil([&] { return checking.count() >= 2; }));
    QCOMPARE(f.shell.runsOn(m_otherPi->address()), 1);
    QCOMPARE(f.shell.runsOn(m_cardPi->address()), 1);
    QVERIFY(household.requestsTo("GET", u"api/v1/hub"_s).size() >= 1);
    QCOMPARE(f.monitor->stage(), Stage::LookingForPi);

    // The Pi boots; its log grows between polls until the installer is done.
    QStringList log{u"=== Vantory install: now ==="_s, u"@@STEP:network@@"_s};
    QList<QStringList> more{{u"@@STEP:installer@@"_s, u"fetching"_s},
                            {u"@@STEP:system@@"_s, u"@@STEP:download@@"_s, u"@@PAIRING:111222@@"_s},
                            {u"@@STEP:health@@"_s, u"@@DONE@@"_s}};
    boot(m_cardPi, kCardID, log);
    connect(f.monitor->progress(), &InstallProgress::stepsChanged, this, [&] {
        if (!more.isEmpty()) {
            log += more.takeFirst();
            QVERIFY(m_cardPi->writeFile(FirstBootMonitor::kLogPath, lines(log)));
        }
    });
    QSignalSpy ended(f.monitor.get(), &FirstBootMonitor::watchEnded);
    QVERIFY(waitUntil([&] { return ended.count() == 1; }, 120000));

    QCOMPARE(f.monitor->stage(), Stage::HubUp);
    QCOMPARE(f.monitor->piHost(), std::optional(m_cardPi->address()));
    QCOMPARE(f.monitor->piUser(), std::optional(m_lab.keyUser().name));
    QCOMPARE(f.monitor->hubHost(), std::optional(m_cardPi->address()));
    QCOMPARE(f.monitor->hubInfo()->hubId, u"hub-card"_s);
    QVERIFY(f.monitor->progress()->isFinished());
    // The code in the log came first; the read over SSH asked for this card's hub only.
    QCOMPARE(f.pairingReads, (QList<std::optional<QString>>{u"hub-card"_s}));
    QCOMPARE(f.monitor->pairingCode(), std::optional(u"482913"_s));
    // The other card's Pi was skipped for its 120 s, then asked once more in the pass that found
    // the card's Pi (skipped as long, since it had not booted).
    QCOMPARE(f.shell.runsOn(m_otherPi->address()), 2);
    const QList<KnownPi> known = KnownPis::load();
    QCOMPARE(known.size(), 1);
    QCOMPARE(known.first().host, m_cardPi->address());
    QCOMPARE(known.first().user, m_lab.keyUser().name);
    QVERIFY(known.first().usesCorvelKey);
}

void TestFirstBootPis::refusedUserNotRetried()
{
    // The card names an account that never authorised the app's key.
    boot(m_otherPi, kCardID, {});
    Fixture f(timing());
    f.candidates = {piCandidate(m_otherPi->address())};
    f.start(card(m_lab.passwordUser().name));
    QVERIFY(waitUntil([&] { return f.monitor->signInProblem().has_value(); }));
    QCOMPARE(*f.monitor->signInProblem(), FirstBootMonitor::cannotSignInText(m_otherPi->address()));
    // The card's account, "pi" and "ubuntu", each once.
    QCOMPARE(f.shell.runs.size(), 3);
    const qsizetype connections = connectionsTo(m_otherPi);
    const QDateTime then = f.clock.now;
    QVERIFY(waitUntil([&] { return then.msecsTo(f.clock.now) > 60000; }));
    QCOMPARE(f.shell.runs.size(), 3);
    QCOMPARE(connectionsTo(m_otherPi), connections);
    QCOMPARE(f.monitor->stage(), Stage::LookingForPi);
}

void TestFirstBootPis::changedHostKeyForgetsThatHostOnly()
{
    // Both Pis' keys are recorded by a first sign-in.
    QCOMPARE(runScript(m_otherPi, 1).status, 0);
    boot(m_cardPi, kCardID, {u"=== Vantory install: now ==="_s});
    Fixture f(timing());
    f.candidates = {piCandidate(m_cardPi->address())};
    f.start(card(m_lab.keyUser().name));
    QVERIFY(waitUntil([&] { return f.monitor->isSignedIn(); }));

    // The Pi gets a new identity key (a re-written card): the next poll is refused.
    QString error;
    QVERIFY2(m_cardPi->restartWithNewHostKey(&error), qPrintable(error));
    QVERIFY(waitUntil([&] { return f.monitor->hostKeyChanged(); }));
    QVERIFY(!f.monitor->isSignedIn());
    QCOMPARE(f.monitor->changedHostKeys().hosts, QStringList{m_cardPi->address()});
    QCOMPARE(f.monitor->signInProblem(),
             std::optional(SSHInstaller::changedHostKeyMessage({m_cardPi->address()}, false)));

    f.monitor->stop();
    awaitTask(f.monitor->forgetChangedHostKeys());
    QFile knownHosts(m_lab.knownHostsPath());
    QVERIFY(knownHosts.open(QIODevice::ReadOnly));
    const QString recorded = QString::fromUtf8(knownHosts.readAll());
    QVERIFY(!recorded.contains(m_cardPi->address() + u' '));
    QVERIFY(recorded.contains(m_otherPi->address() + u' '));
    QVERIFY(!f.monitor->signInProblem());
    // The next check signs in again and records the new key.
    f.monitor->watch(card(m_lab.keyUser().name), f.finder());
    QVERIFY(waitUntil([&] { return f.monitor->isSignedIn(); }));
    QVERIFY(!f.monitor->hostKeyChanged());
    f.monitor->stop();
}

void TestFirstBootPis::stalledHostTimesOut()
{
    // A listener on a Pi address that accepts TCP and never speaks.
    const QString stalled = m_lab.closedHost();
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress(stalled), m_lab.closedPort(stalled)));
    QList<QTcpSocket *> held;
    connect(&silent, &QTcpServer::newConnection, this, [&] {
        while (QTcpSocket *socket = silent.nextPendingConnection())
            held.append(socket);
    });
    boot(m_cardPi, kCardID, {u"=== Vantory install: now ==="_s});
    FirstBootMonitor::Timing t = timing();
    t.statusTimeout = 1500ms;
    Fixture f(t);
    f.candidates = {piCandidate(stalled), piCandidate(m_cardPi->address())};
    QElapsedTimer elapsed;
    elapsed.start();
    f.start(card(m_lab.keyUser().name));
    QVERIFY(waitUntil([&] { return f.monitor->isSignedIn(); }));
    QCOMPARE(f.monitor->piHost(), std::optional(m_cardPi->address()));
    // Each account on the stalled host was given up at the time-out, then the loop went on.
    // On a loaded machine the real Pi's own sign-in can outlast the short time-out too, so
    // the loop may pass over the stalled host more than once, always all three accounts.
    const qsizetype stalledRuns = f.shell.runsOn(stalled);
    QVERIFY2(stalledRuns >= 3 && stalledRuns % 3 == 0, QByteArray::number(stalledRuns));
    for (const CountingShell::Run &run : std::as_const(f.shell.runs)) {
        if (run.host == stalled)
            QCOMPARE(run.status, ShellRunner::kTimedOutStatus);
    }
    QVERIFY(elapsed.elapsed() >= 3 * 1500);
    QVERIFY(!held.isEmpty());
    f.monitor->stop();
}

void TestFirstBootPis::stopMidCountdown()
{
    boot(m_cardPi, kCardID, {u"=== Vantory install: now ==="_s});
    Fixture f(timing());
    f.candidates = {piCandidate(m_cardPi->address())};
    qsizetype connectionsAtStop = -1;
    qsizetype runsAtStop = -1;
    connect(f.monitor.get(), &FirstBootMonitor::secondsUntilNextCheckChanged, this, [&] {
        if (f.monitor->isSignedIn() && f.monitor->secondsUntilNextCheck() == 3 && runsAtStop < 0) {
            f.monitor->stop();
            runsAtStop = f.shell.runs.size();
            connectionsAtStop = connectionsTo(m_cardPi);
        }
    });
    QSignalSpy ended(f.monitor.get(), &FirstBootMonitor::watchEnded);
    f.start(card(m_lab.keyUser().name));
    QVERIFY(waitUntil([&] { return ended.count() == 1; }));
    // The loop's last sleep has returned and found the loop gone.
    QVERIFY(waitUntil([&] { return f.clock.sleeping == 0; }));
    QCOMPARE(f.shell.runs.size(), runsAtStop);
    QCOMPARE(connectionsTo(m_cardPi), connectionsAtStop);
    QCOMPARE(f.monitor->secondsUntilNextCheck(), 0);
}

void TestFirstBootPis::hubOnPiOnly()
{
    // The hub answers on the Pi itself ("localhost:8420") but not at the Pi's address.
    HubSim hub;
    hub.loadDefaultFixture();
    hub.setHubInfo(hubObject(u"hub-card"_s, false));
    QVERIFY2(hub.start(QHostAddress::LocalHost, kHubPort), "127.0.0.1:8420 is taken");

    const SSHInstaller::RunResult direct = runScript(m_cardPi, 1);
    const FirstBootMonitor::Status status = FirstBootMonitor::parseStatus(direct.output);
    QVERIFY(status.hubAnswers);
    QCOMPARE(status.hubID, std::optional(u"hub-card"_s));
    QVERIFY(!direct.output.contains(u"\"name\""_s));

    boot(m_cardPi, kCardID, {u"=== Vantory install: now ==="_s, u"@@STEP:health@@"_s});
    Fixture f(timing());
    f.candidates = {piCandidate(m_cardPi->address())};
    f.start(card(m_lab.keyUser().name));
    QVERIFY(waitUntil([&] { return f.monitor->hubUnreachableNote().has_value(); }));
    QCOMPARE(*f.monitor->hubUnreachableNote(), FirstBootMonitor::differentNetworksText());
    QCOMPARE(f.monitor->stage(), Stage::Installing);
    QVERIFY(!f.monitor->isWaitingForTheHubToComeBack());
    QVERIFY(!f.monitor->hubInfo());
    f.monitor->stop();
}

void TestFirstBootPis::reportedHubAndItsPairingCode()
{
    // The card's hub answers on the Pi itself (127.0.0.1:8420 as the Pi sees it) and, with the
    // same id, at the Pi's address for this computer. The app's reader takes its code through the
    // hub's control command with passwordless sudo.
    HubSim onPi;
    onPi.loadDefaultFixture();
    onPi.setHubInfo(hubObject(u"hub-card"_s, false));
    QVERIFY2(onPi.start(QHostAddress::LocalHost, kHubPort), "127.0.0.1:8420 is taken");
    HubSim atAddress;
    atAddress.loadDefaultFixture();
    atAddress.setHubInfo(hubObject(u"hub-card"_s, false));
    QVERIFY(atAddress.start(QHostAddress(m_cardPi->address()), 0));
    QFile code(m_cardPi->controlPath(u"hubctl/pairing-code"_s));
    QVERIFY(code.open(QIODevice::WriteOnly | QIODevice::Truncate));
    code.write("Pairing code: 735104\n");
    code.close();

    boot(m_cardPi, kCardID, {u"=== Vantory install: now ==="_s, u"@@STEP:health@@"_s});
    FirstBootMonitor::Timing t = timing();
    t.hubPort = atAddress.port();
    Fixture f(t, FirstBootMonitor::appPairingReader());
    f.candidates = {piCandidate(m_cardPi->address())};
    QSignalSpy ended(f.monitor.get(), &FirstBootMonitor::watchEnded);
    f.start(card(m_lab.sudoUser().name));
    QVERIFY(waitUntil([&] { return ended.count() == 1; }, 120000));
    QCOMPARE(f.monitor->stage(), Stage::HubUp);
    QCOMPARE(f.monitor->hubInfo()->hubId, u"hub-card"_s);
    QCOMPARE(f.monitor->hubHost(), std::optional(m_cardPi->address()));
    QCOMPARE(f.monitor->pairingCode(), std::optional(u"735104"_s));
    QVERIFY(!f.monitor->pairingCodeProblem());
    QFile calls(m_cardPi->controlPath(u"hubctl/calls"_s));
    QVERIFY(calls.open(QIODevice::ReadOnly));
    QVERIFY(calls.readAll().contains("pairing-code"));
}

QTEST_GUILESS_MAIN(TestFirstBootPis)
#include "tst_firstbootpis.moc"
