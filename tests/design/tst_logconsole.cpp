/*
 * Runs the log console's model without a view, a clipboard or real time. Console wires the model
 * to a manual clock and a recording clipboard, so tests set lines, a query or marks, move the
 * clock where needed, and read back rows, captions and copied text. Two numberings run through the
 * tests: a position counts in the full list of lines, while a row counts in the drawn window of at
 * most 2000. Marks, anchor and hover are kept as positions, which is why they can refer to lines
 * that are not drawn.
 */
#include "design/logconsolemodel.h"

#include <QAbstractItemModelTester>
#include <QtTest>

#include <map>

namespace {

// Lists made with the same word share their beginning, so numbered(2400) extends numbered(1900).
// The tests rely on this to make setLines() see an append, and use another word to make it see a
// replacement.
QStringList numbered(int count, const QString &word = QStringLiteral("line"))
{
    QStringList lines;
    lines.reserve(count);
    for (int i = 0; i < count; ++i)
        lines.append(QStringLiteral("%1 %2").arg(word).arg(i));
    return lines;
}

// A console with a manual clock and a clipboard that records what it was given.
struct Console
{
    // Has to stay above the tester, which takes its address on construction and must be destroyed
    // before it.
    LogConsoleModel model;
    // Checks the model's consistency whenever it signals a change and reports a breach as a
    // failure of the running test.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::QtTest};
    // Pending work by due time in milliseconds; a multimap, since two pieces may fall due at the
    // same moment and then run in the order they were added.
    std::multimap<int, std::function<void()>> due;
    int now = 0;
    QStringList copied;
    // The answer the fake clipboard gives. The text is recorded in either case, so a failed copy
    // can still be inspected.
    bool clipboardWorks = true;

    Console()
    {
        // Both callbacks capture this, so a Console has to stay where it was built; its QObject
        // members already rule out copying it.
        model.setDelay([this](int ms, std::function<void()> work) { due.emplace(now + ms, std::move(work)); });
        model.setCopier([this](const QString &text) {
            copied.append(text);
            return clipboardWorks;
        });
    }

    // Runs what falls due up to the new time, in order of time. The clock is set to each piece's
    // due time before the piece runs, so work that schedules more work counts from the right
    // moment, and the new piece still runs in this call if it falls within the span.
    void advance(int ms)
    {
        const int until = now + ms;
        while (!due.empty() && due.begin()->first <= until) {
            now = due.begin()->first;
            // Taken out of the map before it is called, because the work may itself add to the
            // map.
            auto work = std::move(due.begin()->second);
            due.erase(due.begin());
            work();
        }
        // The clock reaches the full span even if nothing was due.
        now = until;
    }

    QStringList rowTexts()
    {
        QStringList texts;
        for (int r = 0; r < model.rowCount(); ++r)
            texts.append(model.data(model.index(r), LogConsoleModel::LineRole).toString());
        return texts;
    }
};

// With both ends counted, range(400, 2399) has 2000 entries, exactly one full window.
QList<int> range(int from, int to) // inclusive
{
    QList<int> list;
    for (int i = from; i <= to; ++i)
        list.append(i);
    return list;
}

} // namespace

class TestLogConsole : public QObject
{
    Q_OBJECT

private slots:
    void window_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("search");
        QTest::addColumn<int>("firstPosition");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("shown");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("noMatch");

        // The −1 is a filler: without rows there is no first position to compare.
        QTest::addRow("no lines") << QStringList() << QString() << -1 << 0 << 0 << QString() << QString();
        // The window keeps the newest 2000, so the first drawn position is 2500 − 2000 = 500,
        // which is also the number of lines the note mentions.
        QTest::addRow("2500 lines") << numbered(2500) << QString() << 500 << 2000 << 2500
                                    << QStringLiteral("… 500 earlier lines aren’t listed — “Copy” takes them too")
                                    << QString();
        QStringList mixed = numbered(2500, QStringLiteral("match"));
        mixed.append(numbered(700, QStringLiteral("other")));
        // The limit applies to matches, not to lines: 3200 lines hold 2500 matches, and the 700
        // others do not use up the window.
        QTest::addRow("2500 matches among more") << mixed << QStringLiteral("match") << 500 << 2000 << 2500
                                                 << QStringLiteral("… 500 earlier matches aren’t listed — “Copy” takes them too")
                                                 << QString();
        // Spaces, a tab and a no-break space are trimmed away, which leaves no query and therefore
        // the whole list.
        QTest::addRow("query of spaces") << numbered(10) << QStringLiteral(" \t\u00a0 ") << 0 << 10 << 10
                                         << QString() << QString();
        QTest::addRow("capitals") << QStringList{"Disk full", "disk ok", "net down"} << QStringLiteral("DISK")
                                  << 0 << 2 << 2 << QString() << QString();
        QTest::addRow("no match") << numbered(5) << QStringLiteral("q") << -1 << 0 << 0 << QString()
                                  << QStringLiteral("No line contains “q”.");
        // A line break is not trimmed, so it remains a real query, and no single line contains it.
        QTest::addRow("query keeps a line break") << QStringList{"a", "b"} << QStringLiteral("\n") << -1 << 0 << 0
                                                  << QString() << QStringLiteral("No line contains “\n”.");
    }

    void window()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, search);
        QFETCH(int, firstPosition);
        QFETCH(int, rows);
        QFETCH(int, shown);
        QFETCH(QString, note);
        QFETCH(QString, noMatch);

        Console c;
        c.model.setLines(lines);
        // Set after the lines, so the query has to rebuild a window that is already filled.
        c.model.setSearch(search);
        QCOMPARE(c.model.rowCount(), rows);
        QCOMPARE(c.model.shownCount(), shown);
        if (rows > 0)
            QCOMPARE(c.model.data(c.model.index(0), LogConsoleModel::PositionRole).toInt(), firstPosition);
        QCOMPARE(c.model.hiddenLinesNote(), note);
        QCOMPARE(c.model.noMatchText(), noMatch);
    }

    // Appending to a full window moves it by row removes and inserts, matching only new lines.
    void appendSlidesTheWindow_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addRow("all lines") << QString();
        // This query matches each numbered line, so both rows of the table expect the same moves
        // until the burst of “more” lines.
        QTest::addRow("with a query") << QStringLiteral("line");
    }

    void appendSlidesTheWindow()
    {
        QFETCH(QString, search);
        Console c;
        c.model.setSearch(search);
        c.model.setLines(numbered(1900));
        // The spies come after the first fill, so its signals do not count.
        QSignalSpy resets(&c.model, &QAbstractItemModel::modelReset);
        QSignalSpy removed(&c.model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&c.model, &QAbstractItemModel::rowsInserted);
        QSignalSpy scrolls(&c.model, &LogConsoleModel::scrollToEndRequested);

        // 1900 + 500 = 2400: 400 rows leave at the top, 500 join at the end.
        c.model.setLines(numbered(2400));
        // A reset would make an attached view rebuild its rows, so sliding the window has to do
        // without one.
        QCOMPARE(resets.count(), 0);
        QCOMPARE(removed.count(), 1);
        // Argument 2 is the last row removed: rows 0 to 399 make 400.
        QCOMPARE(removed.first().at(2).toInt(), 399);
        QCOMPARE(inserted.count(), 1);
        // The new rows are numbered after the removal: 1900 − 400 = 1500 remain, so they join as
        // rows 1500 to 1999.
        QCOMPARE(inserted.first().at(1).toInt(), 1500);
        QCOMPARE(inserted.first().at(2).toInt(), 1999);
        QCOMPARE(c.model.drawnPositions(), range(400, 2399));
        QCOMPARE(scrolls.count(), 1);

        // A burst bigger than the window replaces every row.
        c.model.appendLines(numbered(2500, QStringLiteral("more")));
        QCOMPARE(c.model.rowCount(), 2000);
        // There are now 2400 + 2500 = 4900 lines, and the last 2000 of them start at 2900. With
        // the query the burst adds no match, so the window stays where it was.
        if (search.isEmpty())
            QCOMPARE(c.model.drawnPositions(), range(2900, 4899));
        else
            QCOMPARE(c.model.drawnPositions(), range(400, 2399)); // "more" lines do not match
    }

    void captions_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("copyTitle");
        QTest::addColumn<QString>("copyHelp");
        QTest::addColumn<bool>("showsCopy");

        QTest::addRow("no lines") << QStringList() << QString() << "0 lines" << "Copy" << "Copies all 0 lines." << false;
        QTest::addRow("2500 lines") << numbered(2500) << QString() << "2500 lines" << "Copy"
                                    << "Copies all 2500 lines." << true;
        // The noun follows the total and the button carries the number of matches, so a single
        // line reads “1 of 1 line”.
        QTest::addRow("one line matching") << QStringList{"ready"} << QStringLiteral("read") << "1 of 1 line"
                                           << "Copy 1" << "Copies the 1 line that match “read”." << true;
        QTest::addRow("spaces only") << numbered(3) << QStringLiteral("   ") << "3 lines" << "Copy"
                                     << "Copies all 3 lines." << true;
        // With nothing to copy the button is hidden, though its texts are still defined.
        QTest::addRow("no match") << numbered(1) << QStringLiteral("zzz") << "No matches — 1 line" << "Copy 0"
                                  << "Copies the 0 lines that match “zzz”." << false;
        QTest::addRow("some match") << numbered(12) << QStringLiteral("line 1") << "3 of 12 lines" << "Copy 3"
                                    << "Copies the 3 lines that match “line 1”." << true;
    }

    void captions()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, search);
        Console c;
        c.model.setLines(lines);
        c.model.setSearch(search);
        QTEST(c.model.caption(), "caption");
        QTEST(c.model.copyTitle(), "copyTitle");
        QTEST(c.model.copyHelp(), "copyHelp");
        QTEST(c.model.showsCopy(), "showsCopy");
    }

    void markingCaptions()
    {
        Console c;
        c.model.setLines(numbered(5));
        c.model.startMarking();
        QCOMPARE(c.model.caption(), QStringLiteral("Click lines to mark them · Shift-click for a range"));
        // The button for marked lines waits for the first mark.
        QVERIFY(!c.model.showsMarkedCopy());
        c.model.clickLine(2);
        QCOMPARE(c.model.caption(), QStringLiteral("1 line marked · Shift-click for a range"));
        QCOMPARE(c.model.markedCopyTitle(), QStringLiteral("Copy 1"));
        QCOMPARE(c.model.markedCopyHelp(), QStringLiteral("Copies the 1 line you marked."));
        c.model.clickLine(4);
        QCOMPARE(c.model.caption(), QStringLiteral("2 lines marked · Shift-click for a range"));
        QCOMPARE(c.model.markedCopyHelp(), QStringLiteral("Copies the 2 lines you marked."));
    }

    void strip_data()
    {
        QTest::addColumn<bool>("excerptable");
        QTest::addColumn<bool>("selectable");
        QTest::addColumn<bool>("showsSelect");
        QTest::addRow("plain") << false << true << false;
        QTest::addRow("excerptable") << true << false << false;
        // Selecting is offered as a choice when both abilities are present; with one of them alone
        // the control is not shown.
        QTest::addRow("both") << true << true << true;
    }

    void strip()
    {
        QFETCH(bool, excerptable);
        QFETCH(bool, selectable);
        Console c;
        c.model.setExcerptable(excerptable);
        c.model.setSelectable(selectable);
        QTEST(c.model.showsSelect(), "showsSelect");
        QVERIFY(!c.model.stripShown());
        c.model.openFind();
        // Opening the search brings up the strip if the console is excerptable; being selectable
        // is not enough.
        QCOMPARE(c.model.stripShown(), excerptable);
    }

    void following_data()
    {
        QTest::addColumn<QStringList>("then");
        QTest::addColumn<QString>("title");
        // The first 120 lines are unchanged, so the title counts 123 − 120 = 3. The next row has
        // fewer lines than when following stopped, and the title falls back to “Latest”.
        QTest::addRow("three more") << numbered(123) << QStringLiteral("3 new");
        QTest::addRow("replaced by 100") << numbered(100, QStringLiteral("new")) << QStringLiteral("Latest");
    }

    void following()
    {
        QFETCH(QStringList, then);
        Console c;
        c.model.setLines(numbered(120));
        QVERIFY(c.model.isFollowing());
        c.model.updateFollowing(false);
        // The length at the moment of leaving is what the title later counts new lines from.
        QCOMPARE(c.model.lengthWhenLeft(), 120);
        QSignalSpy scrolls(&c.model, &LogConsoleModel::scrollToEndRequested);
        c.model.setLines(then);
        QCOMPARE(scrolls.count(), 0); // not following: nothing moves
        QTEST(c.model.latestTitle(), "title");

        QSignalSpy jumps(&c.model, &LogConsoleModel::jumpRequested);
        c.model.jumpToLatest();
        // Jumping resumes following in the same call, besides asking the view to move.
        QVERIFY(c.model.isFollowing());
        QCOMPARE(jumps.count(), 1);
    }

    void queryResumesFollowing()
    {
        Console c;
        c.model.setLines(numbered(50));
        c.model.updateFollowing(false);
        QSignalSpy scrolls(&c.model, &LogConsoleModel::scrollToEndRequested);
        // A new query changes what is listed, so the console returns to the end and forgets the
        // length it had noted.
        c.model.setSearch(QStringLiteral("line 4"));
        QVERIFY(c.model.isFollowing());
        QCOMPARE(c.model.lengthWhenLeft(), 0);
        QCOMPARE(scrolls.count(), 1);
        // Spaces around the same query are the same query: no new scroll.
        c.model.setSearch(QStringLiteral(" line 4 "));
        QCOMPARE(scrolls.count(), 1);
    }

    // Marks, anchors and runs; positions are lines' positions. `search` filters first.
    void markRun_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QList<int>>("clicks");      // plain clicks first
        QTest::addColumn<QList<int>>("shiftClicks"); // then Shift-clicks
        QTest::addColumn<QList<int>>("marked");
        QTest::addColumn<int>("anchor");

        // Lines 0…9; "even" matches the even positions.
        QTest::addRow("no anchor") << QString() << QList<int>{} << QList<int>{6} << QList<int>{6} << 6;
        // With no anchor, the Shift-click on 2 marks that line and makes it the anchor. The one on
        // 5 then marks 2 to 5 and leaves the anchor at 2, so the run can be stretched again from
        // the same place.
        QTest::addRow("run down keeps the anchor") << QString() << QList<int>{} << QList<int>{2, 5}
                                                   << QList<int>{2, 3, 4, 5} << 2;
        QTest::addRow("run up") << QString() << QList<int>{7} << QList<int>{4} << QList<int>{4, 5, 6, 7} << 7;
        // A run covers the shown lines only: 3, 5 and 7 lie between 2 and 8 but are hidden by the
        // query, so they stay unmarked.
        QTest::addRow("with a match list") << QStringLiteral("even") << QList<int>{2} << QList<int>{8}
                                           << QList<int>{2, 4, 6, 8} << 2;
        QTest::addRow("anchor hidden by the query") << QStringLiteral("even") << QList<int>{3} << QList<int>{8}
                                                    << QList<int>{3, 8} << 8;
        // The second click on 4 removes its mark but still leaves the anchor there, so the run to
        // 6 marks 4 again.
        QTest::addRow("click unmarks and moves the anchor") << QString() << QList<int>{1, 4, 4} << QList<int>{6}
                                                            << QList<int>{1, 4, 5, 6} << 4;
        // Repeating a Shift-click marks the same run again instead of toggling it, so a click that
        // is delivered twice does no harm.
        QTest::addRow("twice for one click") << QString() << QList<int>{1} << QList<int>{3, 3}
                                             << QList<int>{1, 2, 3} << 1;
    }

    void markRun()
    {
        QFETCH(QString, search);
        QFETCH(QList<int>, clicks);
        QFETCH(QList<int>, shiftClicks);
        Console c;
        QStringList lines;
        for (int i = 0; i < 10; ++i)
            lines.append(i % 2 ? QStringLiteral("odd %1").arg(i) : QStringLiteral("even %1").arg(i));
        c.model.setLines(lines);
        c.model.startMarking();
        for (int p : clicks)
            c.model.clickLine(p);
        // The query comes between the two kinds of clicks: plain clicks see the ten lines,
        // Shift-clicks the filtered list.
        c.model.setSearch(search);
        for (int p : shiftClicks)
            c.model.clickLine(p, true);
        QTEST(c.model.markedPositions(), "marked");
        QTEST(c.model.anchor(), "anchor");
    }

    void marksAcrossLineChanges_data()
    {
        QTest::addColumn<QStringList>("then");
        QTest::addColumn<QList<int>>("marked");
        QTest::addColumn<int>("anchor");
        // The new list begins with the five old lines, so this is an append, and the positions
        // still name the same lines.
        QTest::addRow("appended") << numbered(8) << QList<int>{1, 2} << 2;
        QTest::addRow("replaced") << numbered(5, QStringLiteral("other")) << QList<int>{} << -1;
        // The three lines are equal to the old ones, but a shorter list counts as a replacement,
        // so marks and anchor go.
        QTest::addRow("shortened") << numbered(3) << QList<int>{} << -1;
    }

    void marksAcrossLineChanges()
    {
        QFETCH(QStringList, then);
        Console c;
        c.model.setLines(numbered(5));
        c.model.startMarking();
        c.model.clickLine(1);
        c.model.clickLine(2);
        c.model.setLines(then);
        QTEST(c.model.markedPositions(), "marked");
        QTEST(c.model.anchor(), "anchor");
        // Expected to reach the clipboard even when no marks are left, with an empty text; last()
        // needs an entry to look at.
        c.model.copyMarked();
        QStringList expected;
        for (int p : c.model.markedPositions())
            expected.append(then.at(p));
        QCOMPARE(c.copied.last(), expected.join(QLatin1Char('\n')));
    }

    void marksSurviveQueryAndRowsShowThem()
    {
        Console c;
        c.model.setLines(numbered(5));
        c.model.startMarking();
        c.model.clickLine(3);
        c.model.clickLine(0);
        c.model.setSearch(QStringLiteral("line 3"));
        // Positions come back in ascending order although 3 was clicked before 0.
        QCOMPARE(c.model.markedPositions(), (QList<int>{0, 3}));
        QVERIFY(c.model.data(c.model.index(0), LogConsoleModel::MarkedRole).toBool());
        c.model.closeSearch();
        QVERIFY(c.model.isSelecting());
        QCOMPARE(c.model.markedCount(), 2);
        // Marked lines copy in line order, whatever order they were clicked in.
        c.model.copyMarked();
        QCOMPARE(c.copied.last(), QStringLiteral("line 0\nline 3"));
        // Ending the marking clears marks and anchor, so a later start does not bring old marks
        // back.
        c.model.stopMarking();
        QCOMPARE(c.model.markedCount(), 0);
        QCOMPARE(c.model.anchor(), -1);
        c.model.startMarking();
        QCOMPARE(c.model.markedCount(), 0);
    }

    void copyTakesEveryShownLine_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<int>("count");
        QTest::addRow("all 2500") << QString() << 2500;
        QTest::addRow("matches beyond the window") << QStringLiteral("line") << 2500;
        // Matches are 24, 240 to 249 and 2400 to 2499: 1 + 10 + 100 = 111. The earliest of them
        // lie before the last 2000 lines.
        QTest::addRow("some") << QStringLiteral("line 24") << 111;
    }

    void copyTakesEveryShownLine()
    {
        QFETCH(QString, search);
        QFETCH(int, count);
        Console c;
        c.model.setLines(numbered(2500));
        c.model.setSearch(search);
        c.model.copyShown();
        const QStringList copied = c.copied.last().split(QLatin1Char('\n'));
        QCOMPARE(copied.size(), count);
        // A trailing line break would also have shown up above, as one empty piece too many.
        QVERIFY(!c.copied.last().endsWith(QLatin1Char('\n')));
        QCOMPARE(c.model.lastCopy(), LogConsoleModel::CopyOutcome::Copied);
    }

    void copyOutcome()
    {
        Console c;
        c.model.setLines(numbered(3));
        c.model.copyShown();
        // The argument is the button's usual title, which comes back unchanged once there is no
        // outcome to show.
        QCOMPARE(c.model.copyPillTitle(QStringLiteral("Copy")), QStringLiteral("Copied"));
        QCOMPARE(c.model.copySymbol(), QStringLiteral("checkmark"));
        c.advance(1000);
        c.clipboardWorks = false;
        c.model.copyShown();
        QCOMPARE(c.model.copyPillTitle(QStringLiteral("Copy")), QStringLiteral("Couldn’t copy"));
        QCOMPARE(c.model.copySymbol(), QStringLiteral("exclamationmark.triangle"));
        // The first copy's reset, 1.4 s after it, clears the second copy's outcome too.
        c.advance(399);
        // The clock stands at 1000 + 399 = 1399, one millisecond before the first copy's reset at
        // 1400.
        QCOMPARE(c.model.lastCopy(), LogConsoleModel::CopyOutcome::Failed);
        c.advance(1);
        QCOMPARE(c.model.lastCopy(), LogConsoleModel::CopyOutcome::None);
        QCOMPARE(c.model.copyPillTitle(QStringLiteral("Copy")), QStringLiteral("Copy"));
        QCOMPARE(c.model.copySymbol(), QStringLiteral("doc.on.doc"));
        // This reaches 2400, when the second copy's own reset falls due; it finds nothing left to
        // clear and must leave the state as it is.
        c.advance(1000);
        QCOMPARE(c.model.lastCopy(), LogConsoleModel::CopyOutcome::None);
    }

    void copySkipsPositionsPastTheEnd()
    {
        Console c;
        c.model.setLines(numbered(5));
        // Positions outside 0 to 4 are dropped, and the rest keep the order given; the sorting
        // seen with marked lines is not done here.
        c.model.copyLines({4, 9, 0, -1});
        QCOMPARE(c.copied.last(), QStringLiteral("line 4\nline 0"));
    }

    void findOpensThenFocuses()
    {
        Console c;
        c.model.setExcerptable(true);
        c.model.openFind();
        QVERIFY(c.model.isFinding());
        QVERIFY(!c.model.findFocused());
        QCOMPARE(c.model.findTooltip(), QStringLiteral("Close the search."));
        // The focus follows 120 ms after opening: 119 is still too early, and one more millisecond
        // brings it.
        c.advance(119);
        QVERIFY(!c.model.findFocused());
        c.advance(1);
        QVERIFY(c.model.findFocused());
        c.model.setFindFocused(false);
        c.model.openFind(); // already open: focus at once
        QVERIFY(c.model.findFocused());

        c.model.setSearch(QStringLiteral("x"));
        // Closing undoes three things together: the open state, the focus and the query, so no
        // filter stays active without its field.
        c.model.closeSearch();
        QVERIFY(!c.model.isFinding());
        QVERIFY(!c.model.findFocused());
        QCOMPARE(c.model.search(), QString());
        QCOMPARE(c.model.findTooltip(), QStringLiteral("Show only the lines that match, and copy those."));
    }

    void texts_data()
    {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");
        QTest::addRow("one line") << LogConsoleModel::linesWord(1) << "1 line";
        QTest::addRow("no lines") << LogConsoleModel::linesWord(0) << "0 lines";
        // The second argument picks the noun, false for matches and true for lines. The number is
        // put in as it is, without a singular form or group separators.
        QTest::addRow("note, one match") << LogConsoleModel::hiddenLinesNoteFor(1, false)
                                         << "… 1 earlier matches aren’t listed — “Copy” takes them too";
        QTest::addRow("note without separators") << LogConsoleModel::hiddenLinesNoteFor(98000, true)
                                                 << "… 98000 earlier lines aren’t listed — “Copy” takes them too";
        QTest::addRow("latest, none new") << LogConsoleModel::latestTitleFor(120, 120) << "Latest";
        // A list that shrank from 120 to 100 gives the plain title rather than a negative count.
        QTest::addRow("latest, fewer than before") << LogConsoleModel::latestTitleFor(100, 120) << "Latest";
        QTest::addRow("latest, one new") << LogConsoleModel::latestTitleFor(121, 120) << "1 new";
        QTest::addRow("trim keeps inner spaces") << LogConsoleModel::trimmedQuery(" a b\t") << "a b";
        QTest::addRow("trim keeps line breaks") << LogConsoleModel::trimmedQuery("\na ") << "\na";
    }

    void texts()
    {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }

    void rowsFollowMarksAndHover()
    {
        Console c;
        c.model.setLines(numbered(3000));
        c.model.startMarking();
        QSignalSpy changed(&c.model, &QAbstractItemModel::dataChanged);
        // Of 3000 lines the window draws positions 1000 to 2999, so position 2999 is row 1999.
        // Signalling this one row spares the others a redraw.
        c.model.clickLine(2999);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 1999);
        c.model.clickLine(10); // not drawn: no row changes
        QCOMPARE(changed.count(), 1);
        // Hover is given as a position too, and it ends together with the marking it belongs to.
        c.model.setHovered(2998);
        QCOMPARE(c.model.hovered(), 2998);
        c.model.stopMarking();
        QCOMPARE(c.model.hovered(), -1);
    }
};

QTEST_GUILESS_MAIN(TestLogConsole)
#include "tst_logconsole.moc"
