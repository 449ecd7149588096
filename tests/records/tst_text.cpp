/*
 * Checks text and timestamp functions against tables of inputs and expected results. Each slot
 * ending in _data builds the table for the slot named before the suffix, which Qt Test then runs
 * once per row; the last two slots carry their values inline. Lengths count UTF-16 units, so the
 * clamping rows sit close around the 80-unit limit.
 */
#include "records/text.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// Several slots share their names with the functions they test. Inside the class the plain name
// finds the slot, so those calls need the leading ::.
class TestText : public QObject
{
    Q_OBJECT
private slots:
    void clampName_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        const QString emoji = u"😀"_s; // two UTF-16 units
        QTest::newRow("empty") << QString() << QString();
        // 1 + 78 + 1 = 80 units, with a space in front and a line break at the end: text that
        // needs no cut is not trimmed either.
        const QString eighty = u" "_s + QString(78, u'x') + u"\n"_s;
        QTest::newRow("exactly 80 unchanged, blanks and all") << eighty << eighty;
        QTest::newRow("81 letters") << QString(81, u'a') << QString(80, u'a');
        // 79 + 2 = 81 units. A cut at 80 would leave half of the surrogate pair, so the whole
        // emoji goes and 79 units remain.
        QTest::newRow("emoji across the boundary is dropped") << QString(79, u'a') + emoji << QString(79, u'a');
        QTest::newRow("emoji that fits is kept") << QString(78, u'a') + emoji + u"bcd"_s << QString(78, u'a') + emoji;
        QStringList words;
        // 21 words of 3 letters with 20 spaces make 83 units. The first 80 hold 20 words, the 19
        // spaces between them and one space at the end; trimming that one leaves 79.
        for (int i = 0; i < 21; ++i)
            words << u"abc"_s;
        QStringList twenty = words.mid(0, 20);
        QTest::newRow("cut ends in a space that is trimmed") << words.join(u' ') << twenty.join(u' ');
        // Trimming after the cut takes blanks but no line breaks: unit 80 is the newline, and it
        // stays.
        QTest::newRow("line break at the cut stays") << QString(79, u'a') + u"\nbbbb"_s << QString(79, u'a') + u"\n"_s;
        // A base letter with 81 combining marks is one character longer than 80 units.
        QTest::newRow("first character alone too long") << u"e"_s + QString(81, QChar(0x0301)) << QString();
        // "e" + combining acute at units 80-81 must not be split from its mark.
        QTest::newRow("combining mark across the boundary") << QString(79, u'a') + u"e\u0301x"_s << QString(79, u'a');
        // Three emoji of 2 units and two joiners make 8 units, so 75 + 8 = 83 and the sequence is
        // dropped as a whole.
        QTest::newRow("family emoji is one character") << QString(75, u'a') + u"👨‍👩‍👧"_s << QString(75, u'a');
        QTest::newRow("flag kept whole") << QString(76, u'a') + u"🇩🇪zz"_s << QString(76, u'a') + u"🇩🇪"_s;
        // The cut comes before the trim: 80 units are kept, then the leading no-break space goes,
        // leaving 79 letters. Trimming first would have left 80.
        QTest::newRow("no-break space trimmed after a cut") << u"\u00a0"_s + QString(85, u'a') << QString(79, u'a');
    }
    void clampName()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(::clampName(input), expected);
        QVERIFY(::clampName(input).size() <= 80);
    }

    void trimmedSets_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("set");
        QTest::addColumn<QString>("expected");
        // No-break space, tab, space, then "x y", then space, CR, LF. The three rows below differ
        // only in which of these stop the trim at each end.
        const QString mixed = u"\u00a0\t x y \r\n"_s;
        QTest::newRow("spaces and tabs stop at a no-break space") << mixed << int(TrimSet::SpacesAndTabs) << mixed;
        QTest::newRow("blanks stop at a line break") << mixed << int(TrimSet::Blanks) << u"x y \r\n"_s;
        QTest::newRow("blanks and line breaks") << mixed << int(TrimSet::BlanksAndLineBreaks) << u"x y"_s;
        QTest::newRow("only ASCII spaces and tabs") << u" \t x\t "_s << int(TrimSet::SpacesAndTabs) << u"x"_s;
        QTest::newRow("paragraph separator and NEL") << u"\u2029\u0085x\u2028"_s << int(TrimSet::BlanksAndLineBreaks) << u"x"_s;
        QTest::newRow("all blank") << u" \u3000\t"_s << int(TrimSet::Blanks) << QString();
        QTest::newRow("a letter beyond the BMP is kept whole") << u" 😀 "_s << int(TrimSet::Blanks) << u"😀"_s;
    }
    void trimmedSets()
    {
        QFETCH(QString, input);
        QFETCH(int, set);
        QFETCH(QString, expected);
        QCOMPARE(::trimmed(input, TrimSet(set)), expected);
        QCOMPARE(::trimmed(QStringView(input), TrimSet(set)).toString(), expected);
    }

    void collapseWhitespace_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("spaces") << u"   "_s << QString();
        QTest::newRow("tab and newline") << u"\t\n"_s << QString();
        QTest::newRow("controls only") << u"\u0001\u0002\u007f"_s << QString();
        QTest::newRow("two words") << u"  Living \t\n  room  "_s << u"Living room"_s;
        QTest::newRow("zero-width joiner separates") << u"a\u200Db"_s << u"a b"_s;
        QTest::newRow("line and paragraph separators") << u"a\u2028b\u2029c\u0085d"_s << u"a b c d"_s;
        QTest::newRow("byte order mark") << u"\uFEFFname"_s << u"name"_s;
        QStringList words;
        for (int i = 0; i < 100; ++i)
            words << u"ab"_s;
        // 27 words take 54 letters and 26 spaces, exactly 80 units; a 28th word would need 83.
        QTest::newRow("100 words clamp to 27") << words.join(u' ') << words.mid(0, 27).join(u' ');
    }
    void collapseWhitespace()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(::collapseWhitespace(input), expected);
    }

    void thisMacName_data()
    {
        QTest::addColumn<QString>("pretty");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("expected");
        QTest::newRow("pretty name") << u"Anna's  Laptop"_s << u"anna-laptop"_s << u"Anna's Laptop"_s;
        QTest::newRow("blank pretty name falls back") << u"  \t"_s << u"Office-Mac.local"_s << u"Office-Mac"_s;
        QTest::newRow(".LOCAL is not stripped") << QString() << u"Office-Mac.LOCAL"_s << u"Office-Mac.LOCAL"_s;
        QTest::newRow("nothing") << u" "_s << u" "_s << u"Computer"_s;
        // Once the suffix is removed nothing is left, so the fixed fallback applies, as it does
        // when both names are blank.
        QTest::newRow("only .local") << QString() << u".local"_s << u"Computer"_s;
    }
    void thisMacName()
    {
        QFETCH(QString, pretty);
        QFETCH(QString, host);
        QFETCH(QString, expected);
        QCOMPARE(::thisMacName(pretty, host), expected);
    }

    void parseHubTimestamp_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("msecs");
        // The offset rows name this same instant: 13:30:45 minus one hour and 07:30:45 plus five
        // hours are both 12:30:45 UTC.
        const qint64 base = QDateTime(QDate(2025, 3, 1), QTime(12, 30, 45), Qt::UTC).toMSecsSinceEpoch();
        QTest::newRow("zulu") << u"2025-03-01T12:30:45Z"_s << true << base;
        QTest::newRow("fraction") << u"2025-03-01T12:30:45.123Z"_s << true << base + 123;
        QTest::newRow("long fraction") << u"2025-03-01T12:30:45.123456Z"_s << true << base + 123;
        QTest::newRow("offset") << u"2025-03-01T13:30:45+01:00"_s << true << base;
        QTest::newRow("negative offset") << u"2025-03-01T07:30:45-05:00"_s << true << base;
        QTest::newRow("empty") << QString() << false << qint64(0);
        QTest::newRow("date only") << u"2025-03-01"_s << false << qint64(0);
        QTest::newRow("time only") << u"12:30:45"_s << false << qint64(0);
        QTest::newRow("no zone") << u"2025-03-01T12:30:45"_s << false << qint64(0);
        QTest::newRow("no zone with fraction") << u"2025-03-01T12:30:45.5"_s << false << qint64(0);
        QTest::newRow("offset without colon") << u"2025-03-01T12:30:45+0100"_s << false << qint64(0);
        QTest::newRow("space for T") << u"2025-03-01 12:30:45Z"_s << false << qint64(0);
        QTest::newRow("impossible date") << u"2025-02-30T12:30:45Z"_s << false << qint64(0);
        QTest::newRow("word") << u"yesterday"_s << false << qint64(0);
    }
    void parseHubTimestamp()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(qint64, msecs);
        const auto instant = ::parseHubTimestamp(text);
        QCOMPARE(instant.has_value(), ok);
        // A rejected text has no value to read, so the 0 in its row is a filler that is never
        // compared.
        if (ok)
            QCOMPARE(instant->toMSecsSinceEpoch(), msecs);
    }

    void clockTimeText()
    {
        const QTimeZone plusOne(3600);
        QCOMPARE(::clockTimeText(u"2025-03-01T12:30:45Z"_s, plusOne), u"13:30:45"_s);
        // One hour later is past midnight, and the .999 is dropped: rounding up would give
        // 01:00:00.
        QCOMPARE(::clockTimeText(u"2025-03-01T23:59:59.999Z"_s, plusOne), u"00:59:59"_s);
        QCOMPARE(::clockTimeText(u"nonsense"_s, plusOne), u"--:--:--"_s);
    }

    void formatHubTimestampIsWholeSecondsUtc()
    {
        // 13:30:45.678 at one hour east of UTC is 12:30:45.678 UTC; the fraction is cut, since
        // rounding would give 46 seconds.
        const QDateTime t = QDateTime(QDate(2025, 3, 1), QTime(13, 30, 45, 678), QTimeZone(3600));
        QCOMPARE(formatHubTimestamp(t), u"2025-03-01T12:30:45Z"_s);
    }
};

QTEST_GUILESS_MAIN(TestText)
#include "tst_text.moc"
