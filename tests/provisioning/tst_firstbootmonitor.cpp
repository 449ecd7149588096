// The first-boot monitor over a scripted ssh, a scripted finder and a clock that moves on by
// itself when the monitor sleeps (so a 15-second countdown takes a few event-loop turns). Hubs
// answer from a real simulator on 127.0.0.1; the Pi is "127.0.0.1" for the hub probe. The same
// monitor against real sshd Pis is tst_firstbootpis.
#include "provisioning/firstbootmonitor.h"

#include "coroutines.h"
#include "firstboottesting.h"
#include "hubsim.h"
#include "shellcheck.h"

#include "install/knownpis.h"
#include "install/remoteshell.h"
#include "install/remoteshellfake.h"
#include "platform/cancellation.h"

#include <QCoroTimer>
#include <QJsonObject>
#include <QSignalSpy>
#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using Stage = FirstBootMonitor::Stage;
using namespace firstboottesting;

namespace {

const QString kCardID = u"1b4e28ba-2fa1-41d2-883f-0016d3cca427"_s;
const QString kOtherCardID = u"9c1f0000-2fa1-41d2-883f-0016d3cca400"_s;

struct ScriptedFinder
{
    QList<PiCandidate> candidates;
    bool gone = false;
    int starts = 0;
    int sweeps = 0;
    // With a clock, a sweep searches for `sweepFor` on it; without one it ends at once.
    const FakeClock *clock = nullptr;
    std::chrono::milliseconds sweepFor{0};
    QDateTime sweepEnds;

    FirstBootMonitor::Finder finder()
    {
        FirstBootMonitor::Finder f;
        f.alive = [this] { return !gone; };
        f.candidates = [this] { return candidates; };
        f.isSearching = [this] { return clock && clock->now < sweepEnds; };
        f.start = [this] { ++starts; };
        f.startSweep = [this] {
            ++sweeps;
            if (clock)
                sweepEnds = clock->now.addMSecs(sweepFor.count());
        };
        return f;
    }
};

PiCandidate candidate(const QString &host, PiCandidate::EvidenceSet evidence = PiCandidate::Evidence::sshOpen)
{
    PiCandidate c;
    c.host = host;
    c.displayName = host;
    c.evidence = evidence;
    return c;
}

// A status reply: key lines, the marker, then log lines.
ScriptedReply statusReply(const QStringList &fields, const QStringList &log = {})
{
    return ScriptedReply::ok(fields + QStringList{u"===VANTORY-CORVEL-LOG==="_s} + log);
}
ScriptedReply cardReply(const QStringList &more = {}, const QStringList &log = {})
{
    return statusReply(QStringList{u"ours=1"_s, u"card="_s + kCardID} + more, log);
}

SDPreparedCard makeCard()
{
    SDPreparedCard card;
    card.userName = u"pi"_s;
    card.installID = kCardID;
    card.preparedAt = QDateTime::currentDateTimeUtc();
    return card;
}

} // namespace

class TestFirstBootMonitor : public QObject
{
    Q_OBJECT

    // One monitor with its seams. Pis are 127.0.0.1 so that the hub probe reaches the simulator.
    struct Fixture
    {
        ScriptedRemoteShell shell;
        FakeClock clock;
        ScriptedFinder finder;
        FirstBootMonitor::Timing timing;
        QList<std::optional<QString>> pairingReads; // the expected hub id of each read
        FirstBootMonitor::PairingRead pairingAnswer{u"482913"_s, std::nullopt};
        // While true, pairing-code reads wait (each ends when its owner goes).
        bool holdPairingReads = false;
        int heldPairingReads = 0;
        std::unique_ptr<FirstBootMonitor> monitor;

        explicit Fixture(int hubPort, double hubProbeTimeout = 2.0)
        {
            timing.hubPort = hubPort;
            timing.hubProbeTimeout = hubProbeTimeout;
            monitor = std::make_unique<FirstBootMonitor>(
                shell, timing, clock.clock(),
                [this](QString, std::optional<QString>, std::optional<QString> expected,
                       QPointer<QObject> owner) -> QCoro::Task<FirstBootMonitor::PairingRead> {
                    pairingReads.append(expected);
                    return holdPairingReads ? held(this, owner) : answer(pairingAnswer);
                });
        }
        // The loop's sleeps and runs end on later turns of the event loop, when they resume and
        // find the monitor gone; they still touch the clock and the shell then, so those wait.
        ~Fixture()
        {
            monitor.reset();
            settleEndedLoop(clock, shell.runs());
        }
        static QCoro::Task<FirstBootMonitor::PairingRead> answer(FirstBootMonitor::PairingRead read) { co_return read; }
        static QCoro::Task<FirstBootMonitor::PairingRead> held(Fixture *f, QPointer<QObject> owner)
        {
            ++f->heldPairingReads;
            for (;;) {
                co_await QCoro::sleepFor(1ms);
                if (!owner) {
                    --f->heldPairingReads;
                    throw OperationCancelled{};
                }
                if (!f->holdPairingReads)
                    break;
            }
            --f->heldPairingReads;
            co_return f->pairingAnswer;
        }

        // Watches the card and lets it leave: the first check starts.
        void start(const SDPreparedCard &card = makeCard())
        {
            monitor->watch(card, finder.finder());
            monitor->beginLooking();
        }
        // Queues a run that holds: the loop parks on it, so the state before it can be read.
        void park() { shell.enqueue(ScriptedReply::held()); }
        bool waitParked() { return waitUntil([&] { return shell.runs().holding() == 1; }, 10000); }
    };

private slots:
    void initTestCase();
    void cleanup();

    void parseStatus_data();
    void parseStatus();
    void statusScriptText();
    void signInFailure_data();
    void signInFailure();
    void firstBootSteps();
    void distinctHosts_data();
    void distinctHosts();

    void otherCardSkippedThenAdopted();
    void refusedUserNotRetried();
    void cardWithoutID();
    void changedHostKeyForgetsThatHostOnly();
    void logCursorAndRestarts();
    void failureTexts_data();
    void failureTexts();
    void hubJudgement_data();
    void hubJudgement();
    void waitingForHubThenNote();
    void householdHubNeverTaken();
    void hubHintOfThisCard();
    void otherCardsHubNeverTaken_data();
    void otherCardsHubNeverTaken();
    void intervals();
    void stopEndsLoopAndRuns();
    void destroyEndsRuns();
    void pairingRetryAndRestart();
    void pairingReadDuringTheLoopsLastRead();
    void rerunTexts_data();
    void rerunTexts();
    void statusReadBeforeARestartIsDropped_data();
    void statusReadBeforeARestartIsDropped();
    void hubProbeAcrossARerunIsDropped();
    void startingRules();
    void claimedPiNotTaken_data();
    void claimedPiNotTaken();
    void forgetWhileLookingTriesAtOnce();
    void forgetWithTheHubUpReadsTheCodeAgain();

private:
    HubSim m_hub;
    QTemporaryDir m_data;
};

void TestFirstBootMonitor::initTestCase()
{
    QVERIFY(m_data.isValid());
    qputenv("XDG_DATA_HOME", m_data.filePath(u"data"_s).toUtf8());
    // Forgetting a host key edits the test's own known-hosts file, never the machine's.
    SSHSession::system().setSettings({{}, m_data.filePath(u"known_hosts"_s), {}});
    m_hub.loadDefaultFixture();
    QVERIFY(m_hub.start(QHostAddress::LocalHost, 0));
}

void TestFirstBootMonitor::cleanup()
{
    QFile::remove(KnownPis::filePath());
    m_hub.loadDefaultFixture();
}

void TestFirstBootMonitor::parseStatus_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<FirstBootMonitor::Status>("expected");

    FirstBootMonitor::Status full;
    full.hasLog = true;
    full.cardID = kCardID;
    full.installed = true;
    full.unitState = u"failed"_s;
    full.hubAnswers = true;
    full.hubID = u"hub-1"_s;
    full.logTotal = 12;
    full.logLines = {u"@@STEP:network@@"_s, QString(), u"  indented"_s};
    QTest::addRow("everything") << u"ours=1\ncard=%1\ninstalled=1\nunit=failed\nhub=1\nhubid=hub-1\nlines=12\n"
                                   "===VANTORY-CORVEL-LOG===\n@@STEP:network@@\n\n  indented\n"_s.arg(kCardID)
                                << full;

    FirstBootMonitor::Status bare;
    bare.logTotal = 0;
    QTest::addRow("not a first-boot Pi") << u"lines=0\n===VANTORY-CORVEL-LOG===\n"_s << bare;

    FirstBootMonitor::Status odd;
    QTest::addRow("values other than 1") << u"ours=yes\ninstalled=true\nhub=0\ncard=\nlines=many\n"_s << odd;

    FirstBootMonitor::Status noMarker;
    noMarker.hasLog = true;
    noMarker.logTotal = 3;
    QTest::addRow("no marker: no lines") << u"ours=1\nlines=3\nline one\n"_s << noMarker;

    // Only a plain name, as the script's hub lines print it, is a hub id.
    for (const QString &id : {u"hub 1"_s, u"../hub"_s, u"$(reboot)"_s, u"h\u00fcb"_s}) {
        FirstBootMonitor::Status notPlain;
        notPlain.hubAnswers = true;
        QTest::addRow("hub id %s", qPrintable(id))
            << u"hub=1\nhubid="_s + id + u"\n===VANTORY-CORVEL-LOG===\n"_s << notPlain;
    }

    FirstBootMonitor::Status lastWins;
    lastWins.unitState = u"active"_s;
    QTest::addRow("two unit lines") << u"unit=inactive\nunit=active\n===VANTORY-CORVEL-LOG===\n"_s << lastWins;
}

void TestFirstBootMonitor::parseStatus()
{
    QFETCH(QString, output);
    QFETCH(FirstBootMonitor::Status, expected);
    QCOMPARE(FirstBootMonitor::parseStatus(output), expected);
}

void TestFirstBootMonitor::statusScriptText()
{
    const QString script = FirstBootMonitor::statusScript(7);
    QVERIFY(script.contains(u"[ \"$TOTAL\" -ge 7 ] && read_log | tail -n +7 | head -n $((TOTAL - 7 + 1))"_s));
    QVERIFY(script.endsWith(u"exit 0\n"_s));
    // The hub's own answer never leaves the Pi: only hub=1 and a plain hubid=.
    QVERIFY(script.contains(u"echo hub=1"_s));
    QVERIFY(!script.contains(u"printf 'hub=%s"_s));
    QVERIFY(FirstBootMonitor::statusScript(-3).contains(u"tail -n +1 "_s));
    for (const QString shell : {u"sh"_s, u"bash"_s}) {
        const QString problems = shellcheckProblems(script, shell);
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }
}

void TestFirstBootMonitor::signInFailure_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("refused");
    QTest::addRow("publickey") << u"pi@10.0.0.5: Permission denied (publickey).\n"_s << true;
    QTest::addRow("upper case") << u"PERMISSION DENIED\n"_s << true;
    QTest::addRow("no method") << u"No supported authentication methods available (server sent: publickey)\n"_s << true;
    QTest::addRow("too many") << u"Received disconnect from 10.0.0.5 port 22:2: Too many authentication failures\n"_s << true;
    QTest::addRow("time-out") << u"ssh: connect to host 10.0.0.5 port 22: Connection timed out\n"_s << false;
    QTest::addRow("no such name") << u"ssh: Could not resolve hostname pi.local: Name or service not known\n"_s << false;
    QTest::addRow("refused") << u"ssh: connect to host 10.0.0.5 port 22: Connection refused\n"_s << false;
}

void TestFirstBootMonitor::signInFailure()
{
    QFETCH(QString, output);
    QFETCH(bool, refused);
    QCOMPARE(FirstBootMonitor::signInFailure(output), refused);
}

void TestFirstBootMonitor::firstBootSteps()
{
    const QList<InstallStep> steps = FirstBootMonitor::firstBootSteps();
    QCOMPARE(steps.size(), 9);
    QCOMPARE(steps.at(0).id, u"network"_s);
    QCOMPARE(steps.at(0).title, u"Reach the internet"_s);
    QCOMPARE(steps.at(1).id, u"installer"_s);
    QCOMPARE(steps.at(1).detailText(), u"the script that sets the hub up"_s);
    QCOMPARE(steps.mid(2), InstallStep::hubSteps());
    for (const InstallStep &step : steps) {
        QCOMPARE(step.state, InstallStep::Pending);
        QVERIFY(!step.startedAt);
    }
}

void TestFirstBootMonitor::distinctHosts_data()
{
    QTest::addColumn<QStringList>("hosts");
    QTest::addColumn<QStringList>("expected");
    QTest::addRow("empty, repeat, five more") << QStringList{u"a"_s, QString(), u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s, u"f"_s}
                                              << QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s};
    QTest::addRow("exact comparison") << QStringList{u"Pi.local"_s, u"pi.local"_s} << QStringList{u"Pi.local"_s, u"pi.local"_s};
    QTest::addRow("none") << QStringList{QString()} << QStringList{};
}

void TestFirstBootMonitor::distinctHosts()
{
    QFETCH(QStringList, hosts);
    QFETCH(QStringList, expected);
    QCOMPARE(::distinctHosts(hosts), expected);
}

void TestFirstBootMonitor::otherCardSkippedThenAdopted()
{
    Fixture f(1);
    f.finder.candidates = {candidate(u"10.0.0.8"_s)};
    QList<QDateTime> runTimes;
    connect(&f.shell.runs(), &ScriptedRuns::runningChanged, this, [&] {
        if (f.shell.runs().running() > 0)
            runTimes.append(f.clock.now);
    });
    // Answers with another card's id.
    f.shell.enqueue(statusReply({u"ours=1"_s, u"card="_s + kOtherCardID, u"lines=0"_s}));
    f.park();
    f.start();
    QVERIFY(f.waitParked());
    // Checks went on every 15 s; the machine was tried again only once its 120 s had passed.
    QCOMPARE(runTimes.size(), 2);
    QVERIFY(runTimes.at(0).msecsTo(runTimes.at(1)) >= 120000);
    QVERIFY(runTimes.at(0).msecsTo(runTimes.at(1)) < 140000);
    QCOMPARE(f.shell.calls().at(1).target.host, u"10.0.0.8"_s);
    QCOMPARE(f.monitor->stage(), Stage::LookingForPi);
    QVERIFY(!f.monitor->signInProblem());

    // The card's Pi turns up.
    f.monitor->stop();
    QTRY_COMPARE_WITH_TIMEOUT(f.shell.runs().holding(), 0, 5000);
    f.finder.candidates.prepend(candidate(u"10.0.0.9"_s));
    f.shell.enqueue(cardReply({u"lines=0"_s}));
    f.shell.enqueue(cardReply({u"lines=0"_s}));
    f.park();
    const qsizetype before = f.shell.calls().size();
    f.monitor->watch(makeCard(), f.finder.finder());
    QVERIFY(f.waitParked());
    QCOMPARE(f.monitor->stage(), Stage::Installing);
    QVERIFY(f.monitor->isSignedIn());
    QCOMPARE(f.monitor->piHost(), std::optional(u"10.0.0.9"_s));
    QCOMPARE(f.monitor->piUser(), std::optional(u"pi"_s));
    const QList<KnownPi> known = KnownPis::load();
    QCOMPARE(known.size(), 1);
    QCOMPARE(known.first().host, u"10.0.0.9"_s);
    QVERIFY(known.first().usesCorvelKey);
    // The check that found the Pi polled it again at once, on the same host.
    QCOMPARE(f.shell.calls().at(before + 1).target.host, u"10.0.0.9"_s);
    QCOMPARE(f.shell.calls().at(before).timeout, std::optional(30000ms));
}

void TestFirstBootMonitor::refusedUserNotRetried()
{
    Fixture f(1);
    // Raspberry Pi hardware: worth telling the user about.
    f.finder.candidates = {candidate(u"10.0.0.5"_s, PiCandidate::Evidence::raspberryPiHardware | PiCandidate::Evidence::sshOpen)};
    const QString denied = u"pi@10.0.0.5: Permission denied (publickey).\n"_s;
    f.shell.enqueue(ScriptedReply::exit(255, {denied})); // pi
    f.shell.enqueue(ScriptedReply::exit(255, {denied})); // ubuntu
    f.start();
    QVERIFY(waitUntil([&] { return f.monitor->signInProblem().has_value(); }, 10000));
    QCOMPARE(f.monitor->signInProblem(), std::optional(FirstBootMonitor::cannotSignInText(u"10.0.0.5"_s)));
    QVERIFY(f.monitor->signInProblem()->startsWith(u"Corvel can see 10.0.0.5 but can't sign in"_s));
    // Later passes try neither pair again.
    const QDateTime then = f.clock.now;
    QVERIFY(waitUntil([&] { return then.msecsTo(f.clock.now) > 60000; }, 10000));
    QCOMPARE(f.shell.calls().size(), 2);
    QCOMPARE(f.monitor->stage(), Stage::LookingForPi);

    // Starting over with a clean slate tries both pairs again at the next tick.
    f.shell.enqueue(ScriptedReply::exit(255, {denied}));
    f.shell.enqueue(ScriptedReply::exit(255, {denied}));
    QDateTime retriedAt;
    connect(&f.shell.runs(), &ScriptedRuns::runningChanged, this, [&] {
        if (f.shell.runs().running() > 0 && !retriedAt.isValid())
            retriedAt = f.clock.now;
    });
    awaitTask(f.monitor->forgetChangedHostKeys());
    const QDateTime forgotAt = f.clock.now;
    QVERIFY(waitUntil([&] { return f.shell.calls().size() == 4 && !f.monitor->isChecking(); }));
    // The countdown ended at its next tick; the pass waited only for the finder's sweep to settle.
    QVERIFY(forgotAt.msecsTo(retriedAt) <= 200 + 300);
    f.monitor->stop();
}

void TestFirstBootMonitor::cardWithoutID()
{
    // A card without an install id is matched by the first machine that has the first-boot log.
    Fixture f(1);
    f.finder.candidates = {candidate(u"10.0.0.7"_s), candidate(u"10.0.0.8"_s)};
    f.shell.enqueue(statusReply({u"lines=0"_s}));                                  // no log
    f.shell.enqueue(statusReply({u"ours=1"_s, u"card="_s + kOtherCardID, u"lines=0"_s})); // has one
    f.shell.enqueue(statusReply({u"ours=1"_s, u"lines=0"_s}));
    f.park();
    SDPreparedCard card = makeCard();
    card.installID.reset();
    f.start(card);
    QVERIFY(f.waitParked());
    QCOMPARE(f.monitor->piHost(), std::optional(u"10.0.0.8"_s));
    QCOMPARE(f.monitor->stage(), Stage::Installing);
    f.monitor->stop();
}

void TestFirstBootMonitor::changedHostKeyForgetsThatHostOnly()
{
    Fixture f(1);
    f.finder.candidates = {candidate(u"10.0.0.5"_s), candidate(u"10.0.0.6"_s)};
    f.shell.enqueue(ScriptedReply::exit(255, {u"@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@"_s,
                                              u"@    WARNING: REMOTE HOST IDENTIFICATION HAS CHANGED!     @"_s,
                                              u"Host key verification failed."_s}));
    f.shell.enqueue(ScriptedReply::exit(255, {u"ssh: connect to host 10.0.0.6 port 22: Connection refused"_s}));
    f.shell.enqueue(ScriptedReply::exit(255, {u"ssh: connect to host 10.0.0.6 port 22: Connection refused"_s}));
    f.park();
    f.start();
    QVERIFY(f.waitParked());
    QVERIFY(f.monitor->hostKeyChanged());
    QCOMPARE(f.monitor->changedHostKeys().hosts, QStringList{u"10.0.0.5"_s});
    QCOMPARE(f.monitor->signInProblem(), std::optional(SSHInstaller::changedHostKeyMessage({u"10.0.0.5"_s}, false)));
    // The real reset against a real known-hosts file is in tst_firstbootpis; here, the state after it.
    f.monitor->stop();
    awaitTask(f.monitor->forgetChangedHostKeys());
    QVERIFY(!f.monitor->hostKeyChanged());
    QVERIFY(f.monitor->changedHostKeys().isEmpty());
    QVERIFY(!f.monitor->signInProblem());
}

void TestFirstBootMonitor::logCursorAndRestarts()
{
    Fixture f(1);
    f.finder.candidates = {candidate(u"10.0.0.9"_s)};
    const QStringList firstRun{u"=== Vantory install: Mon Dec 14 ==="_s, u"@@STEP:network@@"_s,
                               u"@@ERROR:No network@@"_s};
    const QStringList secondRun{u"=== Vantory install: Tue Dec 15 ==="_s, u"@@STEP:network@@"_s, u"@@STEP:installer@@"_s};
    f.shell.enqueue(cardReply({u"unit=activating"_s, u"lines=120"_s}, firstRun + secondRun));
    f.shell.enqueue(cardReply({u"unit=activating"_s}, {u"more"_s, u"and more"_s}));
    f.park();
    QSignalSpy restarts(f.monitor->progress(), &InstallProgress::errorTextChanged);
    f.start();
    QVERIFY(f.waitParked());
    // The first run's error was seen, then the second header restarted the checklist once.
    QCOMPARE(restarts.count(), 2);
    QVERIFY(!f.monitor->progress()->errorText());
    QCOMPARE(f.monitor->progress()->steps().at(1).state, InstallStep::Running);
    // Marker lines drive the checklist; the plain lines (the headers and the rest) are the log.
    QCOMPARE(f.monitor->progress()->log(), (QStringList{firstRun.first(), secondRun.first(), u"more"_s, u"and more"_s}));
    QCOMPARE(f.monitor->stage(), Stage::Installing);
    // lines=120 moved the cursor to 121 though six lines came; a reply without a count moves it
    // by the lines carried.
    QVERIFY(f.shell.calls().at(1).script.contains(u"tail -n +121 "_s));
    QVERIFY(f.shell.calls().at(2).script.contains(u"tail -n +123 "_s));
}

void TestFirstBootMonitor::failureTexts_data()
{
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QString>("error");
    QTest::addRow("unit failed") << QStringList{u"unit=failed"_s, u"lines=0"_s} << QStringList{}
                                 << FirstBootMonitor::serviceFailedText();
    QTest::addRow("installed, no hub") << QStringList{u"installed=1"_s, u"unit=inactive"_s} << QStringList{}
                                       << FirstBootMonitor::recordedFinishedText();
    QTest::addRow("installer's own error first") << QStringList{u"unit=failed"_s} << QStringList{u"@@ERROR:Disk full@@"_s}
                                                 << u"Disk full"_s;
}

void TestFirstBootMonitor::failureTexts()
{
    QFETCH(QStringList, fields);
    QFETCH(QStringList, log);
    QFETCH(QString, error);
    Fixture f(1);
    f.finder.candidates = {candidate(u"127.0.0.1"_s)};
    f.shell.enqueue(cardReply(fields, log));
    f.shell.enqueue(cardReply(fields));
    f.park();
    f.start();
    QVERIFY(f.waitParked());
    QCOMPARE(f.monitor->progress()->errorText(), std::optional(error));
    QCOMPARE(f.monitor->stage(), Stage::Failed);
}

void TestFirstBootMonitor::hubJudgement_data()
{
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<bool>("hubOnComputer");
    QTest::addColumn<bool>("claimed");
    QTest::addColumn<Stage>("stage");
    QTest::addColumn<QString>("note");
    QTest::addColumn<int>("pairingReads");

    const QString simID = u"hub-7f3a9c"_s;
    QTest::addRow("on the Pi only") << QStringList{u"hub=1"_s, u"hubid="_s + simID} << QStringList{} << false << false
                                    << Stage::Installing << FirstBootMonitor::differentNetworksText() << 0;
    QTest::addRow("unclaimed, reported id") << QStringList{u"hub=1"_s, u"hubid="_s + simID} << QStringList{} << true << false
                                            << Stage::HubUp << QString() << 1;
    QTest::addRow("claimed, reported id") << QStringList{u"hub=1"_s, u"hubid="_s + simID} << QStringList{} << true << true
                                          << Stage::HubUp << QString() << 0;
    QTest::addRow("another id at the Pi's address") << QStringList{u"hub=1"_s, u"hubid=hub-other"_s} << QStringList{}
                                                    << true << false << Stage::Installing
                                                    << FirstBootMonitor::differentNetworksText() << 0;
    QTest::addRow("done, no report, unclaimed answers") << QStringList{} << QStringList{u"@@DONE@@"_s} << true << false
                                                        << Stage::HubUp << QString() << 1;
    QTest::addRow("installed, claimed hub without report") << QStringList{u"installed=1"_s} << QStringList{} << true << true
                                                           << Stage::Failed << QString() << 0;
}

void TestFirstBootMonitor::hubJudgement()
{
    QFETCH(QStringList, fields);
    QFETCH(QStringList, log);
    QFETCH(bool, hubOnComputer);
    QFETCH(bool, claimed);
    QFETCH(Stage, stage);
    QFETCH(QString, note);
    QFETCH(int, pairingReads);

    m_hub.setHubInfo(hubObject(m_hub.hubId(), claimed));
    Fixture f(hubOnComputer ? m_hub.port() : 1);
    f.finder.candidates = {candidate(u"127.0.0.1"_s)};
    f.shell.enqueue(cardReply(fields + QStringList{u"lines=0"_s}, log));
    f.shell.enqueue(cardReply(fields + QStringList{u"lines=0"_s}));
    f.park();
    QSignalSpy ended(f.monitor.get(), &FirstBootMonitor::watchEnded);
    f.start();
    if (stage == Stage::HubUp) {
        QVERIFY(ended.wait(10000));
        QCOMPARE(f.monitor->hubHost(), std::optional(u"127.0.0.1"_s));
        QCOMPARE(f.monitor->hubInfo()->hubId, m_hub.hubId());
        QVERIFY(!f.monitor->isWatching());
    } else {
        QVERIFY(f.waitParked());
    }
    QCOMPARE(f.monitor->stage(), stage);
    QCOMPARE(f.monitor->hubUnreachableNote().value_or(QString()), note);
    QCOMPARE(f.pairingReads.size(), pairingReads);
    if (pairingReads) {
        QCOMPARE(f.pairingReads.first(), std::optional(m_hub.hubId()));
        QCOMPARE(f.monitor->pairingCode(), std::optional(u"482913"_s));
    }
}

void TestFirstBootMonitor::waitingForHubThenNote()
{
    // The installer says it is done; the hub answers nobody for a while.
    m_hub.setHubInfo(hubObject(u"hub-new"_s, false));
    SimScript down;
    down.status = 503;
    down.body = "{}";
    m_hub.script("GET", u"api/v1/hub"_s, down);
    Fixture f(m_hub.port());
    f.finder.candidates = {candidate(u"127.0.0.1"_s)};
    f.shell.enqueue(cardReply({u"lines=1"_s}, {u"@@DONE@@"_s}));
    for (int i = 0; i < 40; ++i)
        f.shell.enqueue(cardReply({u"lines=1"_s}));
    QDateTime waitingFrom;
    QDateTime notedAt;
    connect(f.monitor.get(), &FirstBootMonitor::isWaitingForTheHubToComeBackChanged, this, [&] {
        if (f.monitor->isWaitingForTheHubToComeBack())
            waitingFrom = f.clock.now;
    });
    connect(f.monitor.get(), &FirstBootMonitor::hubUnreachableNoteChanged, this, [&] {
        if (f.monitor->hubUnreachableNote() == FirstBootMonitor::notEvenOnPiText()) {
            notedAt = f.clock.now;
            QVERIFY(!f.monitor->isWaitingForTheHubToComeBack());
            m_hub.clearScripts(); // the hub comes up
        }
    });
    QSignalSpy ended(f.monitor.get(), &FirstBootMonitor::watchEnded);
    f.start();
    QVERIFY(ended.wait(20000));
    QVERIFY(waitingFrom.isValid() && notedAt.isValid());
    QVERIFY(waitingFrom.msecsTo(notedAt) >= 90000);
    QVERIFY(waitingFrom.msecsTo(notedAt) < 100000);
    QCOMPARE(f.monitor->stage(), Stage::HubUp);
    QVERIFY(!f.monitor->hubUnreachableNote());
    QVERIFY(!f.monitor->isWaitingForTheHubToComeBack());
    QCOMPARE(f.pairingReads.size(), 1);
}

void TestFirstBootMonitor::householdHubNeverTaken()
{
    // A claimed hub is announced before the Pi boots; an unclaimed one announced then as well.
    m_hub.setHubInfo(hubObject(m_hub.hubId(), true));
    for (const bool claimed : {true, false}) {
        m_hub.setHubInfo(hubObject(m_hub.hubId(), claimed));
        Fixture f(m_hub.port());
        PiCandidate household = candidate(u"127.0.0.1"_s);
        household.hub = PiCandidate::HubPresence{m_hub.hubId(), u"Maple House"_s, claimed};
        f.finder.candidates = {household};
        f.monitor->setHubHints({u"127.0.0.1"_s});
        // The machine itself is no Pi of this card.
        f.shell.enqueue(statusReply({u"lines=0"_s}));
        f.start();
        const qsizetype probesBefore = m_hub.requestsTo("GET", u"api/v1/hub"_s).size();
        QVERIFY(waitUntil([&] { return m_hub.requestsTo("GET", u"api/v1/hub"_s).size() >= probesBefore + 3; }, 10000));
        QCOMPARE(f.monitor->stage(), Stage::LookingForPi);
        QVERIFY(!f.monitor->hubInfo());
        QVERIFY(f.pairingReads.isEmpty());
    }
}

void TestFirstBootMonitor::hubHintOfThisCard()
{
    // An unclaimed hub that was not announced when looking began ends the watch through a hint.
    m_hub.setHubInfo(hubObject(u"hub-new"_s, false));
    Fixture f(m_hub.port());
    f.monitor->setAnnouncedHubIDs({u"hub-7f3a9c"_s});
    f.start();
    f.monitor->setHubHints({QString(), u"127.0.0.1"_s, u"127.0.0.1"_s});
    QSignalSpy ended(f.monitor.get(), &FirstBootMonitor::watchEnded);
    QVERIFY(ended.wait(10000));
    QCOMPARE(f.monitor->stage(), Stage::HubUp);
    QCOMPARE(f.monitor->hubHost(), std::optional(u"127.0.0.1"_s));
    QCOMPARE(f.pairingReads, (QList<std::optional<QString>>{u"hub-new"_s}));
    QCOMPARE(f.monitor->pairingCode(), std::optional(u"482913"_s));
    QVERIFY(f.shell.calls().isEmpty());
}

void TestFirstBootMonitor::otherCardsHubNeverTaken_data()
{
    QTest::addColumn<QString>("machine");
    QTest::addColumn<QStringList>("reported");
    // The hub answers at the address of a machine that booted from another card.
    QTest::addRow("at that machine") << u"127.0.0.1"_s << QStringList{u"lines=0"_s};
    // The machine reported the hub's id as its own; the hub is announced at another address.
    QTest::addRow("its reported id") << u"other-pi.local"_s << QStringList{u"hub=1"_s, u"hubid=hub-new"_s, u"lines=0"_s};
}

void TestFirstBootMonitor::otherCardsHubNeverTaken()
{
    // An unclaimed hub comes up after looking began, while this card's Pi has not been found:
    // it belongs to a machine that carries another card's id, so it never ends the watch.
    QFETCH(QString, machine);
    QFETCH(QStringList, reported);
    m_hub.setHubInfo(hubObject(u"hub-new"_s, false));
    Fixture f(m_hub.port());
    f.finder.candidates = {candidate(machine)};
    f.shell.enqueue(statusReply(QStringList{u"ours=1"_s, u"card="_s + kOtherCardID} + reported));
    f.start();
    QVERIFY(waitUntil([&] { return f.shell.calls().size() == 1 && !f.monitor->isChecking(); }, 10000));
    f.monitor->setHubHints({u"127.0.0.1"_s});
    // Three more checks while looking.
    QSignalSpy checking(f.monitor.get(), &FirstBootMonitor::isCheckingChanged);
    QVERIFY(waitUntil([&] { return checking.count() >= 6 || f.monitor->stage() == Stage::HubUp; }, 10000));
    QCOMPARE(f.monitor->stage(), Stage::LookingForPi);
    QVERIFY(!f.monitor->hubInfo());
    QVERIFY(f.pairingReads.isEmpty());
    QCOMPARE(f.shell.calls().size(), 1);
}

void TestFirstBootMonitor::intervals()
{
    Fixture f(1);
    // The first value of each countdown, with how long looking had lasted when it began.
    QList<QPair<int, qint64>> starts;
    int last = 0;
    bool piShown = false;
    connect(f.monitor.get(), &FirstBootMonitor::secondsUntilNextCheckChanged, this, [&] {
        const int now = f.monitor->secondsUntilNextCheck();
        if (last == 0 && now > 0) {
            starts.append({now, f.monitor->waitingSince()->msecsTo(f.clock.now)});
            if (now == 30 && !piShown) {
                // The Pi turns up: it is found, then three polls in a row fail.
                piShown = true;
                f.finder.candidates = {candidate(u"10.0.0.9"_s)};
                f.shell.enqueue(cardReply({u"lines=0"_s}));
                f.shell.enqueue(cardReply({u"lines=0"_s}));
                for (int i = 0; i < 3; ++i)
                    f.shell.enqueue(ScriptedReply::exit(255, {u"ssh: connect to host 10.0.0.9 port 22: Connection timed out"_s}));
            }
            if (now == 10)
                f.monitor->stop();
        }
        last = now;
    });
    f.start();
    QVERIFY(waitUntil([&] { return !f.monitor->isWatching(); }, 20000));
    QList<int> seconds;
    for (const auto &[value, lookedFor] : std::as_const(starts)) {
        seconds.append(value);
        if (value != 5 && value != 10)
            QCOMPARE(value, lookedFor > 300000 ? 30 : 15);
    }
    // Looking: 15 s for the first 300 s, then 30; with the Pi: 5, and 10 once three polls failed.
    QCOMPARE(seconds.count(15), 20);
    QCOMPARE(seconds.mid(seconds.size() - 5), (QList<int>{30, 5, 5, 5, 10}));
    QVERIFY(!f.monitor->isSignedIn());
    QCOMPARE(f.monitor->stage(), Stage::Installing);

    // A countdown from 15 publishes every whole second down to 0.
    Fixture g(1);
    QList<int> values;
    connect(g.monitor.get(), &FirstBootMonitor::secondsUntilNextCheckChanged, this, [&] {
        values.append(g.monitor->secondsUntilNextCheck());
        if (values.last() == 0)
            g.monitor->stop();
    });
    g.start();
    QVERIFY(waitUntil([&] { return !g.monitor->isWatching(); }, 10000));
    QCOMPARE(values, (QList<int>{15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
}

void TestFirstBootMonitor::stopEndsLoopAndRuns()
{
    Fixture f(1);
    f.finder.candidates = {candidate(u"10.0.0.9"_s)};
    f.shell.enqueue(cardReply({u"lines=0"_s}));
    f.shell.enqueue(cardReply({u"lines=0"_s}));
    connect(f.monitor.get(), &FirstBootMonitor::secondsUntilNextCheckChanged, this, [&] {
        if (f.monitor->secondsUntilNextCheck() == 3)
            f.monitor->stop();
    });
    QSignalSpy ended(f.monitor.get(), &FirstBootMonitor::watchEnded);
    f.start();
    QVERIFY(ended.wait(10000));
    // The loop's last sleep has returned and found the loop gone: no further run.
    QTRY_COMPARE_WITH_TIMEOUT(f.clock.sleeping, 0, 5000);
    QCOMPARE(f.shell.calls().size(), 2);
    QCOMPARE(f.monitor->secondsUntilNextCheck(), 0);
    QVERIFY(!f.monitor->isChecking());

    // Stopped in the middle of a status run: the run ends with the loop.
    Fixture g(1);
    g.finder.candidates = {candidate(u"10.0.0.9"_s)};
    g.shell.enqueue(ScriptedReply::held({u"ours=1"_s}));
    g.start();
    QTRY_COMPARE_WITH_TIMEOUT(g.shell.runs().running(), 1, 5000);
    g.monitor->stop();
    QTRY_COMPARE_WITH_TIMEOUT(g.shell.runs().running(), 0, 5000);
    QVERIFY(!g.monitor->isChecking());
    QCOMPARE(g.monitor->stage(), Stage::LookingForPi);
    QVERIFY(!g.monitor->isSignedIn());
    // watch() resumes a stopped monitor.
    g.shell.enqueue(cardReply({u"lines=0"_s}));
    g.shell.enqueue(cardReply({u"lines=0"_s}));
    g.park();
    g.monitor->watch(makeCard(), g.finder.finder());
    QVERIFY(g.waitParked());
    QVERIFY(g.monitor->isSignedIn());
    g.monitor->stop();
}

void TestFirstBootMonitor::destroyEndsRuns()
{
    Fixture f(1);
    f.finder.candidates = {candidate(u"10.0.0.9"_s)};
    f.shell.enqueue(ScriptedReply::held({u"ours=1"_s}));
    f.start();
    QTRY_COMPARE_WITH_TIMEOUT(f.shell.runs().running(), 1, 5000);
    f.monitor.reset();
    QTRY_COMPARE_WITH_TIMEOUT(f.shell.runs().running(), 0, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(f.clock.sleeping, 0, 5000);
}

void TestFirstBootMonitor::pairingRetryAndRestart()
{
    // No code anywhere: the reader's problem is shown; no hub was accepted, so none is expected.
    Fixture none(1);
    none.pairingAnswer = {std::nullopt, u"The hub isn't running on that machine."_s};
    awaitTask(none.monitor->retryPairingCode());
    QCOMPARE(none.monitor->pairingCodeProblem(), std::optional(u"The hub isn't running on that machine."_s));
    QCOMPARE(none.pairingReads, (QList<std::optional<QString>>{std::nullopt}));

    Fixture f(1);
    f.finder.candidates = {candidate(u"10.0.0.9"_s)};
    f.shell.enqueue(cardReply({u"lines=1"_s}, {u"@@PAIRING:111222@@"_s}));
    f.shell.enqueue(cardReply({u"lines=1"_s}));
    f.park();
    f.start();
    QVERIFY(f.waitParked());
    QCOMPARE(f.monitor->pairingCode(), std::optional(u"111222"_s)); // printed by the installer
    f.monitor->stop();
    QTRY_COMPARE_WITH_TIMEOUT(f.shell.runs().holding(), 0, 5000);

    // A read that fails keeps the installer's code and shows no problem; one that works wins.
    f.pairingAnswer = {std::nullopt, u"The hub isn't running on that machine."_s};
    QSignalSpy checking(f.monitor.get(), &FirstBootMonitor::isCheckingChanged);
    awaitTask(f.monitor->retryPairingCode());
    QCOMPARE(checking.count(), 2);
    QCOMPARE(f.monitor->pairingCode(), std::optional(u"111222"_s));
    QVERIFY(!f.monitor->pairingCodeProblem());
    f.pairingAnswer = {u"482913"_s, std::nullopt};
    awaitTask(f.monitor->retryPairingCode());
    QCOMPARE(f.monitor->pairingCode(), std::optional(u"482913"_s));

    // Restarting the Pi drops the sign-in and looks for it again from now.
    const SSHInstaller::Target target = *f.monitor->target();
    f.clock.now = f.clock.now.addSecs(600);
    f.shell.enqueue(ScriptedReply::exit(255, {u"Connection to 10.0.0.9 closed by remote host."_s}));
    awaitTask(f.monitor->rebootPi(target));
    QVERIFY(f.shell.calls().last().script.contains(u"sudo -n reboot"_s));
    QCOMPARE(f.shell.calls().last().target.host, u"10.0.0.9"_s);
    QVERIFY(!f.monitor->isSignedIn());
    QVERIFY(!f.monitor->isChecking());
    QCOMPARE(f.monitor->stage(), Stage::LookingForPi);
    QCOMPARE(f.monitor->waitingSince(), std::optional(f.clock.now));
}

void TestFirstBootMonitor::pairingReadDuringTheLoopsLastRead()
{
    // The hub is up and the loop's last step, reading the pairing code, is under way when the
    // user asks for another read: the loop's read goes and the user's takes its place.
    m_hub.setHubInfo(hubObject(u"hub-new"_s, false));
    Fixture f(m_hub.port());
    f.holdPairingReads = true;
    QSignalSpy ended(f.monitor.get(), &FirstBootMonitor::watchEnded);
    f.start();
    f.monitor->setHubHints({u"127.0.0.1"_s});
    QVERIFY(waitUntil([&] { return f.heldPairingReads == 1; }, 10000));
    QCOMPARE(f.monitor->stage(), Stage::HubUp);
    QVERIFY(f.monitor->isChecking());
    QVERIFY(!f.monitor->isActing());

    f.monitor->retryPairingCode();
    QVERIFY(!f.monitor->isWatching());
    QCOMPARE(ended.count(), 1);
    QVERIFY(f.monitor->isActing());
    f.monitor->retryPairingCode(); // one read at a time
    QCOMPARE(f.pairingReads.size(), 2);
    QVERIFY(waitUntil([&] { return f.heldPairingReads == 1; }, 5000)); // the loop's read ended
    f.holdPairingReads = false;
    QVERIFY(waitUntil([&] { return !f.monitor->isActing(); }, 5000));
    QVERIFY(!f.monitor->isChecking());
    QCOMPARE(f.monitor->pairingCode(), std::optional(u"482913"_s));
    QCOMPARE(f.monitor->stage(), Stage::HubUp);
    QCOMPARE(ended.count(), 1);
}

void TestFirstBootMonitor::rerunTexts_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("output");
    QTest::addColumn<QString>("problem");
    QTest::addRow("started") << 0 << QStringList{} << QString();
    QTest::addRow("refused with words") << 1 << QStringList{u"  Failed to restart vantory-install.service: Access denied "_s, QString()}
                                        << u"Failed to restart vantory-install.service: Access denied"_s;
    QTest::addRow("refused, white space only") << 1 << QStringList{u"  "_s, QString()} << FirstBootMonitor::rerunFailedText();
}

void TestFirstBootMonitor::rerunTexts()
{
    QFETCH(int, status);
    QFETCH(QStringList, output);
    QFETCH(QString, problem);
    Fixture f(1);
    // Without a Pi nothing runs.
    f.monitor->rerunInstall();
    QVERIFY(f.shell.calls().isEmpty());

    f.finder.candidates = {candidate(u"10.0.0.9"_s)};
    f.shell.enqueue(cardReply({u"unit=failed"_s, u"lines=0"_s}));
    f.shell.enqueue(cardReply({u"unit=failed"_s, u"lines=0"_s}));
    f.park();
    f.start();
    QVERIFY(f.waitParked());
    QCOMPARE(f.monitor->stage(), Stage::Failed);
    f.monitor->stop();
    f.shell.enqueue(ScriptedReply::exit(status, output));
    QSignalSpy checking(f.monitor.get(), &FirstBootMonitor::isCheckingChanged);
    f.monitor->rerunInstall();
    QVERIFY(waitUntil([&] { return checking.count() == 2; }, 5000));
    QVERIFY(f.shell.calls().last().script.contains(u"rm -f /var/lib/vantory/installed"_s));
    QCOMPARE(f.monitor->actionProblem().value_or(QString()), problem);
    QCOMPARE(f.monitor->stage(), status == 0 ? Stage::Installing : Stage::Failed);
    QCOMPARE(bool(f.monitor->progress()->errorText()), status != 0);
}

void TestFirstBootMonitor::statusReadBeforeARestartIsDropped_data()
{
    QTest::addColumn<bool>("restartPi"); // otherwise the install is started again
    QTest::addColumn<Stage>("stage");
    QTest::addColumn<QString>("errorText");
    QTest::addRow("install started again") << false << Stage::Installing << QString();
    QTest::addRow("Pi restarted") << true << Stage::LookingForPi << FirstBootMonitor::serviceFailedText();
}

void TestFirstBootMonitor::statusReadBeforeARestartIsDropped()
{
    QFETCH(bool, restartPi);
    QFETCH(Stage, stage);
    QFETCH(QString, errorText);
    Fixture f(1);
    f.finder.candidates = {candidate(u"10.0.0.9"_s)};
    f.shell.enqueue(cardReply({u"unit=failed"_s, u"lines=0"_s}));
    // The next status read is under way when the user starts the install or the Pi again, and
    // it still tells of the failed run.
    ScriptedReply stale = cardReply({u"unit=failed"_s, u"lines=0"_s});
    stale.holds = true;
    f.shell.enqueue(stale);
    f.start();
    QVERIFY(f.waitParked());
    QCOMPARE(f.monitor->stage(), Stage::Failed);

    // The loop's own read holds no action back.
    QVERIFY(f.monitor->isChecking());
    QVERIFY(!f.monitor->isActing());
    const qsizetype calls = f.shell.calls().size();
    f.shell.enqueue(ScriptedReply::ok());
    if (restartPi)
        f.monitor->rebootPi(*f.monitor->target());
    else
        f.monitor->rerunInstall();
    QVERIFY(f.monitor->isActing());
    // One action at a time: the others asked for meanwhile do nothing.
    f.monitor->rerunInstall();
    f.monitor->rebootPi(*f.monitor->target());
    f.monitor->retryPairingCode();
    QCOMPARE(f.shell.calls().size(), calls + 1);
    QVERIFY(f.pairingReads.isEmpty());
    QVERIFY(waitUntil([&] { return f.monitor->stage() == stage; }, 5000));
    // The action has run; the loop's read is still under way, so the status row still spins.
    QVERIFY(!f.monitor->isActing());
    QVERIFY(f.monitor->isChecking());
    // The new run's status, read by the next check; a restarted Pi is looked for afresh.
    if (!restartPi)
        f.shell.enqueue(cardReply({u"unit=activating"_s, u"lines=0"_s}));
    f.park();
    f.shell.runs().release();
    QVERIFY(waitUntil([&] { return f.shell.runs().holding() == 1 && f.shell.runs().pending() == 0; }, 10000));
    QCOMPARE(f.monitor->stage(), stage);
    QCOMPARE(f.monitor->progress()->errorText().value_or(QString()), errorText);
}

void TestFirstBootMonitor::hubProbeAcrossARerunIsDropped()
{
    // The hub port takes connections and never answers, so the probe after a status read is
    // still under way when the install is started again.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    QList<QTcpSocket *> probes;
    bool holding = true;
    connect(&silent, &QTcpServer::newConnection, &silent, [&] {
        QTcpSocket *probe = silent.nextPendingConnection();
        probes.append(probe);
        if (!holding)
            probe->abort();
    });
    Fixture f(silent.serverPort(), 600.0);
    f.finder.candidates = {candidate(u"127.0.0.1"_s)};
    f.shell.enqueue(cardReply({u"unit=failed"_s, u"lines=0"_s}));
    // The next status still tells of the failed run: recorded as installed, no hub.
    ScriptedReply stale = cardReply({u"installed=1"_s, u"unit=inactive"_s, u"lines=0"_s});
    stale.holds = true;
    f.shell.enqueue(stale);
    f.start();
    QVERIFY(f.waitParked());
    QCOMPARE(f.monitor->stage(), Stage::Failed);
    f.shell.runs().release();
    QVERIFY(waitUntil([&] { return probes.size() == 1; }, 10000));

    f.shell.enqueue(ScriptedReply::ok());
    f.monitor->rerunInstall();
    QVERIFY(waitUntil([&] { return f.monitor->stage() == Stage::Installing; }, 5000));
    f.park();
    // The probe ends without an answer (the network manager's retry too).
    holding = false;
    for (QTcpSocket *probe : std::as_const(probes))
        probe->abort();
    QVERIFY(waitUntil([&] { return f.shell.runs().holding() == 1 && f.shell.runs().pending() == 0; }, 10000));
    QCOMPARE(f.monitor->stage(), Stage::Installing);
    QCOMPARE(f.monitor->progress()->errorText(), std::nullopt);
}

void TestFirstBootMonitor::startingRules()
{
    Fixture f(1);
    // In CardIn, watch() only stores.
    f.monitor->watch(makeCard(), f.finder.finder());
    QVERIFY(!f.monitor->isWatching());
    QCOMPARE(f.finder.starts, 0);
    f.monitor->beginLooking();
    QVERIFY(f.monitor->isWatching());
    QCOMPARE(f.finder.starts, 1);
    QVERIFY(f.monitor->waitingSince());
    // A second call changes nothing and starts no second loop.
    f.monitor->beginLooking();
    QCOMPARE(f.finder.starts, 1);
    f.monitor->stop();
    QVERIFY(!f.monitor->isWatching());
    // A finder that is gone is not called; the monitor still probes hints.
    f.finder.gone = true;
    f.monitor->watch(makeCard(), f.finder.finder());
    QVERIFY(f.monitor->isWatching());
    QCOMPARE(f.finder.starts, 1);
    f.monitor->stop();
}

void TestFirstBootMonitor::claimedPiNotTaken_data()
{
    QTest::addColumn<bool>("byAddress"); // otherwise the finder saw the claimed hub's id answer there
    QTest::addColumn<bool>("refuses");   // otherwise it answers with its own first-boot log
    QTest::addRow("at a claimed hub's address, refusing") << true << true;
    QTest::addRow("answering with a claimed hub's id, refusing") << false << true;
    QTest::addRow("at a claimed hub's address, its own first-boot log") << true << false;
}

void TestFirstBootMonitor::claimedPiNotTaken()
{
    // 10.0.0.5 is the Pi of a hub this computer claimed earlier; 10.0.0.9, where this card's Pi
    // will be, does not answer yet.
    QFETCH(bool, byAddress);
    QFETCH(bool, refuses);
    Fixture f(1);
    PiCandidate claimedPi = candidate(u"10.0.0.5"_s, PiCandidate::Evidence::raspberryPiHardware | PiCandidate::Evidence::sshOpen);
    KnownHub hub;
    hub.hubID = u"hub-kitchen"_s;
    hub.name = u"Kitchen"_s;
    hub.host = byAddress ? u"10.0.0.5"_s : u"kitchen.local"_s;
    if (!byAddress)
        claimedPi.hub = PiCandidate::HubPresence{hub.hubID, hub.name, true};
    f.finder.candidates = {claimedPi, candidate(u"10.0.0.9"_s)};
    f.monitor->setClaimedHubs({hub});
    SDPreparedCard card = makeCard();
    const QString notYet = u"ssh: connect to host 10.0.0.9 port 22: Connection refused"_s;
    const QString denied = u"pi@10.0.0.5: Permission denied (publickey).\n"_s;
    if (refuses) {
        f.shell.enqueue(ScriptedReply::exit(255, {notYet})); // pi on 10.0.0.9
        f.shell.enqueue(ScriptedReply::exit(255, {notYet})); // ubuntu on 10.0.0.9
        f.shell.enqueue(ScriptedReply::exit(255, {denied})); // pi on 10.0.0.5
        f.shell.enqueue(ScriptedReply::exit(255, {denied})); // ubuntu on 10.0.0.5
    } else {
        // A card handed on without an id: any first-boot log would do, but not the claimed Pi's.
        card.installID.reset();
        f.shell.enqueue(ScriptedReply::exit(255, {notYet}));
        f.shell.enqueue(ScriptedReply::exit(255, {notYet}));
        f.shell.enqueue(statusReply({u"ours=1"_s, u"card="_s + kOtherCardID, u"lines=0"_s}));
    }
    bool problemShown = false;
    connect(f.monitor.get(), &FirstBootMonitor::signInProblemChanged, this, [&] { problemShown = true; });
    f.park();
    f.start(card);
    QVERIFY(f.waitParked());
    // The card's Pi is looked for first; the claimed one is never named, nor taken.
    QCOMPARE(f.shell.calls().first().target.host, u"10.0.0.9"_s);
    QVERIFY(!problemShown);
    QCOMPARE(f.monitor->stage(), Stage::LookingForPi);
    QVERIFY(!f.monitor->isSignedIn());
    QVERIFY(!f.monitor->piHost());
    f.monitor->stop();
}

void TestFirstBootMonitor::forgetWhileLookingTriesAtOnce()
{
    // The finder's sweeps take 20 s; the Pi answers with a changed identity key.
    Fixture f(1);
    f.finder.clock = &f.clock;
    f.finder.sweepFor = 20s;
    f.finder.candidates = {candidate(u"10.0.0.5"_s)};
    f.shell.enqueue(ScriptedReply::exit(255, {u"@    WARNING: REMOTE HOST IDENTIFICATION HAS CHANGED!     @"_s,
                                              u"Host key verification failed."_s}));
    f.park();
    f.start();
    QVERIFY(waitUntil([&] { return f.monitor->hostKeyChanged() && f.monitor->secondsUntilNextCheck() == 10; }, 10000));
    QCOMPARE(f.shell.calls().size(), 1);

    // Pressed while the countdown runs. The clock stands still while the key is forgotten.
    f.clock.paused = true;
    awaitTask(f.monitor->forgetChangedHostKeys());
    QVERIFY(!f.monitor->hostKeyChanged());
    QVERIFY(!f.monitor->signInProblem());
    const QDateTime forgotAt = f.clock.now;
    QDateTime triedAt;
    connect(&f.shell.runs(), &ScriptedRuns::runningChanged, this, [&] {
        if (!triedAt.isValid() && f.shell.runs().running() > 0)
            triedAt = f.clock.now;
    });
    f.clock.paused = false;
    QVERIFY(f.waitParked());
    // The next sign-in started within a second, without waiting for another sweep.
    QVERIFY2(forgotAt.msecsTo(triedAt) < 1000, qPrintable(QString::number(forgotAt.msecsTo(triedAt))));
    QCOMPARE(f.shell.calls().size(), 2);
    QCOMPARE(f.shell.calls().last().target.host, u"10.0.0.5"_s);
    f.monitor->stop();
}

void TestFirstBootMonitor::forgetWithTheHubUpReadsTheCodeAgain()
{
    // The card's hub comes up as announced; the pairing-code read meets a changed identity key.
    m_hub.setHubInfo(hubObject(u"hub-new"_s, false));
    Fixture f(m_hub.port());
    const QString changed = SSHInstaller::changedHostKeyMessage({u"10.0.0.9"_s}, false);
    f.pairingAnswer = {std::nullopt, changed, std::nullopt, SSHInstaller::ChangedHostKeys{{u"10.0.0.9"_s}}};
    QSignalSpy ended(f.monitor.get(), &FirstBootMonitor::watchEnded);
    f.start();
    f.monitor->setHubHints({u"127.0.0.1"_s});
    QVERIFY(ended.wait(10000));
    QCOMPARE(f.monitor->stage(), Stage::HubUp);
    QCOMPARE(f.pairingReads.size(), 1);
    // The changed key is said once, as the sign-in problem with its reset; the code's own note
    // does not repeat it.
    QVERIFY(f.monitor->hostKeyChanged());
    QCOMPARE(f.monitor->changedHostKeys().hosts, QStringList{u"10.0.0.9"_s});
    QCOMPARE(f.monitor->signInProblem(), std::optional(changed));
    QCOMPARE(f.monitor->pairingCodeProblem(), std::nullopt);

    // Forgetting the key reads the code again at once.
    f.pairingAnswer = {u"482913"_s, std::nullopt};
    awaitTask(f.monitor->forgetChangedHostKeys());
    QCOMPARE(f.pairingReads.size(), 2);
    QCOMPARE(f.monitor->pairingCode(), std::optional(u"482913"_s));
    QVERIFY(!f.monitor->signInProblem());
    QVERIFY(!f.monitor->isActing());
}

QTEST_GUILESS_MAIN(TestFirstBootMonitor)
#include "tst_firstbootmonitor.moc"
