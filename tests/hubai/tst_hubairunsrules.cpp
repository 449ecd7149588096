// The run log's rules as tables: row and live wording, the detail line's boundaries, the text of a
// run's requests, which run shows as in progress, the reload key, and the paging sums.

#include "hubai/hubairunsrules.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace hubairuns;

// Checks the run log's free functions against fixed inputs, with no hub, window or GUI
// application. Small builders in the anonymous namespace make runs, events and exchanges that
// carry only what a case needs. For most rules a _data slot fills a table and the slot of the same
// name runs once per row, fetching its cells by column name, so the two must agree on names and
// types. The optional types are declared as metatypes so that they can be columns.
Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<HubAIRunsCapability>)

namespace {

// Fixed region and time zone, passed in by the tests: 2026-12-10T05:00:00Z reads 10 Dec 2026 05:00
// on any machine.
const QLocale kLocale(u"en_GB"_s);
const QTimeZone kUTC("UTC");

// Sets the ID, kind and result only. The other fields keep their defaults, so a case adds just the
// one it is about.
HubAiRun run(const QString &kind, bool ok = true)
{
    HubAiRun r;
    r.id = u"run-1"_s;
    r.kind = kind;
    r.ok = ok;
    return r;
}

// For the list rules, which tell runs apart by ID; the kind plays no part there.
HubAiRun runWithId(const QString &id)
{
    HubAiRun r = run(u"map"_s);
    r.id = id;
    return r;
}

QList<HubAiRun> runs(const QStringList &ids)
{
    QList<HubAiRun> out;
    for (const QString &id : ids)
        out.append(runWithId(id));
    return out;
}

// The way back from runs(), so that list results are compared as plain strings and a failure shows
// the IDs.
QStringList ids(const QList<HubAiRun> &list)
{
    QStringList out;
    for (const HubAiRun &r : list)
        out.append(r.id);
    return out;
}

// The step is filled in only when a summary is given. A "step" event without a summary therefore
// carries no step, which liveRun() has to pass over.
HubAiRunEvent runEvent(const QString &phase, const QString &id, const QString &summary = {})
{
    HubAiRunEvent e;
    e.phase = phase;
    e.id = id;
    e.kind = u"assist"_s;
    if (!summary.isEmpty())
        e.step = HubAiRunStep{{}, u"search"_s, summary, std::nullopt};
    return e;
}

// Text and size are independent of each other. Without bytes no "kept" line is printed, and bytes
// without text prints as 0 B kept.
HubExchangePart part(const QString &kind, const QString &label, std::optional<QString> text, std::optional<qint64> bytes)
{
    HubExchangePart p;
    p.kind = kind;
    p.label = label;
    p.text = std::move(text);
    p.bytes = bytes;
    return p;
}

HubAiExchange exchange(qint64 seq, bool ok, std::optional<qint64> status = std::nullopt)
{
    HubAiExchange e;
    e.seq = seq;
    e.provider = u"anthropic"_s;
    e.modelId = u"claude-sonnet"_s;
    e.ok = ok;
    e.status = status;
    return e;
}

// Returns the optional itself, not the struct, because a table cell must have exactly the type of
// its column.
std::optional<HubAIRunsCapability> capability(std::optional<bool> before, std::optional<qint64> maxLimit)
{
    return HubAIRunsCapability{before, maxLimit};
}

} // namespace

class TestHubAIRunsRules : public QObject
{
    Q_OBJECT

private slots:
    void titles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("outcome");
        // The tone is kept as an int, and titles() casts the function's result the same way; the
        // two types must match for QTEST.
        QTest::addColumn<int>("tone");
        QTest::addColumn<QString>("live");
        QTest::newRow("map ok") << u"map"_s << true << QString() << u"A device"_s << u"Mapped"_s << int(StatusBadgeTone::Positive) << u"Working…"_s;
        QTest::newRow("repair failed") << u"repair"_s << false << QString() << u"A device"_s << u"No result"_s << int(StatusBadgeTone::Warning) << u"Working…"_s;
        QTest::newRow("assist") << u"assist"_s << true << QString() << u"Assistant"_s << u"Answered"_s << int(StatusBadgeTone::Positive) << u"The assistant is answering…"_s;
        QTest::newRow("automate failed") << u"automate"_s << false << QString() << u"Automations agent"_s << u"Failed"_s << int(StatusBadgeTone::Warning) << u"The automations agent is working…"_s;
        QTest::newRow("portrait") << u"portrait"_s << false << QString() << u"Device portrait"_s << u"Not drawn"_s << int(StatusBadgeTone::Warning) << u"Drawing a portrait…"_s;
        QTest::newRow("room picture") << u"roompicture"_s << true << QString() << u"Room picture"_s << u"Drawn"_s << int(StatusBadgeTone::Positive) << u"Drawing a room…"_s;
        QTest::newRow("room locate") << u"roomlocate"_s << false << QString() << u"Devices on a room"_s << u"Not placed"_s << int(StatusBadgeTone::Warning) << u"Finding the devices on a room…"_s;
        // A voice run is not judged by its result: ok is false here, yet it reads Metered in the
        // neutral tone and not Failed with a warning.
        QTest::newRow("voice failed is metered") << u"voice"_s << false << QString() << u"Voice line"_s << u"Metered"_s << int(StatusBadgeTone::Neutral) << u"On a voice line…"_s;
        // A kind without wording of its own is its own title. An empty kind has no word to show,
        // so the next row falls back to "A run".
        QTest::newRow("other word") << u"translate"_s << true << QString() << u"translate"_s << u"Done"_s << int(StatusBadgeTone::Positive) << u"Working…"_s;
        QTest::newRow("empty kind") << QString() << false << QString() << u"A run"_s << u"Failed"_s << int(StatusBadgeTone::Warning) << u"Working…"_s;
        // A device name takes the place of the title whatever the kind, while the outcome still
        // follows the kind, so this assist run reads Answered. The live line names the device too,
        // and a repair has its own wording for that.
        QTest::newRow("device names any kind") << u"assist"_s << true << u"Bulb E27"_s << u"Bulb E27"_s << u"Answered"_s << int(StatusBadgeTone::Positive) << u"Working out Bulb E27…"_s;
        QTest::newRow("repair of a device") << u"repair"_s << true << u"Climate S2"_s << u"Climate S2"_s << u"Mapped"_s << int(StatusBadgeTone::Positive) << u"Fixing the schema for Climate S2…"_s;
    }
    void titles()
    {
        QFETCH(QString, kind);
        QFETCH(bool, ok);
        QFETCH(QString, model);
        HubAiRun r = run(kind, ok);
        // An empty cell means no device: the field stays unset, so the generic title is tested and
        // not an empty name.
        if (!model.isEmpty())
            r.model = model;
        QTEST(runTitle(r), "title");
        QTEST(outcomeLabel(r), "outcome");
        QTEST(int(outcomeTone(r)), "tone");
        QTEST(liveTitle(kind, r.deviceLabel()), "live");
    }

    void detailLine_data()
    {
        QTest::addColumn<QString>("at");
        QTest::addColumn<std::optional<double>>("cost");
        QTest::addColumn<std::optional<qint64>>("duration");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<std::optional<QString>>("via");
        QTest::addColumn<std::optional<QString>>("effort");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<std::optional<QString>>("error");
        QTest::addColumn<QString>("line");
        // A bare std::nullopt has a type of its own and would not match the column, so the empty
        // cells use these typed constants.
        const std::optional<double> noCost;
        const std::optional<qint64> noTime;
        const std::optional<QString> none;
        const QString map = u"map"_s;
        QTest::newRow("nothing") << QString() << noCost << noTime << map << none << none << true << none << QString();
        QTest::newRow("time") << u"2026-12-10T05:00:00Z"_s << noCost << noTime << map << none << none << true << none << u"10 Dec 2026 05:00"_s;
        // A time that can't be parsed is dropped and not shown raw. The other pieces stay: 0.5
        // dollars is 50¢.
        QTest::newRow("unreadable time") << u"yesterday"_s << std::optional(0.5) << noTime << map << none << none << true << none << u"50¢"_s;
        // A cost of exactly 0 adds no piece, but one that merely rounds to 0 does: 0.004 dollars
        // is 0.4 cents and reads 0¢, while 0.005 is half a cent and rounds up to 1¢.
        QTest::newRow("cost 0") << QString() << std::optional(0.0) << noTime << map << none << none << true << none << QString();
        QTest::newRow("cost 0.004") << QString() << std::optional(0.004) << noTime << map << none << none << true << none << u"0¢"_s;
        QTest::newRow("cost 0.005") << QString() << std::optional(0.005) << noTime << map << none << none << true << none << u"1¢"_s;
        // Cents or dollars is decided by the cost before rounding. 0.996 is below 1, so its 99.6
        // cents read 100¢; dollars with two decimals start at 1.
        QTest::newRow("cost 0.996") << QString() << std::optional(0.996) << noTime << map << none << none << true << none << u"100¢"_s;
        QTest::newRow("cost 1") << QString() << std::optional(1.0) << noTime << map << none << none << true << none << u"$1.00"_s;
        QTest::newRow("cost 12.5") << QString() << std::optional(12.5) << noTime << map << none << none << true << none << u"$12.50"_s;
        // Seconds are cut, not rounded, and a run that took any time shows at least one: 400 ms
        // would be 0 and becomes 1s, and 1999 ms stays 1s. A duration of 0 adds no piece.
        QTest::newRow("400 ms") << QString() << noCost << std::optional<qint64>(400) << map << none << none << true << none << u"1s"_s;
        QTest::newRow("1999 ms") << QString() << noCost << std::optional<qint64>(1999) << map << none << none << true << none << u"1s"_s;
        QTest::newRow("0 ms") << QString() << noCost << std::optional<qint64>(0) << map << none << none << true << none << QString();
        // Typed is the plain case and is not mentioned. Voice is worded as spoken, and another
        // value is shown as it came.
        QTest::newRow("typed") << QString() << noCost << noTime << u"assist"_s << std::optional(u"typed"_s) << none << true << none << QString();
        QTest::newRow("spoken, high effort") << QString() << noCost << noTime << u"assist"_s << std::optional(u"voice"_s)
                                             << std::optional(u"high"_s) << true << none << u"spoken, high effort"_s;
        // The kind already says voice, so the piece is left out here.
        QTest::newRow("voice run never says spoken") << QString() << noCost << noTime << u"voice"_s << std::optional(u"voice"_s) << none
                                                     << true << none << QString();
        // The effort is set but empty, which counts as none, so no comma or "effort" follows the
        // word.
        QTest::newRow("other via as sent") << QString() << noCost << noTime << u"assist"_s << std::optional(u"api"_s)
                                           << std::optional(QString()) << true << none << u"api"_s;
        // The message is shown only for a failed run, and only when it has text; the two rows
        // below take away one condition each.
        QTest::newRow("failed with message") << QString() << noCost << noTime << map << none << none << false
                                             << std::optional(u"Refused."_s) << u"Refused."_s;
        QTest::newRow("failed, empty message") << QString() << noCost << noTime << map << none << none << false
                                               << std::optional(QString()) << QString();
        QTest::newRow("ok hides its message") << QString() << noCost << noTime << map << none << none << true
                                              << std::optional(u"Refused."_s) << QString();
        // Fixes the order and the separators: time, cost, duration, model, then how it was asked
        // with the effort after a comma, and the message last, with a middle dot between pieces.
        // 0.0031 dollars is 0.31 cents and reads 0¢; 4210 ms is cut to 4s.
        QTest::newRow("all pieces") << u"2026-12-10T05:00:00Z"_s << std::optional(0.0031) << std::optional<qint64>(4210) << u"assist"_s
                                    << std::optional(u"voice"_s) << std::optional(u"medium"_s) << false << std::optional(u"Timed out."_s)
                                    << u"10 Dec 2026 05:00 · 0¢ · 4s · claude-sonnet · spoken, medium effort · Timed out."_s;
    }
    void detailLine()
    {
        QFETCH(QString, at);
        QFETCH(std::optional<double>, cost);
        QFETCH(std::optional<qint64>, duration);
        QFETCH(QString, kind);
        QFETCH(bool, ok);
        HubAiRun r = run(kind, ok);
        r.at = at;
        r.costUsd = cost;
        r.durationMs = duration;
        QFETCH(std::optional<QString>, via);
        QFETCH(std::optional<QString>, effort);
        QFETCH(std::optional<QString>, error);
        r.via = via;
        r.effort = effort;
        r.errorMessage = error;
        // The model has no column and is given to this row by its tag. If the row is renamed, the
        // name here must follow, or claude-sonnet drops out of the line.
        if (QByteArray(QTest::currentDataTag()) == "all pieces")
            r.modelId = u"claude-sonnet"_s;
        // The namespace is spelled out because the slot of the same name hides the function inside
        // this class. The same goes for exchangeLines, liveRun and canLoadMore below.
        QTEST(hubairuns::detailLine(r, kLocale, kUTC), "line");
    }

    void smallWords()
    {
        QCOMPARE(stepIcon(u"search"_s), u"magnifyingglass"_s);
        QCOMPARE(stepIcon(u"fetch"_s), u"doc.text"_s);
        QCOMPARE(stepIcon(u"submit"_s), u"checkmark.seal"_s);
        QCOMPARE(stepIcon(u"prompt"_s), u"paperplane"_s);
        QCOMPARE(stepIcon(u"think"_s), u"info.circle"_s);
        HubAiRun r = run(u"map"_s);
        // An unset count and a count of 0 both give no label. One request has a singular wording
        // without a figure.
        QCOMPARE(requestsLabel(r), QString());
        r.exchanges = 0;
        QCOMPARE(requestsLabel(r), QString());
        r.exchanges = 1;
        QCOMPARE(requestsLabel(r), u"The request it made"_s);
        r.exchanges = 3;
        QCOMPARE(requestsLabel(r), u"The 3 requests it made"_s);
        // Bytes are shown whole up to 1023. From 1024 on the size is divided by 1024 and given one
        // decimal, so 1536 is 1.5 KB.
        QCOMPARE(sizeText(1023), u"1023 B"_s);
        QCOMPARE(sizeText(1024), u"1.0 KB"_s);
        QCOMPARE(sizeText(0), u"0 B"_s);
        // The C locale's decimal point, whatever the user's.
        QLocale::setDefault(QLocale(u"de_DE"_s));
        QCOMPARE(sizeText(1536), u"1.5 KB"_s);
        QCOMPARE(costText(2.5), u"$2.50"_s);
        // The default locale belongs to the whole process, so German must not stay set for the
        // slots that follow.
        QLocale::setDefault(QLocale::c());
    }

    void exchangeLines_data()
    {
        QTest::addColumn<QList<HubAiExchange>>("exchanges");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("none") << QList<HubAiExchange>() << QStringList();

        // Status 500 together with ok: the closing word follows ok, so the header reads Answered
        // and the status is not mentioned.
        HubAiExchange answered = exchange(1, true, 500);
        // Below 1000 the time stays in milliseconds; the next row's 1000 reads 1s.
        answered.durationMs = 999;
        answered.outputTokens = 90;
        answered.at = u"2026-12-10T05:00:00Z"_s;
        // A system part shows its label and a note in place of its text and size. The question is
        // split at its line breaks with the blank line kept, and has no "kept" line because its
        // size is unset.
        answered.sent = {part(u"system"_s, u"Instructions"_s, u"secret"_s, 5120), part(u"user"_s, u"Question"_s, u"Turn off\n\nthe lamp"_s, std::nullopt)};
        // The "kept" line follows whenever a size is given, even if nothing was cut: "Done." is 5
        // bytes of 5.
        answered.received = {part(u"text"_s, u"Answer"_s, u"Done."_s, 5)};
        QTest::newRow("answered whatever its status")
            << QList<HubAiExchange>{answered}
            << QStringList{u"━━ Request 1 · anthropic · claude-sonnet · 999ms · 90 out · 10 Dec 2026 05:00 · Answered"_s,
                           u"── Sent"_s,
                           u"▸ Instructions — not shown here; it is the same on every run"_s,
                           u"▸ Question"_s, u"Turn off"_s, QString(), u"the lamp"_s,
                           u"── Received"_s,
                           u"▸ Answer"_s, u"Done."_s, u"   … kept 5 B of 5 B"_s};

        // Not ok and with a status reads Refused and the number; the second exchange has no status
        // and reads Failed.
        HubAiExchange refused = exchange(1, false, 429);
        refused.durationMs = 1000;
        // As in the detail line, a time that can't be parsed adds no piece to the header.
        refused.at = u"not a time"_s;
        // A part with no text keeps its label and shows 0 B of its 1024 bytes. Since nothing was
        // received, the Received heading is left out as well.
        refused.sent = {part(u"user"_s, u"Schema"_s, std::nullopt, 1024)};
        HubAiExchange failed = exchange(2, false);
        // Zero tokens and a zero duration add no pieces, so only the number, provider, model and
        // result are left in the header.
        failed.outputTokens = 0;
        failed.durationMs = 0;
        // Sizes count UTF-8 bytes and not characters: "é" is one character but 2 bytes.
        failed.received = {part(u"text"_s, u"Answer"_s, u"é"_s, 1023)};
        // One empty line stands between two requests, with none before the first or after the
        // last.
        QTest::newRow("refused, then failed without a status")
            << QList<HubAiExchange>{refused, failed}
            << QStringList{u"━━ Request 1 · anthropic · claude-sonnet · 1s · Refused 429"_s,
                           u"── Sent"_s,
                           u"▸ Schema"_s, u"   … kept 0 B of 1.0 KB"_s,
                           QString(),
                           u"━━ Request 2 · anthropic · claude-sonnet · Failed"_s,
                           u"── Received"_s,
                           u"▸ Answer"_s, u"é"_s, u"   … kept 2 B of 1023 B"_s};
    }
    void exchangeLines()
    {
        QFETCH(QList<HubAiExchange>, exchanges);
        QTEST(hubairuns::exchangeLines(exchanges, kLocale, kUTC), "lines");
    }

    void shownLinesAreCapped()
    {
        // The second argument limits the characters of all lines together, the third those of a
        // single line. This text is within both and comes back unchanged.
        QCOMPARE(shownLines({u"a"_s, u"b"_s}, 10, 5), (QStringList{u"a"_s, u"b"_s}));
        // 8 characters against 5 for a line: the first five stay, and the note counts the other 8
        // - 5 = 3.
        const QStringList longLine = shownLines({u"abcdefgh"_s}, 100, 5);
        QCOMPARE(longLine, QStringList{u"abcde … (3 more characters not shown)"_s});
        // "1234" uses 4 of the 6 characters and "5678" would make it 8, so the text ends there.
        // "9" would still fit but is not pulled forward: from the first line that doesn't fit, the
        // rest is left out, three lines here.
        const QStringList cut = shownLines({u"1234"_s, u"5678"_s, u"9"_s, u"0"_s}, 6, 100);
        QCOMPARE(cut.size(), 2);
        QCOMPARE(cut.first(), u"1234"_s);
        // Only the start is compared, so the end of this note can be reworded without changing the
        // test.
        QVERIFY(cut.last().startsWith(u"… 3 more lines are not shown here"_s));
    }

    void liveRun_data()
    {
        QTest::addColumn<QList<HubAiRunEvent>>("events");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("none") << QList<HubAiRunEvent>() << QString() << QStringList();
        QTest::newRow("started") << QList<HubAiRunEvent>{runEvent(u"started"_s, u"a"_s)} << u"a"_s << QStringList();
        // A finished run is no longer live, and the step it made goes with it.
        QTest::newRow("finished") << QList<HubAiRunEvent>{runEvent(u"started"_s, u"a"_s), runEvent(u"step"_s, u"a"_s, u"one"_s),
                                                           runEvent(u"finished"_s, u"a"_s)}
                                  << QString() << QStringList();
        // The run shown is the one that started last, not the one heard from last: a2 and a3
        // arrive after b has started and neither bring a back nor get into b's steps. The step
        // event without a summary adds nothing between b1 and b2.
        QTest::newRow("two interleaved: the one started last")
            << QList<HubAiRunEvent>{runEvent(u"started"_s, u"a"_s), runEvent(u"step"_s, u"a"_s, u"a1"_s), runEvent(u"started"_s, u"b"_s),
                                    runEvent(u"step"_s, u"a"_s, u"a2"_s), runEvent(u"step"_s, u"b"_s, u"b1"_s), runEvent(u"step"_s, u"b"_s),
                                    runEvent(u"step"_s, u"a"_s, u"a3"_s), runEvent(u"step"_s, u"b"_s, u"b2"_s)}
            << u"b"_s << QStringList{u"b1"_s, u"b2"_s};
        // b started last but has finished, so a is shown again, with the step it made while b was
        // running.
        QTest::newRow("the later one finished: the earlier shows")
            << QList<HubAiRunEvent>{runEvent(u"started"_s, u"a"_s), runEvent(u"started"_s, u"b"_s), runEvent(u"step"_s, u"a"_s, u"a1"_s),
                                    runEvent(u"finished"_s, u"b"_s)}
            << u"a"_s << QStringList{u"a1"_s};
    }
    void liveRun()
    {
        QFETCH(QList<HubAiRunEvent>, events);
        QFETCH(QString, id);
        QFETCH(QStringList, steps);
        const std::optional<LiveRun> live = hubairuns::liveRun(events);
        // An empty ID in the table stands for "no live run", and such a row ends here.
        QCOMPARE(live.has_value(), !id.isEmpty());
        if (!live)
            return;
        QCOMPARE(live->id, id);
        QStringList summaries;
        for (const HubAiRunStep &step : live->steps)
            summaries.append(step.summary);
        QCOMPARE(summaries, steps);
    }

    // The stream keeps the newest 200 events: a finish is seen by the newest event's identity
    // even when the number of events no longer changes.
    void reloadKeyOnAFullStream()
    {
        // Fills the stream to its 200 events with 100 runs, so the newest event is the finish of
        // r99.
        QList<HubAiRunEvent> events;
        for (int i = 0; i < 100; ++i) {
            events.append(runEvent(u"started"_s, u"r%1"_s.arg(i)));
            events.append(runEvent(u"finished"_s, u"r%1"_s.arg(i)));
        }
        QCOMPARE(events.size(), 200);
        const QString before = newestEventKey(events);
        // The newest event is a finish, but it is the one the key was taken from, so nothing has
        // finished since.
        QVERIFY(!finishesRun(events, before));
        // Dropping the oldest event for each new one keeps the size at 200, as a full stream does.
        // The newest is now a start, so the key has changed but no run has finished.
        events.removeFirst();
        events.append(runEvent(u"started"_s, u"r100"_s));
        QVERIFY(!finishesRun(events, before));
        const QString started = newestEventKey(events);
        events.removeFirst();
        events.append(runEvent(u"finished"_s, u"r100"_s));
        QCOMPARE(events.size(), 200);
        // Both conditions hold now: the newest event is a finish, and it is not the one behind the
        // key. Start and finish share the ID r100, so the key has to tell phases apart as well as
        // runs.
        QVERIFY(finishesRun(events, started));
        // A batch whose newest event is another run's step: no reload.
        events.append(runEvent(u"step"_s, u"r101"_s, u"x"_s));
        // The finish of r100 is still in the list, one place from the end, but only the newest
        // event counts.
        QVERIFY(!finishesRun(events, started));
        QVERIFY(!finishesRun({}, QString()));
    }

    void paging_data()
    {
        QTest::addColumn<std::optional<HubAIRunsCapability>>("paging");
        QTest::addColumn<int>("cap");
        QTest::addColumn<int>("cursorPage");
        // Without a maxLimit from the hub the cap is 100. A page asked for by cursor has 24 runs,
        // or as many as the cap when that is smaller: 3 gives 3, 50 gives 24.
        QTest::newRow("absent") << std::optional<HubAIRunsCapability>() << 100 << 24;
        QTest::newRow("no maxLimit") << capability(true, std::nullopt) << 100 << 24;
        QTest::newRow("maxLimit 3") << capability(true, 3) << 3 << 3;
        // Zero and negative limits are raised to 1, so that a request always asks for at least one
        // run.
        QTest::newRow("maxLimit 0") << capability(false, 0) << 1 << 1;
        QTest::newRow("maxLimit -5") << capability(std::nullopt, -5) << 1 << 1;
        QTest::newRow("maxLimit 50") << capability(true, 50) << 50 << 24;
        // The 100 is a default and not a ceiling: a larger maxLimit is taken as it is, while the
        // page size stays at 24.
        QTest::newRow("maxLimit 500") << capability(false, 500) << 500 << 24;
    }
    void paging()
    {
        QFETCH(std::optional<HubAIRunsCapability>, paging);
        QTEST(runCap(paging), "cap");
        QTEST(cursorAsk(paging), "cursorPage");
    }

    void canLoadMore_data()
    {
        QTest::addColumn<bool>("hasRuns");
        QTest::addColumn<bool>("reachedEnd");
        QTest::addColumn<std::optional<HubAIRunsCapability>>("paging");
        QTest::addColumn<int>("limit");
        QTest::addColumn<bool>("more");
        // With nothing listed, or with the end reached, the answer is no, even though this hub has
        // a cursor and the limit of 6 is far below the cap.
        QTest::newRow("no runs") << false << false << capability(true, std::nullopt) << 6 << false;
        QTest::newRow("reached the end") << true << true << capability(true, std::nullopt) << 6 << false;
        // With a cursor the limit no longer matters: 300 is far above the maxLimit of 3, and there
        // is still more to load.
        QTest::newRow("cursor") << true << false << capability(true, 3) << 300 << true;
        // Without a cursor the limit has to stay under runCap(): 78 is below 100 and can grow, 100
        // can't, and neither can 3 when the hub's maxLimit is 3.
        QTest::newRow("below the cap") << true << false << std::optional<HubAIRunsCapability>() << 78 << true;
        QTest::newRow("at the cap") << true << false << std::optional<HubAIRunsCapability>() << 100 << false;
        QTest::newRow("maxLimit 3, limit 3") << true << false << capability(false, 3) << 3 << false;
    }
    void canLoadMore()
    {
        QFETCH(bool, hasRuns);
        QFETCH(bool, reachedEnd);
        QFETCH(std::optional<HubAIRunsCapability>, paging);
        QFETCH(int, limit);
        QTEST(hubairuns::canLoadMore(hasRuns, reachedEnd, paging, limit), "more");
    }

    void merging_data()
    {
        QTest::addColumn<QStringList>("page");
        QTest::addColumn<QStringList>("current");
        QTest::addColumn<QStringList>("merged"); // empty: no result
        QTest::newRow("empty page") << QStringList() << QStringList{u"a"_s} << QStringList();
        QTest::newRow("nothing listed") << QStringList{u"a"_s} << QStringList() << QStringList();
        // With no run in common there is no telling whether runs are missing between the page and
        // the list, so the two are not joined.
        QTest::newRow("no overlap") << QStringList{u"n"_s, u"m"_s} << QStringList{u"a"_s, u"b"_s} << QStringList();
        // The fresh page becomes the top, and the listed runs it lacks follow: a and b appear
        // once, and c and d stay although the page ends at b.
        QTest::newRow("a new run on top keeps the older pages")
            << QStringList{u"n"_s, u"a"_s, u"b"_s} << QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s}
            << QStringList{u"n"_s, u"a"_s, u"b"_s, u"c"_s, u"d"_s};
        QTest::newRow("same page") << QStringList{u"a"_s, u"b"_s} << QStringList{u"a"_s, u"b"_s, u"c"_s}
                                   << QStringList{u"a"_s, u"b"_s, u"c"_s};
    }
    void merging()
    {
        QFETCH(QStringList, page);
        QFETCH(QStringList, current);
        QFETCH(QStringList, merged);
        const std::optional<QList<HubAiRun>> result = mergedRuns(runs(page), runs(current));
        // An empty cell stands for "no result" and not for an empty list, so only the rows with
        // IDs go on to compare the order.
        QCOMPARE(result.has_value(), !merged.isEmpty());
        if (result)
            QCOMPARE(ids(*result), merged);
    }

    void appendingSkipsRepeats()
    {
        // b and a are listed already, and c comes twice within the new page. Each run stays where
        // it was first seen, so only c and d are added.
        QCOMPARE(ids(appendedRuns(runs({u"a"_s, u"b"_s}), runs({u"b"_s, u"c"_s, u"c"_s, u"a"_s, u"d"_s}))),
                 (QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s}));
        // A page with nothing new leaves the list as it was.
        QCOMPARE(ids(appendedRuns(runs({u"a"_s}), runs({u"a"_s}))), QStringList{u"a"_s});
    }
};

// The rules need no more than a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestHubAIRunsRules)
#include "tst_hubairunsrules.moc"
