// The first-boot page's rules over snapshots: which step and panel each stage shows, the status
// row, the clock-driven notes, the hand-over and the command lines (read back by sh).
#include "wizard/sdfirstbootrules.h"

#include "design/tones.h"

#include <QProcess>
#include <QTest>

using namespace Qt::StringLiterals;
using Stage = FirstBootMonitor::Stage;

namespace {

// Snapshots carry their own clock, and start times are written as offsets from this fixed one, so
// expected waits can be compared to the millisecond.
const QDateTime kNow(QDate(2026, 12, 16), QTime(12, 0), Qt::UTC);

// Sets the stage and the clock and leaves the other fields at their defaults. Tests rely on that:
// a fresh snapshot has no host, no waiting time and no problem until the test adds one.
FirstBootSnapshot at(Stage stage)
{
    FirstBootSnapshot s;
    s.stage = stage;
    s.now = kNow;
    return s;
}

// What sh makes of one command line: its words, one per line.
QStringList wordsOf(const QString &line)
{
    QProcess sh;
    // The line is appended unquoted so that sh itself splits it and removes the quoting. printf
    // reuses its format for each argument, so every word comes out on its own line and the ssh in
    // it is printed, not run. An unquoted ; or $( ) would still be acted on, so only pass lines
    // the rules have accepted.
    sh.start(u"sh"_s, {u"-c"_s, u"printf '%s\\n' "_s + line});
    // waitForFinished is also false when sh can't be started. The marker equals no expected word
    // list, so the caller's comparison fails and shows it.
    if (!sh.waitForFinished(10000) || sh.exitCode() != 0)
        return {u"<sh failed>"_s};
    // Skipping empty parts drops the piece after the last newline. It would drop an empty argument
    // too, so this helper can't show one.
    return QString::fromUtf8(sh.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

// Qt Test finds the private slots through moc. A slot ending in _data is no test itself: it fills
// the table, and the slot of the same name then runs once for each row.
class TestSDFirstBootRules : public QObject
{
    Q_OBJECT

private slots:
    void frame_data();
    void frame();
    void statusRow_data();
    void statusRow();
    void caption();
    void timing_data();
    void timing();
    void installingTitle_data();
    void installingTitle();
    void handOver_data();
    void handOver();
    void hubUpHead();
    void problems();
    void watchHost();
    void details();
    void commands_data();
    void commands();
    void ejectTexts();
    void footer();
};

// Covers each stage, and adds the sign-in problem where the Pi hasn't been reached or is still
// being looked for. It moves the page on only in the second case.
void TestSDFirstBootRules::frame_data()
{
    QTest::addColumn<Stage>("stage");
    QTest::addColumn<bool>("signInProblem");
    QTest::addColumn<int>("step");
    // QTEST needs the column to have exactly the type of the value it compares, so panel and tone
    // are kept as int and the enum values are cast.
    QTest::addColumn<int>("panel");
    QTest::addColumn<int>("tone");

    QTest::addRow("card in") << Stage::CardIn << false << 2 << int(SDFirstBootPanel::CardIn) << int(FocusTone::Action);
    // With the card still in, a sign-in problem changes nothing: same step, panel and tone as the
    // row above.
    QTest::addRow("card in, problem") << Stage::CardIn << true << 2 << int(SDFirstBootPanel::CardIn) << int(FocusTone::Action);
    QTest::addRow("looking") << Stage::LookingForPi << false << 2 << int(SDFirstBootPanel::Looking) << int(FocusTone::Waiting);
    // A sign-in problem means the Pi has answered, so the page goes from step 2 to step 3 and
    // shows the installing panel although the stage is still looking. The tone stays Waiting.
    QTest::addRow("looking, Pi seen") << Stage::LookingForPi << true << 3 << int(SDFirstBootPanel::Installing)
                                      << int(FocusTone::Waiting);
    QTest::addRow("installing") << Stage::Installing << false << 3 << int(SDFirstBootPanel::Installing) << int(FocusTone::Waiting);
    QTest::addRow("failed") << Stage::Failed << false << 3 << int(SDFirstBootPanel::Failed) << int(FocusTone::Problem);
    QTest::addRow("hub up") << Stage::HubUp << false << 4 << int(SDFirstBootPanel::HubUp) << int(FocusTone::Done);
}

void TestSDFirstBootRules::frame()
{
    QFETCH(Stage, stage);
    QFETCH(bool, signInProblem);
    FirstBootSnapshot s = at(stage);
    // The field is left unset, not set to an empty text, when there is no problem; being set is
    // what counts as the Pi having been seen.
    if (signInProblem)
        s.signInProblem = u"Corvel can see pi.local but can't sign in to it."_s;
    QTEST(SDFirstBootRules::currentStep(s), "step");
    QTEST(int(SDFirstBootRules::panel(s)), "panel");
    QTEST(SDFirstBootRules::panelHead(s).tone, "tone");
}

void TestSDFirstBootRules::statusRow_data()
{
    QTest::addColumn<Stage>("stage");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<bool>("waitingForHub");
    QTest::addColumn<bool>("checking");
    // One column drives two fields: -1.0 means the finder is off, 0.0 means it is searching but
    // has no progress yet.
    QTest::addColumn<double>("sweep"); // finder progress while searching; < 0: not searching
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("action");
    QTest::addColumn<double>("bar"); // < 0: no bar

    // The column is int, and a row must stream exactly the column's type, so the mode is converted
    // here and cast in the rows below.
    const int looking = FirstBootWatchMode::LookingForPi;
    // The finder is half way, but no check is running: the countdown wins and there is no bar.
    QTest::addRow("looking, countdown") << Stage::LookingForPi << false << false << false << 0.5 << looking
                                        << u"Looking for the Pi again in 12s"_s << u"Look now"_s << -1.0;
    // The only row with a bar. It takes a running check, a searching finder and progress above
    // zero, all while looking for the Pi.
    QTest::addRow("looking, sweeping") << Stage::LookingForPi << false << false << true << 0.25 << looking
                                       << u"Scanning your network for the Pi…"_s << u"Look now"_s << 0.25;
    // Progress of exactly 0 gives neither the scanning text nor an empty bar; the row reads as it
    // does when the finder is off.
    QTest::addRow("looking, sweep not begun") << Stage::LookingForPi << false << false << true << 0.0 << looking
                                              << u"Looking for the Pi…"_s << u"Look now"_s << -1.0;
    QTest::addRow("looking, sweep done") << Stage::LookingForPi << false << false << true << -1.0 << looking
                                         << u"Looking for the Pi…"_s << u"Look now"_s << -1.0;
    QTest::addRow("watching for hub") << Stage::Installing << false << false << false << -1.0
                                      << int(FirstBootWatchMode::WatchingForHub) << u"Checking again in 12s"_s
                                      << u"Check now"_s << -1.0;
    // Finder progress is ignored once installing: the label speaks of the hub and no bar is shown,
    // even at 0.5.
    QTest::addRow("watching for hub, checking, sweep on")
        << Stage::Installing << false << false << true << 0.5 << int(FirstBootWatchMode::WatchingForHub)
        << u"Checking whether the hub is answering…"_s << u"Check now"_s << -1.0;
    QTest::addRow("reading the log") << Stage::Installing << true << false << false << -1.0
                                     << int(FirstBootWatchMode::ReadingLog) << u"Updating from the Pi in 12s"_s
                                     << u"Update now"_s << -1.0;
    // Being signed in selects the log mode in the failed stage as well, not only while installing.
    QTest::addRow("reading the log, checking") << Stage::Failed << true << false << true << -1.0
                                               << int(FirstBootWatchMode::ReadingLog) << u"Reading the install log…"_s
                                               << u"Update now"_s << -1.0;
    // Signed in and waiting are both set here, and waiting for the hub wins over reading the log.
    QTest::addRow("waiting for hub") << Stage::Installing << true << true << false << -1.0
                                     << int(FirstBootWatchMode::WaitingForHub) << u"Checking again in 12s"_s
                                     << u"Check now"_s << -1.0;
    QTest::addRow("waiting for hub, checking") << Stage::Installing << true << true << true << -1.0
                                               << int(FirstBootWatchMode::WaitingForHub)
                                               << u"Waiting for the hub to come back…"_s << u"Check now"_s << -1.0;
}

void TestSDFirstBootRules::statusRow()
{
    QFETCH(Stage, stage);
    QFETCH(bool, signedIn);
    QFETCH(bool, waitingForHub);
    QFETCH(bool, checking);
    QFETCH(double, sweep);
    QFETCH(double, bar);
    FirstBootSnapshot s = at(stage);
    s.isSignedIn = signedIn;
    s.isWaitingForTheHubToComeBack = waitingForHub;
    s.isChecking = checking;
    // Zero counts as searching, so the comparison must include it; otherwise the "sweep not begun"
    // row would test the same thing as "sweep done".
    s.finderIsSearching = sweep >= 0;
    // Turns the -1.0 marker into 0, so no snapshot carries a negative progress.
    s.finderProgress = std::max(0.0, sweep);
    // This is the 12 in the countdown labels of the table. It is set in every row, so rows with a
    // check running also prove that the countdown is then hidden.
    s.secondsUntilNextCheck = 12;
    QTEST(int(SDFirstBootRules::watchMode(s)), "mode");
    QTEST(SDFirstBootRules::statusLabel(s), "label");
    QTEST(SDFirstBootRules::statusActionLabel(s), "action");
    // Compared by hand because the rule returns an optional while the column holds a plain double:
    // a negative bar becomes nullopt, 0.25 stays 0.25.
    QCOMPARE(SDFirstBootRules::statusProgress(s), bar < 0 ? std::nullopt : std::optional<double>(bar));
}

void TestSDFirstBootRules::caption()
{
    using std::chrono::milliseconds;
    const QString tail = u"you can close this — “Set Up Hub” picks up where you left off"_s;
    FirstBootSnapshot s = at(Stage::Installing);
    // Without a start time there is no "Watching for" part, so the caption holds nothing that time
    // could change.
    QCOMPARE(SDFirstBootRules::watchCaption(s), tail);
    QCOMPARE(SDFirstBootRules::captionChangesIn(s), std::nullopt);

    // 95 seconds is past the 90 where the text turns to minutes, and 95 / 60 rounds down to 1.
    s.waitingSince = kNow.addSecs(-95);
    QCOMPARE(SDFirstBootRules::watchCaption(s), u"Watching for 1 minute · "_s + tail);
    // It next reads differently at 2 minutes; below 90 seconds, at the next whole second.
    QCOMPARE(SDFirstBootRules::captionChangesIn(s), std::optional(milliseconds(25000)));
    // 89.5 seconds have passed, so the next whole second, 90, is 500 ms away; there the text
    // changes from "89 seconds" to "1 minute".
    s.waitingSince = kNow.addMSecs(-89500);
    QCOMPARE(SDFirstBootRules::captionChangesIn(s), std::optional(milliseconds(500)));
    s.waitingSince = kNow.addSecs(-95);
    // Signed in with a user but no host: the "Watching for" part.
    s.isSignedIn = true;
    s.piUser = u"pi"_s;
    QCOMPARE(SDFirstBootRules::watchCaption(s), u"Watching for 1 minute · "_s + tail);
    // With user, host and sign-in all present the caption names the account instead of the time,
    // so no later change is due even though waitingSince is still set.
    s.piHost = u"10.0.0.9"_s;
    QCOMPARE(SDFirstBootRules::watchCaption(s), u"Reading the log from pi@10.0.0.9 · "_s + tail);
    QCOMPARE(SDFirstBootRules::captionChangesIn(s), std::nullopt);
    // A clock that went back counts as no time, until a second has passed.
    s.isSignedIn = false;
    // The start lies 30 seconds ahead, so the elapsed time is -30 and shows as 0. The text first
    // changes at 1 second elapsed, which is 30 + 1 = 31 seconds from now. The host is still set,
    // but without the sign-in it isn't used.
    s.waitingSince = kNow.addSecs(30);
    QCOMPARE(SDFirstBootRules::watchCaption(s), u"Watching for 0 seconds · "_s + tail);
    QCOMPARE(SDFirstBootRules::captionChangesIn(s), std::optional(milliseconds(31000)));
}

// The rows sit on both sides of each limit: 89 and 90 for the change to minutes, 240 and 241 for
// late, 1500 and 1501 for overdue. Both limits are strict, so exactly 4 or 25 minutes is still in
// time. Minutes round down, as 119 seconds shows.
void TestSDFirstBootRules::timing_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("elapsed");
    QTest::addColumn<bool>("overdue"); // a running step that started this long ago, installing
    QTest::addColumn<bool>("late");    // waiting since this long ago, looking, Pi not seen

    QTest::addRow("0") << 0 << u"0 seconds"_s << false << false;
    QTest::addRow("1") << 1 << u"1 seconds"_s << false << false;
    QTest::addRow("89") << 89 << u"89 seconds"_s << false << false;
    QTest::addRow("90") << 90 << u"1 minute"_s << false << false;
    QTest::addRow("119") << 119 << u"1 minute"_s << false << false;
    QTest::addRow("120") << 120 << u"2 minutes"_s << false << false;
    QTest::addRow("240") << 240 << u"4 minutes"_s << false << false;
    QTest::addRow("241") << 241 << u"4 minutes"_s << false << true;
    QTest::addRow("1500") << 1500 << u"25 minutes"_s << false << true;
    QTest::addRow("1501") << 1501 << u"25 minutes"_s << true << true;
}

void TestSDFirstBootRules::timing()
{
    QFETCH(int, seconds);
    QFETCH(bool, overdue);
    QFETCH(bool, late);
    QTEST(SDFirstBootRules::elapsedText(seconds), "elapsed");

    // Overdue: only in stage installing, only for the first running step with a start time.
    FirstBootSnapshot s = at(Stage::Installing);
    // Started far beyond the 1500 second limit, so every short row would fail if finished steps
    // were counted.
    InstallStep done{u"network"_s, u"Network"_s, {}, InstallStep::Done, kNow.addSecs(-5000)};
    InstallStep running{u"installer"_s, u"Installer"_s, {}, InstallStep::Running, kNow.addSecs(-seconds)};
    // Also far beyond the limit, but behind another running step. The result has to follow the
    // middle step alone, so the order in the list matters.
    InstallStep later{u"hub"_s, u"Hub"_s, {}, InstallStep::Running, kNow.addSecs(-5000)};
    s.steps = {done, running, later};
    QCOMPARE(SDFirstBootRules::stepIsOverdue(s), overdue);
    // Nothing else in this snapshot is a problem, so an overdue step is by itself enough to make
    // hasProblems true.
    QCOMPARE(SDFirstBootRules::hasProblems(s), overdue);
    s.stage = Stage::Failed;
    QVERIFY(!SDFirstBootRules::stepIsOverdue(s));
    s.stage = Stage::Installing;
    // With its start time gone, the first running step isn't overdue, and the rule doesn't go on
    // to the next one, though "hub" has been running for 5000 seconds.
    s.steps[1].startedAt.reset();
    QVERIFY(!SDFirstBootRules::stepIsOverdue(s));

    // Late: the advice shows only while looking, with the Pi not seen.
    FirstBootSnapshot l = at(Stage::LookingForPi);
    l.waitingSince = kNow.addSecs(-seconds);
    QCOMPARE(SDFirstBootRules::piIsLate(l), late);
    // Advice is also the only thing that gives this snapshot details, so all three answers change
    // together at 241 seconds.
    QCOMPARE(SDFirstBootRules::showsAdvice(l), late);
    QCOMPARE(SDFirstBootRules::hasDetails(l), late);
    // From here on only the rows of 241 seconds and more prove anything: advice was showing there
    // and must now go away.
    l.signInProblem = u"seen"_s;
    QVERIFY(!SDFirstBootRules::showsAdvice(l));
    l.signInProblem.reset();
    // The sign-in problem is cleared first, so that the stage alone is what hides the advice.
    l.stage = Stage::Installing;
    QVERIFY(!SDFirstBootRules::showsAdvice(l));
}

void TestSDFirstBootRules::installingTitle_data()
{
    QTest::addColumn<QString>("board");
    QTest::addColumn<bool>("waitingForHub");
    QTest::addColumn<QString>("title");
    QTest::addRow("no board") << QString() << false << u"Installing the hub"_s;
    // The board name is cut before its revision, so " Rev 1.0" is gone from the title.
    QTest::addRow("Pi 5") << u"Raspberry Pi 5 Model B Rev 1.0"_s << false << u"Installing the hub on Raspberry Pi 5 Model B"_s;
    // Only the last "Rev" is cut, whatever its case: "Pi Rev A rev 1.4" keeps "Pi Rev A".
    QTest::addRow("last Rev, any case") << u"Pi Rev A rev 1.4"_s << false << u"Installing the hub on Pi Rev A"_s;
    QTest::addRow("no Rev") << u"Raspberry Pi Zero 2 W"_s << false << u"Installing the hub on Raspberry Pi Zero 2 W"_s;
    // Waiting for the hub replaces the whole title, even when the board is known.
    QTest::addRow("waiting for the hub") << u"Raspberry Pi 4"_s << true << u"Almost there"_s;
}

void TestSDFirstBootRules::installingTitle()
{
    QFETCH(QString, board);
    QFETCH(bool, waitingForHub);
    FirstBootSnapshot s = at(Stage::Installing);
    // "No board" means an unset field, so the empty string in the table is not stored.
    if (!board.isEmpty())
        s.board = board;
    s.isWaitingForTheHubToComeBack = waitingForHub;
    QTEST(SDFirstBootRules::installingTitle(s), "title");
    // The panel head must use the same title, so the two can't drift apart.
    QCOMPARE(SDFirstBootRules::panelHead(s).title, SDFirstBootRules::installingTitle(s));
}

void TestSDFirstBootRules::handOver_data()
{
    QTest::addColumn<bool>("owned");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("caption");
    QTest::addColumn<int>("note");
    QTest::addColumn<QString>("help");

    // The help text is expected in every row, also where the note isn't PairingHelp: the text
    // depends only on the reason, not on whether it is shown.
    const QString fallback = u"Corvel couldn't read this hub's pairing code from the Pi. Claiming will ask for it."_s;
    // For a claimed hub the owner note wins, although a pairing code was read.
    QTest::addRow("owned, code read") << true << u"482913"_s << false << QString() << true << int(HandOverNote::Owner) << fallback;
    QTest::addRow("code read") << false << u"482913"_s << false << QString() << true << int(HandOverNote::None) << fallback;
    // Being signed in is enough for the claim caption and keeps the help away, even without a
    // code.
    QTest::addRow("no code, signed in") << false << QString() << true << QString() << true << int(HandOverNote::None) << fallback;
    QTest::addRow("no code, not signed in") << false << QString() << false << QString() << false
                                            << int(HandOverNote::PairingHelp) << fallback;
    QTest::addRow("no code, not signed in, reason") << false << QString() << false << u"The hub wouldn't say."_s << false
                                                    << int(HandOverNote::PairingHelp) << u"The hub wouldn't say."_s;
}

void TestSDFirstBootRules::handOver()
{
    QFETCH(bool, owned);
    QFETCH(QString, code);
    QFETCH(bool, signedIn);
    QFETCH(QString, reason);
    FirstBootSnapshot s = at(Stage::HubUp);
    s.hasHubInfo = true;
    s.hubName = u"Kitchen"_s;
    // The claimed flag comes from the hub's own information, so hasHubInfo is set along with it.
    s.hubClaimed = owned;
    if (!code.isEmpty())
        s.pairingCode = code;
    s.isSignedIn = signedIn;
    if (!reason.isEmpty())
        s.pairingCodeProblem = reason;
    QTEST(SDFirstBootRules::showsClaimCaption(s), "caption");
    QTEST(int(SDFirstBootRules::handOverNote(s)), "note");
    QTEST(SDFirstBootRules::pairingHelpText(s), "help");
}

void TestSDFirstBootRules::hubUpHead()
{
    FirstBootSnapshot s = at(Stage::HubUp);
    QCOMPARE(SDFirstBootRules::panelHead(s).title, u"Your hub is ready"_s);
    QCOMPARE(SDFirstBootRules::panelHead(s).message,
             u"It's running on the Pi and answering this computer. It starts by itself on every power-up."_s);
    QCOMPARE(SDFirstBootRules::panelHead(s).icon, u"checkmark.seal.fill"_s);
    s.hasHubInfo = true;
    s.hubName = u"Kitchen"_s;
    s.hubHost = u"192.168.1.40"_s;
    QCOMPARE(SDFirstBootRules::panelHead(s).title, u"Kitchen is ready"_s);
    // A name of blanks counts as no name, so the title falls back to the general one.
    s.hubName = u" "_s;
    QCOMPARE(SDFirstBootRules::panelHead(s).title, u"Your hub is ready"_s);
    s.hubName = u"Kitchen"_s;
    // Once the host is known, the message names it together with port 8420.
    QCOMPARE(SDFirstBootRules::panelHead(s).message,
             u"It's running on the Pi, answering this computer at 192.168.1.40:8420, and it starts by itself on every "
             "power-up."_s);

    QVERIFY(!SDFirstBootRules::capabilitiesFact(s));
    s.capabilities = u"Zigbee and Matter"_s;
    QCOMPARE(SDFirstBootRules::capabilitiesFact(s), std::optional(u"This hub can talk to Zigbee and Matter."_s));
    // The comparison is case-sensitive: only the lower-case "one" brings up the radio note.
    s.radioBudget = u"One"_s;
    QVERIFY(!SDFirstBootRules::showsRadioNote(s));
    s.radioBudget = u"one"_s;
    QVERIFY(SDFirstBootRules::showsRadioNote(s));
}

void TestSDFirstBootRules::problems()
{
    FirstBootSnapshot s = at(Stage::Installing);
    QVERIFY(!SDFirstBootRules::hasProblems(s));
    // Each function sets one field, which proves that each is a problem on its own. Lambdas all
    // have different types, so the list needs std::function as a common one.
    for (auto set : std::initializer_list<std::function<void(FirstBootSnapshot &)>>{
             [](FirstBootSnapshot &x) { x.signInProblem = u"x"_s; },
             [](FirstBootSnapshot &x) { x.hubUnreachableNote = u"x"_s; },
             [](FirstBootSnapshot &x) { x.actionProblem = u"x"_s; },
             [](FirstBootSnapshot &x) { x.warnings = {u"x"_s}; }}) {
        // A fresh copy each time; otherwise the fields would pile up and only the first one would
        // really be tested.
        FirstBootSnapshot t = s;
        set(t);
        QVERIFY(SDFirstBootRules::hasProblems(t));
    }
}

// Hosts are added from the weakest to the strongest and none is cleared, so each comparison shows
// the new one winning: first candidate, then the card's mDNS name, then the Pi's own host.
void TestSDFirstBootRules::watchHost()
{
    FirstBootSnapshot s = at(Stage::LookingForPi);
    QVERIFY(!SDFirstBootRules::watchHost(s));
    s.firstCandidateHost = u"10.0.0.7"_s;
    QCOMPARE(SDFirstBootRules::watchHost(s), std::optional(u"10.0.0.7"_s));
    s.cardMdnsHost = u"kitchen-hub.local"_s;
    QCOMPARE(SDFirstBootRules::watchHost(s), std::optional(u"kitchen-hub.local"_s));
    s.piHost = u"10.0.0.9"_s;
    QCOMPARE(SDFirstBootRules::watchHost(s), std::optional(u"10.0.0.9"_s));
}

void TestSDFirstBootRules::details()
{
    // A resumed card, still in: nothing, then only the card's changes.
    FirstBootSnapshot s = at(Stage::CardIn);
    QVERIFY(!SDFirstBootRules::hasDetails(s));
    // Narration gives the page details, but doesn't count as install details.
    s.hasNarration = true;
    QVERIFY(SDFirstBootRules::hasDetails(s));
    QVERIFY(!SDFirstBootRules::hasInstallDetails(s));

    FirstBootSnapshot f = at(Stage::Failed);
    // A failed install has install details even with no steps and no log.
    QVERIFY(SDFirstBootRules::hasInstallDetails(f));
    QCOMPARE(SDFirstBootRules::stepsLabel(f), u"Install steps"_s);
    f.hasLog = true;
    QCOMPARE(SDFirstBootRules::stepsLabel(f), u"Install steps and log"_s);
    FirstBootSnapshot h = at(Stage::HubUp);
    h.hasLog = true;
    QVERIFY(SDFirstBootRules::hasInstallDetails(h));

    // The tips name this computer, not another platform's.
    QCOMPARE(SDFirstBootRules::tips().size(), 5);
    QVERIFY(SDFirstBootRules::tips().at(2).contains(u"the same network as this computer"_s));
}

void TestSDFirstBootRules::commands_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QStringList>("words"); // the first line as sh reads it; empty: no command

    // Used both as the key path and as the word sh must give back, so any slip in the quoting
    // shows up as a different or split word.
    const QString odd = u"/home/a b/it's key"_s;
    QTest::addRow("key with a quote and a space") << odd << u"10.0.0.9"_s << u"pi"_s
                                                  << QStringList{u"ssh"_s, u"-i"_s, odd, u"pi@10.0.0.9"_s};
    QTest::addRow("no key") << QString() << u"kitchen.local"_s << u"hub-admin"_s
                            << QStringList{u"ssh"_s, u"hub-admin@kitchen.local"_s};
    QTest::addRow("bad host") << QString() << u"pi.local;reboot"_s << u"pi"_s << QStringList{};
    QTest::addRow("host as an option") << QString() << u"-oProxyCommand=x"_s << u"pi"_s << QStringList{};
    // Here only the user is bad. The host is fine, so this row gets no terminal commands but still
    // gets the watch command.
    QTest::addRow("bad user") << QString() << u"10.0.0.9"_s << u"pi$(id)"_s << QStringList{};
}

void TestSDFirstBootRules::commands()
{
    QFETCH(QString, key);
    QFETCH(QString, host);
    QFETCH(QString, user);
    QFETCH(QStringList, words);
    FirstBootSnapshot s = at(Stage::Installing);
    if (!key.isEmpty())
        s.keyPath = key;
    s.piHost = host;
    s.piUser = user;
    const std::optional<QStringList> lines = SDFirstBootRules::terminalCommands(s);
    // An empty word list stands for refusal: the rule must return nothing at all, not a partly
    // usable list.
    if (words.isEmpty()) {
        QVERIFY(!lines);
    } else {
        QVERIFY(lines);
        QCOMPARE(lines->size(), 7);
        QCOMPARE(wordsOf(lines->first()), words);
        QCOMPARE(lines->at(3), u"sudo vantory-hubctl status"_s);
        QCOMPARE(lines->at(6), u"sudo vantory-hubctl logs 40"_s);
    }
    // Only the host counts for the watch command, which names no account.
    s.piUser.reset();
    QVERIFY(!SDFirstBootRules::terminalCommands(s));
    const std::optional<QStringList> watch = SDFirstBootRules::watchLogCommand(s.keyPath, host);
    // A row with words has a good host. Among the rows without words only the bad-user one does,
    // and it is recognised by its user text, so another row with a bad user and a good host needs
    // adding here.
    const bool hostIsGood = !words.isEmpty() || user == u"pi$(id)"_s;
    QCOMPARE(watch.has_value(), hostIsGood);
    if (watch) {
        QCOMPARE(watch->size(), 2);
        // Compared as text, not through sh, which would take the < of the placeholder as a
        // redirection. The closing backslash joins the two lines into one command.
        QVERIFY(watch->first().endsWith(u"<your account>@"_s + host + u" \\"_s));
        QCOMPARE(watch->at(1), u"  'sudo tail -f /var/log/vantory-firstboot.log'"_s);
        // A single quote can't stand inside single quotes, so the quoted text is closed, an
        // escaped quote is put in and the text is opened again. The path is written out here and
        // must change along with the one in the table.
        if (!key.isEmpty())
            QVERIFY(watch->first().startsWith(u"ssh -i '/home/a b/it'\\''s key' "_s));
    }
}

void TestSDFirstBootRules::ejectTexts()
{
    using R = SDCardService::EjectResult;
    // A full eject needs no explanation, so there is no note.
    QVERIFY(!SDFirstBootRules::ejectNote({R::ejected, {}}));
    QCOMPARE(SDFirstBootRules::ejectNote({R::unmountedOnly, {}}),
             std::optional(u"The system wouldn't power the card reader down, but the card is unmounted — it's safe to "
                           "pull out now."_s));
    // The service's own message follows the advice after a blank line.
    QCOMPARE(SDFirstBootRules::ejectNote({R::failed, u"Device busy."_s}),
             std::optional(u"The system wouldn't eject the card. Eject it from the file manager instead, then put it "
                           "in the Pi.\n\nDevice busy."_s));
    QCOMPARE(SDFirstBootRules::ejectHint(true, false, true), u"Unmounted — safe to pull out now"_s);
    // With the first and third flags unchanged, the second one alone switches the hint to the file
    // manager.
    QCOMPARE(SDFirstBootRules::ejectHint(true, true, true), u"The file manager's eject works just as well"_s);
    QVERIFY(SDFirstBootRules::ejectHint(false, false, false).contains(u"file manager"_s));
    QCOMPARE(SDFirstBootRules::ejectButtonTitle(u"bootfs"_s), u"Eject “bootfs”"_s);
}

void TestSDFirstBootRules::footer()
{
    // The title tells what leaving means: plain "Back" while the card is in, "Come back later"
    // when looking or failed, "Not now" once the hub is up.
    QCOMPARE(SDFirstBootRules::backTitle(Stage::CardIn), u"Back"_s);
    QCOMPARE(SDFirstBootRules::backTitle(Stage::LookingForPi), u"Come back later"_s);
    QCOMPARE(SDFirstBootRules::backTitle(Stage::Failed), u"Come back later"_s);
    QCOMPARE(SDFirstBootRules::backTitle(Stage::HubUp), u"Not now"_s);
    QVERIFY(SDFirstBootRules::showsStop(Stage::Installing));
    QVERIFY(!SDFirstBootRules::showsStop(Stage::HubUp));
    QVERIFY(SDFirstBootRules::discardMessage().contains(u"under \"Found on your network\" when it does"_s));
}

// Runs without a GUI application, so no display is needed; starting sh needs only the core one.
QTEST_GUILESS_MAIN(TestSDFirstBootRules)
#include "tst_sdfirstbootrules.moc"
