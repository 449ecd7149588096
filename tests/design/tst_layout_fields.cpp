/*
 * Pins the arithmetic of scrolling and the fixed values of the text fields through plain function
 * calls, with no item on screen. The two scrolling rules are run over tables of content, view and
 * row positions, including the cases where clamping or a missing measurement decides the answer.
 * The other tests compare field metrics, the texts of the password button and the signals of
 * FocusFlag.
 */
#include "design/fields.h"
#include "design/layouthelpers.h"

#include <QFont>
#include <QtTest>

// The rules behind the text fields and the layout helpers.
class TestLayoutFields : public QObject
{
    Q_OBJECT

private slots:
    void nearBottom_data()
    {
        QTest::addColumn<qreal>("contentHeight");
        QTest::addColumn<qreal>("contentY");
        QTest::addColumn<qreal>("height");
        QTest::addColumn<QVariant>("expected");

        // Content 1000 high in a 200-high view: scrolled to 800 the end is in view.
        QTest::addRow("at the end") << 1000.0 << 800.0 << 200.0 << QVariant(true);
        // The distance to the end is content height − position − view height: 1000 − 772.5 − 200 =
        // 27.5, just under the limit of 28. The limit itself no longer counts as near.
        QTest::addRow("27.5 above the end") << 1000.0 << 772.5 << 200.0 << QVariant(true);
        QTest::addRow("exactly 28 above the end") << 1000.0 << 772.0 << 200.0 << QVariant(false);
        QTest::addRow("far up") << 1000.0 << 0.0 << 200.0 << QVariant(false);
        // The distance is negative here, 50 − 0 − 200 = −150, which also counts as near.
        QTest::addRow("content shorter than the view") << 50.0 << 0.0 << 200.0 << QVariant(true);
        // An invalid QVariant stands for “no answer”: without a positive view height the rule
        // returns an empty optional instead of a guess.
        QTest::addRow("height not measured") << 1000.0 << 800.0 << 0.0 << QVariant();
        QTest::addRow("negative height") << 1000.0 << 800.0 << -1.0 << QVariant();
    }

    void nearBottom()
    {
        QFETCH(qreal, contentHeight);
        QFETCH(qreal, contentY);
        QFETCH(qreal, height);
        QFETCH(QVariant, expected);

        const auto answer = LayoutRules::isNearBottom(contentHeight, contentY, height);
        QCOMPARE(answer.has_value(), expected.isValid());
        if (answer)
            QCOMPARE(*answer, expected.toBool());
    }

    void revealed_data()
    {
        QTest::addColumn<qreal>("contentY");
        QTest::addColumn<qreal>("top");
        QTest::addColumn<qreal>("height");
        QTest::addColumn<qreal>("expected");

        // Content 1000 high in a 300-high view, a margin of 10.
        QTest::addRow("already in view") << 100.0 << 200.0 << 40.0 << 100.0;
        // The row ends at 540; with the margin that is 550, and 550 − 300 = 250.
        QTest::addRow("below the view: its bottom comes in") << 0.0 << 500.0 << 40.0 << 250.0;
        QTest::addRow("above the view: its top comes in") << 400.0 << 100.0 << 40.0 << 90.0;
        // The row cannot fit, so aligning its bottom, 910 − 300 = 610, would hide its beginning;
        // the top less the margin wins, 500 − 10 = 490.
        QTest::addRow("taller than the view: its top first") << 0.0 << 500.0 << 400.0 << 490.0;
        // Row and margin would ask for 1010 − 300 = 710, but the last valid position is 1000 − 300
        // = 700.
        QTest::addRow("near the end: no further than the end") << 0.0 << 980.0 << 20.0 << 700.0;
        // 5 − 10 = −5 is held at 0.
        QTest::addRow("at the start: no higher than the start") << 300.0 << 5.0 << 20.0 << 0.0;
    }

    void revealed()
    {
        QFETCH(qreal, contentY);
        QFETCH(qreal, top);
        QFETCH(qreal, height);
        QFETCH(qreal, expected);
        QCOMPARE(LayoutRules::revealedContentY(contentY, 300, 1000, top, height, 10), expected);
    }

    void fieldSizes_data()
    {
        QTest::addColumn<FieldSize>("size");
        QTest::addColumn<QList<qreal>>("metrics"); // height, radius, paddings, font size, icon size
        QTest::addColumn<int>("weight");

        QTest::addRow("regular") << FieldSize::regular() << QList<qreal>{32, 9, 12, 7, 13, 12} << int(QFont::Normal);
        QTest::addRow("large") << FieldSize::large() << QList<qreal>{40, 11, 14, 9, 17, 13} << int(QFont::Medium);
    }

    void fieldSizes()
    {
        QFETCH(FieldSize, size);
        QFETCH(QList<qreal>, metrics);
        QFETCH(int, weight);

        // Same order as the metrics column, with the horizontal padding before the vertical one.
        const QList<qreal> actual{size.height, size.radius, size.horizontalPadding,
                                  size.verticalPadding, size.fontSize, size.iconSize};
        QCOMPARE(actual, metrics);
        QCOMPARE(size.fontWeight, weight);
    }

    void revealButtonTexts()
    {
        // The argument says whether the password is visible now, while label and symbol name what
        // a click will do.
        QCOMPARE(FieldSizes::revealLabel(true), QStringLiteral("Hide password"));
        QCOMPARE(FieldSizes::revealLabel(false), QStringLiteral("Show password"));
        QCOMPARE(FieldSizes::revealSymbol(true), QStringLiteral("eye.slash"));
        QCOMPARE(FieldSizes::revealSymbol(false), QStringLiteral("eye"));
    }

    void focusFlagSignalsOnlyChanges()
    {
        FocusFlag flag;
        QSignalSpy spy(&flag, &FocusFlag::valueChanged);
        // The flag starts out false, so this call and the repeated true are silent; the two real
        // changes make the count 2.
        flag.setValue(false);
        flag.setValue(true);
        flag.setValue(true);
        flag.setValue(false);
        QCOMPARE(spy.count(), 2);
    }
};

QTEST_MAIN(TestLayoutFields)
#include "tst_layout_fields.moc"
