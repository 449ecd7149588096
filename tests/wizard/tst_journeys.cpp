// The journeys' step rail: for each journey, current step and allDone, the marks, the
// connectors, the caption shown and the accessibility label of every step.

#include "wizard/setupjourney.h"

#include <QTest>

// Checks the setup journeys' static step lists and the rail computed from them. One test reads
// both lists directly; the other is data-driven, so each row supplies a journey, a current step
// and an all-done flag, then the expected rail in compact text. The rail test calls railSteps once
// per row, folds the returned steps into strings of the same form and compares them with the row.
// No state is shared between the tests.
class TestJourneys : public QObject
{
    Q_OBJECT

private slots:
    void steps();
    void rail_data();
    void rail();
};

void TestJourneys::steps()
{
    const QList<JourneyStep> card = journeys::steps(SetupJourney::Card);
    const QList<JourneyStep> ssh = journeys::steps(SetupJourney::Ssh);
    QCOMPARE(card.size(), 4);
    QCOMPARE(ssh.size(), 4);
    QCOMPARE(card.first().caption, QStringLiteral("Here, on this computer"));
    QCOMPARE(ssh.at(1).title, QStringLiteral("Sign in to it"));
    // Numbers count from 1 although the list index counts from 0; the rail's labels are checked
    // against the same numbering.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(card.at(i).number, i + 1);
    // From the third step on, both journeys must be equal, so a change to one list's ending has to
    // be made in the other too.
    QCOMPARE(card.mid(2), ssh.mid(2));
}

// Marks as letters (d done, c current, u upcoming); connectors as two letters per step
// (- hidden, p plain, r reached).
void TestJourneys::rail_data()
{
    QTest::addColumn<int>("journey");
    QTest::addColumn<int>("current");
    QTest::addColumn<bool>("allDone");
    QTest::addColumn<QString>("marks");
    QTest::addColumn<QString>("connectors");
    QTest::addColumn<QString>("caption"); // of the one step that shows it, else empty
    QTest::addColumn<QString>("firstLabel");

    const int card = SetupJourney::Card;
    const int ssh = SetupJourney::Ssh;
    // The current step counts from 1: 0 leaves every step upcoming, and 5, past the last step,
    // marks all four done even without allDone.
    QTest::addRow("ssh 0") << ssh << 0 << false << "uuuu" << "-p pp pp p-" << ""
                           << "Step 1 of 4, Find your Pi, not started";
    QTest::addRow("ssh 1") << ssh << 1 << false << "cuuu" << "-p pp pp p-" << "On this network"
                           << "Step 1 of 4, Find your Pi, On this network, you are here";
    // A line between two steps appears twice, as the left one's right half and the right one's
    // left half, and both must agree. With step 2 current, step 1 is done, so "-r" meets "rp"; the
    // line on to step 3 stays plain.
    QTest::addRow("ssh 2") << ssh << 2 << false << "dcuu" << "-r rp pp p-" << "Once, with your password"
                           << "Step 1 of 4, Find your Pi, done";
    QTest::addRow("ssh 3") << ssh << 3 << false << "ddcu" << "-r rr rp p-" << "Corvel watches"
                           << "Step 1 of 4, Find your Pi, done";
    QTest::addRow("ssh 4") << ssh << 4 << false << "dddc" << "-r rr rr r-" << "It's yours"
                           << "Step 1 of 4, Find your Pi, done";
    QTest::addRow("ssh 5") << ssh << 5 << false << "dddd" << "-r rr rr r-" << "" << "Step 1 of 4, Find your Pi, done";
    QTest::addRow("card 1") << card << 1 << false << "cuuu" << "-p pp pp p-" << "Here, on this computer"
                            << "Step 1 of 4, Prepare the card, Here, on this computer, you are here";
    QTest::addRow("card 2") << card << 2 << false << "dcuu" << "-r rp pp p-" << "Card in, power on"
                            << "Step 1 of 4, Prepare the card, done";
    // allDone overrides the current step: 4, 0 and 1 all give the same finished rail with no
    // caption.
    QTest::addRow("card 4 all done") << card << 4 << true << "dddd" << "-r rr rr r-" << ""
                                     << "Step 1 of 4, Prepare the card, done";
    QTest::addRow("card 0 all done") << card << 0 << true << "dddd" << "-r rr rr r-" << ""
                                     << "Step 1 of 4, Prepare the card, done";
    QTest::addRow("ssh 1 all done") << ssh << 1 << true << "dddd" << "-r rr rr r-" << "" << "Step 1 of 4, Find your Pi, done";
}

void TestJourneys::rail()
{
    QFETCH(int, journey);
    QFETCH(int, current);
    QFETCH(bool, allDone);

    const auto j = SetupJourney::Journey(journey);
    const QList<RailStep> rail = journeys::railSteps(j, current, allDone);
    QCOMPARE(rail.size(), 4);
    // Each letter's position must match the enum value used as its index below, so reordering
    // either enum breaks the decoding.
    const QString markLetters = QStringLiteral("dcu");
    const QString connectorLetters = QStringLiteral("-pr");
    QString marks, connectors, caption;
    for (const RailStep &step : rail) {
        marks += markLetters.at(step.state);
        if (!connectors.isEmpty())
            connectors += QLatin1Char(' ');
        connectors += connectorLetters.at(step.leftConnector);
        connectors += connectorLetters.at(step.rightConnector);
        if (step.showsCaption) {
            QVERIFY2(caption.isEmpty(), "only the current step shows its caption");
            caption = step.caption;
        }
        // The label ends as the state says.
        const QString ending = step.state == JourneyStepState::Done ? QStringLiteral(", done")
            : step.state == JourneyStepState::Current ? QStringLiteral(", ") + step.caption + QStringLiteral(", you are here")
                                                      : QStringLiteral(", not started");
        QVERIFY2(step.accessibilityLabel.endsWith(ending), qPrintable(step.accessibilityLabel));
        QVERIFY(step.accessibilityLabel.startsWith(QStringLiteral("Step %1 of 4, %2").arg(step.number).arg(step.title)));
    }
    QTEST(marks, "marks");
    QTEST(connectors, "connectors");
    QTEST(caption, "caption");
    // Only the first label is compared whole; the loop checks just the start and end of the
    // others.
    QTEST(rail.first().accessibilityLabel, "firstLabel");
}

QTEST_GUILESS_MAIN(TestJourneys)
#include "tst_journeys.moc"
