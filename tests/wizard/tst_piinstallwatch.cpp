// The watching side of the SSH install page against the real install monitor, fed by scripted
// status runs and the hub simulator on a free loopback port: the panels by phase and monitor
// stage, the watch modes, board names, countdown labels and caption; the hub-ready variants and
// the claim; the nine notes with the long-step rule and its redraw; the details, the terminal
// commands (read back by a real shell, hostile names refused); back labels and stopping.
#include "piinstallwatchrig.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>

using namespace std::chrono_literals;
using Stage = SSHInstallMonitor::Stage;
using Model = PiInstallWatchModel;

// Every test case builds its own Rig, so no state passes between rows: a fake page, a scripted
// shell, a clock the test moves by hand and a real install monitor with the model on top. A test
// starts a watch, feeds status replies or sets page fields, then reads what the model says. Moving
// the clock announces nothing by itself, so a test that does so calls refresh() or waits for a
// timer. Where the monitor's own loop is to read a reply, that reply is queued before the loop
// starts or is told to check. The _data functions fill the rows for the test of the same name.
class TestPiInstallWatch : public QObject
{
    Q_OBJECT

private slots:
    void pageProperties();
    void launching();
    void boardName_data();
    void boardName();
    void installingTitle_data();
    void installingTitle();
    void boardNameKeptWhenTheLogNamesIt();
    void modes_data();
    void modes();
    void countdownAndCheckNow();
    void elapsed_data();
    void elapsed();
    void caption();
    void failedTryAgainSignIn();
    void failedButtonsLiveThroughARead();
    void hubUp_data();
    void hubUp();
    void hubFacts_data();
    void hubFacts();
    void hubUpWhileTheInstallRuns_data();
    void hubUpWhileTheInstallRuns();
    void notes_data();
    void notes();
    void pageKeyButton();
    void monitorKeyButton();
    void longStep_data();
    void longStep();
    void longStepRedraws();
    void details();
    void terminalCommands_data();
    void terminalCommands();
    void keyPathReadBackByShell();
    void commandsFromMonitorOrPending();
    void backAndStop_data();
    void backAndStop();
    void stopConfirmation();
    void freshMonitor();
};

void TestPiInstallWatch::pageProperties()
{
    QCOMPARE(Model::missingPageProperties(FakePage::staticMetaObject), QStringList());
    // A bare QObject has none of the names the model needs, so the whole list has to come back.
    // This shows that the empty result above comes from a real comparison and not from a check
    // that finds nothing.
    QCOMPARE(Model::missingPageProperties(QObject::staticMetaObject).size(), Model::kPageProperties.size());
}

void TestPiInstallWatch::launching()
{
    Rig rig;
    // No watch is started here, so the panel and its texts must come from the page's fields alone.
    // The user is not set either; the "pi" expected below is the rig's own starting value.
    rig.page.set("phase", int(Model::Launching));
    rig.page.set("host", "raspberrypi.local");
    QCOMPARE(rig.model.panel(), int(Model::LaunchingPanel));
    QCOMPARE(rig.model.icon(), QString("shippingbox"));
    QCOMPARE(rig.model.title(), QString("Starting the install on raspberrypi.local"));
    QCOMPARE(rig.model.message(), QString("Corvel is setting the Pi up and handing it the installer. This is the last "
                                          "thing it needs the password for."));
    QCOMPARE(rig.model.launchingStatus(), QString("Setting up pi@raspberrypi.local…"));
    // The other phases before the launch have no panel of this model.
    for (int phase : {Model::Choose, Model::SignIn, Model::Checking, Model::Blocked, Model::Confirm}) {
        // The first round starts from the launching panel and so also shows that leaving that
        // phase takes the panel away; the later rounds check that the panel stays away.
        rig.page.set("phase", phase);
        QCOMPARE(rig.model.panel(), int(Model::NoPanel));
    }
}

void TestPiInstallWatch::boardName_data()
{
    QTest::addColumn<QString>("board");
    QTest::addColumn<QString>("name");
    // The cut is made at the last "rev" in any letter case that has a space on both sides. "Board
    // Rev A Rev 1.2" therefore keeps its first "Rev A", "Rev 1.0" stays whole for want of a space
    // in front, and "Pi Revision 2" for want of one behind. Nothing else is trimmed, so leading
    // spaces survive.
    QTest::addRow("Rev") << "Raspberry Pi 4 Model B Rev 1.4" << "Raspberry Pi 4 Model B";
    QTest::addRow("rev") << "Raspberry Pi 4 Model B rev 1.4" << "Raspberry Pi 4 Model B";
    QTest::addRow("REV") << "Raspberry Pi 3 Model B Plus REV 1.3" << "Raspberry Pi 3 Model B Plus";
    QTest::addRow("twice") << "Board Rev A Rev 1.2" << "Board Rev A";
    QTest::addRow("none") << "Raspberry Pi 5 Model B" << "Raspberry Pi 5 Model B";
    QTest::addRow("no space before") << "Rev 1.0" << "Rev 1.0";
    QTest::addRow("word inside") << "Pi Revision 2" << "Pi Revision 2";
    QTest::addRow("kept untrimmed") << "  Pi Rev 1" << "  Pi";
    QTest::addRow("empty") << "" << "";
}

void TestPiInstallWatch::boardName()
{
    QFETCH(QString, board);
    QFETCH(QString, name);
    QCOMPARE(Model::boardName(board), name);
}

void TestPiInstallWatch::installingTitle_data()
{
    QTest::addColumn<std::optional<QString>>("known");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QString>("title");
    const std::optional<QString> none;
    // Both sources are given and they differ, so this row settles the order: the board in the log
    // wins over the one recorded with the install.
    QTest::addRow("board from the log, cut")
        << std::optional<QString>("Old Board") << QStringList{"@@BOARD:Raspberry Pi 4 Model B Rev 1.4@@"}
        << "Installing the hub on Raspberry Pi 4 Model B";
    QTest::addRow("recorded board, cut alike")
        << std::optional<QString>("Raspberry Pi 5 Model B Rev 1.0") << QStringList{}
        << "Installing the hub on Raspberry Pi 5 Model B";
    QTest::addRow("recorded board without a revision")
        << std::optional<QString>("Raspberry Pi 5 Model B") << QStringList{} << "Installing the hub on Raspberry Pi 5 Model B";
    // With neither source the title ends after "hub"; the " on …" part goes with the name, so no
    // dangling "on" is left.
    QTest::addRow("no board") << none << QStringList{} << "Installing the hub";
}

void TestPiInstallWatch::installingTitle()
{
    QFETCH(std::optional<QString>, known);
    QFETCH(QStringList, log);
    Rig rig;
    rig.watch(known);
    // The first argument of verified() adds facts to the status answer and the second gives the
    // log lines, here with markers in the @@…@@ form. An empty log leaves the recorded board as
    // the only source.
    rig.check(verified({}, log));
    QCOMPARE(rig.model.panel(), int(Model::InstallingPanel));
    QCOMPARE(rig.model.icon(), QString("shippingbox"));
    QFETCH(QString, title);
    QCOMPARE(rig.model.title(), title);
}

// The title names the board the same way before and after the log's marker arrives.
void TestPiInstallWatch::boardNameKeptWhenTheLogNamesIt()
{
    Rig rig;
    rig.watch(QString("Raspberry Pi 4 Model B Rev 1.4"));
    rig.check(verified({}, {"@@STEP:system@@"}));
    QCOMPARE(rig.model.title(), QString("Installing the hub on Raspberry Pi 4 Model B"));
    rig.check(verified({}, {"@@BOARD:Raspberry Pi 4 Model B Rev 1.4@@"}));
    // Without this check the last comparison would prove little: the recorded board gives the same
    // title, so the test would pass even if the marker had never been understood.
    QVERIFY(rig.monitor->progress()->board());
    QCOMPARE(rig.model.title(), QString("Installing the hub on Raspberry Pi 4 Model B"));
}

void TestPiInstallWatch::modes_data()
{
    QTest::addColumn<QList<ScriptedReply>>("replies");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("checkingLabel");
    // 255 is the exit status ssh uses for its own failures, so this reply means that the Pi could
    // not be reached, not that a command on it failed. The watch can then only look for the hub.
    const ScriptedReply timeout = ScriptedReply::exit(255, {"ssh: connect to host 127.0.0.1 port 22: Connection timed out"});
    QTest::addRow("watching for the hub")
        << QList<ScriptedReply>{timeout} << int(Model::WatchingForHub) << "Installing the hub on Raspberry Pi 5 Model B"
        << "Checking again in 0s" << "Checking whether the hub is answering…";
    QTest::addRow("reading the log") << QList<ScriptedReply>{verified()} << int(Model::ReadingLog)
                                     << "Installing the hub on Raspberry Pi 5 Model B"
                                     << "Updating from the Pi in 0s" << "Reading the install log…";
    // Signed in and finished, the hub not back yet: waiting wins over reading.
    QTest::addRow("waiting for the hub") << QList<ScriptedReply>{verified({}, {"@@DONE@@"})} << int(Model::WaitingForHub)
                                         << "Almost there" << "Checking again in 0s"
                                         << "Waiting for the hub to come back…";
}

void TestPiInstallWatch::modes()
{
    QFETCH(QList<ScriptedReply>, replies);
    QFETCH(int, mode);
    QFETCH(QString, title);
    QFETCH(QString, label);
    QFETCH(QString, checkingLabel);
    Rig rig;
    rig.watch();
    for (const ScriptedReply &reply : replies)
        rig.check(reply);
    QCOMPARE(rig.model.panel(), int(Model::InstallingPanel));
    QCOMPARE(rig.model.mode(), mode);
    QCOMPARE(rig.model.title(), title);
    // The checks in this test are run one by one and not by the monitor's loop, so no countdown is
    // under way and the label stands at 0s. Real numbers are tested with the loop running in
    // countdownAndCheckNow().
    QCOMPARE(rig.model.statusLabel(), label);
    QVERIFY(!rig.model.isChecking());
    // The opening words are compared, so the rest of a message can change freely. A failing
    // startsWith() would report nothing but false, which is why the actual message is passed along
    // for the output.
    const QString messageStart = mode == Model::WaitingForHub ? "The install finished and the hub isn't answering yet."
        : mode == Model::ReadingLog                           ? "Nothing to do — about five minutes."
                                                              : "The Pi is installing the hub by itself.";
    QVERIFY2(rig.model.message().startsWith(messageStart), qPrintable(rig.model.message()));

    // While the next check runs, the row says what it does and "Check now" waits.
    ScriptedReply held = replies.constLast();
    // The row's last reply is used again, but held back, so the monitor stays inside its check
    // while the labels are read. Using the same reply also keeps the mode from changing when the
    // check ends.
    held.holds = true;
    rig.shell.enqueue(held);
    QCoro::Task<> checking = rig.monitor->check();
    QTRY_VERIFY(rig.model.isChecking());
    QCOMPARE(rig.model.statusLabel(), checkingLabel);
    // The run has to be released before the task is awaited. The check cannot finish while its
    // reply is held, so awaiting first would wait forever.
    rig.shell.runs().release();
    awaitTask(std::move(checking));
    QVERIFY(!rig.model.isChecking());
}

// The countdown numbers come from the running loop; "Check now" ends the countdown at once.
void TestPiInstallWatch::countdownAndCheckNow()
{
    SSHInstallMonitor::Timing timing;
    // Both intervals are a full minute, so whichever one applies, the next check will not come by
    // itself while the test runs. A second check then has to come from the button.
    timing.signedInInterval = 60s;
    timing.signedOutInterval = 60s;
    Rig rig(false, timing);
    // The rig's own clock stands still until a test moves it, which would freeze the countdown.
    // Here it is swapped for the real time, before the loop starts and takes its first reading.
    rig.monitor->setClock([] { return QDateTime::currentDateTimeUtc(); });
    rig.shell.enqueue(verified({}, {"@@STEP:system@@"}));
    rig.monitor->begin(PendingPiInstall{kHost, "pi", std::nullopt, std::nullopt, kID, rig.now});
    // Counting down whole seconds from 60 (the exact number depends on how busy the machine is).
    const QRegularExpression counting("^Updating from the Pi in ([1-9]|[1-5][0-9]|60)s$");
    // The pattern takes 1 to 60 without leading zeros: 7, 42 and 60 match, 0 and 61 do not.
    // Leaving out 0 matters, as that is what the label shows when no countdown runs.
    QTRY_VERIFY2(counting.match(rig.model.statusLabel()).hasMatch(), qPrintable(rig.model.statusLabel()));
    QVERIFY(rig.model.showsSummaryBar());
    // The reply is queued before the button is pressed, because the check takes the next one in
    // the queue. It is held so that the label of a running check can be read.
    rig.shell.enqueue(ScriptedReply::held(QStringList{"id=" + kID}));
    rig.model.checkNow();
    rig.model.checkNow();
    // Two seconds is far below the 60-second interval, so a run that shows up in this time was
    // started by checkNow() and not by the countdown running out. Together with the first read it
    // makes the two calls counted below.
    QTRY_COMPARE_WITH_TIMEOUT(rig.shell.runs().holding(), 1, 2000);
    QCOMPARE(rig.model.statusLabel(), QString("Reading the install log…"));
    // Pressed twice within one tick: one check.
    QCOMPARE(rig.shell.calls().size(), 2);
    // While checking the button does nothing.
    rig.model.checkNow();
    rig.monitor->stop();
}

void TestPiInstallWatch::elapsed_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");
    // Seconds are shown up to 89 and whole minutes from 90 on, rounded down: 119 / 60 gives 1 and
    // 179 / 60 gives 2. Seconds keep their plural even for one, minutes do not. There is no step
    // up to hours, so 3600 reads as 60 minutes, and a time before the start counts as 0.
    QTest::addRow("0") << 0 << "0 seconds";
    QTest::addRow("1") << 1 << "1 seconds";
    QTest::addRow("89") << 89 << "89 seconds";
    QTest::addRow("90") << 90 << "1 minute";
    QTest::addRow("119") << 119 << "1 minute";
    QTest::addRow("120") << 120 << "2 minutes";
    QTest::addRow("179") << 179 << "2 minutes";
    QTest::addRow("3600") << 3600 << "60 minutes";
    QTest::addRow("negative") << -30 << "0 seconds";
}

// Through the caption of a monitor that cannot sign in, at a clock `seconds` after the start.
void TestPiInstallWatch::elapsed()
{
    QFETCH(int, seconds);
    QFETCH(QString, text);
    QCOMPARE(Model::elapsedText(seconds), text);
    Rig rig;
    rig.watch();
    // The added 999 ms put the clock just short of the next second. At 89 s that is 89.999 s,
    // which must still read "89 seconds"; rounding up would make it 90 and turn the text into "1
    // minute". The negative row is left exact, 30 s before the start.
    rig.now = rig.now.addMSecs(seconds * 1000 + (seconds >= 0 ? 999 : 0)); // the fraction is dropped
    rig.model.refresh();
    QCOMPARE(rig.model.caption(), "Installing for " + text + " · " + kCanClose);
}

void TestPiInstallWatch::caption()
{
    Rig rig;
    // Before the monitor began: no start time, only the last part.
    QCOMPARE(rig.model.caption(), kCanClose);
    rig.watch();
    // Once a read has signed in, the caption names where the log comes from instead of how long
    // the install has run. The elapsed() test never signs in, which is why it sees the other form.
    rig.check(verified());
    QCOMPARE(rig.model.caption(), "Reading the log from pi@127.0.0.1 · " + kCanClose);
}

void TestPiInstallWatch::failedTryAgainSignIn()
{
    Rig rig;
    QSignalSpy signIn(&rig.model, &Model::signInAgainRequested);
    rig.watch();
    rig.model.tryAgain(); // installing: no effect
    rig.model.signInAgain();
    QCOMPARE(rig.relaunches, 0);
    QCOMPARE(signIn.size(), 0);

    // The angle brackets in the Pi's error have to come out of errorText() letter for letter. The
    // model neither escapes nor strips them, so it is up to whoever shows the text to treat it as
    // plain text.
    rig.check(verified({}, {"@@STEP:system@@", "@@ERROR:No space left on device <b>/var</b>@@"}));
    QCOMPARE(rig.model.panel(), int(Model::FailedPanel));
    QCOMPARE(rig.model.icon(), QString("exclamationmark.triangle"));
    QCOMPARE(rig.model.title(), QString("The install stopped"));
    QCOMPARE(rig.model.errorText(), QString("No space left on device <b>/var</b>"));
    QVERIFY(rig.model.stepsStartOpen());

    // A refused relaunch: the problem goes to the notes, the panel stays.
    rig.relaunchAnswer = {false, QString("The Pi refused."), false};
    // The answer is set before the press because the relaunch uses whatever stands there at that
    // time. The outcome arrives later through the event loop, so the problem text is waited for
    // and not compared at once.
    rig.model.tryAgain();
    QTRY_COMPARE(rig.model.actionProblem(), QString("The Pi refused."));
    QVERIFY(rig.model.hasInstallNotes());
    QCOMPARE(rig.model.panel(), int(Model::FailedPanel));
    // A relaunch that works clears the problem and returns to installing.
    rig.relaunchAnswer = {true, std::nullopt, false};
    rig.model.tryAgain();
    QTRY_COMPARE(rig.model.panel(), int(Model::InstallingPanel));
    QCOMPARE(rig.model.actionProblem(), QString());
    // One refused and one accepted relaunch. The press at the start, while the install was still
    // running, must not be in this count.
    QCOMPARE(rig.relaunches, 2);

    // This failure comes from the unit's state alone, with no error marker in the log, and it has
    // to bring up the same panel. It also brings back "Sign in again", which was without effect
    // during the install.
    rig.check(report({"id=" + kID, "unit=failed"}));
    QCOMPARE(rig.model.panel(), int(Model::FailedPanel));
    rig.model.signInAgain();
    QCOMPARE(signIn.size(), 1);
}

// The watch's own re-read of the Pi leaves "Try again" and "Sign in again" pressable. "Try again"
// pressed during the read drops it (its answer predates the restart and would stop the install
// again), restarts the installer and watches on with a check at once.
void TestPiInstallWatch::failedButtonsLiveThroughARead()
{
    SSHInstallMonitor::Timing timing;
    // The clock here moves in jumps, so the loop has to look at it often to notice. A 5 ms tick
    // lets it see the jump below almost at once instead of holding the test up.
    timing.tick = 5ms;
    Rig rig(false, timing);
    QSignalSpy signIn(&rig.model, &Model::signInAgainRequested);
    rig.shell.enqueue(verified({}, {"@@STEP:system@@", "@@ERROR:No space left on device@@"}));
    rig.monitor->begin(PendingPiInstall{kHost, "pi", std::nullopt, std::nullopt, kID, rig.now});
    QTRY_COMPARE(rig.model.panel(), int(Model::FailedPanel));
    // The first read has to be over before the clock moves. The panel can turn to failed while the
    // check is still finishing, and a jump made then would not be a countdown that ran out.
    QTRY_VERIFY(!rig.model.isChecking());

    // The countdown ends on the injected clock; the loop reads the Pi again and the read holds.
    rig.shell.enqueue(ScriptedReply::held(QStringList{"id=" + kID, "unit=failed", SSHInstallMonitor::kMarker}));
    rig.now = rig.now.addSecs(5);
    QTRY_COMPARE(rig.shell.runs().holding(), 1);
    QVERIFY(rig.model.isChecking());
    // A read by the watch counts as checking but not as acting. The two states are kept apart so
    // that a slow read does not take the buttons away, and the press below has to go through while
    // the read is still held.
    QVERIFY(!rig.model.isActing());
    rig.model.signInAgain();
    QCOMPARE(signIn.size(), 1);

    // Queued before the press, because "Try again" is followed by a check at once and that check
    // needs a reply waiting for it.
    rig.shell.enqueue(verified({}, {"@@STEP:system@@"}));
    rig.model.tryAgain();
    QTRY_COMPARE(rig.relaunches, 1);
    // The held read is never released in this test, so the count can return to zero only if "Try
    // again" ended that run.
    QTRY_COMPARE(rig.shell.runs().running(), 0);
    // Three calls: the first read, the one that was held and dropped, and the check after the
    // restart. Had the dropped read's "unit=failed" been used after the restart, it would have put
    // the failed panel back.
    QTRY_COMPARE(rig.shell.calls().size(), 3);
    QTRY_COMPARE(rig.model.panel(), int(Model::InstallingPanel));
    QTRY_VERIFY(!rig.model.isChecking());
    QCOMPARE(rig.model.errorText(), QString());
    QVERIFY(rig.monitor->isLoopRunning());
    rig.monitor->stop();
}

void TestPiInstallWatch::hubUp_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<bool>("claimed");
    QTest::addColumn<std::optional<QString>>("readCode");
    QTest::addColumn<std::optional<QString>>("readProblem");
    QTest::addColumn<bool>("claimCaption");
    QTest::addColumn<QString>("ownerNote");
    QTest::addColumn<QString>("pairingProblem");
    QTest::addColumn<QString>("code");
    const std::optional<QString> none;
    const QString owner = "This hub already has an owner — claiming it needs its pairing code.";
    QTest::addRow("signed in, code read") << true << false << std::optional<QString>("73519046") << none << true << ""
                                          << "" << "73519046";
    // A hub with an owner has no code to show and no reading problem either. The owner note stands
    // in for both, and the claim caption stays, since claiming is still possible with the code in
    // hand.
    QTest::addRow("signed in, claimed") << true << true << none << none << true << owner << "" << "";
    QTest::addRow("signed out, code read") << false << false << std::optional<QString>("73519046") << none << true << ""
                                           << "" << "73519046";
    QTest::addRow("signed out, reader's problem")
        << false << false << none << std::optional<QString>("The Pi didn't answer <i>in time</i>.") << false << ""
        << "The Pi didn't answer <i>in time</i>." << "";
    // When the reader gives neither a code nor a reason, the model supplies its own sentence. An
    // unowned hub without a code therefore never leaves the problem text empty.
    QTest::addRow("signed out, no problem text")
        << false << false << none << none << false << ""
        << "Corvel couldn't read this hub's pairing code from the Pi. Claiming will ask for it." << "";
}

void TestPiInstallWatch::hubUp()
{
    QFETCH(bool, signedIn);
    QFETCH(bool, claimed);
    QFETCH(std::optional<QString>, readCode);
    QFETCH(std::optional<QString>, readProblem);
    Rig rig(true);
    rig.setHub("Maple <b>House</b>", claimed);
    // The reader's answer has to be in place before the check that finds the hub, because the code
    // is read as part of that check. The comparisons below follow it directly, without waiting.
    rig.readAnswer = PairingCodeReader::Outcome{readCode, readProblem, std::nullopt, {}};
    rig.watch();
    // The hub is found in two ways: a signed-in read that reports it, or a refused sign-in during
    // which the hub itself answers this computer. Both must lead to the same panel, and only the
    // first brings a log.
    if (signedIn)
        rig.check(verified({"hub=1", "hubid=hub-1"}, {"@@DONE@@"}));
    else
        rig.check(refused("ssh: connect to host 127.0.0.1 port 22: Connection timed out"));
    QCOMPARE(rig.monitor->stage(), Stage::HubUp);
    QCOMPARE(rig.model.panel(), int(Model::HubUpPanel));
    QCOMPARE(rig.model.icon(), QString("checkmark.seal.fill"));
    QCOMPARE(rig.model.title(), QString("Maple <b>House</b> is ready"));
    // Only a log that got past its power-up step says the hub comes back by itself.
    QCOMPARE(rig.model.message(), signedIn ? QString("It's running on the Pi, answering this computer at 127.0.0.1:8420, "
                                                     "and it starts by itself on every power-up.")
                                           : QString("It's running on the Pi, answering this computer at 127.0.0.1:8420."));
    QTEST(rig.model.showsClaimCaption(), "claimCaption");
    QTEST(rig.model.ownerNote(), "ownerNote");
    QFETCH(QString, pairingProblem);
    QCOMPARE(rig.model.showsPairingProblem(), !pairingProblem.isEmpty());
    QCOMPARE(rig.model.pairingProblem(), pairingProblem);
    // The hub is up: no stop link, "Not now", no long-step note.
    QVERIFY(!rig.model.showsStopLink());
    QCOMPARE(rig.model.backLabel(), QString("Not now"));

    // "Read the code again" asks the Pi once more.
    const qsizetype reads = rig.reads.size();
    // This code differs from the 73519046 in the rows, so the old and the new reading cannot be
    // mistaken for each other. The reads are counted from the number before the press, so it does
    // not matter how many were made while the hub was being found.
    rig.readAnswer = PairingCodeReader::Outcome{QString("55501234"), std::nullopt, std::nullopt, {}};
    rig.model.readCodeAgain();
    QTRY_COMPARE(rig.reads.size(), reads + 1);
    // The read is counted when it is asked for, but its result reaches the model later. Looking at
    // the problem text before the check has ended could still show the old one.
    QTRY_VERIFY(!rig.model.isChecking());
    QVERIFY(!rig.model.showsPairingProblem());

    // "Claim your hub": the address the hub answered at and the code, if any.
    QSignalSpy claim(&rig.model, &Model::claimRequested);
    rig.model.claimHub();
    QCOMPARE(claim.size(), 1);
    QCOMPARE(claim.constFirst().at(0).toString(), kHost);
    // The signal carries a plain string, so a missing code is sent as an empty one. Taking the
    // expected value from the monitor lets the same line serve the rows with and without an owner.
    QCOMPARE(claim.constFirst().at(1).toString(), rig.monitor->pairingCode().value_or(QString()));
}

void TestPiInstallWatch::hubFacts_data()
{
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QString>("capabilities");
    QTest::addColumn<bool>("radioNote");
    QTest::addRow("both") << QStringList{"@@CAPABILITIES:Zigbee and Matter@@", "@@RADIO_BUDGET:one@@"}
                          << "This hub can talk to Zigbee and Matter." << true;
    // The value of this marker has to be exactly "one". A capital letter or a trailing space is
    // enough to make it something else, and then no note is shown.
    QTest::addRow("capital") << QStringList{"@@RADIO_BUDGET:One@@"} << "" << false;
    QTest::addRow("trailing space") << QStringList{"@@RADIO_BUDGET:one @@"} << "" << false;
    QTest::addRow("two") << QStringList{"@@RADIO_BUDGET:two@@"} << "" << false;
    QTest::addRow("none") << QStringList{} << "" << false;
}

void TestPiInstallWatch::hubFacts()
{
    QFETCH(QStringList, log);
    Rig rig(true);
    rig.setHub("Hub", false);
    rig.watch();
    rig.check(verified({"hub=1", "hubid=hub-1"}, log));
    QCOMPARE(rig.model.panel(), int(Model::HubUpPanel));
    QTEST(rig.model.capabilitiesNote(), "capabilities");
    QFETCH(bool, radioNote);
    QCOMPARE(rig.model.radioNote().startsWith("This board is sized for one radio at a time"), radioNote);
}

// The hub answers before the install's last steps: the panel is the hub-ready one from then on
// (the hub can be claimed), but says the hub starts by itself only once the log says so, and
// shows a later failure in the Pi's own words.
void TestPiInstallWatch::hubUpWhileTheInstallRuns_data()
{
    QTest::addColumn<QStringList>("rest"); // the log read after the hub answered
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("capabilities");
    QTest::addColumn<QString>("errorText");
    const QString known = "It's running on the Pi, answering this computer at 127.0.0.1:8420.";
    const QString startsByItself =
        "It's running on the Pi, answering this computer at 127.0.0.1:8420, and it starts by itself on every power-up.";
    QTest::addRow("still on the power-up step") << QStringList{} << known << "" << "";
    // The marker of the next step is what shows that the power-up step is done; the log has no
    // line for the end of a step. As long as "autostart" is the last step named, the message makes
    // no promise about power-ups.
    QTest::addRow("power-up step done") << QStringList{"@@STEP:health@@"} << startsByItself << "" << "";
    QTest::addRow("ended") << QStringList{"@@STEP:health@@", "@@CAPABILITIES:Zigbee <b>and</b> Matter@@", "@@DONE@@"}
                           << startsByItself << "This hub can talk to Zigbee <b>and</b> Matter." << "";
    QTest::addRow("power-up step failed")
        << QStringList{"@@ERROR:systemctl enable vantory-hubd failed: <i>read-only</i> file system@@"} << known << ""
        << "systemctl enable vantory-hubd failed: <i>read-only</i> file system";
    // A failure takes the promise away again, even though the log had already moved past the
    // power-up step. The "health" marker alone would have given the longer message, as in the
    // second row.
    QTest::addRow("failed after the power-up step")
        << QStringList{"@@STEP:health@@", "@@ERROR:The hub didn't pass its health check.@@"} << known << ""
        << "The hub didn't pass its health check.";
}

void TestPiInstallWatch::hubUpWhileTheInstallRuns()
{
    QFETCH(QStringList, rest);
    Rig rig(true);
    rig.setHub("Maple", false);
    rig.watch();
    // The first read leaves "autostart" as the running step, and the lines in `rest` carry on from
    // there. That is why a row with nothing but an error marker counts as a failure of the
    // power-up step.
    rig.check(verified({"hub=1", "hubid=hub-1"}, {"@@STEP:start@@", "Services restarted", "@@STEP:autostart@@"}));
    QCOMPARE(rig.model.panel(), int(Model::HubUpPanel));
    QCOMPARE(rig.model.message(), QString("It's running on the Pi, answering this computer at 127.0.0.1:8420."));
    QCOMPARE(rig.model.capabilitiesNote(), QString());
    // This reply has no "hub=1" and in two rows it brings an error, yet the stage must stay HubUp.
    // Once the hub has answered, a failing install adds an error text to this panel and does not
    // switch to the failed one.
    rig.check(verified({}, rest));
    QCOMPARE(rig.monitor->stage(), Stage::HubUp);
    QCOMPARE(rig.model.panel(), int(Model::HubUpPanel));
    QCOMPARE(rig.model.title(), QString("Maple is ready"));
    QTEST(rig.model.message(), "message");
    QTEST(rig.model.capabilitiesNote(), "capabilities");
    QTEST(rig.model.errorText(), "errorText");
    QCOMPARE(rig.model.backLabel(), QString("Not now"));
    // Claiming is offered throughout.
    QSignalSpy claim(&rig.model, &Model::claimRequested);
    rig.model.claimHub();
    QCOMPARE(claim.size(), 1);
}

void TestPiInstallWatch::notes_data()
{
    QTest::addColumn<QString>("pageField");
    QTest::addColumn<QList<ScriptedReply>>("replies");
    QTest::addColumn<QString>("shown"); // the model property that carries the note
    const QList<ScriptedReply> nothing;
    QTest::addRow("1 page sign-in problem") << "signInProblem" << nothing << "pageSignInProblem";
    QTest::addRow("2 launch problem") << "launchProblem" << nothing << "pageLaunchProblem";
    QTest::addRow("3 sudo note") << "sudoNote" << nothing << "sudoNote";
    QTest::addRow("4 monitor sign-in problem")
        << "" << QList<ScriptedReply>{refused("pi@127.0.0.1: Permission denied (publickey).")} << "monitorSignInProblem";
    // The id in the answer is not the one this watch was started with, so the status belongs to
    // some other install. That has to be said in a note of its own even though the unit is active.
    QTest::addRow("5 identity") << "" << QList<ScriptedReply>{report({"id=someone-else", "unit=active"})}
                                << "identityProblem";
    // This rig has no simulated hub, so the Pi reports a running hub that this computer cannot
    // reach. That contradiction is what the note is for.
    QTest::addRow("6 hub only on the Pi") << "" << QList<ScriptedReply>{verified({"hub=1"}, {"@@DONE@@"})}
                                          << "hubUnreachableNote";
    // Warnings are a list and have no text property of their own, so the last column stays empty
    // and the test asks hasWarnings() for this row.
    QTest::addRow("8 warnings") << "" << QList<ScriptedReply>{verified({}, {"@@WARN:Under-voltage detected@@"})} << "";
    QTest::addRow("none") << "" << QList<ScriptedReply>{verified({}, {"@@STEP:system@@"})} << "";
}

void TestPiInstallWatch::notes()
{
    QFETCH(QString, pageField);
    QFETCH(QList<ScriptedReply>, replies);
    QFETCH(QString, shown);
    Rig rig;
    rig.watch();
    QVERIFY(!rig.model.hasInstallNotes());
    // The field name is turned into a C string for the property call. The temporary byte array
    // behind constData() lives until the end of the full statement, so the pointer may be used
    // inside the call but must not be kept.
    if (!pageField.isEmpty())
        rig.page.set(pageField.toLatin1().constData(), QString("A sentence about <b>it</b>."));
    for (const ScriptedReply &reply : replies)
        rig.check(reply);
    // The row's name decides what is expected here. Whoever renames the "8 warnings" row has to
    // keep that word or change this line too.
    const bool warnings = QString(QTest::currentDataTag()).contains("warnings");
    const bool any = !shown.isEmpty() || warnings;
    QCOMPARE(rig.model.hasInstallNotes(), any);
    if (!shown.isEmpty())
        QVERIFY(!rig.model.property(shown.toLatin1().constData()).toString().isEmpty());
    if (!pageField.isEmpty())
        QCOMPARE(rig.model.property(shown.toLatin1().constData()).toString(), QString("A sentence about <b>it</b>."));
    // Only the note of the row is set.
    const QStringList texts{"pageSignInProblem", "pageLaunchProblem", "sudoNote", "monitorSignInProblem",
                            "identityProblem",   "hubUnreachableNote", "actionProblem"};
    // The rows with an empty `shown` match none of the names, so there all seven texts must be
    // empty. The names have to be spelled just as the model declares them, because property()
    // gives an invalid value for an unknown one and that reads as an empty string.
    for (const QString &name : texts) {
        if (name != shown)
            QVERIFY2(rig.model.property(name.toLatin1().constData()).toString().isEmpty(), qPrintable(name));
    }
    QCOMPARE(rig.model.hasWarnings(), warnings);
    QVERIFY(!rig.model.stepRunsTooLong());
}

// Item 3: the page's own changed key shows its button only inside a shown block.
void TestPiInstallWatch::pageKeyButton()
{
    Rig rig;
    QSignalSpy forget(&rig.model, &Model::forgetHostKeysRequested);
    rig.page.set("phase", int(Model::SignIn));
    rig.page.set("hostKeyChanged", true);
    QVERIFY(!rig.model.hasInstallNotes());
    QVERIFY(!rig.model.showsPageKeyButton());
    // The slot checks for itself whether the button is shown. Calling it directly must send
    // nothing, so the guard does not depend on the page hiding the button.
    rig.model.forgetPageKey();
    QCOMPARE(forget.size(), 0);

    rig.page.set("signInProblem", QString("The Pi's identity key has changed."));
    QVERIFY(rig.model.hasInstallNotes());
    QVERIFY(rig.model.showsPageKeyButton());
    QVERIFY(rig.model.pageKeyButtonEnabled());
    rig.model.forgetPageKey();
    QCOMPARE(forget.size(), 1);

    // Disabled while checking.
    rig.page.set("phase", int(Model::Checking));
    // During a check the button stays where it is and is only disabled, and the slot follows the
    // same rule: the signal count below stays at one.
    QVERIFY(rig.model.showsPageKeyButton());
    QVERIFY(!rig.model.pageKeyButtonEnabled());
    rig.model.forgetPageKey();
    QCOMPARE(forget.size(), 1);
}

// Item 5: the monitor's changed key; the button forgets only the hosts ssh refused.
void TestPiInstallWatch::monitorKeyButton()
{
    Rig rig;
    rig.watch();
    // This has the form of ssh's own output for a changed host key. The monitor has to recognise
    // the case from this text, because the exit status is the same as for other ssh failures.
    rig.check(refused("@@@@@@@@@@@@@@@@@\n@    WARNING: REMOTE HOST IDENTIFICATION HAS CHANGED!     @\nHost key "
                      "verification failed."));
    QVERIFY(rig.model.hasInstallNotes());
    QVERIFY(!rig.model.monitorSignInProblem().isEmpty());
    QVERIFY(rig.model.showsMonitorKeyButton());
    rig.model.forgetMonitorKey();
    // Forgetting the key runs through the event loop, so it is waited for. The list must hold the
    // one refused host and nothing else.
    QTRY_COMPARE(rig.forgot, QStringList{kHost});
    // No further reply is scripted, so the button and the note have to go because the key was
    // forgotten, not because a later sign-in worked.
    QTRY_VERIFY(!rig.model.showsMonitorKeyButton());
    QCOMPARE(rig.model.monitorSignInProblem(), QString());
}

void TestPiInstallWatch::longStep_data()
{
    QTest::addColumn<int>("phase");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<bool>("tooLong");
    const QStringList running{"@@STEP:system@@"};
    // The limit is 25 minutes and it has to be passed: 25 × 60 = 1500 s is still fine, 1501 s is
    // too long. The rows with 5000 s are far beyond it and show that a running step and the
    // watching phase are needed as well.
    QTest::addRow("1500 s") << int(Model::Watching) << running << 1500 << false;
    QTest::addRow("1501 s") << int(Model::Watching) << running << 1501 << true;
    QTest::addRow("no running step") << int(Model::Watching) << QStringList{} << 5000 << false;
    QTest::addRow("stopped") << int(Model::Watching) << QStringList{"@@STEP:system@@", "@@ERROR:broke@@"} << 5000 << false;
    QTest::addRow("finished") << int(Model::Watching) << QStringList{"@@STEP:system@@", "@@DONE@@"} << 5000 << false;
    QTest::addRow("sign-in phase") << int(Model::SignIn) << running << 5000 << false;
}

void TestPiInstallWatch::longStep()
{
    QFETCH(int, phase);
    QFETCH(QStringList, log);
    QFETCH(int, seconds);
    QFETCH(bool, tooLong);
    Rig rig;
    rig.watch();
    rig.check(verified({}, log));
    rig.page.set("phase", phase);
    // The clock stood still during the check, so the step's start time is that same moment. Moving
    // it by `seconds` gives the step exactly that age, which is what makes the 1500 and 1501 rows
    // exact.
    rig.now = rig.now.addSecs(seconds);
    rig.model.refresh();
    QCOMPARE(rig.model.stepRunsTooLong(), tooLong);
    // Nothing in these rows causes another note, so the note area must open and close with the
    // long-step note alone.
    QCOMPARE(rig.model.hasInstallNotes(), tooLong);
    QCOMPARE(Model::stepRunsTooLong(phase, rig.monitor->stage(), rig.monitor->progress()->steps(), rig.now), tooLong);
}

// The note comes up by itself: the model works it out again on its redraw timer.
void TestPiInstallWatch::longStepRedraws()
{
    Rig rig;
    rig.watch();
    rig.check(verified({}, {"@@STEP:system@@"}));
    // The short interval keeps the test quick. There is no call to refresh() here on purpose: the
    // timer alone has to notice that the clock has moved past the limit.
    rig.model.setRedrawInterval(20ms);
    QVERIFY(!rig.model.stepRunsTooLong());
    QSignalSpy changed(&rig.model, &Model::changed);
    rig.now = rig.now.addSecs(1501);
    QTRY_VERIFY(rig.model.stepRunsTooLong());
    // The timer goes off again and again, but the signal is sent only when the answer changes, so
    // going from false to true gives one signal and not one per redraw.
    QCOMPARE(changed.size(), 1);
    // A running step without a start time never counts.
    QList<InstallStep> steps = InstallStep::sshSteps();
    steps[0].state = InstallStep::Running;
    QVERIFY(!Model::stepRunsTooLong(Model::Watching, Stage::Installing, steps, rig.now));
}

void TestPiInstallWatch::details()
{
    Rig rig;
    rig.page.set("phase", int(Model::Confirm));
    QVERIFY(!rig.model.showsDetails());
    rig.page.set("phase", int(Model::Watching));
    rig.watch();
    QVERIFY(rig.model.showsDetails());
    QCOMPARE(rig.model.stepsLabel(), QString("Install steps"));
    QVERIFY(!rig.model.hasLog());
    QVERIFY(!rig.model.stepsStartOpen());
    QSignalSpy log(&rig.model, &Model::logChanged);
    // This line is ordinary output and not a marker, so it goes into the log that is shown. Its
    // arrival also changes the label, which mentions a log only when there is one.
    rig.check(verified({}, {"Reading package lists…"}));
    QCOMPARE(rig.model.stepsLabel(), QString("Install steps and log"));
    QVERIFY(rig.model.hasLog());
    QCOMPARE(rig.model.log(), QStringList{"Reading package lists…"});
    // How many signals one check sends is left open; what matters is that a listener hears of the
    // new line at all.
    QVERIFY(log.size() >= 1);
}

void TestPiInstallWatch::terminalCommands_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("given");
    QTest::addRow("name") << "raspberrypi.local" << "pi" << true;
    QTest::addRow("IPv4") << "192.168.1.20" << "ha_admin" << true;
    // Colons and the "%" before an interface name are part of a link-local IPv6 address, so the
    // host check has to let them through.
    QTest::addRow("IPv6") << "fe80::1%eth0" << "pi" << true;
    // ssh reads an argument that starts with a dash as an option, and ProxyCommand makes it run a
    // program on this computer. The rows after these hold characters that mean something to the
    // shell, or an "@" that would shift where the user name ends.
    QTest::addRow("host option") << "-oX=y" << "pi" << false;
    QTest::addRow("host proxy") << "-oProxyCommand=touch /tmp/x" << "pi" << false;
    QTest::addRow("host command") << "pi.local; rm -rf ~" << "pi" << false;
    QTest::addRow("host substitution") << "$(reboot)" << "pi" << false;
    QTest::addRow("host line break") << "pi.local\nreboot" << "pi" << false;
    QTest::addRow("host with user") << "evil@pi.local" << "pi" << false;
    QTest::addRow("user option") << "pi.local" << "-oProxyCommand=x" << false;
    QTest::addRow("user command") << "pi.local" << "pi;reboot" << false;
    QTest::addRow("user backtick") << "pi.local" << "`id`" << false;
    QTest::addRow("user space") << "pi.local" << "pi x" << false;
    QTest::addRow("no host") << "" << "pi" << false;
    QTest::addRow("no user") << "pi.local" << "" << false;
}

void TestPiInstallWatch::terminalCommands()
{
    QFETCH(QString, host);
    QFETCH(QString, user);
    QFETCH(bool, given);
    // An empty key path leaves out the "-i" option. A refused host or user gives an empty list and
    // not a shortened one, so there is never part of a command to paste.
    const QStringList lines = Model::terminalCommands(host, user, QString());
    if (!given) {
        QCOMPARE(lines, QStringList());
        return;
    }
    // The order and the blank lines count too, since the block is meant to be pasted as it is. The
    // lines that start with "#" are comments to the shell.
    QCOMPARE(lines, (QStringList{"ssh " + user + "@" + host, "", "# what the install is doing right now:",
                                 "sudo tail -f /var/log/vantory-install.log", "",
                                 "# once it's up — what's running, and what the hub is saying:",
                                 "sudo vantory-hubctl status", "sudo vantory-hubctl logs 40"}));
}

// A key path with a quote and spaces stays one word when a shell reads the pasted line.
void TestPiInstallWatch::keyPathReadBackByShell()
{
    const QString path = "/home/o'brien/My Data/vantory-corvel/id_ed25519_vantory";
    const QStringList lines = Model::terminalCommands("raspberrypi.local", "pi", path);
    QVERIFY(!lines.isEmpty());
    QVERIFY(lines.constFirst().startsWith("ssh -i '"));
    QString line = lines.constFirst();
    // The three letters "ssh" are swapped for a printf, so the shell splits the line as it would
    // when pasted but prints the words instead of connecting. printf repeats its format for each
    // argument, which puts every word on a line of its own.
    line.replace(0, 3, "printf '%s\\n'");
    QProcess sh;
    sh.start("sh", {"-c", line});
    QVERIFY(sh.waitForFinished(10000));
    QCOMPARE(sh.exitCode(), 0);
    // Three words must come back. If the apostrophe in "o'brien" or the space in "My Data" broke
    // the quoting, the path would arrive in pieces or the shell would stop with an error.
    QCOMPARE(QString::fromUtf8(sh.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts),
             (QStringList{"-i", path, "pi@raspberrypi.local"}));
}

// The monitor's host and user first, the pending record's when the monitor has none yet; a
// record with a hostile host gives no commands at all.
void TestPiInstallWatch::commandsFromMonitorOrPending()
{
    Rig rig;
    rig.model.setKeyPath([] { return QString("/data/id_ed25519_vantory"); });
    rig.page.set("pendingHost", "pi-kitchen.local");
    rig.page.set("pendingUser", "admin");
    // value(0) gives an empty string when the list is empty, so a missing command shows up as a
    // failed comparison and not as an access outside the list.
    QCOMPARE(rig.model.terminalCommands().value(0), QString("ssh -i '/data/id_ed25519_vantory' admin@pi-kitchen.local"));
    rig.page.set("phase", int(Model::Confirm));
    QVERIFY(rig.model.terminalCommands().isEmpty());
    rig.page.set("phase", int(Model::Watching));
    rig.watch();
    // The pending host and user are still set on the page at this point. The monitor's own now
    // take their place, while the key path stays the same.
    QCOMPARE(rig.model.terminalCommands().value(0), QString("ssh -i '/data/id_ed25519_vantory' pi@127.0.0.1"));

    Rig hostile;
    hostile.page.set("pendingHost", "-oProxyCommand=sh -c 'touch /tmp/owned'");
    QVERIFY(hostile.model.terminalCommands().isEmpty());
    // The monitor is started just to take on this host and is stopped at once, as no reply is
    // scripted for a read. With the pending host refused as well, neither source may lead to a
    // command.
    hostile.monitor->begin(PendingPiInstall{"pi.local;reboot", "pi", std::nullopt, std::nullopt, kID, hostile.now});
    hostile.monitor->stop();
    QVERIFY(hostile.model.terminalCommands().isEmpty());
}

void TestPiInstallWatch::backAndStop_data()
{
    QTest::addColumn<int>("phase");
    QTest::addColumn<QList<ScriptedReply>>("replies");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("stopLink");
    const QList<ScriptedReply> none;
    QTest::addRow("choose") << int(Model::Choose) << none << "Back" << true << false;
    QTest::addRow("sign in") << int(Model::SignIn) << none << "Back" << true << false;
    // Going back is blocked in the two phases where the page itself is busy with the Pi, checking
    // and launching. In the watching phase it is allowed even during the install, which is why the
    // label there speaks of coming back later.
    QTest::addRow("checking") << int(Model::Checking) << none << "Back" << false << false;
    QTest::addRow("blocked") << int(Model::Blocked) << none << "Back" << true << false;
    QTest::addRow("confirm") << int(Model::Confirm) << none << "Back" << true << false;
    QTest::addRow("launching") << int(Model::Launching) << none << "Back" << false << false;
    QTest::addRow("installing") << int(Model::Watching) << none << "Come back later" << true << true;
    QTest::addRow("failed") << int(Model::Watching) << QList<ScriptedReply>{report({"id=" + kID, "unit=failed"})}
                            << "Come back later" << true << true;
}

void TestPiInstallWatch::backAndStop()
{
    QFETCH(int, phase);
    QFETCH(QList<ScriptedReply>, replies);
    QFETCH(bool, enabled);
    QFETCH(bool, stopLink);
    Rig rig;
    rig.watch();
    for (const ScriptedReply &reply : replies)
        rig.check(reply);
    // The phase is set after the watch and its replies, so a begun monitor stands behind every
    // row. The stop link must still be missing in the earlier phases, which shows that it depends
    // on the phase as well.
    rig.page.set("phase", phase);
    QTEST(rig.model.backLabel(), "label");
    QCOMPARE(rig.model.backEnabled(), enabled);
    QCOMPARE(rig.model.showsStopLink(), stopLink);
    QSignalSpy back(&rig.model, &Model::backRequested);
    rig.model.goBack();
    QCOMPARE(back.size(), enabled ? 1 : 0);
    // Asking to stop opens the confirmation only where the link is shown. In the other rows the
    // call must have no effect, just as goBack() sends nothing while it is disabled.
    rig.model.askToStop();
    QCOMPARE(rig.model.showsDiscard(), stopLink);
}

void TestPiInstallWatch::stopConfirmation()
{
    Rig rig;
    rig.watch();
    QSignalSpy stop(&rig.model, &Model::stopRequested);
    const PiInstallWatchTexts texts = Model::texts();
    QCOMPARE(texts.stopTitle, QString("Stop watching this install?"));
    QVERIFY(texts.stopMessage.startsWith("Corvel will forget it and stop checking on the Pi.\n\nThe install itself"));
    QVERIFY(texts.stopMessage.contains("under \"Found on your network\" when"));
    // Confirming counts only while the question is open. This keeps a stray call from ending the
    // watch, and each askToStop() below allows at most one stop signal.
    rig.model.confirmStop(); // nothing asked yet
    QCOMPARE(stop.size(), 0);
    rig.model.askToStop();
    QVERIFY(rig.model.showsDiscard());
    rig.model.keepWatching();
    QVERIFY(!rig.model.showsDiscard());
    QCOMPARE(stop.size(), 0);
    rig.model.askToStop();
    rig.model.confirmStop();
    QVERIFY(!rig.model.showsDiscard());
    QCOMPARE(stop.size(), 1);
}

// A fresh monitor for a new launch: the old one's failure and notes no longer show.
void TestPiInstallWatch::freshMonitor()
{
    Rig rig;
    rig.watch();
    rig.check(report({"id=" + kID, "unit=failed"}, {"@@WARN:The card is nearly full.@@"}));
    QCOMPARE(rig.model.panel(), int(Model::FailedPanel));
    QVERIFY(rig.model.hasInstallNotes());
    QSignalSpy monitorChanged(&rig.model, &Model::monitorChanged);
    auto fresh = rig.makeMonitor({});
    // The page holds a bare pointer and the test keeps the ownership in `fresh`. The first monitor
    // stays alive in the rig, so it can still send changes later and show that the model has let
    // go of it.
    rig.page.monitor = fresh.get();
    emit rig.page.monitorChanged();
    QCOMPARE(monitorChanged.size(), 1);
    QCOMPARE(rig.model.monitor(), fresh.get());
    // The new monitor has not begun yet and still shows the installing panel. Without failure or
    // notes of its own, anything left from the old one would be seen here.
    QCOMPARE(rig.model.panel(), int(Model::InstallingPanel));
    QVERIFY(!rig.model.hasInstallNotes());
    // The old monitor's changes reach the model no more.
    QSignalSpy changed(&rig.model, &Model::changed);
    rig.check(verified({}, {"@@WARN:old@@"}));
    QCOMPARE(changed.size(), 0);
    // A monitor going away leaves an empty panel, not a dangling one.
    rig.page.monitor = nullptr;
    // The monitor is destroyed before the page announces the change, so for a moment the one the
    // model was watching is already gone. Handling the signal must not reach into it.
    fresh.reset();
    emit rig.page.monitorChanged();
    QCOMPARE(rig.model.monitor(), nullptr);
    QCOMPARE(rig.model.panel(), int(Model::NoPanel));
}

// The guiless main sets up a QCoreApplication, which the timers, the process and the waiting
// macros need for their event loop, and no display is required. The .moc include after it is
// needed because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestPiInstallWatch)
#include "tst_piinstallwatch.moc"
