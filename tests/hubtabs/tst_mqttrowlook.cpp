// The layouts a list's row look keeps for its header lines: a text asked for again the same way
// is the layout made the first time, and draws what a fresh layout draws; another text, font,
// width or fit is laid out anew; the look keeps no more than its capacity.

#include "hubtabs/mqttrowline.h"

#include <QFontDatabase>
#include <QGlyphRun>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

using Fit = MqttRowLook::Fit;

// What a layout draws: each glyph run's glyphs and where they stand.
QList<std::pair<QList<quint32>, QList<QPointF>>> drawnBy(QTextLayout &layout)
{
    QList<std::pair<QList<quint32>, QList<QPointF>>> runs;
    // Only glyph indexes and positions are kept, so a mismatch means other glyphs or other places;
    // a run's font and decoration are not compared.
    for (const QGlyphRun &run : layout.glyphRuns())
        runs.append({run.glyphIndexes(), run.positions()});
    return runs;
}

// The size is set in pixels, so the screen's DPI does not change how much text fits a given width.
// Asking twice with the same size gives equal fonts, which the hit tests rely on.
QFont fixedFont(int pixels)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixels);
    return font;
}

// At 61 characters it would fit 200 pixels only if each took under 3.3 pixels, so the narrow rows
// do have to shorten it.
const QString longTopic = u"zigbee2mqtt/living room/ceiling light/left/availability/state"_s;
const QString rightToLeft = u"\u05D0\u05D5\u05E8 \u05D1\u05E1\u05DC\u05D5\u05DF \u05D4\u05D2\u05D3\u05D5\u05DC"_s;

} // namespace

// Every test makes its own look, so cachedCount() starts from nothing. A hit is told by identity:
// the same layout comes back, not merely an equal one.
class TestMqttRowLook : public QObject
{
    Q_OBJECT

private slots:
    void hitDrawsAsFreshLayout_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Fit>("fit");
        QTest::addColumn<qreal>("width");
        QTest::addColumn<bool>("native");

        QTest::newRow("time, natural") << u"12:04:31.207"_s << Fit::Natural << 0.0 << false;
        QTest::newRow("arrow, centred") << u"\u2193"_s << Fit::Centred << 10.0 << true;
        QTest::newRow("topic that fits") << u"home/door"_s << Fit::ShrinkMiddle << 400.0 << false;
        QTest::newRow("topic shortened") << longTopic << Fit::ShrinkMiddle << 120.0 << false;
        // With no room at all the width check below still holds, so even an ellipsis may not take
        // up space.
        QTest::newRow("topic with no room") << longTopic << Fit::ShrinkMiddle << 0.0 << false;
        QTest::newRow("summary cut") << longTopic << Fit::CutEnd << 90.5 << false;
        QTest::newRow("summary whole, natively") << u"{state: ON}"_s << Fit::CutEnd << 300.0 << true;
        QTest::newRow("right-to-left cut") << rightToLeft << Fit::CutEnd << 60.0 << false;
        QTest::newRow("right-to-left whole") << rightToLeft << Fit::ShrinkMiddle << 500.0 << false;
    }

    void hitDrawsAsFreshLayout()
    {
        QFETCH(QString, text);
        QFETCH(Fit, fit);
        QFETCH(qreal, width);
        QFETCH(bool, native);

        MqttRowLook look;
        const QFont font = fixedFont(11);
        const MqttLaidText first = look.laidOut(text, font, native, fit, width);
        const MqttLaidText again = look.laidOut(text, font, native, fit, width);
        QCOMPARE(again.layout, first.layout);
        QCOMPARE(again.width, first.width);
        QCOMPARE(look.cachedCount(), 1);

        // A look that never saw the text lays it out afresh: the same glyphs in the same places.
        MqttRowLook fresh;
        const MqttLaidText made = fresh.laidOut(text, font, native, fit, width);
        // Both results are held here, so two different layouts cannot share an address and the
        // comparison is sound.
        QVERIFY(made.layout != again.layout);
        QCOMPARE(again.width, made.width);
        QCOMPARE(again.layout->text(), made.layout->text());
        QCOMPARE(drawnBy(*again.layout), drawnBy(*made.layout));
        // Natural and Centred text is not held to the width: the time row passes 0.0 and still has
        // glyphs to draw.
        if (fit == Fit::ShrinkMiddle || fit == Fit::CutEnd)
            QVERIFY(again.width <= width);
    }

    void changeMisses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QFont>("font");
        QTest::addColumn<bool>("native");
        QTest::addColumn<Fit>("fit");
        QTest::addColumn<qreal>("width");

        // Each row differs from the first request in changeMisses() in exactly one part, so a part
        // left out of the cache's key fails the row named after it.
        QTest::newRow("another text") << u"home/door/state"_s << fixedFont(11) << false << Fit::CutEnd << 200.0;
        QTest::newRow("another font") << longTopic << fixedFont(12) << false << Fit::CutEnd << 200.0;
        // One pixel less, 199 against 200, is already another layout.
        QTest::newRow("another width") << longTopic << fixedFont(11) << false << Fit::CutEnd << 199.0;
        QTest::newRow("another fit") << longTopic << fixedFont(11) << false << Fit::ShrinkMiddle << 200.0;
        QTest::newRow("native") << longTopic << fixedFont(11) << true << Fit::CutEnd << 200.0;
    }

    void changeMisses()
    {
        QFETCH(QString, text);
        QFETCH(QFont, font);
        QFETCH(bool, native);
        QFETCH(Fit, fit);
        QFETCH(qreal, width);

        MqttRowLook look;
        const MqttLaidText first = look.laidOut(longTopic, fixedFont(11), false, Fit::CutEnd, 200);
        const MqttLaidText other = look.laidOut(text, font, native, fit, width);
        QVERIFY(other.layout != first.layout);
        QCOMPARE(look.cachedCount(), 2);
        // Both stay kept.
        QCOMPARE(look.laidOut(longTopic, fixedFont(11), false, Fit::CutEnd, 200).layout, first.layout);
        QCOMPARE(look.laidOut(text, font, native, fit, width).layout, other.layout);
    }

    // Natural text is not fitted, so its width takes no part in the lookup: 0 and then 300 give
    // one layout.
    void naturalIgnoresWidth()
    {
        MqttRowLook look;
        const MqttLaidText first = look.laidOut(u"retained"_s, fixedFont(9), false, Fit::Natural, 0);
        QCOMPARE(look.laidOut(u"retained"_s, fixedFont(9), false, Fit::Natural, 300).layout, first.layout);
    }

    void staysBounded()
    {
        MqttRowLook look;
        const QFont font = fixedFont(11);
        const MqttLaidText kept = look.laidOut(u"kept"_s, font, false, Fit::Natural, 0);
        // Every topic is new, so each pass is a miss and pushes on the bound; three times the
        // capacity also drives out the text laid out first.
        for (int i = 0; i < MqttRowLook::cacheCapacity * 3; ++i) {
            look.laidOut(u"topic/%1"_s.arg(i), font, false, Fit::ShrinkMiddle, 300);
            QVERIFY(look.cachedCount() <= MqttRowLook::cacheCapacity);
        }
        // The look drops old layouts without starting over: with capacity C, 3C + 1 layouts were
        // made, and a cache emptied whenever full would hold just 1 here.
        QCOMPARE(look.cachedCount(), MqttRowLook::cacheCapacity);
        // A layout that left the cache stays whole for the row still drawing it.
        QCOMPARE(kept.layout->text(), u"kept"_s);
        QCOMPARE(kept.layout->lineCount(), 1);
    }

    void changedLookForgets()
    {
        MqttRowLook look;
        const MqttLaidText first = look.laidOut(longTopic, fixedFont(11), false, Fit::CutEnd, 200);
        // The requests keep asking for 11 pixels while the property becomes 13, so the old entry
        // would still match by its key. It must be gone because the look changed, and at once,
        // before the next request.
        look.setProperty("font", fixedFont(13));
        QCOMPARE(look.cachedCount(), 0);
        // The first result still holds its layout, so the new one cannot reuse its address and
        // pass for a hit.
        QVERIFY(look.laidOut(longTopic, fixedFont(11), false, Fit::CutEnd, 200).layout != first.layout);
    }
};

QTEST_MAIN(TestMqttRowLook)
#include "tst_mqttrowlook.moc"
