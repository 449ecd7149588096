// The radios card's rules as tables: the health line and status rows for each kind of board and
// Zigbee state, the memory-pressure warning, the stand-down report, the mode options and the
// explanation of each mode.

#include "hubpage/radiosrules.h"

#include "design/tones.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// A radio from a compact spec: words separated by spaces. "matter" Matter runs; "both" the board
// runs both; "mode=X"; "offers-both" lists "both" among the modes; "standdown" suspended and not
// acknowledged; "ack" acknowledged; "pressure"; "standing-down" pressure about to stand down.
HubRadio radio(const QString &spec)
{
    // Words apply from left to right onto a default radio in mode "auto". "ack" writes through the
    // optional stand-down that "standdown" fills, so it must come after it, as in "standdown ack".
    // A word that matches no branch is skipped silently, so a misspelt one still gives a radio,
    // just without that setting.
    HubRadio r;
    r.mode = u"auto"_s;
    for (const QString &word : spec.split(u' ', Qt::SkipEmptyParts)) {
        if (word == u"matter")
            r.matter = true;
        else if (word == u"both")
            r.canRunBoth = true;
        else if (word.startsWith(u"mode="))
            r.mode = word.mid(5);
        else if (word == u"offers-both")
            r.modes = QStringList{u"auto"_s, u"zigbee"_s, u"matter"_s, u"both"_s};
        else if (word == u"standdown")
            r.standDown = HubRadioStandDown{.suspended = true};
        else if (word == u"ack")
            r.standDown->acknowledged = true;
        else if (word == u"pressure")
            r.pressure = HubRadioPressure{};
        else if (word == u"standing-down")
            r.pressure = HubRadioPressure{.willStandDown = true};
    }
    return r;
}

// "none" no Zigbee status; "up" connected; "down" not connected; "problem" a coordinator problem.
std::optional<HubZigbeeStatus> zigbee(const QString &spec)
{
    // No status at all differs from a status that says "not connected". With nullopt the rows have
    // no Zigbee line, while "down" still gives one.
    if (spec == u"none")
        return std::nullopt;
    // "problem" leaves connected false as well, because "up" alone sets it. A radio with a
    // coordinator problem therefore also looks unconnected, and the table can check which of the
    // two reasons the row shows.
    HubZigbeeStatus z;
    z.enabled = true;
    z.connected = spec == u"up";
    if (spec == u"problem")
        z.problem = HubZigbeeProblem{u"firmware-too-old"_s, u"The coordinator's firmware is too old."_s, {}};
    return z;
}

// The rows are compared with these texts in full, so any change of wording in the rules has to be
// made here too.
const QString kZigbeeWorking = u"Zigbee is working — pair devices on the Zigbee & MQTT tab."_s;
const QString kZigbeeProblem = u"Zigbee isn't working — the Zigbee section says why, and what to do about it."_s;
// Expected when the board can run both radios and no coordinator answers. On a board with one
// radio the same Zigbee status gives kZigbeeWaiting instead.
const QString kZigbeeNoCoordinator = u"Zigbee has no coordinator yet — plug one in and it starts by itself."_s;
const QString kZigbeeOff = u"Zigbee is off — this board runs one radio at a time and Matter has it."_s;
const QString kZigbeeWaiting = u"Zigbee is waiting for its coordinator — nothing is answering on it. Check it is "
                               u"plugged in, or give the radio to Matter."_s;
const QString kMatterOn = u"Matter is working."_s;
// The short form is for boards that run both radios, where Matter being off has nothing to do with
// Zigbee holding the radio.
const QString kMatterOffShort = u"Matter is off."_s;
const QString kMatterOffHeld = u"Matter is off — this board runs one radio at a time, and it is held for Zigbee."_s;
const QString kWiFi = u"Wi-Fi and MQTT devices are working."_s;

} // namespace

// Qt Test runs each slot once per row of the slot with the same name plus "_data", and QFETCH
// looks values up by column name. Renaming a slot or a column therefore means renaming its
// partner. The rules are called as plain functions on values built in the test, so the slots share
// no state and can run in any order.
class TestRadiosRules : public QObject
{
    Q_OBJECT

private slots:
    void healthAndRows_data()
    {
        // The two inputs are specs for the radio() and zigbee() helpers above, kept as strings so
        // that a row stays readable. The slot turns them into structs.
        QTest::addColumn<QString>("radio");
        QTest::addColumn<QString>("zigbee");
        QTest::addColumn<bool>("attention");
        QTest::addColumn<QStringList>("rows");
        // Runs parallel to "rows": the tone at index i belongs to the text at index i, so both
        // lists in a table row need the same length.
        QTest::addColumn<QList<int>>("tones");

        // Held as int because the column is a QList<int>, which the slot fills from the tone of
        // the returned rows.
        const int pos = FactRowTone::Positive, warn = FactRowTone::Warning, neu = FactRowTone::Neutral;
        QTest::addRow("one radio, Zigbee up") << u""_s << u"up"_s << false
                                              << QStringList{kZigbeeWorking, kMatterOffHeld, kWiFi}
                                              << QList<int>{pos, neu, pos};
        // With one radio in mode "auto", a silent coordinator is a warning and makes the hub ask
        // for attention. Compare the row for a board that runs both, where the same "down" status
        // is neutral.
        QTest::addRow("one radio, coordinator missing")
            << u""_s << u"down"_s << true << QStringList{kZigbeeWaiting, kMatterOffHeld, kWiFi}
            << QList<int>{warn, neu, pos};
        // Matter holds the single radio here, so a Zigbee status of "down" is expected and raises
        // neither a warning nor attention.
        QTest::addRow("Matter has the radio") << u"matter mode=matter"_s << u"down"_s << false
                                              << QStringList{kZigbeeOff, kMatterOn, kWiFi} << QList<int>{neu, pos, pos};
        // The chosen mode alone is enough to count Zigbee as off. Matter is not running in this
        // row, yet the Zigbee row is neutral rather than a warning.
        QTest::addRow("mode matter, Matter not up yet")
            << u"mode=matter"_s << u"down"_s << false << QStringList{kZigbeeOff, kMatterOffHeld, kWiFi}
            << QList<int>{neu, neu, pos};
        // connected is false here too, so this row pins the precedence: the problem text wins over
        // the waiting text.
        QTest::addRow("coordinator problem") << u""_s << u"problem"_s << true
                                             << QStringList{kZigbeeProblem, kMatterOffHeld, kWiFi}
                                             << QList<int>{warn, neu, pos};
        // Same Zigbee status as "coordinator missing", but the board can run both radios. Nothing
        // is blocked by the absent stick, so the row turns neutral and the hub counts as working
        // normally.
        QTest::addRow("both at once, no coordinator, Matter off")
            << u"both"_s << u"down"_s << false << QStringList{kZigbeeNoCoordinator, kMatterOffShort, kWiFi}
            << QList<int>{neu, neu, pos};
        QTest::addRow("both at once, all up") << u"both matter"_s << u"up"_s << false
                                              << QStringList{kZigbeeWorking, kMatterOn, kWiFi}
                                              << QList<int>{pos, pos, pos};
        // Without a Zigbee status the list shrinks to two rows instead of showing an empty or
        // unknown one, and its absence is no reason for attention.
        QTest::addRow("no Zigbee status") << u"matter"_s << u"none"_s << false << QStringList{kMatterOn, kWiFi}
                                          << QList<int>{pos, pos};
        // The three rows match those of a healthy hub, yet attention is true. The health line
        // cannot be worked out from the tones of the rows alone, because a stand-down counts
        // separately.
        QTest::addRow("stand-down shown") << u"standdown"_s << u"up"_s << true
                                          << QStringList{kZigbeeWorking, kMatterOffHeld, kWiFi}
                                          << QList<int>{pos, neu, pos};
        QTest::addRow("stand-down acknowledged") << u"standdown ack"_s << u"up"_s << false
                                                 << QStringList{kZigbeeWorking, kMatterOffHeld, kWiFi}
                                                 << QList<int>{pos, neu, pos};
        // Pressure without a stand-down flag leaves the hub "working normally". Attention starts
        // with the next row, where willStandDown is true, and in both cases the status rows stay
        // as they were.
        QTest::addRow("short of memory") << u"both matter pressure"_s << u"up"_s << false
                                         << QStringList{kZigbeeWorking, kMatterOn, kWiFi}
                                         << QList<int>{pos, pos, pos};
        QTest::addRow("about to stand down") << u"both matter standing-down"_s << u"up"_s << true
                                             << QStringList{kZigbeeWorking, kMatterOn, kWiFi}
                                             << QList<int>{pos, pos, pos};
    }

    void healthAndRows()
    {
        QFETCH(QString, radio);
        QFETCH(QString, zigbee);
        QFETCH(bool, attention);
        QFETCH(QStringList, rows);
        QFETCH(QList<int>, tones);

        // The :: is needed because QFETCH has declared local strings named radio and zigbee, which
        // hide the helper functions of the same names.
        const HubRadio r = ::radio(radio);
        const auto z = ::zigbee(zigbee);
        QCOMPARE(radiosrules::needsAttention(r, z), attention);
        // The health line has two possible texts and must agree with needsAttention for the same
        // input, so it is derived from the flag rather than given its own column.
        QCOMPARE(radiosrules::healthLine(r, z),
                 attention ? u"This hub needs your attention."_s : u"This hub is working normally."_s);
        const QList<HubFactRow> got = radiosrules::statusRows(r, z);
        QStringList texts;
        QList<int> gotTones;
        for (const HubFactRow &row : got) {
            texts.append(row.text);
            gotTones.append(row.tone);
            // Checks here that some icon is set. The exact names for the Zigbee row are compared
            // in zigbeeRowIcons.
            QVERIFY(!row.icon.isEmpty());
        }
        // Comparing whole lists also checks the order and the number of rows, so a missing or
        // swapped row fails. Texts come first because a wrong text explains a failure better than
        // a wrong tone number.
        QCOMPARE(texts, rows);
        QCOMPARE(gotTones, tones);
    }

    void zigbeeRowIcons()
    {
        // zigbee() returns an empty optional for "none" alone, so dereferencing it is valid for
        // the specs used here.
        QCOMPARE(radiosrules::zigbeeStatusRow(*zigbee(u"up"_s), radio(u""_s)).icon, u"checkmark.circle.fill"_s);
        QCOMPARE(radiosrules::zigbeeStatusRow(*zigbee(u"problem"_s), radio(u""_s)).icon,
                 u"exclamationmark.circle.fill"_s);
        // The same "down" status is tested twice with different boards. With "both" the icon is
        // the neutral minus, and with one radio it is the exclamation mark, in step with the tones
        // in healthAndRows_data.
        QCOMPARE(radiosrules::zigbeeStatusRow(*zigbee(u"down"_s), radio(u"both"_s)).icon, u"minus.circle"_s);
        QCOMPARE(radiosrules::zigbeeStatusRow(*zigbee(u"down"_s), radio(u""_s)).icon,
                 u"exclamationmark.circle.fill"_s);
    }

    void detailSentence_data()
    {
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("sentence");
        // Shows both changes at once: the first letter is raised and a full stop is added, while
        // the rest of the text keeps its case.
        QTest::addRow("lower case") << u"rss 412 MB of 416"_s << u"Rss 412 MB of 416."_s;
        QTest::addRow("already a sentence") << u"Swap is full."_s << u"Swap is full."_s;
        QTest::addRow("ends with a question") << u"out of memory?"_s << u"Out of memory?"_s;
        // The ellipsis is the single character U+2026, not three dots, so a test for a trailing
        // "." would miss it and give "still trying….".
        QTest::addRow("ends with an ellipsis") << u"still trying\u2026"_s << u"Still trying\u2026"_s;
        // Trimming has to come before the other steps and has to include the newline. Otherwise
        // the first character would be a space with no capital form, and the stop would land after
        // the line break.
        QTest::addRow("spaces around") << u"  low memory \n"_s << u"Low memory."_s;
        QTest::addRow("empty") << QString() << QString();
        // Blank text becomes empty, not a lone ".", so a notice can treat it as having no detail.
        QTest::addRow("only spaces") << u"   "_s << QString();
        QTest::addRow("one letter") << u"x"_s << u"X."_s;
        // A digit has no capital form and passes through unchanged, but the stop is still added.
        QTest::addRow("starts with a digit") << u"3 restarts"_s << u"3 restarts."_s;
        // Capitals follow Unicode, not just a to z: é becomes É.
        QTest::addRow("accented") << u"écrit"_s << u"Écrit."_s;
    }

    void detailSentence()
    {
        QFETCH(QString, detail);
        QFETCH(QString, sentence);
        QCOMPARE(radiosrules::detailSentence(detail), sentence);
    }

    void pressureWarning_data()
    {
        // Qt Test requires the streamed value to have exactly the column's type. That is why the
        // rows spell out std::optional<bool>(false) and do not pass a bare false.
        QTest::addColumn<std::optional<bool>>("willStandDown");
        QTest::addColumn<std::optional<QString>>("detail");
        QTest::addColumn<QString>("head");
        QTest::addColumn<QString>("lineStart");
        QTest::addColumn<QString>("shownDetail");
        // An unset flag must read like false: both give the "short of memory" head. A missing
        // detail comes out as an empty string.
        QTest::addRow("short, no detail") << std::optional<bool>() << std::optional<QString>()
                                          << u"This hub is short of memory"_s
                                          << u"The board is running short of memory. Both radios stay on"_s << QString();
        // The raw detail passes through the same shaping as detailSentence, so "available 40 MB"
        // is expected as "Available 40 MB.".
        QTest::addRow("short, flag false, detail")
            << std::optional<bool>(false) << std::optional<QString>(u"available 40 MB"_s)
            << u"This hub is short of memory"_s << u"The board is running short of memory."_s
            << u"Available 40 MB."_s;
        QTest::addRow("about to stand down") << std::optional<bool>(true) << std::optional<QString>()
                                             << u"This hub is about to go back to one radio"_s
                                             << u"The board is running out of memory with both radios on."_s
                                             << QString();
    }

    void pressureWarning()
    {
        QFETCH(std::optional<bool>, willStandDown);
        QFETCH(std::optional<QString>, detail);
        QFETCH(QString, head);
        QFETCH(QString, lineStart);
        QFETCH(QString, shownDetail);
        // Filled by position: the first member keeps its default, then come detail and
        // willStandDown. The call depends on the order in which HubRadioPressure declares its
        // members.
        const HubRadioNotice n = radiosrules::memoryPressureWarning(HubRadioPressure{{}, detail, willStandDown});
        QCOMPARE(n.head.text, head);
        QCOMPARE(n.head.icon, u"gauge.with.dots.needle.67percent"_s);
        QCOMPARE(n.head.tone, int(FactRowTone::Warning));
        // Must stay ahead of the next check. A failed QCOMPARE leaves the slot, so first() is not
        // called on an empty list.
        QCOMPARE(n.lines.size(), 1);
        // Compares just the start of the line, so the end can be reworded without touching the
        // table. On failure the actual line is printed.
        QVERIFY2(n.lines.first().startsWith(lineStart), qPrintable(n.lines.first()));
        QCOMPARE(n.detail, shownDetail);
    }

    void standDownReport_data()
    {
        QTest::addColumn<std::optional<QString>>("reason");
        QTest::addColumn<std::optional<qint64>>("count");
        QTest::addColumn<std::optional<bool>>("willRetry");
        QTest::addColumn<QString>("head");
        // The count sentence closes the first line of the report and the retry sentence opens the
        // second, hence one column for an end and one for a start.
        QTest::addColumn<QString>("countEnd");
        QTest::addColumn<QString>("retryStart");

        const QString oom = u"This hub went back to one radio by itself: the board ran out of memory running both."_s;
        const QString shortOf =
            u"This hub went back to one radio by itself: the board was running short of memory with both on."_s;
        const QString once = u"This has happened once on this board."_s;
        const QString retries = u"Your choice is kept: the hub tries both again by itself"_s;
        const QString stopped = u"The hub has stopped trying on its own, because it has done this twice"_s;
        // A missing count, 0 and 1 all read as "once", since a report exists and so it has
        // happened at least once. These three rows pin that lower bound.
        QTest::addRow("out of memory, no count, will retry")
            << std::optional<QString>(u"out-of-memory"_s) << std::optional<qint64>() << std::optional<bool>(true)
            << oom << once << retries;
        QTest::addRow("count 0") << std::optional<QString>(u"out-of-memory"_s) << std::optional<qint64>(0)
                                 << std::optional<bool>(true) << oom << once << retries;
        // Covers the defaults: without a reason the head speaks of running short of memory, as it
        // does for "pressure", and an unset willRetry reads as having stopped.
        QTest::addRow("count 1") << std::optional<QString>() << std::optional<qint64>(1) << std::optional<bool>()
                                 << shortOf << once << stopped;
        // From 2 upwards the number itself is shown. Together with the next row, which has the
        // same count, it shows that the retry sentence follows willRetry and not the count.
        QTest::addRow("count 2, will retry") << std::optional<QString>(u"pressure"_s) << std::optional<qint64>(2)
                                             << std::optional<bool>(true) << shortOf
                                             << u"This has happened 2 times on this board."_s << retries;
        QTest::addRow("count 2, stopped") << std::optional<QString>(u"out-of-memory"_s) << std::optional<qint64>(2)
                                          << std::optional<bool>(false) << oom
                                          << u"This has happened 2 times on this board."_s << stopped;
        QTest::addRow("count 12") << std::optional<QString>(u"out-of-memory"_s) << std::optional<qint64>(12)
                                  << std::optional<bool>(false) << oom
                                  << u"This has happened 12 times on this board."_s << stopped;
    }

    void standDownReport()
    {
        QFETCH(std::optional<QString>, reason);
        QFETCH(std::optional<qint64>, count);
        QFETCH(std::optional<bool>, willRetry);
        QFETCH(QString, head);
        QFETCH(QString, countEnd);
        QFETCH(QString, retryStart);

        HubRadioStandDown s;
        s.reason = reason;
        s.count = count;
        s.willRetry = willRetry;
        s.suspended = true;
        s.detail = u"oom-killer took zigbee2mqtt"_s;
        // The report is built straight from the stand-down. Whether it should be shown at all is a
        // separate rule, tested in standDownShows.
        const HubRadioNotice n = radiosrules::radioStandDownReport(s);
        QCOMPARE(n.head.text, head);
        QCOMPARE(n.head.icon, u"exclamationmark.triangle.fill"_s);
        QCOMPARE(n.lines.size(), 2);
        // The first line is checked from both ends: a fixed opening, whose trailing space
        // separates the sentences, and the count sentence that varies by row.
        QVERIFY(n.lines.at(0).startsWith(
            u"Nothing was unpaired — the radio that stepped aside comes back whenever you ask for it. "_s));
        QVERIFY2(n.lines.at(0).endsWith(countEnd), qPrintable(n.lines.at(0)));
        QVERIFY2(n.lines.at(1).startsWith(retryStart), qPrintable(n.lines.at(1)));
        QCOMPARE(n.detail, u"Oom-killer took zigbee2mqtt."_s);
    }

    void standDownShows_data()
    {
        QTest::addColumn<std::optional<bool>>("suspended");
        QTest::addColumn<std::optional<bool>>("acknowledged");
        QTest::addColumn<bool>("shows");
        // The report shows when suspended is true and acknowledged is not true. An unset
        // acknowledged counts as "not yet", whereas an unset suspended counts as "no", as the last
        // row checks.
        QTest::addRow("suspended") << std::optional<bool>(true) << std::optional<bool>() << true;
        QTest::addRow("suspended, not acknowledged") << std::optional<bool>(true) << std::optional<bool>(false) << true;
        QTest::addRow("acknowledged") << std::optional<bool>(true) << std::optional<bool>(true) << false;
        QTest::addRow("not suspended") << std::optional<bool>(false) << std::optional<bool>() << false;
        QTest::addRow("suspension unknown") << std::optional<bool>() << std::optional<bool>() << false;
    }

    void standDownShows()
    {
        QFETCH(std::optional<bool>, suspended);
        QFETCH(std::optional<bool>, acknowledged);
        QFETCH(bool, shows);
        HubRadio r = radio(u"zigbee"_s);
        // Designated initialisers must follow the order of declaration, so acknowledged stands
        // before suspended.
        r.standDown = HubRadioStandDown{.acknowledged = acknowledged, .suspended = suspended};
        QCOMPARE(radiosrules::showsStandDownReport(r), shows);
        // Zigbee is up and there is no pressure, so the stand-down is the one thing left that can
        // ask for attention. Both rules must therefore give the same answer.
        QCOMPARE(radiosrules::needsAttention(r, zigbee(u"up"_s)), shows);
    }

    void modeOptions_data()
    {
        QTest::addColumn<std::optional<QStringList>>("modes");
        QTest::addColumn<QStringList>("values");
        const QStringList three{u"auto"_s, u"zigbee"_s, u"matter"_s};
        QTest::addRow("no list") << std::optional<QStringList>() << three;
        // The list from the hub does not filter the first three choices: "matter" is absent from
        // it and still offered. It decides just one thing, whether "both" is added.
        QTest::addRow("list without both") << std::optional<QStringList>(QStringList{u"auto"_s, u"zigbee"_s}) << three;
        // The reverse case: a list holding nothing but "both" still yields four options, with
        // "both" at the end.
        QTest::addRow("list with both") << std::optional<QStringList>(QStringList{u"both"_s})
                                        << (three + QStringList{u"both"_s});
        QTest::addRow("empty list") << std::optional<QStringList>(QStringList()) << three;
    }

    void modeOptions()
    {
        QFETCH(std::optional<QStringList>, modes);
        QFETCH(QStringList, values);
        HubRadio r;
        r.modes = modes;
        const QList<HubRadioModeOption> options = radiosrules::modeOptions(r);
        QStringList got;
        for (const HubRadioModeOption &o : options)
            got.append(o.value);
        QCOMPARE(got, values);
        // first() is valid because the comparison above has already matched a list of at least
        // three values.
        QCOMPARE(options.first().label, u"Automatic"_s);
        if (options.size() == 4)
            QCOMPARE(options.last().label, u"Both"_s);
    }

    void explanation_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("textStart");
        QTest::addRow("auto") << u"auto"_s << u"Automatic"_s << u"a Zigbee coordinator takes the board"_s;
        QTest::addRow("zigbee") << u"zigbee"_s << u"Zigbee"_s
                                << u"the board stays with Zigbee, plugged-in coordinator or not."_s;
        QTest::addRow("matter") << u"matter"_s << u"Matter"_s << u"the board stays with Matter, and Zigbee stays off."_s;
        QTest::addRow("both") << u"both"_s << u"Both"_s << u"Zigbee and Matter run together."_s;
        // A mode word the rules don't know falls back to the Automatic text, so the card still has
        // something to show.
        QTest::addRow("unknown word") << u"thread"_s << u"Automatic"_s << u"a Zigbee coordinator takes the board"_s;
        // Mode words are matched with their case: "Zigbee" is not "zigbee" and gets the fallback.
        QTest::addRow("case differs") << u"Zigbee"_s << u"Automatic"_s << u"a Zigbee coordinator"_s;
    }

    void explanation()
    {
        QFETCH(QString, mode);
        QFETCH(QString, title);
        QFETCH(QString, textStart);
        const HubRadioModeExplanation e = radiosrules::radioModeExplanation(mode);
        QCOMPARE(e.title, title);
        QVERIFY2(e.text.startsWith(textStart), qPrintable(e.text));
    }
};

// Creates no application object, which is enough because the slots use neither windows nor an
// event loop. The .moc include below is needed because the Q_OBJECT class is defined in this
// source file.
QTEST_APPLESS_MAIN(TestRadiosRules)
#include "tst_radiosrules.moc"
