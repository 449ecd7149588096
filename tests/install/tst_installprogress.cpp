// Install-log markers and the checklist they drive.
#include "install/installprogress.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

using State = InstallStep::State;
using Kind = InstallProgress::LineKind;

namespace {

// A fixed start in UTC, so results don't depend on the day or the time zone of the computer.
const QDateTime kT0(QDate(2026, 5, 1), QTime(9, 0), QTimeZone::utc());

// A model on the SSH step list with a hand-moved clock and a model tester.
struct Fixture
{
    QDateTime now = kT0;
    InstallProgress progress{InstallStep::sshSteps()};
    // The testers take their models from progress, so progress has to be declared before them.
    // They check the model rules on each change and report a breach as a test failure.
    QAbstractItemModelTester stepsTester{progress.stepsModel(), QAbstractItemModelTester::FailureReportingMode::QtTest};
    QAbstractItemModelTester logTester{progress.logModel(), QAbstractItemModelTester::FailureReportingMode::QtTest};

    Fixture()
    {
        // The clock reads now through this object, so a case moves time by assigning to now.
        progress.setClock([this] { return now; });
    }

    QList<State> states() const
    {
        QList<State> out;
        for (const InstallStep &step : progress.steps())
            out.append(step.state);
        return out;
    }
    const InstallStep &step(const QString &id) const
    {
        for (const InstallStep &s : progress.steps()) {
            if (s.id == id)
                return s;
        }
        qFatal("no step %s", qPrintable(id));
    }
};

// Turns "dr" into Done, Running. A letter it doesn't know is dropped, so a typing error gives a
// list that is too short and the comparison fails.
QList<State> statesOf(const char *letters)
{
    QList<State> out;
    for (const char *c = letters; *c; ++c) {
        switch (*c) {
        case 'p': out.append(State::Pending); break;
        case 'r': out.append(State::Running); break;
        case 'd': out.append(State::Done); break;
        case 'f': out.append(State::Failed); break;
        }
    }
    return out;
}

} // namespace

// Feeds log lines to InstallProgress and looks at the checklist, the facts and the two list models
// that result. parseLine tests the reading of one line by itself. The other cases go through
// ingest(), where markers move steps or set facts and other lines join the log.
class TestInstallProgress : public QObject
{
    Q_OBJECT

private slots:
    void parseLine_data();
    void parseLine();
    void stepLists();
    void batches_data();
    void batches();
    void markersBeforePlainLinesInOneLogChange();
    void stepKeepsStartAndFailedSteps();
    void restartKeepsLogAndFacts();
    void currentStepAndFraction();
    void caption_data();
    void caption();
    void modelRowsChangeInPlace();
};

// For a plain line the expected value is the line exactly as given, outer spaces included. For a
// marker it is only the text between the prefix and the closing marks.
void TestInstallProgress::parseLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("value");
    QTest::addRow("padded step") << "  @@STEP:zigbee@@\t" << Kind::Step << "zigbee";
    QTest::addRow("no-break and ideographic spaces trimmed")
        << QString::fromUtf8("\u00a0@@STEP:start@@\u3000") << Kind::Step << "start";
    QTest::addRow("lower-case prefix") << "@@step:zigbee@@" << Kind::Plain << "@@step:zigbee@@";
    QTest::addRow("no closing marks") << "  @@STEP:zigbee " << Kind::Plain << "  @@STEP:zigbee ";
    QTest::addRow("word after closing marks") << "@@STEP:zigbee@@ now" << Kind::Plain << "@@STEP:zigbee@@ now";
    // Tabs and Unicode spaces are trimmed, but a carriage return is not. It stands after the
    // closing marks, so the line isn't a marker.
    QTest::addRow("line break is not trimmed") << "@@STEP:zigbee@@\r" << Kind::Plain << "@@STEP:zigbee@@\r";
    // The prefix takes seven characters and the closing marks need two of their own. This line has
    // eight, so it can't be a complete marker.
    QTest::addRow("prefix overlapping its close") << "@@STEP:@" << Kind::Plain << "@@STEP:@";
    QTest::addRow("empty error") << "@@ERROR:@@" << Kind::Error << "";
    // Only the last @@ closes the marker. The outer trim doesn't reach the value, which keeps its
    // own spaces.
    QTest::addRow("value holds @@, not trimmed again") << "@@WARN: a @@ b @@" << Kind::Warn << " a @@ b ";
    QTest::addRow("non-ASCII value") << QString::fromUtf8("@@ERROR:Kein Speicher — 399 MB übrig@@") << Kind::Error
                                     << QString::fromUtf8("Kein Speicher — 399 MB übrig");
    QTest::addRow("board") << "@@BOARD:Raspberry Pi 4@@" << Kind::Board << "Raspberry Pi 4";
    QTest::addRow("pairing") << "@@PAIRING:ABCD-1234@@" << Kind::Pairing << "ABCD-1234";
    QTest::addRow("zigbee found") << "@@ZIGBEE_FOUND:/dev/ttyUSB0@@" << Kind::ZigbeeFound << "/dev/ttyUSB0";
    QTest::addRow("radio budget") << "@@RADIO_BUDGET:2@@" << Kind::RadioBudget << "2";
    QTest::addRow("capabilities") << "@@CAPABILITIES:zigbee,matter@@" << Kind::Capabilities << "zigbee,matter";
    QTest::addRow("unknown kind") << "@@NOTE:hello@@" << Kind::Plain << "@@NOTE:hello@@";
    QTest::addRow("done with trailing space") << "@@DONE@@ " << Kind::Done << "";
    // Done carries no value and has to match as a whole, so a colon makes it an ordinary line.
    QTest::addRow("done with colon") << "@@DONE:@@" << Kind::Plain << "@@DONE:@@";
    QTest::addRow("done with one closing mark") << "@@DONE@" << Kind::Plain << "@@DONE@";
    QTest::addRow("empty line") << "" << Kind::Plain << "";
}

void TestInstallProgress::parseLine()
{
    QFETCH(QString, line);
    QFETCH(Kind, kind);
    QFETCH(QString, value);
    const InstallProgress::ParsedLine parsed = InstallProgress::parseLine(line);
    QCOMPARE(parsed.kind, kind);
    QCOMPARE(parsed.value.value_or(QString()), value);
    // Tells a missing value from an empty one: "@@ERROR:@@" has a value that is empty, while Done
    // has none.
    QCOMPARE(parsed.value.has_value(), kind != Kind::Done);
}

// The order of the IDs matters beyond display, because a step marker also completes the steps
// before the one it names.
void TestInstallProgress::stepLists()
{
    const QList<InstallStep> hub = InstallStep::hubSteps();
    QStringList ids;
    for (const InstallStep &s : hub) {
        ids << s.id;
        QCOMPARE(s.state, State::Pending);
        QVERIFY(!s.startedAt);
        QVERIFY(s.detail);
    }
    QCOMPARE(ids, QStringList({"system", "runtime", "download", "zigbee", "start", "autostart", "health"}));
    QCOMPARE(hub.last().title, QString("Health check"));
    QCOMPARE(hub.last().detail, std::optional<QString>("waiting on port 8420"));
    const QList<InstallStep> ssh = InstallStep::sshSteps();
    QCOMPARE(ssh.size(), 8);
    QCOMPARE(ssh.first().id, QString("installer"));
    QCOMPARE(ssh.first().title, QString("Fetch the installer"));
    // The SSH list is the hub list with "installer" put in front, so 1 + 7 gives 8 steps.
    QCOMPARE(ssh.sliced(1), hub);
}

// Batches against the SSH list (installer, system, runtime, download, zigbee,
// start, autostart, health); states as letters p/r/d/f.
void TestInstallProgress::batches_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("states");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<bool>("finished");
    // Stands for "no error", so that the row with an empty error text can expect "" and still be
    // told apart.
    const QString none = "<none>";
    // zigbee is the fifth step, so the four before it become done and the three after it stay
    // pending.
    QTest::addRow("padded step starts zigbee")
        << QStringList{"  @@STEP:zigbee@@\t"} << "ddddrppp" << none << QStringList{} << false;
    QTest::addRow("lower-case prefix is a log line")
        << QStringList{"@@step:zigbee@@"} << "pppppppp" << none << QStringList{"@@step:zigbee@@"} << false;
    // The marker is used up even though its ID is unknown: it doesn't show in the log either.
    QTest::addRow("unknown step id changes nothing")
        << QStringList{"@@STEP:network@@"} << "pppppppp" << none << QStringList{} << false;
    QTest::addRow("error before any step fails the first")
        << QStringList{"@@ERROR:no curl@@"} << "fppppppp" << "no curl" << QStringList{} << false;
    // system runs and fails, then runtime runs and fails. The failed system step isn't turned to
    // done by the later marker, which gives "dff".
    QTest::addRow("two errors keep the first text; the second still fails the running step")
        << QStringList{"@@STEP:system@@", "@@ERROR:first@@", "@@STEP:runtime@@", "@@ERROR:second@@"} << "dffppppp"
        << "first" << QStringList{} << false;
    QTest::addRow("error when every step is done changes no step")
        << QStringList{"@@STEP:runtime@@", "@@DONE@@", "@@ERROR:late@@"} << "dddddddd" << "late" << QStringList{}
        << true;
    // After the first error the states are "df". The last done step is installer, so the second
    // error lands on system, which has already failed. Failing the first pending step would have
    // given "dff".
    QTest::addRow("error with nothing running fails the step after the last done, not the first pending")
        << QStringList{"@@STEP:system@@", "@@ERROR:a@@", "@@ERROR:b@@"} << "dfpppppp" << "a" << QStringList{} << false;
    QTest::addRow("empty error counts as an error")
        << QStringList{"@@ERROR:@@"} << "fppppppp" << "" << QStringList{} << false;
    // Naming start completes the five steps before it, and the error fails start. Done then
    // completes the last two but leaves the failed one, which gives "dddddfdd".
    QTest::addRow("done after an error keeps it")
        << QStringList{"@@STEP:start@@", "@@ERROR:broker down@@", "@@DONE@@"} << "dddddfdd" << "broker down"
        << QStringList{} << true;
    // An empty line is log text like any other and must be kept.
    QTest::addRow("non-ASCII plain lines")
        << QStringList{QString::fromUtf8("Paket „mosquitto“ wird installiert…"), ""} << "pppppppp" << none
        << QStringList{QString::fromUtf8("Paket „mosquitto“ wird installiert…"), ""} << false;
}

void TestInstallProgress::batches()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, states);
    QFETCH(QString, error);
    QFETCH(QStringList, log);
    QFETCH(bool, finished);
    Fixture f;
    f.progress.ingest(lines);
    QCOMPARE(f.states(), statesOf(states.toLatin1().constData()));
    QCOMPARE(f.progress.errorText().value_or("<none>"), error);
    QCOMPARE(f.progress.log(), log);
    QCOMPARE(f.progress.isFinished(), finished);
}

// However many lines a batch holds, the log should change once, so that a view isn't updated for
// each line.
void TestInstallProgress::markersBeforePlainLinesInOneLogChange()
{
    Fixture f;
    QSignalSpy logSpy(&f.progress, &InstallProgress::logChanged);
    QSignalSpy inserted(f.progress.logModel(), &QAbstractItemModel::rowsInserted);
    QSignalSpy warnings(&f.progress, &InstallProgress::warningsChanged);
    f.progress.ingest({"Reading lists", "@@WARN:slow card@@", "@@BOARD:Pi 4@@", "@@WARN:slow card@@",
                       "@@PAIRING:1111@@", "@@PAIRING:2222@@", "@@ZIGBEE_FOUND:/dev/ttyACM0@@",
                       "@@RADIO_BUDGET:1@@", "@@CAPABILITIES:zigbee@@", "Done reading"});
    // Ten lines went in and two of them are plain. Both arrive in one signal and one row
    // insertion.
    QCOMPARE(logSpy.size(), 1);
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(f.progress.log(), QStringList({"Reading lists", "Done reading"}));
    QCOMPARE(f.progress.warnings(), QStringList({"slow card", "slow card"}));
    // Warnings are announced one by one, and the repeated text counts again.
    QCOMPARE(warnings.size(), 2);
    QCOMPARE(f.progress.board(), std::optional<QString>("Pi 4"));
    // The second pairing marker replaces the first, so the latest code is the one shown.
    QCOMPARE(f.progress.pairingCode(), std::optional<QString>("2222"));
    QCOMPARE(f.progress.zigbeeDevice(), std::optional<QString>("/dev/ttyACM0"));
    QCOMPARE(f.progress.radioBudget(), std::optional<QString>("1"));
    QCOMPARE(f.progress.capabilities(), std::optional<QString>("zigbee"));

    // A batch of markers only leaves the log alone.
    f.progress.ingest({"@@STEP:system@@", "@@WARN:x@@"});
    // Still the one signal from the first batch.
    QCOMPARE(logSpy.size(), 1);
    QCOMPARE(f.progress.log().size(), 2);
}

// Uses the seven-step hub list, so index 0 is system, 1 is runtime and 4 is start.
void TestInstallProgress::stepKeepsStartAndFailedSteps()
{
    InstallProgress progress(InstallStep::hubSteps());
    QDateTime now = kT0;
    progress.setClock([&now] { return now; });
    progress.ingest({"@@STEP:system@@", "@@ERROR:low memory@@", "@@STEP:runtime@@"});
    const QDateTime runtimeStart = now;
    now = now.addSecs(30);
    progress.ingest({"@@STEP:runtime@@"}); // the same step again keeps its start
    // The clock has moved 30 seconds, but a step that is already running keeps its first start.
    // Otherwise the "so far" time would begin again with each repeated marker.
    QCOMPARE(progress.steps()[1].startedAt, std::optional(runtimeStart));

    now = now.addSecs(30);
    progress.ingest({"@@STEP:start@@"});
    QCOMPARE(progress.steps()[0].state, State::Failed);
    // Runtime was running, and download and zigbee were never named. All three are done once start
    // is named, while system stays failed.
    for (int i : {1, 2, 3})
        QCOMPARE(progress.steps()[i].state, State::Done);
    QCOMPARE(progress.steps()[4].state, State::Running);
    QCOMPARE(progress.steps()[4].startedAt, std::optional(now));

    // A step named while failed stays failed with its start.
    const std::optional<QDateTime> systemStart = progress.steps()[0].startedAt;
    now = now.addSecs(5);
    progress.ingest({"@@STEP:system@@"});
    QCOMPARE(progress.steps()[0].state, State::Failed);
    // The clock moved five seconds before the marker, so a start that had been set anew would
    // differ here.
    QCOMPARE(progress.steps()[0].startedAt, systemStart);

    // Steps after the named one are left alone: health keeps running while
    // autostart runs again, and the current step is the first running one.
    progress.ingest({"@@STEP:health@@", "@@STEP:autostart@@"});
    QCOMPARE(progress.steps()[5].state, State::Running);
    QCOMPARE(progress.steps()[6].state, State::Running);
    QCOMPARE(progress.currentStep()->id, QString("autostart"));
}

// restart() clears what belongs to one attempt and keeps the log and the board, while reset()
// starts from nothing.
void TestInstallProgress::restartKeepsLogAndFacts()
{
    Fixture f;
    f.progress.ingest({"first run", "@@BOARD:Pi 3@@", "@@WARN:w@@", "@@STEP:system@@", "@@ERROR:failed@@", "@@DONE@@"});
    // Done finishes the install even though a step has failed, so finished doesn't mean it
    // succeeded.
    QVERIFY(f.progress.isFinished());
    QSignalSpy removed(f.progress.stepsModel(), &QAbstractItemModel::rowsRemoved);
    f.progress.restart(InstallStep::sshSteps());
    QCOMPARE(removed.size(), 0); // the same list changes rows in place
    QCOMPARE(f.states(), statesOf("pppppppp"));
    QCOMPARE(f.progress.errorText(), std::nullopt);
    // Warnings belong to the attempt and go with it, unlike the board found in the same run.
    QVERIFY(f.progress.warnings().isEmpty());
    QVERIFY(!f.progress.isFinished());
    QCOMPARE(f.progress.log(), QStringList{"first run"});
    QCOMPARE(f.progress.board(), std::optional<QString>("Pi 3"));

    f.progress.reset(InstallStep::hubSteps());
    QCOMPARE(f.progress.steps(), InstallStep::hubSteps());
    QVERIFY(f.progress.log().isEmpty());
    QCOMPARE(f.progress.board(), std::nullopt);
    QCOMPARE(f.progress.errorText(), std::nullopt);
}

void TestInstallProgress::currentStepAndFraction()
{
    Fixture f;
    QCOMPARE(f.progress.currentStep(), std::nullopt);
    QCOMPARE(f.progress.currentStepNumber(), std::nullopt);
    QCOMPARE(f.progress.fractionDone(), 0.0);
    // installer failed, system done, runtime running: 1 of 8 done.
    f.progress.ingest({"@@ERROR:x@@", "@@STEP:runtime@@"});
    QCOMPARE(f.states(), statesOf("fdrppppp"));
    // Counted from 1 for display: runtime has index 2 and is step 3.
    QCOMPARE(f.progress.currentStepNumber(), std::optional(3));
    // Only done steps count. With installer failed and system done that is 1 / 8, not 2 / 8.
    QCOMPARE(f.progress.fractionDone(), 0.125);
    f.progress.ingest({"@@STEP:download@@"});
    QCOMPARE(f.progress.fractionDone(), 0.25);
    // Read through the property system, the way QML would, where the optional has to arrive as a
    // plain number. download is step 4.
    QCOMPARE(f.progress.property("currentStepNumber").toInt(), 4);
    f.progress.ingest({"@@DONE@@"});
    QCOMPARE(f.progress.currentStep()->id, QString("installer")); // no step runs: the failed one
    InstallProgress empty({});
    // With no steps there is nothing to divide by, and the result has to be 0 rather than 0 / 0.
    QCOMPARE(empty.fractionDone(), 0.0);
}

// The time is added only for a running step, from the first full minute on, and in whole minutes
// rounded down: 119 seconds still give "1 min".
void TestInstallProgress::caption_data()
{
    QTest::addColumn<int>("elapsedMs");
    QTest::addColumn<bool>("withDetail");
    QTest::addColumn<State>("state");
    QTest::addColumn<QString>("caption");
    QTest::addRow("59.9 s") << 59900 << true << State::Running << "waiting on port 8420";
    QTest::addRow("60 s") << 60000 << true << State::Running << QString::fromUtf8("waiting on port 8420 · 1 min so far");
    QTest::addRow("119 s") << 119000 << true << State::Running << QString::fromUtf8("waiting on port 8420 · 1 min so far");
    // Without a detail the time stands alone, with no separator before it.
    QTest::addRow("120 s no detail") << 120000 << false << State::Running << "2 min so far";
    QTest::addRow("done step") << 600000 << true << State::Done << "waiting on port 8420";
    // If the clock was set back, the elapsed time is negative and is left out.
    QTest::addRow("clock behind the start") << -120000 << true << State::Running << "waiting on port 8420";
}

void TestInstallProgress::caption()
{
    QFETCH(int, elapsedMs);
    QFETCH(bool, withDetail);
    QFETCH(State, state);
    QFETCH(QString, caption);
    InstallStep step = InstallStep::hubSteps().last();
    if (!withDetail)
        step.detail.reset();
    step.state = state;
    step.startedAt = kT0;
    QCOMPARE(step.caption(kT0.addMSecs(elapsedMs)).value_or("<none>"), caption);
    step.startedAt.reset();
    step.detail.reset();
    // With neither a detail nor a start there is no caption at all, even though 600 seconds would
    // have made ten minutes.
    QCOMPARE(step.caption(kT0.addSecs(600)), std::nullopt);
}

// Views stay steady only if the model reports small changes. A model reset would make them drop
// their selection and scroll position.
void TestInstallProgress::modelRowsChangeInPlace()
{
    Fixture f;
    QSignalSpy changed(f.progress.stepsModel(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(f.progress.stepsModel(), &QAbstractItemModel::modelReset);
    f.progress.ingest({"@@STEP:system@@"});
    QCOMPARE(changed.size(), 2); // installer done, system running
    const QModelIndex system = f.progress.stepsModel()->index(1);
    QCOMPARE(system.data(InstallStepsModel::StateRole).toInt(), int(State::Running));
    QCOMPARE(system.data(InstallStepsModel::IdRole).toString(), QString("system"));
    // The start comes from the fixture's clock, which hasn't moved.
    QCOMPARE(system.data(InstallStepsModel::StartedAtRole).toDateTime(), kT0);

    QSignalSpy removed(f.progress.stepsModel(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(f.progress.stepsModel(), &QAbstractItemModel::rowsInserted);
    f.progress.reset(InstallStep::hubSteps()); // the lists differ from the first row on
    // One list starts with installer and the other with system, so no leading row is shared. All
    // rows go in one removal and the seven new ones come in one insertion.
    QCOMPARE(removed.size(), 1);
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(f.progress.stepsModel()->rowCount(), 7);
    QCOMPARE(reset.size(), 0);
}

QTEST_GUILESS_MAIN(TestInstallProgress)
#include "tst_installprogress.moc"
