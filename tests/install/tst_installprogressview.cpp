// The words and times of the install progress views, worked out from an
// InstallProgress at an injected clock.
#include "install/views/installprogressview.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

// Feeds installer output lines such as "@@STEP:download@@" into an InstallProgress, hands that to
// an InstallProgressView and compares the view's title, count, caption, fraction and checklist
// rows with expected values. Signal spies check which changes are reported and how many. Time is
// either injected through a shared variable or left out of the checks, so no test waits for the
// real timer. Where a test counts signals, the spies are connected before the action they count,
// as a spy sees nothing emitted earlier.
class TestInstallProgressView : public QObject
{
    Q_OBJECT

private slots:
    void summary_data();
    void summary();
    void minutesMoveWithoutNewLines();
    void rowsChangeInPlace();
    void ticksOnlyWhileActive();
    void stepsDoneAreAnnounced();
};

void TestInstallProgressView::summary_data()
{
    // Names and types here must match the QFETCH calls in summary(), and each row must stream its
    // values in this column order.
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<double>("fraction");
    QTest::addRow("all pending") << QStringList() << "Working" << "" << "" << 0.0;
    // A step line also completes the steps before it: with the third of seven running, two are
    // done, so the fraction is 2/7 while the count says 3.
    QTest::addRow("third step running")
        << QStringList{"@@STEP:download@@"} << "Download the hub" << "3 of 7" << "a prebuilt build for this Pi's processor"
        << 2.0 / 7;
    // The failed step stays the current one and adds nothing to the fraction: fourth of seven, 3/7
    // done.
    QTest::addRow("a failed step") << QStringList{"@@STEP:zigbee@@", "@@ERROR:no radio@@"} << "Zigbee" << "4 of 7"
                                   << "set up now, and again whenever a coordinator is plugged in" << 3.0 / 7;
    // Once everything is done no step is current, so the words fall back to those of the pending
    // state and only the fraction, 1.0, differs.
    QTest::addRow("all done") << QStringList{"@@STEP:health@@", "@@DONE@@"} << "Working" << "" << "" << 1.0;
}

void TestInstallProgressView::summary()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, title);
    QFETCH(QString, count);
    QFETCH(QString, caption);
    QFETCH(double, fraction);
    InstallProgress progress(InstallStep::hubSteps());
    progress.ingest(lines);
    InstallProgressView view;
    view.setProgress(&progress);
    QCOMPARE(view.title(), title);
    QCOMPARE(view.stepCount(), count);
    QCOMPARE(view.caption(), caption);
    // An absolute tolerance also suits the rows that expect 0.0, where a relative comparison would
    // leave no margin.
    QVERIFY(qAbs(view.fraction() - fraction) < 1e-9);
    QCOMPARE(view.rows()->rowCount(), 7);
    if (lines.contains("@@ERROR:no radio@@"))
        QCOMPARE(view.rows()->data(view.rows()->index(3), InstallChecklistRows::StateRole).toInt(), int(InstallStep::Failed));
}

void TestInstallProgressView::minutesMoveWithoutNewLines()
{
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    // Both clocks capture this variable by reference, so assigning to it moves progress and view
    // together. It is declared before them and so outlives them.
    QDateTime now = start;
    InstallProgress progress(InstallStep::hubSteps());
    progress.setClock([&now] { return now; });
    progress.ingest({"@@STEP:runtime@@"});
    InstallProgressView view;
    view.setClock([&now] { return now; });
    view.setProgress(&progress);
    QCOMPARE(view.caption(), QString("installed if the Pi's own is older"));
    QSignalSpy summary(&view, &InstallProgressView::summaryChanged);
    QSignalSpy rows(view.rows(), &QAbstractItemModel::dataChanged);
    QSignalSpy resets(view.rows(), &QAbstractItemModel::modelReset);
    // Minutes are whole ones: 59 seconds adds nothing to the caption, 61 gives "1 min so far".
    now = start.addSecs(59);
    view.refresh();
    QCOMPARE(summary.size(), 0); // nothing moved yet
    now = start.addSecs(61);
    view.refresh(); // what the one-second tick does
    const QString expected = "installed if the Pi's own is older · 1 min so far";
    QCOMPARE(view.caption(), expected);
    QCOMPARE(summary.size(), 1);
    QCOMPARE(view.rows()->data(view.rows()->index(1), InstallChecklistRows::DetailRole).toString(), expected);
    QCOMPARE(rows.size(), 1); // only the running row
    // The first argument of dataChanged is the top left index, here row 1, the runtime step.
    QCOMPARE(rows.at(0).at(0).toModelIndex().row(), 1);
    QCOMPARE(resets.size(), 0);
}

void TestInstallProgressView::rowsChangeInPlace()
{
    InstallProgress progress(InstallStep::hubSteps());
    InstallProgressView view;
    view.setProgress(&progress);
    QSignalSpy inserted(view.rows(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(view.rows(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(view.rows(), &QAbstractItemModel::dataChanged);
    progress.ingest({"@@STEP:system@@"});
    QCOMPARE(changed.size(), 1);
    progress.ingest({"@@STEP:runtime@@"});
    // One change from the first line plus two from this one makes three.
    QCOMPARE(changed.size(), 3); // system done, runtime running
    // Another list of steps: the rows with other ids are replaced, the rest stay.
    progress.reset(InstallStep::sshSteps());
    QCOMPARE(view.rows()->rowCount(), 8);
    QCOMPARE(view.rows()->data(view.rows()->index(0), InstallChecklistRows::IdRole).toString(), QString("installer"));
    QVERIFY(!inserted.isEmpty());
    QVERIFY(!removed.isEmpty());
    // The model going away leaves the views with nothing to show, not a dangling pointer.
    progress.ingest({"@@STEP:download@@"});
    // On the heap, so that it can be deleted while the view still holds it.
    auto *other = new InstallProgress(InstallStep::hubSteps());
    view.setProgress(other);
    delete other;
    QCOMPARE(view.progress(), nullptr);
    QCOMPARE(view.title(), QString("Working"));
    QCOMPARE(view.rows()->rowCount(), 0);
}

void TestInstallProgressView::ticksOnlyWhileActive()
{
    InstallProgress progress(InstallStep::hubSteps());
    InstallProgressView view;
    // The timer is found by its object name, so renaming it in the view breaks this test.
    auto *tick = view.findChild<QTimer *>("tick");
    QVERIFY(tick);
    QCOMPARE(tick->interval(), 1000);
    QVERIFY(!tick->isActive()); // nothing to show yet
    view.setProgress(&progress);
    // Starts without a setActive(true), so a view counts as active from construction.
    QVERIFY(tick->isActive());
    view.setActive(false); // off screen
    QVERIFY(!tick->isActive());
    view.setActive(true);
    QVERIFY(tick->isActive());
}

// Each step that gets done is told to a screen reader once: not those done before the view saw
// the progress, nor those of another progress it is handed, nor a failed one.
void TestInstallProgressView::stepsDoneAreAnnounced()
{
    InstallProgress progress(InstallStep::hubSteps());
    progress.ingest({"@@STEP:runtime@@"}); // "Check the Pi" done before the view
    InstallProgressView view;
    QSignalSpy announced(&view, &InstallProgressView::announced);
    view.setProgress(&progress);
    QCOMPARE(announced.size(), 0);
    // Jumping from runtime to zigbee completes two steps at once, which gives the two sentences
    // compared below, in step order.
    progress.ingest({"@@STEP:zigbee@@"});
    progress.ingest({"@@ERROR:no coordinator@@"});
    view.refresh();
    progress.finish();
    QStringList sentences;
    for (const QList<QVariant> &signal : std::as_const(announced))
        sentences.append(signal.first().toString());
    // Only the first two sentences are pinned down; finish() may add others after them.
    QCOMPARE(sentences.mid(0, 2), (QStringList{u"Node.js 22 — done."_s, u"Download the hub — done."_s}));
    QVERIFY(!sentences.contains(u"Check the Pi — done."_s));
    QVERIFY(!sentences.contains(u"Zigbee — done."_s)); // it failed

    InstallProgress other(InstallStep::hubSteps());
    other.ingest({"@@STEP:start@@"});
    // Drops the earlier sentences so that the count below covers only the hand-over.
    announced.clear();
    view.setProgress(&other);
    QCOMPARE(announced.size(), 0);
}

// Runs on a QCoreApplication, so the view has to work without a GUI application.
QTEST_GUILESS_MAIN(TestInstallProgressView)
#include "tst_installprogressview.moc"
