/*
 * Checks how the update records are read from JSON and how they are worded for the user. The
 * helpers at the top build hub-style input: at() makes a local time, hubTime() turns it into UTC
 * text, window() and last() wrap such text in maps, and text() writes the JSON that a row carries.
 * Qt Test runs a slot that has a matching _data slot once per row, so the tables hold the cases
 * and the slots stay short. The wording rows bring their own clock, locale and zone, so the
 * expected sentence can be fixed in advance.
 */
#include "records/updates.h"

#include "recordcheck.h"

#include <QCborMap>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

const QByteArray kNewYork = "America/New_York";
const QByteArray kBerlin = "Europe/Berlin";

// Thursday 6 March 2025 plus `day` days, at h:m in the given zone.
QDateTime at(int day, int h, int m = 0, const QByteArray &zone = kNewYork)
{
    // The time is wall-clock time in `zone`, so at(0, 1) is 06:00 UTC for New York but 00:00 UTC
    // for Berlin. Negative days give the past. New York changes its clocks on 9 March 2025, which
    // is day 3, so offsets up to 2 stay at five hours behind UTC.
    return QDateTime(QDate(2025, 3, 6).addDays(day), QTime(h, m), QTimeZone(zone));
}

QString hubTime(const QDateTime &t)
{
    // Converting to UTC first makes the ISO text end in Z: at(0, 2) becomes 2025-03-06T07:00:00Z.
    // Without it the text would carry local time and the zone rows would lose their meaning.
    return t.toUTC().toString(Qt::ISODate);
}

QCborMap window(const QDateTime &from, const QDateTime &to)
{
    // The order of the two ends is not checked, so rows can build empty and backwards windows with
    // it.
    return QCborMap{{u"from"_s, hubTime(from)}, {u"to"_s, hubTime(to)}};
}

QCborMap last(const QString &outcome, const QString &reason = QString(), const QString &until = QString())
{
    // The fixed time lies before any `now` used in the tables.
    QCborMap m{{u"at"_s, u"2025-03-05T10:00:00Z"_s}, {u"outcome"_s, outcome}};
    // An empty argument leaves its key out altogether, so a row without a reason tests an absent
    // field, not an empty one.
    if (!reason.isEmpty())
        m.insert(u"reason"_s, reason);
    if (!until.isEmpty())
        m.insert(u"until"_s, until);
    return m;
}

QByteArray text(const QCborMap &m)
{
    return json::write(QCborValue(m));
}

// Stands in the expected column for "no text at all". A plain QString column can't hold an empty
// optional, and an empty string would hide the difference between no summary and a blank one.
const QString kNone = u"<none>"_s;

} // namespace

// The keys of `checks` must match the type names in the first column of decode_data(), since a row
// finds its decoder by that name. Testing another record takes an entry here as well as rows
// there.
class TestUpdateRecords : public QObject
{
    Q_OBJECT

    const QHash<QString, DecodeCheck> checks{
        {u"HubSystemUpdate"_s, checkDecode<HubSystemUpdate>},
        {u"HubAutoUpdate"_s, checkDecode<HubAutoUpdate>},
    };

private slots:
    void decode_data()
    {
        // The columns have to exist before the first row is added, and the values of a row must be
        // streamed in column order.
        addDecodeColumns();

        // All fields may be missing, and a missing field is left out when the record is written
        // again, so {} comes back as {}.
        QTest::newRow("empty update") << u"HubAutoUpdate"_s << QByteArray("{}") << QString() << QByteArray("{}");
        QTest::newRow("empty system update") << u"HubSystemUpdate"_s << QByteArray("{}") << QString() << QByteArray("{}");
        // Values such as "a" and "t" are no dates, yet decoding is expected to succeed: the record
        // keeps times as text, and they are parsed later, when a window or sentence is worked out.
        QTest::newRow("in full")
            << u"HubSystemUpdate"_s
            << QByteArray(R"({"automatic":{"enabled":true,"blocked":"x","window":{"from":"a","to":"b"},"learned":false,"last":{"at":"t","outcome":"waiting","reason":"r","until":"u"}}})")
            << QString() << QByteArray();
        // A nested object that is present but empty must survive as such and not collapse into an
        // absent one.
        QTest::newRow("empty window and last") << u"HubAutoUpdate"_s << QByteArray(R"({"window":{},"last":{}})") << QString()
                                               << QByteArray(R"({"window":{},"last":{}})");
        // A failing row names the place of the error: the record type first, then the keys down to
        // the bad value.
        QTest::newRow("enabled as text") << u"HubSystemUpdate"_s << QByteArray(R"({"automatic":{"enabled":"yes"}})")
                                         << u"HubSystemUpdate.automatic.enabled"_s << QByteArray();
        QTest::newRow("window as text") << u"HubAutoUpdate"_s << QByteArray(R"({"window":"tonight"})") << u"HubAutoUpdate.window"_s
                                        << QByteArray();
        QTest::newRow("until as number") << u"HubAutoUpdate"_s << QByteArray(R"({"last":{"until":5}})")
                                         << u"HubAutoUpdate.last.until"_s << QByteArray();
    }

    void decode()
    {
        CORVEL_FETCH_AND_VERIFY_DECODE(checks);
    }

    void optionalBooleansKeepThreeStates()
    {
        const auto absent = json::decode<HubAutoUpdate>("{}");
        const auto off = json::decode<HubAutoUpdate>(R"({"learned":false})");
        // Absent and false must stay apart, as the hub may simply not have said anything about
        // learning yet.
        QVERIFY(absent != off);
        // Equal hashes would be legal for unequal records, but here a difference shows that the
        // hash takes the optional's state into account.
        QVERIFY(qHash(absent) != qHash(off));
    }

    void summary_data()
    {
        QTest::addColumn<QByteArray>("update");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("summary");

        // Most rows look from 01:00 on Thursday in New York, an hour before the `tonight` window
        // opens.
        const QDateTime oneAm = at(0, 1);
        const QCborMap on{{u"enabled"_s, true}};
        // Starts from a copy of `on`, so rows made with it are switched on. Rows about `enabled`
        // being false or absent have to build their map by hand.
        auto with = [&](std::initializer_list<std::pair<QString, QCborValue>> fields) {
            QCborMap m = on;
            for (const auto &[k, v] : fields)
                m.insert(k, v);
            return text(m);
        };
        const QCborMap tonight = window(at(0, 2), at(0, 4));
        // Ends the window sentence as long as `learned` isn't true; a learned window says "when
        // your home is usually quiet" instead.
        const QString tail = u". After a few days it learns when your home is quiet."_s;

        QTest::newRow("empty") << QByteArray("{}") << oneAm << u"en_US"_s << kNewYork << kNone;
        // The window and the skipped outcome would each give a sentence of their own, so this row
        // fails if either is looked at before `blocked`.
        QTest::newRow("blocked outranks everything")
            << with({{u"blocked"_s, u"unsupported"_s}, {u"window"_s, tonight}, {u"last"_s, last(u"skipped"_s)}}) << oneAm
            << u"en_US"_s << kNewYork << u"This hub’s updater isn’t installed, so it can’t update itself."_s;
        // There is no `enabled` key here, which elsewhere silences the summary; a block is
        // reported all the same.
        QTest::newRow("blocked while off") << text(QCborMap{{u"blocked"_s, u"branch_build"_s}}) << oneAm << u"en_US"_s << kNewYork
                                           << u"This hub runs a test build, so it won’t update itself — automatic updates only install the released line."_s;
        QTest::newRow("no build stamp") << with({{u"blocked"_s, u"no_build_stamp"_s}}) << oneAm << u"en_US"_s << kNewYork
                                        << u"This hub was built on its own machine, so it has nothing to compare and won’t update itself."_s;
        QTest::newRow("blocked, empty code") << with({{u"blocked"_s, u""_s}}) << oneAm << u"en_US"_s << kNewYork
                                             << u"This hub can’t update itself right now."_s;
        // Codes are matched by exact case. One that doesn't match still blocks, but gets the
        // general sentence.
        QTest::newRow("blocked, code in other case") << with({{u"blocked"_s, u"Unsupported"_s}}) << oneAm << u"en_US"_s << kNewYork
                                                     << u"This hub can’t update itself right now."_s;
        QTest::newRow("switched off") << text(QCborMap{{u"enabled"_s, false}, {u"window"_s, tonight}}) << oneAm << u"en_US"_s
                                      << kNewYork << kNone;
        // An absent `enabled` counts as off, even with a usable window ahead.
        QTest::newRow("enabled absent") << text(QCborMap{{u"window"_s, tonight}}) << oneAm << u"en_US"_s << kNewYork << kNone;
        QTest::newRow("on, nothing to say") << with({}) << oneAm << u"en_US"_s << kNewYork << kNone;

        QTest::newRow("window ahead, not learned") << with({{u"window"_s, tonight}}) << oneAm << u"en_US"_s << kNewYork
                                                   << u"Next chance: tonight, 2:00 AM–4:00 AM"_s + tail;
        QTest::newRow("inside the window, learned") << with({{u"window"_s, tonight}, {u"learned"_s, true}}) << at(0, 3) << u"en_US"_s
                                                    << kNewYork << u"Next chance: now, until 4:00 AM, when your home is usually quiet."_s;
        // Both ends belong to the window. At exactly 2:00 and at exactly 4:00 the text says "now";
        // a window counts as over once its end lies before the current time.
        QTest::newRow("now at the start") << with({{u"window"_s, tonight}}) << at(0, 2) << u"en_US"_s << kNewYork
                                          << u"Next chance: now, until 4:00 AM"_s + tail;
        QTest::newRow("now at the end") << with({{u"window"_s, tonight}}) << at(0, 4) << u"en_US"_s << kNewYork
                                        << u"Next chance: now, until 4:00 AM"_s + tail;
        // The next four rows pin the edges of "tonight", which runs from 18:00 today up to, but
        // not including, 06:00 tomorrow. One minute earlier is still "today", and 06:00 itself is
        // "tomorrow".
        QTest::newRow("today 17:59") << with({{u"window"_s, window(at(0, 17, 59), at(0, 19))}}) << oneAm << u"en_US"_s << kNewYork
                                     << u"Next chance: today, 5:59 PM–7:00 PM"_s + tail;
        QTest::newRow("today 18:00") << with({{u"window"_s, window(at(0, 18), at(0, 19))}}) << oneAm << u"en_US"_s << kNewYork
                                     << u"Next chance: tonight, 6:00 PM–7:00 PM"_s + tail;
        QTest::newRow("tomorrow 05:59") << with({{u"window"_s, window(at(1, 5, 59), at(1, 7))}}) << oneAm << u"en_US"_s << kNewYork
                                        << u"Next chance: tonight, 5:59 AM–7:00 AM"_s + tail;
        QTest::newRow("tomorrow 06:00") << with({{u"window"_s, window(at(1, 6), at(1, 7))}}) << oneAm << u"en_US"_s << kNewYork
                                        << u"Next chance: tomorrow, 6:00 AM–7:00 AM"_s + tail;
        // Beyond tomorrow the weekday is named: Thursday the 6th plus two days is Saturday.
        QTest::newRow("two days ahead") << with({{u"window"_s, window(at(2, 2), at(2, 4))}}) << oneAm << u"en_US"_s << kNewYork
                                        << u"Next chance: Saturday, 2:00 AM–4:00 AM"_s + tail;
        // A window of no length, a reversed one, an unreadable start, a missing end and a window
        // in the past all yield no text, so the summary falls silent instead of showing a wrong
        // time.
        QTest::newRow("empty window") << with({{u"window"_s, window(at(0, 2), at(0, 2))}}) << oneAm << u"en_US"_s << kNewYork << kNone;
        QTest::newRow("window backwards") << with({{u"window"_s, window(at(0, 4), at(0, 2))}}) << oneAm << u"en_US"_s << kNewYork
                                          << kNone;
        QTest::newRow("unreadable start")
            << with({{u"window"_s, QCborMap{{u"from"_s, u"2am"_s}, {u"to"_s, hubTime(at(0, 4))}}}}) << oneAm << u"en_US"_s
            << kNewYork << kNone;
        QTest::newRow("window without end") << with({{u"window"_s, QCborMap{{u"from"_s, hubTime(at(0, 2))}}}}) << oneAm << u"en_US"_s
                                            << kNewYork << kNone;
        QTest::newRow("window already over") << with({{u"window"_s, window(at(-1, 2), at(-1, 4))}}) << oneAm << u"en_US"_s
                                             << kNewYork << kNone;
        QTest::newRow("window ended a minute ago") << with({{u"window"_s, window(at(0, 0), at(0, 0, 59))}}) << oneAm << u"en_US"_s
                                                   << kNewYork << kNone;

        // With a window still to come, the reason is followed by the next try. At noon, 3:00 the
        // next morning counts as tonight. The line about learning isn't added here, although
        // `learned` is absent.
        QTest::newRow("postponed, pairing, with window")
            << with({{u"window"_s, window(at(1, 3), at(1, 5))}, {u"last"_s, last(u"postponed"_s, u"pairing"_s)}}) << at(0, 12)
            << u"en_US"_s << kNewYork
            << u"Last time it looked, someone was adding a device, so it waited. It’ll try again tonight, 3:00 AM–5:00 AM."_s;
        QTest::newRow("postponed, pairing, no window") << with({{u"last"_s, last(u"postponed"_s, u"pairing"_s)}}) << oneAm << u"en_US"_s
                                                       << kNewYork << u"Last time it looked, someone was adding a device, so it waited."_s;
        // The past window is dropped on its own, while the sentence about the last try stays.
        QTest::newRow("postponed, window already over")
            << with({{u"window"_s, window(at(-1, 2), at(-1, 4))}, {u"last"_s, last(u"postponed"_s, u"in_use"_s)}}) << oneAm
            << u"en_US"_s << kNewYork << u"Last time it looked, your home was in use, so it waited."_s;
        QTest::newRow("postponed inside the window")
            << with({{u"window"_s, tonight}, {u"last"_s, last(u"postponed"_s, u"rule_due"_s)}}) << at(0, 3) << u"en_US"_s << kNewYork
            << u"Last time it looked, an automation was in the middle of something or about to run, so it waited. It’ll try again now, until 4:00 AM."_s;
        // `until` was 9:00 on the day before, so the settling time has passed. The old outcome no
        // longer counts and the window is worded as if there were none.
        QTest::newRow("waiting, until passed, with window")
            << with({{u"window"_s, tonight}, {u"last"_s, last(u"waiting"_s, QString(), hubTime(at(-1, 9)))}, {u"learned"_s, true}})
            << oneAm << u"en_US"_s << kNewYork << u"Next chance: tonight, 2:00 AM–4:00 AM, when your home is usually quiet."_s;
        // The moment `until` is reached counts as passed; with no window either, nothing is left
        // to say.
        QTest::newRow("waiting, until is now") << with({{u"last"_s, last(u"waiting"_s, QString(), hubTime(oneAm))}}) << oneAm
                                               << u"en_US"_s << kNewYork << kNone;
        QTest::newRow("waiting, no until")
            << with({{u"window"_s, tonight}, {u"last"_s, last(u"waiting"_s)}}) << oneAm << u"en_US"_s << kNewYork
            << u"The newest build is only just out. Your hub lets a new build settle before installing it by itself, in case it needs fixing."_s;
        // An `until` that can't be read is handled like a missing one, so the hub is still
        // waiting, not done waiting.
        QTest::newRow("waiting, unreadable until")
            << with({{u"last"_s, last(u"waiting"_s, QString(), u"soon"_s)}}) << oneAm << u"en_US"_s << kNewYork
            << u"The newest build is only just out. Your hub lets a new build settle before installing it by itself, in case it needs fixing."_s;
        // While the build settles, the window at 2:00 isn't offered, and the sentence gives the
        // end of the wait instead.
        QTest::newRow("waiting, until tomorrow")
            << with({{u"window"_s, tonight}, {u"last"_s, last(u"waiting"_s, QString(), hubTime(at(1, 9)))}}) << oneAm << u"en_US"_s
            << kNewYork
            << u"The newest build is only just out. Your hub lets a new build settle before installing it by itself, and can install this one from tomorrow at 9:00 AM."_s;
        QTest::newRow("skipped, no reason") << with({{u"window"_s, tonight}, {u"last"_s, last(u"skipped"_s)}}) << oneAm << u"en_US"_s
                                            << kNewYork << u"Your hub is skipping the newest build and waiting for the next one."_s;
        QTest::newRow("skipped, rolled back") << with({{u"last"_s, last(u"skipped"_s, u"rolled_back"_s)}}) << oneAm << u"en_US"_s
                                              << kNewYork
                                              << u"The newest build didn’t start on this hub, so it won’t try that one again by itself."_s;
        // An outcome without a sentence of its own must not suppress the window text.
        QTest::newRow("other outcome is no outcome")
            << with({{u"window"_s, tonight}, {u"last"_s, last(u"installed"_s)}}) << oneAm << u"en_US"_s << kNewYork
            << u"Next chance: tonight, 2:00 AM–4:00 AM"_s + tail;

        // The same instants worded in other places.
        QTest::newRow("UTC sees the morning") << with({{u"window"_s, tonight}}) << oneAm << u"en_US"_s << QByteArray("UTC")
                                              << u"Next chance: today, 7:00 AM–9:00 AM"_s + tail;
        // The locale changes the clock format and, in the next row, the weekday name. The sentence
        // around them stays English.
        QTest::newRow("German times")
            << with({{u"window"_s, window(at(0, 2, 0, kBerlin), at(0, 4, 0, kBerlin))}}) << at(0, 1, 0, kBerlin) << u"de_DE"_s
            << kBerlin << u"Next chance: tonight, 02:00–04:00"_s + tail;
        QTest::newRow("German weekday")
            << with({{u"window"_s, window(at(2, 14, 30, kBerlin), at(2, 16, 0, kBerlin))}}) << at(0, 1, 0, kBerlin) << u"de_DE"_s
            << kBerlin << u"Next chance: Samstag, 14:30–16:00"_s + tail;
        QTest::newRow("German settle time")
            << with({{u"last"_s, last(u"waiting"_s, QString(), hubTime(at(1, 9, 0, kBerlin)))}}) << at(0, 1, 0, kBerlin) << u"de_DE"_s
            << kBerlin
            << u"The newest build is only just out. Your hub lets a new build settle before installing it by itself, and can install this one from tomorrow at 09:00."_s;
    }

    void summary()
    {
        QFETCH(QByteArray, update);
        QFETCH(QDateTime, now);
        QFETCH(QString, locale);
        QFETCH(QByteArray, zone);
        QFETCH(QString, summary);
        // Fails early if the machine's time zone data lacks the zone; otherwise the row would fail
        // with a puzzling difference in wording.
        QVERIFY(QTimeZone(zone).isValid());
        const auto record = json::decode<HubAutoUpdate>(update);
        const auto text = record.summary(now, HubUpdateCalendar{QLocale(locale), QTimeZone(zone)});
        QCOMPARE(text.value_or(kNone), summary);
    }

    void postponedReasons_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("in use") << u"in_use"_s << u"Last time it looked, your home was in use, so it waited."_s;
        QTest::newRow("rule running") << u"rule_running"_s
                                      << u"Last time it looked, an automation was in the middle of something or about to run, so it waited."_s;
        QTest::newRow("update running") << u"update_running"_s << u"Last time it looked, another update was already running."_s;
        QTest::newRow("offline") << u"offline"_s << u"Last time it looked, it couldn’t reach GitHub to check for a new build."_s;
        QTest::newRow("rate limited") << u"rate_limited"_s << u"Last time it looked, it couldn’t reach GitHub to check for a new build."_s;
        QTest::newRow("unknown") << u"solar_flare"_s << u"Last time it looked, it waited for a better moment."_s;
        // The null string marks "no reason set" for the slot below, which expects the same
        // fallback as for an unknown code.
        QTest::newRow("absent") << QString() << u"Last time it looked, it waited for a better moment."_s;
    }

    void postponedReasons()
    {
        QFETCH(QString, reason);
        QFETCH(QString, sentence);
        HubAutoUpdate::Last l;
        l.outcome = u"postponed"_s;
        // Leaves the optional unset for the null row instead of storing an empty reason.
        if (!reason.isNull())
            l.reason = reason;
        QCOMPARE(HubAutoUpdate::lastOutcomeText(l, at(0, 1), {QLocale(u"en_US"_s), QTimeZone(kNewYork)}), sentence);
    }

    void skippedAfterTooManyTries()
    {
        HubAutoUpdate::Last l;
        l.outcome = u"skipped"_s;
        l.reason = u"too_many_attempts"_s;
        QCOMPARE(HubAutoUpdate::lastOutcomeText(l, at(0, 1), {QLocale(u"en_US"_s), QTimeZone(kNewYork)}),
                 u"The newest build didn’t install after three tries, so your hub is waiting for the next one."_s);
        // The reason is still set, but without an outcome it gives no sentence.
        l.outcome.reset();
        QVERIFY(!HubAutoUpdate::lastOutcomeText(l, at(0, 1), {QLocale(u"en_US"_s), QTimeZone(kNewYork)}));
    }

    // The hub sends a window that has ended until it works out the next one; the record still
    // reads it as a window, only the wording leaves it out.
    void pastWindowIsStillAWindow()
    {
        HubAutoUpdate u;
        u.window = HubAutoUpdate::Window{hubTime(at(-1, 2)), hubTime(at(-1, 4))};
        // Also guards the dereference below, as a failed QVERIFY leaves the slot.
        QVERIFY(u.nextQuietWindow());
        // QDateTime compares instants, so a value read from UTC text equals the New York time it
        // was made from.
        QCOMPARE(u.nextQuietWindow()->from, at(-1, 2));
    }
};

// Runs the slots without a GUI application. The generated moc file has to be included below
// because the Q_OBJECT class lives in a .cpp file.
QTEST_GUILESS_MAIN(TestUpdateRecords)
#include "tst_records_updates.moc"
