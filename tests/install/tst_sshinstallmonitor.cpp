// The SSH install monitor against scripted status runs and the hub simulator on a
// free loopback port: identity, sign-in problems, the unit, the log cursor and
// restarts, the hub checks with their notes, the pairing read, the actions, and
// the watch loop's countdown, stop and end.
#include "coroutines.h"
#include "hubsim.h"

#include "install/remoteshellfake.h"
#include "install/sshinstallmonitor.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;
using Stage = SSHInstallMonitor::Stage;

namespace {

const QString kID = QStringLiteral("1b4e28ba-2fa1-41d2-883f-0016d3cca427");
const QString kHost = QStringLiteral("127.0.0.1");

// A status report as the script prints it.
ScriptedReply report(QStringList head, QStringList log = {})
{
    // The head holds the key=value lines about the machine and the unit. The marker must stand
    // between them and the log, because the monitor tells the two parts apart by it.
    QStringList lines = head;
    lines << SSHInstallMonitor::kMarker << log;
    return ScriptedReply::ok(lines);
}

ScriptedReply verified(QStringList more = {}, QStringList log = {})
{
    // The id equals the one watch() hands to begin(), so this report passes the identity check.
    // Extra head lines such as "hub=1" go before the marker, log lines after it.
    return report(QStringList{"id=" + kID, "unit=active"} + more, log);
}

ScriptedReply timedOut()
{
    // Status 255 is what ssh itself returns when the connection fails. A remote command that ran
    // would bring its own status.
    ScriptedReply reply = ScriptedReply::exit(255, {"ssh: connect to host 127.0.0.1 port 22: Connection timed out"});
    return reply;
}

quint16 deadPort()
{
    // Port 0 lets the system pick a free port. The return value is read before the server is
    // destroyed, so the caller gets the number of a port where nothing listens any more and a hub
    // probe is refused.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort(); // closed when the server goes
}

// Everything one monitor needs, with the SSH jobs recorded.
struct Rig
{
    ScriptedRemoteShell shell;
    QStringList reads;  // "host|user|expected" of every pairing read
    QStringList forgot; // hosts whose keys were forgotten
    // The pairing read succeeds with this code unless a test replaces the answer before its check.
    PairingCodeReader::Outcome readAnswer{QString("73519046"), std::nullopt, QString(kHost), {}};
    // The values are whether the relaunch worked, the problem text if it didn't, and whether the
    // host key had changed.
    SSHInstaller::RelaunchOutcome relaunchAnswer{true, std::nullopt, false};
    int relaunches = 0;
    // A fixed start that moves only when a test moves it, so limits in seconds can be tested on
    // the exact second.
    QDateTime now = QDateTime(QDate(2026, 5, 1), QTime(12, 0), Qt::UTC);
    std::unique_ptr<HubSim> hub;
    // Declared last so that it is destroyed first: the monitor holds a pointer to shell and
    // callbacks that use this Rig, and both must outlive it.
    std::unique_ptr<SSHInstallMonitor> monitor;

    // Without a hub the probe goes to a closed port, so the hub can't be found from this computer.
    // With fakeClock false the monitor keeps its own clock, which the loop tests use.
    explicit Rig(SSHInstallMonitor::Timing timing = {}, bool fakeClock = true, bool withHub = false)
    {
        if (withHub) {
            hub = std::make_unique<HubSim>();
            hub->start(QHostAddress::LocalHost, 0);
            // The port is known only after start(), and the monitor takes its timing when it is
            // built, so this has to come before make_unique below.
            timing.hubPort = hub->port();
        } else {
            timing.hubPort = deadPort();
        }
        SSHInstallMonitor::Services services;
        services.shell = &shell;
        // The answer is looked up at each call, so a test can let the first relaunch fail and the
        // second succeed on the same monitor.
        services.relaunch = [this](SSHInstaller::Target, QPointer<QObject>) -> QCoro::Task<SSHInstaller::RelaunchOutcome> {
            ++relaunches;
            co_return relaunchAnswer;
        };
        services.forgetHostKeys = [this](QStringList hosts) -> QCoro::Task<void> {
            forgot << hosts;
            co_return;
        };
        services.readPairingCode = [this](QString host, std::optional<QString> user, std::optional<QString> expected,
                                          QPointer<QObject>) -> QCoro::Task<PairingCodeReader::Outcome> {
            reads << host + "|" + user.value_or("") + "|" + expected.value_or("");
            co_return readAnswer;
        };
        monitor = std::make_unique<SSHInstallMonitor>(services, timing);
        if (fakeClock)
            monitor->setClock([this] { return now; });
    }

    void setHub(const QString &id, bool claimed)
    {
        // Starts from what the simulator already reports and replaces two fields, so the rest of
        // the answer stays complete.
        QJsonObject info = hub->hubInfo();
        info.insert("hubId", id);
        info.insert("claimed", claimed);
        hub->setHubInfo(info);
    }

    // begin() without a loop: the tests call check() themselves.
    void watch(std::optional<QString> hostName = std::nullopt)
    {
        PendingPiInstall install{kHost, "pi", hostName, QString("Raspberry Pi 5"), kID, now};
        // The install stays set after stop(), which is what lets a later check() work without a
        // running loop.
        monitor->begin(install);
        monitor->stop();
    }

    void check(ScriptedReply reply)
    {
        // Replies are used in the order they were queued. When a pass asks two hosts, the test
        // queues the first host's reply itself and hands the second one to this method.
        shell.enqueue(std::move(reply));
        awaitTask(monitor->check());
    }
};

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row. Each run builds its own Rig, so no monitor state
// passes from one row or test to the next.
class TestSSHInstallMonitor : public QObject
{
    Q_OBJECT

private slots:
    void identity_data();
    void identity();
    void unreachableOnTheThirdCheck();
    void refusedKey();
    void changedKeyIsForgottenAlone();
    void unit_data();
    void unit();
    void restartsAndCursor();
    void hubOnThePiOnly();
    void finishedWithoutHub();
    void otherHubWhileSSHFails_data();
    void otherHubWhileSSHFails();
    void hubUp_data();
    void hubUp();
    void logFollowedAfterHubUp_data();
    void logFollowedAfterHubUp();
    void tryAgain();
    void loopChecksNowAndStops();
    void loopEndsWithHubAndMonitor();
    void loopFollowsTheLogAfterHubUp();
};

void TestSSHInstallMonitor::identity_data()
{
    QTest::addColumn<QString>("idLine");
    // Only the first group differs from kID, so comparing just the end of the id would wrongly
    // accept this machine.
    QTest::addRow("another id") << "id=0c7e0000-2fa1-41d2-883f-0016d3cca427";
    // A machine that reports no id at all must be treated like one with the wrong id.
    QTest::addRow("no id") << "";
}

void TestSSHInstallMonitor::identity()
{
    QFETCH(QString, idLine);
    Rig rig;
    // The host name adds raspberrypi.local as a second candidate next to the address, so each pass
    // here needs two replies.
    rig.watch(QString("raspberrypi"));
    // The address answers as another machine; the Pi's .local name times out.
    rig.shell.enqueue(report({idLine, "unit=active"}, {"line"}));
    rig.check(timedOut());
    QVERIFY(rig.monitor->identityProblem());
    QVERIFY(rig.monitor->identityProblem()->startsWith(kHost + " is answering, but it isn't the machine"));
    QVERIFY(rig.monitor->identityProblem()->endsWith("under \"Found on your network\" when it finishes."));
    QVERIFY(!rig.monitor->isSignedIn());
    // The wrong machine did send a log line. It must not get into the install's log.
    QVERIFY(rig.monitor->progress()->log().isEmpty());
    // Next check: the .local name answers rightly; the problem goes and it is watched from now on.
    rig.shell.enqueue(report({idLine, "unit=active"}));
    rig.check(verified({"lines=1"}, {"first line"}));
    QCOMPARE(rig.monitor->identityProblem(), std::nullopt);
    QVERIFY(rig.monitor->isSignedIn());
    QCOMPARE(rig.monitor->piHost(), std::optional<QString>("raspberrypi.local"));
    QCOMPARE(rig.monitor->progress()->log(), QStringList{"first line"});
    // The verified name has moved to the front, ahead of the address that was asked first until
    // now.
    QCOMPARE(rig.monitor->candidateHosts(), QStringList({"raspberrypi.local", kHost}));
}

void TestSSHInstallMonitor::unreachableOnTheThirdCheck()
{
    Rig rig;
    rig.watch();
    // Starts from a signed-in state, so the loop below shows that two timeouts in a row don't take
    // it away.
    rig.check(verified());
    QVERIFY(rig.monitor->isSignedIn());
    for (int i = 0; i < 2; ++i) {
        rig.check(timedOut());
        QVERIFY(rig.monitor->isSignedIn());
        QCOMPARE(rig.monitor->signInProblem(), std::nullopt);
    }
    // The third timeout in a row is the one that counts: the sign-in is dropped and the problem is
    // shown.
    rig.check(timedOut());
    QVERIFY(!rig.monitor->isSignedIn());
    QVERIFY(rig.monitor->signInProblem().value_or("").startsWith("Corvel can't reach 127.0.0.1 at the moment"));
    // One verified check starts the count again.
    rig.check(verified());
    QCOMPARE(rig.monitor->signInProblem(), std::nullopt);
    // Two timeouts after the verified check stay below the limit of three. Had the earlier three
    // still counted, the problem would be back at once.
    rig.check(timedOut());
    rig.check(timedOut());
    QCOMPARE(rig.monitor->signInProblem(), std::nullopt);
}

void TestSSHInstallMonitor::refusedKey()
{
    Rig rig;
    rig.watch();
    // The capitals show that the match on ssh's text ignores case. Unlike a timeout, a refused key
    // is reported on the first check.
    rig.check(ScriptedReply::exit(255, {"pi@127.0.0.1: PERMISSION DENIED (publickey)."}));
    QCOMPARE(rig.monitor->signInProblem(),
             std::optional<QString>("127.0.0.1 is there, but it won't let Corvel in as “pi” any more, so the install log "
                                    "can't be read. The key Corvel left on it during the sign-in has been removed or "
                                    "replaced since.\n\nNothing is stuck: the install runs on the Pi, not from this "
                                    "computer, and this screen still notices when the hub comes up."));
    QVERIFY(!rig.monitor->hostKeyChanged());
}

void TestSSHInstallMonitor::changedKeyIsForgottenAlone()
{
    Rig rig;
    rig.watch(QString("raspberrypi"));
    // This reply is for the address, which is asked first. The changed key below therefore belongs
    // to raspberrypi.local.
    rig.shell.enqueue(timedOut());
    rig.check(ScriptedReply::exit(255, {"@@@ WARNING: REMOTE HOST IDENTIFICATION HAS CHANGED! @@@",
                                        "Host key verification failed."}));
    QVERIFY(rig.monitor->hostKeyChanged());
    // The message names the one host whose key changed, not the other candidate that merely timed
    // out.
    QCOMPARE(rig.monitor->signInProblem(), std::optional(SSHInstaller::changedHostKeyMessage({"raspberrypi.local"}, false)));
    awaitTask(rig.monitor->forgetKeyAndCheck());
    // Forgetting the address's key as well would throw away a recorded key that nothing had
    // contradicted.
    QCOMPARE(rig.forgot, QStringList{"raspberrypi.local"});
    QVERIFY(!rig.monitor->hostKeyChanged());
    QCOMPARE(rig.monitor->signInProblem(), std::nullopt);
}

void TestSSHInstallMonitor::unit_data()
{
    QTest::addColumn<QStringList>("states");
    QTest::addColumn<bool>("fails");
    // Two inactive reports with an active one between them don't count as two in a row, so the
    // install goes on.
    QTest::addRow("inactive then active") << QStringList{"inactive", "active", "inactive"} << false;
    QTest::addRow("inactive twice") << QStringList{"inactive", "inactive"} << true;
    // An empty state stands for a report without a unit line, meaning the unit is no longer known.
    // It too needs two reports in a row.
    QTest::addRow("gone twice") << QStringList{"", ""} << true;
    // A failed unit is final, so one report is enough.
    QTest::addRow("failed") << QStringList{"failed"} << true;
}

void TestSSHInstallMonitor::unit()
{
    QFETCH(QStringList, states);
    QFETCH(bool, fails);
    Rig rig;
    rig.watch();
    for (const QString &state : states)
        rig.check(report({"id=" + kID, state.isEmpty() ? QString() : "unit=" + state}));
    // The error text and the stage must agree: a Failed stage has a text, an Installing one has
    // none.
    QCOMPARE(rig.monitor->progress()->errorText().has_value(), fails);
    QCOMPARE(rig.monitor->stage(), fails ? Stage::Failed : Stage::Installing);
    // The row "failed" is left out because a unit that reports failure gets a different sentence
    // from one that stopped or vanished.
    if (fails && states.first() != "failed")
        QVERIFY(rig.monitor->progress()->errorText()->startsWith("The install stopped before it finished."));
}

void TestSSHInstallMonitor::restartsAndCursor()
{
    Rig rig;
    rig.watch();
    // Each "=== Vantory install" line opens a new run. The first run ends in an error, which the
    // second must not inherit.
    const QStringList log{"=== Vantory install: first run", "@@STEP:download@@", "@@ERROR:no network@@",
                          "=== Vantory install: second run", "@@STEP:download@@", "fetched"};
    // The report says the log has 120 lines but brings only six. The cursor follows the reported
    // count, so the next line to read is 121 and not 7.
    rig.check(verified({"lines=120"}, log));
    QCOMPARE(rig.monitor->installRuns(), 2);
    QCOMPARE(rig.monitor->nextLogLine(), 121);
    // The second run starts from a clean checklist: the first run's error is gone.
    QCOMPARE(rig.monitor->progress()->errorText(), std::nullopt);
    QCOMPARE(rig.monitor->stage(), Stage::Installing);
    QCOMPARE(rig.monitor->progress()->log(), QStringList({log[0], log[3], log[5]})); // markers are not log text
    QVERIFY(rig.shell.calls().last().script.contains("tail -n +1 "));
    rig.check(verified({}, {"one", "two"}));
    // The cursor stood at 121 and two lines came, so 121 + 2 = 123.
    QCOMPARE(rig.monitor->nextLogLine(), 123); // no count: grows by the lines received
    // The script was written before its reply arrived, so it asks from 121, the cursor left by the
    // first check.
    QVERIFY(rig.shell.calls().last().script.contains("tail -n +121 "));
}

void TestSSHInstallMonitor::hubOnThePiOnly()
{
    Rig rig;
    rig.watch();
    // The Pi says its own hub answers while the probe from this computer hits the closed port.
    // Those two facts together bring up the network note.
    rig.check(verified({"hub=1", "hubid=hub-1"}));
    // The text names port 8420 although the rig's probe uses another port.
    QCOMPARE(rig.monitor->hubUnreachableNote(),
             std::optional<QString>("The hub is running on the Pi and answering there, but this computer can't reach it "
                                    "on port 8420. The Pi and this computer are probably on different networks — a guest "
                                    "Wi-Fi, or one of them on a VPN."));
    QVERIFY(!rig.monitor->isWaitingForTheHubToComeBack());
    QCOMPARE(rig.monitor->stage(), Stage::Installing);
}

void TestSSHInstallMonitor::finishedWithoutHub()
{
    SSHInstallMonitor::Timing timing;
    // The grace period is how long a finished install may go without an answering hub before the
    // note replaces the waiting state.
    timing.hubGrace = 90s;
    Rig rig(timing);
    rig.watch();
    // The end marker is seen at 12:00:00 on the fake clock, and the grace period is measured from
    // there.
    rig.check(verified({}, {"@@DONE@@"}));
    QVERIFY(rig.monitor->progress()->isFinished());
    QVERIFY(rig.monitor->isWaitingForTheHubToComeBack());
    QCOMPARE(rig.monitor->hubUnreachableNote(), std::nullopt);
    // At 12:01:29 one second of the 90 is left, so the monitor still waits.
    rig.now = rig.now.addSecs(89);
    rig.check(verified());
    QVERIFY(rig.monitor->isWaitingForTheHubToComeBack());
    // At 12:01:30 the full 90 seconds have passed. The limit itself already counts as over.
    rig.now = rig.now.addSecs(1);
    rig.check(verified());
    QVERIFY(!rig.monitor->isWaitingForTheHubToComeBack());
    QVERIFY(rig.monitor->hubUnreachableNote().value_or("").startsWith("The install finished, but the hub still isn't answering"));
}

void TestSSHInstallMonitor::otherHubWhileSSHFails_data()
{
    QTest::addColumn<QString>("reportedID"); // what an earlier verified poll said the Pi's hub is
    QTest::addColumn<bool>("claimed");
    // Whether the hub found at the address is taken for the Pi's own although ssh can't confirm
    // it.
    QTest::addColumn<bool>("counts");
    // With no id to compare, a hub that somebody has already claimed may be a different one, so it
    // is not accepted.
    QTest::addRow("claimed, none reported") << "" << true << false;
    QTest::addRow("unclaimed, none reported") << "" << false << true;
    // A known id decides before the claim state does: this hub is unclaimed but carries the wrong
    // id.
    QTest::addRow("another id reported") << "hub-mine" << false << false;
    // The matching id is enough, even though the hub is claimed.
    QTest::addRow("its id reported, claimed") << "hub-other" << true << true;
    // A "hubid=" the status script cannot print names no hub: as if none was reported.
    QTest::addRow("a reported id that is no plain name") << "hub mine" << false << true;
}

void TestSSHInstallMonitor::otherHubWhileSSHFails()
{
    QFETCH(QString, reportedID);
    QFETCH(bool, claimed);
    QFETCH(bool, counts);
    Rig rig({}, true, true);
    rig.setHub("hub-other", claimed);
    rig.watch();
    // An earlier report is needed to give the monitor an id, and the hub must be away during it,
    // or that check would already settle the stage.
    if (!reportedID.isEmpty()) {
        // The hub answered on the Pi only then (the probe was refused on another port).
        const quint16 port = rig.hub->port();
        rig.hub.reset();
        rig.check(verified({"hub=1", "hubid=" + reportedID}));
        // The new simulator has to take the same port, because the monitor's hub port was fixed
        // when the Rig was built. It also starts with its own default answer, so the id and claim
        // state are set again below.
        rig.hub = std::make_unique<HubSim>();
        QVERIFY(rig.hub->start(QHostAddress::LocalHost, port));
        rig.setHub("hub-other", claimed);
    }
    rig.check(timedOut());
    QCOMPARE(rig.monitor->stage(), counts ? Stage::HubUp : Stage::Installing);
    QCOMPARE(rig.monitor->hubInfo().has_value(), counts);
    // The pairing code is read only for an accepted hub that still needs claiming.
    QCOMPARE(rig.reads.size(), counts && !claimed ? 1 : 0);
}

void TestSSHInstallMonitor::hubUp_data()
{
    QTest::addColumn<bool>("claimed");
    QTest::addColumn<bool>("readWorks");
    QTest::addRow("claimed") << true << true;
    QTest::addRow("unclaimed, code read") << false << true;
    QTest::addRow("unclaimed, code from the log") << false << false;
}

void TestSSHInstallMonitor::hubUp()
{
    QFETCH(bool, claimed);
    QFETCH(bool, readWorks);
    Rig rig({}, true, true);
    rig.setHub("hub-1", claimed);
    // Replaced before the check, because the code is read as part of the pass that finds the hub.
    if (!readWorks)
        rig.readAnswer = PairingCodeReader::Outcome{std::nullopt, QString("no code"), std::nullopt, {}};
    rig.watch();
    // Watching starts after begin(), so the count below covers only the change made by the check.
    QSignalSpy stage(rig.monitor.get(), &SSHInstallMonitor::stageChanged);
    // The log carries a pairing code of its own, so both sources are available and the test can
    // tell which one is used.
    rig.check(verified({"hub=1", "hubid=hub-1"}, {"@@PAIRING:111222@@"}));
    QCOMPARE(rig.monitor->stage(), Stage::HubUp);
    QCOMPARE(stage.size(), 1);
    QCOMPARE(rig.monitor->hubHost(), std::optional(kHost));
    QCOMPARE(rig.monitor->hubInfo()->hubId, QString("hub-1"));
    // A claimed hub has no use for a pairing code, so none may be read.
    if (claimed) {
        QVERIFY(rig.reads.isEmpty());
        return;
    }
    QCOMPARE(rig.reads, QStringList{kHost + "|pi|hub-1"});
    // The code read over SSH wins over the one in the log. If that read fails, 111222 from the log
    // is used, and no problem is shown because a code is there.
    QCOMPARE(rig.monitor->pairingCode(), std::optional<QString>(readWorks ? "73519046" : "111222"));
    QCOMPARE(rig.monitor->pairingCodeProblem(), std::nullopt);
}

// The hub answers while the install still runs: the log is read on until it ends, fails or the
// time to follow it runs out, and the hub stays claimable throughout.
void TestSSHInstallMonitor::logFollowedAfterHubUp_data()
{
    QTest::addColumn<QList<ScriptedReply>>("after"); // the reads once the hub is up
    QTest::addColumn<qint64>("secondsLater");        // the clock moved on before the last read
    QTest::addColumn<bool>("finished");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("capabilities");
    // Whether the monitor still wants to read the log after the last reply.
    QTest::addColumn<bool>("follows");
    const QString endsWell = "Zigbee and Matter";
    QTest::addRow("the log ends")
        << QList<ScriptedReply>{verified({}, {"@@STEP:health@@", "@@CAPABILITIES:" + endsWell + "@@", "@@DONE@@"})}
        << qint64(0) << true << "" << endsWell << false;
    QTest::addRow("still running") << QList<ScriptedReply>{verified({}, {"@@STEP:health@@"})} << qint64(0) << false << ""
                                   << "" << true;
    // Once the hub is up, a timeout or a refused key is no longer worth a sign-in problem. The
    // reading goes on, and the third reply still brings the end.
    QTest::addRow("a Pi that can't be read meanwhile")
        << QList<ScriptedReply>{timedOut(), ScriptedReply::exit(255, {"pi@127.0.0.1: Permission denied (publickey)."}),
                                verified({}, {"@@DONE@@"})}
        << qint64(0) << true << "" << "" << false;
    QTest::addRow("a later step fails")
        << QList<ScriptedReply>{verified({}, {"enabling the service", "@@ERROR:Couldn't make the hub start at boot.@@"})}
        << qint64(0) << false << "Couldn't make the hub start at boot." << "" << false;
    QTest::addRow("the unit fails without a word")
        << QList<ScriptedReply>{report({"id=" + kID, "unit=failed"})} << qint64(0) << false
        << "The install stopped without finishing, and didn't say why." << "" << false;
    // As before the hub came up, a missing unit has to be seen twice before the install counts as
    // stopped.
    QTest::addRow("the unit goes before the end")
        << QList<ScriptedReply>{report({"id=" + kID}), report({"id=" + kID})} << qint64(0) << false
        << "The install stopped before it finished." << "" << false;
    // 120 seconds is exactly the follow time set in the test, so reading stops there with neither
    // an end nor an error.
    QTest::addRow("time runs out") << QList<ScriptedReply>{verified({}, {"@@STEP:health@@"})} << qint64(120) << false << ""
                                   << "" << false;
}

void TestSSHInstallMonitor::logFollowedAfterHubUp()
{
    QFETCH(QList<ScriptedReply>, after);
    QFETCH(qint64, secondsLater);
    SSHInstallMonitor::Timing timing;
    timing.followAfterHubUp = 120s;
    Rig rig(timing, true, true);
    rig.setHub("hub-1", false);
    rig.watch();
    // The log stops in the middle of a step with no end marker, which is why the monitor goes on
    // following it with the hub already up.
    rig.check(verified({"hub=1", "hubid=hub-1"}, {"@@STEP:start@@", "@@STEP:autostart@@", "services restarted"}));
    QCOMPARE(rig.monitor->stage(), Stage::HubUp);
    QVERIFY(rig.monitor->followsLog());
    // The hub is unclaimed, so its code was read during the check above. The later checks must not
    // add to this count.
    const qsizetype probes = rig.reads.size();
    for (qsizetype i = 0; i < after.size(); ++i) {
        // Only the last reply meets the moved clock; the ones before it are still within the
        // follow time.
        if (i == after.size() - 1)
            rig.now = rig.now.addSecs(secondsLater);
        rig.check(after.at(i));
    }
    // Only the log was read: the hub was not asked again, its code not read again.
    QCOMPARE(rig.reads.size(), probes);
    QCOMPARE(rig.monitor->stage(), Stage::HubUp);
    QCOMPARE(rig.monitor->signInProblem(), std::nullopt);
    QCOMPARE(rig.monitor->identityProblem(), std::nullopt);
    InstallProgress *progress = rig.monitor->progress();
    QTEST(progress->isFinished(), "finished");
    QFETCH(QString, error);
    // Every text starts with an empty string, so the second half is needed to prove that a row
    // without an error really has none.
    QVERIFY2(progress->errorText().value_or("").startsWith(error) && progress->errorText().has_value() == !error.isEmpty(),
             qPrintable(progress->errorText().value_or("-")));
    QFETCH(QString, capabilities);
    QCOMPARE(progress->capabilities().value_or(""), capabilities);
    QTEST(rig.monitor->followsLog(), "follows");
    // The two step markers before it are not kept as text, so this line comes first. It also shows
    // that later reads add to the log and don't replace it.
    QVERIFY(progress->log().startsWith("services restarted"));
}

void TestSSHInstallMonitor::tryAgain()
{
    Rig rig;
    rig.watch();
    rig.check(report({"id=" + kID, "unit=failed"}));
    QCOMPARE(rig.monitor->stage(), Stage::Failed);
    // A refused relaunch whose cause is a changed host key: the text is shown as the action's
    // problem and the key flag is raised, while the stage stays Failed.
    rig.relaunchAnswer = {false, QString("The Pi refused."), true};
    awaitTask(rig.monitor->tryAgain());
    QCOMPARE(rig.monitor->actionProblem(), std::optional<QString>("The Pi refused."));
    QVERIFY(rig.monitor->hostKeyChanged());
    QCOMPARE(rig.monitor->stage(), Stage::Failed);
    rig.relaunchAnswer = {true, std::nullopt, false};
    awaitTask(rig.monitor->tryAgain());
    QCOMPARE(rig.relaunches, 2);
    QCOMPARE(rig.monitor->actionProblem(), std::nullopt);
    // Only a relaunch that worked clears the old failure and puts the monitor back to installing.
    QCOMPARE(rig.monitor->stage(), Stage::Installing);
    QCOMPARE(rig.monitor->progress()->errorText(), std::nullopt);
}

void TestSSHInstallMonitor::loopChecksNowAndStops()
{
    SSHInstallMonitor::Timing timing;
    // Both intervals are equal, so the countdown starts at 10 whether or not the first check signs
    // in.
    timing.signedInInterval = 10s;
    timing.signedOutInterval = 10s;
    Rig rig(timing, false);
    QSignalSpy ended(rig.monitor.get(), &SSHInstallMonitor::loopEnded);
    rig.shell.enqueue(verified());
    rig.monitor->begin(PendingPiInstall{kHost, "pi", std::nullopt, std::nullopt, kID, QDateTime::currentDateTimeUtc()});
    QTRY_COMPARE(rig.monitor->secondsUntilNextCheck(), 10);
    // "Check now" during the countdown: the next check starts at the next tick.
    rig.shell.enqueue(ScriptedReply::held(QStringList{"id=" + kID}));
    rig.monitor->checkNow();
    // The 2 second limit is far below the 10 second interval, so the check can't have started by
    // the countdown running out.
    QTRY_COMPARE_WITH_TIMEOUT(rig.shell.runs().holding(), 1, 2000);
    QCOMPARE(rig.shell.calls().size(), 2);
    // Stopping ends the loop at once, the running ssh run with it.
    rig.monitor->stop();
    QTRY_COMPARE(ended.size(), 1);
    // The held reply would never finish by itself, so a count of zero proves that stop() ended the
    // run.
    QTRY_COMPARE(rig.shell.runs().running(), 0);
    QVERIFY(!rig.monitor->isLoopRunning());
    // A new begin starts a new loop.
    rig.shell.enqueue(verified());
    rig.monitor->begin(PendingPiInstall{kHost, "pi", std::nullopt, std::nullopt, kID, QDateTime::currentDateTimeUtc()});
    QTRY_COMPARE(rig.shell.calls().size(), 3);
    rig.monitor->stop();
    QTRY_COMPARE(ended.size(), 2);
}

void TestSSHInstallMonitor::loopEndsWithHubAndMonitor()
{
    Rig rig({}, false, true);
    rig.setHub("hub-1", true);
    QSignalSpy ended(rig.monitor.get(), &SSHInstallMonitor::loopEnded);
    // The hub is up and the log has ended in the same report, so nothing is left to follow and the
    // loop ends by itself.
    rig.shell.enqueue(verified({"hub=1", "hubid=hub-1"}, {"@@DONE@@"}));
    const PendingPiInstall install{kHost, "pi", std::nullopt, std::nullopt, kID, QDateTime::currentDateTimeUtc()};
    rig.monitor->begin(install);
    QTRY_COMPARE(ended.size(), 1);
    QCOMPARE(rig.monitor->stage(), Stage::HubUp);
    // Up: no new loop.
    rig.monitor->begin(install);
    // Still the one call from the first loop, so the second begin() asked the Pi nothing.
    QCOMPARE(rig.shell.calls().size(), 1);

    // Destroying a monitor mid-run ends its loop and the run.
    Rig other;
    other.shell.enqueue(ScriptedReply::held(QStringList{"id=" + kID}));
    other.monitor->begin(install);
    QTRY_COMPARE(other.shell.runs().holding(), 1);
    // Only the monitor is destroyed. The shell belongs to the Rig and lives on, so it can still be
    // asked whether the run has ended.
    other.monitor.reset();
    QTRY_COMPARE(other.shell.runs().running(), 0);
}

void TestSSHInstallMonitor::loopFollowsTheLogAfterHubUp()
{
    SSHInstallMonitor::Timing timing;
    // Very short intervals let the loop go through its three checks without the test waiting for a
    // real countdown.
    timing.signedInInterval = 1ms;
    timing.signedOutInterval = 1ms;
    timing.tick = 1ms;
    Rig rig(timing, false, true);
    rig.setHub("hub-1", true);
    QSignalSpy ended(rig.monitor.get(), &SSHInstallMonitor::loopEnded);
    // Up while the install is still on its last steps; the next reads bring them, then the end.
    rig.shell.enqueue(verified({"hub=1", "hubid=hub-1"}, {"@@STEP:autostart@@"}));
    rig.shell.enqueue(verified({}, {"@@STEP:health@@"}));
    // The reply is held back so that the test can look at the state between the second and third
    // read.
    rig.shell.enqueue(ScriptedReply::held(verified({}, {"@@CAPABILITIES:Zigbee@@", "@@DONE@@"}).lines));
    const PendingPiInstall install{kHost, "pi", std::nullopt, std::nullopt, kID, QDateTime::currentDateTimeUtc()};
    rig.monitor->begin(install);
    QTRY_COMPARE(rig.shell.runs().holding(), 1);
    QCOMPARE(rig.monitor->stage(), Stage::HubUp);
    QVERIFY(ended.isEmpty());
    QVERIFY(rig.monitor->isLoopRunning());
    // The step from the second read is the latest one known, as the held lines have not been taken
    // in yet.
    QCOMPARE(rig.monitor->progress()->currentStep()->id, QString("health"));
    rig.shell.runs().release();
    QTRY_COMPARE(ended.size(), 1);
    QVERIFY(rig.monitor->progress()->isFinished());
    QCOMPARE(rig.monitor->progress()->capabilities(), std::optional<QString>("Zigbee"));
    QCOMPARE(rig.shell.calls().size(), 3);
    // The first two reads brought one line each and no count, so the cursor went from 1 to 2 to 3.
    QVERIFY(rig.shell.calls().last().script.contains("tail -n +3 "));
}

QTEST_GUILESS_MAIN(TestSSHInstallMonitor)
#include "tst_sshinstallmonitor.moc"
