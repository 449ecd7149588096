/*
 * Feeds the disclosure state machine by hand with the events a view would send: appear, toggle,
 * measured heights and the end of a collapse. After the steps, phase() condenses the state's flags
 * into one word that the tests compare. The collapse id travels in a round trip: collapseStarted
 * hands it out and collapseFinished must bring it back. The remaining tests are data tables for
 * the switch knob, the segment metrics, the On/Off text and the addresses that may be opened. A
 * core application is enough, since the event loop is needed but no window is.
 */
#include "design/controls.h"
#include "design/disclosurestate.h"
#include "design/links.h"

#include <QtTest>

// The open and close sequence of disclosures, the switch's geometry and the link rule.
class TestDisclosureControls : public QObject
{
    Q_OBJECT

    // The user-visible state: closed, mounting, open or collapsing.
    static QString phase(const DisclosureState &d)
    {
        // The order of the checks matters: an unmounted disclosure reads as closed whatever its
        // other flags say, and isOpen() is consulted last, to tell the way in from the way out
        // while the content is mounted but not revealed.
        if (!d.isMounted())
            return QStringLiteral("closed");
        if (d.isRevealed())
            return QStringLiteral("open");
        return d.isOpen() ? QStringLiteral("mounting") : QStringLiteral("collapsing");
    }

    // Opened by the user and measured at `height`.
    static void openMeasured(DisclosureState &d, qreal height)
    {
        // blockHeightChanged() takes effect at once, unlike measured(), so callers can toggle
        // again without turning the event loop in between.
        d.appear();
        d.toggle();
        d.blockHeightChanged(height);
    }

private slots:
    void opening()
    {
        DisclosureState d;
        d.appear();
        QCOMPARE(phase(d), QStringLiteral("closed"));
        d.toggle();
        QCOMPARE(phase(d), QStringLiteral("mounting"));
        // While mounting the frame stays at 0, so content that is mounted but not yet measured
        // takes up no room.
        QCOMPARE(d.frameHeight(), 0.0);
        // The measurement arrives on a later turn, never during the layout that took it.
        d.measured(84);
        QCOMPARE(phase(d), QStringLiteral("mounting"));
        // The retrying compare turns the event loop, which is what lets the queued measurement
        // land.
        QTRY_COMPARE(phase(d), QStringLiteral("open"));
        QVERIFY(d.animates());
        QCOMPARE(d.blockHeight(), 84.0);
        QCOMPARE(d.frameHeight(), 84.0);
    }

    void closing()
    {
        DisclosureState d;
        openMeasured(d, 60);
        // The spy is attached after opening, so its count covers the closing toggle alone.
        QSignalSpy started(&d, &DisclosureState::collapseStarted);
        d.toggle();
        QCOMPARE(phase(d), QStringLiteral("collapsing"));
        QCOMPARE(started.count(), 1);
        // The signal's first argument identifies this collapse; handing it back is what unmounts
        // the content.
        const int id = started.first().at(0).toInt();
        d.collapseFinished(id);
        QCOMPARE(phase(d), QStringLiteral("closed"));
        QCOMPARE(d.blockHeight(), 0.0); // measured afresh next time
    }

    void reopenBeforeTheCollapseEnds()
    {
        DisclosureState d;
        openMeasured(d, 60);
        QSignalSpy started(&d, &DisclosureState::collapseStarted);
        d.toggle();
        d.toggle(); // open again while collapsing: still mounted, simply revealed
        QCOMPARE(phase(d), QStringLiteral("open"));
        // This collapse was abandoned by the second toggle, so its late end must neither unmount
        // the content nor drop the measured 60.
        d.collapseFinished(started.first().at(0).toInt());
        QCOMPARE(phase(d), QStringLiteral("open"));
        QCOMPARE(d.blockHeight(), 60.0);

        // Two collapses: only the newest one's end unmounts.
        d.toggle();
        d.toggle();
        d.toggle();
        // The three toggles collapse, reopen and collapse again, which adds two signals to the
        // earlier one: 1 + 2 = 3.
        QCOMPARE(started.count(), 3);
        // Index 1 is the older of the two new collapses. Its id is stale although the state is
        // collapsing again, so comparing the phase alone would not be enough to reject it.
        d.collapseFinished(started.at(1).at(0).toInt());
        QCOMPARE(phase(d), QStringLiteral("collapsing"));
        d.collapseFinished(started.at(2).at(0).toInt());
        QCOMPARE(phase(d), QStringLiteral("closed"));
    }

    void reduceMotion()
    {
        DisclosureState d;
        d.setReduceMotion(true);
        openMeasured(d, 40);
        QCOMPARE(phase(d), QStringLiteral("open"));
        QVERIFY(!d.animates());
        QSignalSpy started(&d, &DisclosureState::collapseStarted);
        d.toggle();
        // Closing is complete within the toggle itself. No collapse is announced, so nobody has to
        // report its end.
        QCOMPARE(phase(d), QStringLiteral("closed"));
        QCOMPARE(started.count(), 0);
    }

    void startsOpen()
    {
        DisclosureState d;
        d.setStartsOpen(true);
        d.appear();
        QCOMPARE(phase(d), QStringLiteral("open"));
        QVERIFY(!d.animates());
        QCOMPARE(d.frameHeight(), -1.0); // natural height until measured
        d.blockHeightChanged(30);
        QCOMPARE(d.frameHeight(), 30.0);
        // The user's click now overrides startsOpen.
        d.toggle();
        QVERIFY(d.isToggled());
        QCOMPARE(phase(d), QStringLiteral("collapsing"));
        // Going off and on again ends at the value that would open the disclosure, if the user's
        // choice did not outrank it.
        d.setStartsOpen(false);
        d.setStartsOpen(true);
        QVERIFY(!d.isOpen());
    }

    void contentThatGrowsIsMeasuredAgain()
    {
        DisclosureState d;
        d.setStartsOpen(true);
        d.appear();
        d.blockHeightChanged(30);
        // A new height while open replaces the old one directly; the phase does not fall back to
        // mounting.
        d.blockHeightChanged(55);
        QCOMPARE(d.frameHeight(), 55.0);
        QCOMPARE(phase(d), QStringLiteral("open"));
    }

    void lateMeasurementAfterUnmountIsDropped()
    {
        DisclosureState d;
        d.setReduceMotion(true);
        openMeasured(d, 40);
        // Queued while the content is still open, so the toggle below overtakes it.
        d.measured(40);
        d.toggle(); // closed and unmounted at once
        // The measurement lands on a later turn of the event loop; a zero timer started after it
        // fires after it, so once that has fired the measurement has landed (and been dropped).
        bool later = false;
        QTimer::singleShot(0, &d, [&later] { later = true; });
        QTRY_VERIFY(later);
        // A height of 40 here would mean that the late measurement had reached a closed
        // disclosure, and the next opening would start from it.
        QCOMPARE(d.blockHeight(), 0.0);
        QCOMPARE(phase(d), QStringLiteral("closed"));
    }

    void knob_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<qreal>("height");
        QTest::addColumn<qreal>("inset");
        QTest::addColumn<qreal>("diameter");
        QTest::addColumn<qreal>("offX");
        QTest::addColumn<qreal>("onX");
        // The diameter is the height less both insets, 20 − 2·2 = 16, and the knob rests at the
        // inset when off. When on it starts at 34 − 2 − 16 = 16. The second row keeps the two
        // numbers apart: 24 − 2·3 = 18 and 40 − 3 − 18 = 19.
        QTest::addRow("34×20 inset 2") << 34.0 << 20.0 << 2.0 << 16.0 << 2.0 << 16.0;
        QTest::addRow("40×24 inset 3") << 40.0 << 24.0 << 3.0 << 18.0 << 3.0 << 19.0;
    }

    void knob()
    {
        QFETCH(qreal, width);
        QFETCH(qreal, height);
        QFETCH(qreal, inset);
        QTEST(ControlRules::knobDiameter(height, inset), "diameter");
        QTEST(ControlRules::knobX(width, height, inset, false), "offX");
        QTEST(ControlRules::knobX(width, height, inset, true), "onX");
    }

    void segmentMetrics_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<QList<qreal>>("metrics"); // row padding, height, label size, label padding
        QTest::addRow("track") << int(SegmentedPillsStyle::Track) << QList<qreal>{3, 26, 12.5, 12};
        QTest::addRow("tabs") << int(SegmentedPillsStyle::Tabs) << QList<qreal>{0, 28, 13, 11};
    }

    void segmentMetrics()
    {
        QFETCH(int, style);
        // The order must match that of the metrics column, because the lists are compared index by
        // index.
        const QList<qreal> actual{ControlRules::segmentRowPadding(style), ControlRules::segmentHeight(style),
                                  ControlRules::segmentLabelSize(style), ControlRules::segmentLabelPadding(style)};
        QTEST(actual, "metrics");
    }

    void switchValue()
    {
        QCOMPARE(ControlRules::switchValue(true), QStringLiteral("On"));
        QCOMPARE(ControlRules::switchValue(false), QStringLiteral("Off"));
    }

    void links_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("openable");
        QTest::addRow("https") << "https://example.org/help" << true;
        QTest::addRow("http") << "http://example.org" << true;
        // QUrl lower-cases the scheme as it parses, so this address meets the rule as https.
        QTest::addRow("capital scheme") << "HTTPS://example.org" << true;
        QTest::addRow("mailto") << "mailto:help@example.org" << true;
        QTest::addRow("file") << "file:///etc/passwd" << false;
        QTest::addRow("javascript") << "javascript:alert(1)" << false;
        QTest::addRow("custom scheme") << "x-corvel:run" << false;
        // A web scheme is not enough without a host. A mailto address has no host, so there it is
        // the part after the colon that must not be empty.
        QTest::addRow("no host") << "https:///path" << false;
        QTest::addRow("relative") << "/help" << false;
        QTest::addRow("empty mailto") << "mailto:" << false;
    }

    void links()
    {
        QFETCH(QString, address);
        QTEST(Links::isOpenable(QUrl(address)), "openable");
    }
};

QTEST_GUILESS_MAIN(TestDisclosureControls)
#include "tst_disclosure_controls.moc"
