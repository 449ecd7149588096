// The Zigbee section's rules as tables: the window an opening asks for, the countdown's text, the
// clamp on the hub's seconds, which join events show and how each reads, and what the
// coordinator problem card holds.

#include "hubpage/zigbeerules.h"

#include "design/tones.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Runs the section's pure functions against tables of inputs and expected results, with no hub and
// no interface. Qt Test calls each slot whose name ends in _data first, then runs the slot of the
// same name once per row, where QFETCH reads that row's columns by name. The two builders below
// make events and devices, and this fixed moment stands in for the current time, so a countdown
// gives the same text on every run. The rows of each table sit on both sides of a rule's limit, so
// a change of rule shows up as one named row failing.
const QDateTime kNow(QDate(2026, 12, 16), QTime(7, 0, 0), Qt::UTC);

// An event without a name makes the texts fall back to the ieee address. The second only matters
// for the timestamp, and events built with the default all carry the same time.
HubZigbeeEvent zigbeeEvent(const QString &ieee, const QString &type, std::optional<QString> name = {}, int second = 0)
{
    HubZigbeeEvent e;
    // The number is padded to two digits with a zero, so second 4 gives 2026-12-16T07:00:04Z. Keep
    // it between 0 and 59, or the text is no longer a valid time.
    e.at = u"2026-12-16T07:00:%1Z"_s.arg(second, 2, 10, QLatin1Char('0'));
    e.type = type;
    e.ieee = ieee;
    e.name = std::move(name);
    return e;
}

// The address goes into externalId, which is what joinedDevice matches on. The id gets a prefix,
// so it never equals the address and a match on the wrong field would not pass unnoticed.
HubDeviceSummary device(const QString &ieee, const QString &name, bool needsReview)
{
    HubDeviceSummary d;
    d.id = u"dev-"_s + ieee;
    d.externalId = ieee;
    d.name = name;
    d.adapter = u"zigbee"_s;
    d.needsReview = needsReview;
    return d;
}

} // namespace

// Slots share no state: each row builds its own input, so rows and slots can be added, removed or
// run alone in any order.
class TestZigbeeRules : public QObject
{
    Q_OBJECT

private slots:
    // The window is 300 seconds as soon as the status carries a permit-join state, whether that
    // state is open or closed. With no hub info, no Zigbee status or no permit-join state it falls
    // back to 254.
    void window_data()
    {
        // The C++ type of a column has to match exactly what each row streams in and what QFETCH
        // asks for. That is why rows write qint64(254): a bare 254 is an int, and the test would
        // abort instead of converting it.
        QTest::addColumn<std::optional<HubInfo>>("info");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("explanation");

        HubInfo noZigbee;
        HubInfo noPermit;
        noPermit.zigbee = HubZigbeeStatus{.enabled = true, .connected = true};
        // Each later value starts as a copy of the one before, so it differs in the permit-join
        // state alone. Going through zigbee-> needs the optional to be filled, which noPermit has
        // already done.
        HubInfo closed = noPermit;
        closed.zigbee->permitJoin = HubPermitJoin{false, 0};
        HubInfo open = noPermit;
        open.zigbee->permitJoin = HubPermitJoin{true, 120};
        // The sentence speaks in whole minutes: 254 seconds is 4 minutes 14 seconds and reads as
        // 4, while 300 is exactly 5.
        const QString four = u"Opens the network for 4 minutes — long enough to walk to the device and reset it."_s;
        const QString five = u"Opens the network for 5 minutes — long enough to walk to the device and reset it."_s;
        QTest::addRow("hub not known") << std::optional<HubInfo>() << qint64(254) << four;
        QTest::addRow("no Zigbee status") << std::optional<HubInfo>(noZigbee) << qint64(254) << four;
        QTest::addRow("no permit-join state") << std::optional<HubInfo>(noPermit) << qint64(254) << four;
        QTest::addRow("closed") << std::optional<HubInfo>(closed) << qint64(300) << five;
        QTest::addRow("open") << std::optional<HubInfo>(open) << qint64(300) << five;
    }

    void window()
    {
        QFETCH(std::optional<HubInfo>, info);
        QFETCH(qint64, seconds);
        QFETCH(QString, explanation);
        QCOMPARE(zigbeerules::permitJoinWindowSeconds(info), seconds);
        // The explanation is fed the expected seconds, not the computed ones, so a wrong window
        // and a wrong sentence fail separately.
        QCOMPARE(zigbeerules::windowExplanation(seconds), explanation);
    }

    // Milliseconds are rounded to the nearest second before being split into minutes and seconds.
    // So 61'400 becomes 61 and reads 1:01, and 59'500 becomes 60 and reads 1:00, not 0:60.
    void countdown_data()
    {
        QTest::addColumn<qint64>("msecsLeft");
        QTest::addColumn<QString>("text");
        QTest::addRow("300") << qint64(300'000) << u"5:00"_s;
        QTest::addRow("61.4") << qint64(61'400) << u"1:01"_s;
        QTest::addRow("59.5") << qint64(59'500) << u"1:00"_s;
        QTest::addRow("10") << qint64(10'000) << u"0:10"_s;
        // Half a second still rounds up to one, while 400 ms already shows 0:00, so the display
        // can reach zero slightly before the window ends.
        QTest::addRow("0.5") << qint64(500) << u"0:01"_s;
        QTest::addRow("0.4") << qint64(400) << u"0:00"_s;
        QTest::addRow("now") << qint64(0) << u"0:00"_s;
        // An end that has passed stops at 0:00 and shows no negative time.
        QTest::addRow("past") << qint64(-42'000) << u"0:00"_s;
        // Minutes do not roll over into hours: 5'400 seconds is 90 minutes and reads 90:00.
        QTest::addRow("an hour and a half") << qint64(5'400'000) << u"90:00"_s;
        // 1'000'000'000 seconds is 16'666'666 minutes and 40 seconds, a count that has to come
        // through the arithmetic without being cut short.
        QTest::addRow("huge") << qint64(1'000'000'000'000) << u"16666666:40"_s;
    }

    void countdown()
    {
        QFETCH(qint64, msecsLeft);
        QFETCH(QString, text);
        QCOMPARE(zigbeerules::countdownText(kNow.addMSecs(msecsLeft), kNow), text);
        // The visible line wraps the very text checked above, so the two cannot drift apart in
        // rounding.
        QCOMPARE(zigbeerules::countdownLine(kNow.addMSecs(msecsLeft), kNow),
                 u"The network is open — "_s + text + u" left"_s);
    }

    // The countdown a screen reader hears: it follows the seconds left once 15 have gone by since
    // it last changed, when the window opens again longer, and at the end.
    void spokenCountdown_data()
    {
        // An empty value means nothing has been spoken yet. Otherwise it is the number last
        // spoken, which is not necessarily the number of the previous tick.
        QTest::addColumn<std::optional<qint64>>("before");
        QTest::addColumn<qint64>("left");
        QTest::addColumn<qint64>("spoken");
        const std::optional<qint64> none;
        QTest::addRow("first") << none << qint64(254) << qint64(254);
        QTest::addRow("a second later") << std::optional<qint64>(254) << qint64(253) << qint64(254);
        // 254 − 240 is 14, one short of the step, so the old number stays and a screen reader has
        // nothing new to say. At 239 the difference is 15 and the number moves.
        QTest::addRow("14 seconds later") << std::optional<qint64>(254) << qint64(240) << qint64(254);
        QTest::addRow("15 seconds later") << std::optional<qint64>(254) << qint64(239) << qint64(239);
        // The difference is compared with at least 15, not exactly 15. If a timer misses the tick
        // at 239, the one at 230 still updates the number, and it takes the real seconds left.
        QTest::addRow("a skipped tick") << std::optional<qint64>(254) << qint64(230) << qint64(230);
        // Only 10 seconds have gone by, fewer than the step, yet zero is spoken because the end
        // overrides the wait.
        QTest::addRow("the end") << std::optional<qint64>(10) << qint64(0) << qint64(0);
        QTest::addRow("still the end") << std::optional<qint64>(0) << qint64(0) << qint64(0);
        // More seconds left than last spoken means a longer window, so the new number is taken at
        // once.
        QTest::addRow("opened again") << std::optional<qint64>(20) << qint64(254) << qint64(254);
        QTest::addRow("first at the end") << none << qint64(0) << qint64(0);
        // Seconds below zero are raised to zero first, so the result here is 0 and not −3.
        QTest::addRow("below nothing") << std::optional<qint64>(5) << qint64(-3) << qint64(0);
    }

    void spokenCountdown()
    {
        QFETCH(std::optional<qint64>, before);
        QFETCH(qint64, left);
        QFETCH(qint64, spoken);
        QCOMPARE(zigbeerules::spokenSecondsLeft(before, left), spoken);
        // This overload takes seconds already counted: 75 is 1 minute and 15 seconds. It has to
        // produce the same wording as the one that takes two times.
        QCOMPARE(zigbeerules::countdownLine(qint64(75)), u"The network is open — 1:15 left"_s);
        // Rounds the same way as the shown countdown, so 61.4 seconds gives 61.
        QCOMPARE(zigbeerules::secondsLeft(kNow.addMSecs(61'400), kNow), qint64(61));
    }

    // Which join events a screen reader is told of: those that say a device joined, answered,
    // would not answer or left, in the words of their row.
    void joinAnnouncement_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<std::optional<QString>>("sentence");
        const std::optional<QString> none;
        // The expected sentences equal the row texts in joinEventRow_data, because the
        // announcement takes its words from the row it is handed. Changing a row's wording means
        // changing both tables.
        QTest::addRow("joined") << u"joined"_s << std::optional<QString>(u"Desk lamp joined the network"_s);
        QTest::addRow("announced") << u"announced"_s << none;
        QTest::addRow("interviewing") << u"interviewing"_s << none;
        QTest::addRow("interviewed")
            << u"interviewed"_s << std::optional<QString>(u"Desk lamp answered the hub’s questions"_s);
        QTest::addRow("interview failed")
            << u"interview-failed"_s
            << std::optional<QString>(u"Desk lamp joined but wouldn’t answer. Reset it and pair it again."_s);
        QTest::addRow("left") << u"left"_s << std::optional<QString>(u"Desk lamp left the network"_s);
        // A type the rules do not know stays silent, although it still gets a row.
        QTest::addRow("another word") << u"rejoined"_s << none;
    }

    void joinAnnouncement()
    {
        QFETCH(QString, type);
        QFETCH(std::optional<QString>, sentence);
        const HubZigbeeEvent e = zigbeeEvent(u"0x00158d0001"_s, type, std::optional<QString>(u"Desk lamp"_s));
        // The row is built with no loaded device and an empty status, so its words come from the
        // event alone.
        QCOMPARE(zigbeerules::joinAnnouncement(e, zigbeerules::joinEventRow(e, std::nullopt, {})), sentence);
        QCOMPARE(zigbeerules::networkClosedAnnouncement(), u"The network is closed."_s);
    }

    // The hub's figure is held between 0 and 86'400 seconds, one day. Both edges are kept as they
    // are: 86'400 passes through and 86'401 comes back as 86'400. The extreme 64-bit values check
    // that nothing overflows on the way.
    void clampRemaining_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<qint64>("clamped");
        QTest::addRow("negative") << qint64(-5) << qint64(0);
        QTest::addRow("zero") << qint64(0) << qint64(0);
        QTest::addRow("window") << qint64(300) << qint64(300);
        QTest::addRow("a day") << qint64(86'400) << qint64(86'400);
        QTest::addRow("more than a day") << qint64(86'401) << qint64(86'400);
        QTest::addRow("largest") << std::numeric_limits<qint64>::max() << qint64(86'400);
        QTest::addRow("smallest") << std::numeric_limits<qint64>::min() << qint64(0);
    }

    void clampRemaining()
    {
        QFETCH(qint64, seconds);
        QFETCH(qint64, clamped);
        QCOMPARE(zigbeerules::clampRemainingSeconds(seconds), clamped);
    }

    void joinEvents_data()
    {
        QTest::addColumn<QList<HubZigbeeEvent>>("events");
        QTest::addColumn<QStringList>("rows"); // ieee:type per row

        const QString a = u"0xa"_s;
        QTest::addRow("none") << QList<HubZigbeeEvent>() << QStringList();
        // A later event from the same address replaces the earlier one, so only the last of the
        // four types remains.
        QTest::addRow("one device's four steps make one row")
            << QList<HubZigbeeEvent>{zigbeeEvent(a, u"joined"_s, {}, 1), zigbeeEvent(a, u"announced"_s, {}, 2),
                                     zigbeeEvent(a, u"interviewing"_s, {}, 3), zigbeeEvent(a, u"interviewed"_s, {}, 4)}
            << QStringList{u"0xa:interviewed"_s};
        // All four events carry second 0, so the expected places come from the list and not from
        // the timestamps. The second event of 0xa takes over the row at the front instead of
        // moving to the end.
        QTest::addRow("rows keep the first appearance's place")
            << QList<HubZigbeeEvent>{zigbeeEvent(a, u"joined"_s), zigbeeEvent(u"0xb"_s, u"joined"_s),
                                     zigbeeEvent(a, u"interviewed"_s), zigbeeEvent(u"0xc"_s, u"joined"_s)}
            << QStringList{u"0xa:interviewed"_s, u"0xb:joined"_s, u"0xc:joined"_s};
        QList<HubZigbeeEvent> seven;
        for (int i = 1; i <= 7; ++i)
            seven.append(zigbeeEvent(u"0x"_s + QString::number(i), u"joined"_s, {}, i));
        // At most six devices are kept. The seventh pushes out the one that appeared first, so 0x1
        // goes and 0x2 leads.
        QTest::addRow("a seventh device drops the first")
            << seven
            << QStringList{u"0x2:joined"_s, u"0x3:joined"_s, u"0x4:joined"_s, u"0x5:joined"_s, u"0x6:joined"_s,
                           u"0x7:joined"_s};
        // Seven events but six addresses: the limit counts devices, not events. The repeated 0x1
        // updates its row in place, so nothing is dropped.
        QList<HubZigbeeEvent> sixAgain = seven.mid(0, 6);
        sixAgain.append(zigbeeEvent(u"0x1"_s, u"left"_s, {}, 9));
        QTest::addRow("six devices, the first one again")
            << sixAgain
            << QStringList{u"0x1:left"_s, u"0x2:joined"_s, u"0x3:joined"_s, u"0x4:joined"_s, u"0x5:joined"_s,
                           u"0x6:joined"_s};
    }

    void joinEvents()
    {
        QFETCH(QList<HubZigbeeEvent>, events);
        QFETCH(QStringList, rows);
        QStringList got;
        // Joining address and type into one string checks order, count and the surviving step in a
        // single comparison, and a failure prints readably.
        for (const HubZigbeeEvent &e : zigbeerules::zigbeeJoinEvents(events))
            got.append(e.ieee + u':' + e.type);
        QCOMPARE(got, rows);
    }

    void joinEventRow_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<std::optional<QString>>("name");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("tone");

        const std::optional<QString> lamp(u"Desk lamp"_s);
        const std::optional<QString> none;
        const QString radio = u"antenna.radiowaves.left.and.right"_s;
        // The tone column is an int, so the enumerators are stored or cast as int to fit it.
        const int neu = FactRowTone::Neutral;
        QTest::addRow("joined") << u"joined"_s << lamp << radio << u"Desk lamp joined the network"_s << neu;
        QTest::addRow("joined, no name") << u"joined"_s << none << radio << u"0x00158d0001 joined the network"_s << neu;
        QTest::addRow("announced") << u"announced"_s << lamp << radio << u"Desk lamp announced itself"_s << neu;
        QTest::addRow("interviewing") << u"interviewing"_s << lamp << u"ellipsis.circle"_s
                                      << u"Asking Desk lamp what it is…"_s << neu;
        QTest::addRow("interviewed") << u"interviewed"_s << none << u"checkmark.circle"_s
                                     << u"0x00158d0001 answered the hub’s questions"_s << int(FactRowTone::Positive);
        QTest::addRow("interview failed")
            << u"interview-failed"_s << lamp << u"exclamationmark.triangle"_s
            << u"Desk lamp joined but wouldn’t answer. Reset it and pair it again."_s << int(FactRowTone::Warning);
        QTest::addRow("left") << u"left"_s << lamp << u"minus.circle"_s << u"Desk lamp left the network"_s << neu;
        // An unknown type falls back to the minus icon, a neutral tone and the bare name, with no
        // claim about what happened.
        QTest::addRow("another word") << u"rejoined"_s << lamp << u"minus.circle"_s << u"Desk lamp"_s << neu;
        // Types are matched with case, so this one takes the same fallback as an unknown word.
        QTest::addRow("case differs") << u"Joined"_s << lamp << u"minus.circle"_s << u"Desk lamp"_s << neu;
    }

    void joinEventRow()
    {
        QFETCH(QString, type);
        QFETCH(std::optional<QString>, name);
        QFETCH(QString, icon);
        QFETCH(QString, text);
        QFETCH(int, tone);
        const HubZigbeeEvent e = zigbeeEvent(u"0x00158d0001"_s, type, name);
        // A device that is loaded only changes an "interviewed" row, and this one is another's.
        const QList<HubDeviceSummary> devices{device(u"0xother"_s, u"Other"_s, false)};
        // No device matches the event's address, so joinedDevice returns nothing and the row uses
        // the event's own icon and text. The status passed in must then leave no trace in the row.
        const HubFactRow row = zigbeerules::joinEventRow(e, zigbeerules::joinedDevice(e, devices), u"Recognised"_s);
        QCOMPARE(row.icon, icon);
        QCOMPARE(row.text, text);
        QCOMPARE(row.tone, tone);
        QCOMPARE(zigbeerules::joinEventIcon(type), icon);
        QCOMPARE(zigbeerules::joinEventText(e), text);
    }

    void loadedDeviceRow_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("needsReview");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("tone");
        QTest::addRow("recognised") << u"interviewed"_s << false << u"Recognised"_s << u"checkmark.circle"_s
                                    << u"Kitchen sensor — recognised"_s << int(FactRowTone::Positive);
        // needsReview picks the warning icon and tone, while the words after the dash are the
        // status text with a small first letter.
        QTest::addRow("needs review") << u"interviewed"_s << true << u"Needs review"_s
                                      << u"exclamationmark.triangle"_s << u"Kitchen sensor — needs review"_s
                                      << int(FactRowTone::Warning);
        // Only the "interviewed" step lets the loaded device take over. Here the device is found,
        // yet the row keeps the event's text, with the address because this event has no name.
        QTest::addRow("joined, loaded already") << u"joined"_s << false << u"Recognised"_s
                                                << u"antenna.radiowaves.left.and.right"_s
                                                << u"0xk joined the network"_s << int(FactRowTone::Neutral);
    }

    void loadedDeviceRow()
    {
        QFETCH(QString, type);
        QFETCH(bool, needsReview);
        QFETCH(QString, status);
        QFETCH(QString, icon);
        QFETCH(QString, text);
        QFETCH(int, tone);
        // Two devices share the address 0xk, and the first in the list has to win. The unrelated
        // device in front shows that the search does not simply take the first entry.
        const QList<HubDeviceSummary> devices{device(u"0xz"_s, u"Other"_s, false),
                                              device(u"0xk"_s, u"Kitchen sensor"_s, needsReview),
                                              device(u"0xk"_s, u"A second one"_s, false)};
        const HubZigbeeEvent e = zigbeeEvent(u"0xk"_s, type);
        const std::optional<HubDeviceSummary> found = zigbeerules::joinedDevice(e, devices);
        // This has to come before found is read, since a failed QVERIFY leaves the slot and
        // reading an empty optional would be undefined.
        QVERIFY(found);
        QCOMPARE(found->name, u"Kitchen sensor"_s);
        const HubFactRow row = zigbeerules::joinEventRow(e, found, status);
        QCOMPARE(row.icon, icon);
        QCOMPARE(row.text, text);
        QCOMPARE(row.tone, tone);
    }

    void joinedDeviceNeedsAnExternalId()
    {
        HubDeviceSummary noId = device(u"0xk"_s, u"No id"_s, false);
        // Without an external id a device cannot be tied to an event, even though its id still
        // contains the same address.
        noId.externalId.reset();
        QVERIFY(!zigbeerules::joinedDevice(zigbeeEvent(u"0xk"_s, u"interviewed"_s), {noId}));
    }

    void coordinatorProblem_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<std::optional<QString>>("detail");
        QTest::addColumn<bool>("steps");
        QTest::addColumn<bool>("disclosure");
        QTest::addColumn<bool>("note");
        const std::optional<QString> none;
        // A value that is present but empty, unlike none. Both have to hide the detail.
        const std::optional<QString> empty(QString{});
        const std::optional<QString> text(u"<b>EZSP</b> protocol version 8 is not supported"_s);
        QTest::addRow("too old, no detail") << u"firmware-too-old"_s << none << true << false << false;
        QTest::addRow("too old, empty detail") << u"firmware-too-old"_s << empty << true << false << false;
        // The steps depend on the kind alone, and the disclosure on a detail that is not empty.
        // The note needs more than the detail: the same text under "not-found" shows none.
        QTest::addRow("too old, detail") << u"firmware-too-old"_s << text << true << true << true;
        QTest::addRow("other kind, detail") << u"not-found"_s << text << false << true << false;
        QTest::addRow("other kind, no detail") << u"not-found"_s << none << false << false << false;
    }

    void coordinatorProblem()
    {
        QFETCH(QString, kind);
        QFETCH(std::optional<QString>, detail);
        QFETCH(bool, steps);
        QFETCH(bool, disclosure);
        QFETCH(bool, note);
        const HubZigbeeProblem problem{kind, u"The Zigbee coordinator isn't answering."_s, detail};
        const HubCoordinatorProblem card = zigbeerules::coordinatorProblemCard(problem);
        QCOMPARE(card.summary, problem.summary);
        QCOMPARE(card.showsFirmwareSteps, steps);
        QCOMPARE(card.showsDetail, disclosure);
        QCOMPARE(card.showsProtocolNote, note);
        QCOMPARE(card.detail, detail.value_or(QString())); // exactly as sent
    }

    // Pairing is offered unless the status says the coordinator is not connected, so an unknown
    // hub or a missing status still shows the card.
    void sectionContent_data()
    {
        QTest::addColumn<std::optional<HubInfo>>("info");
        QTest::addColumn<bool>("pairing");
        QTest::addColumn<bool>("problem");
        HubInfo noZigbee;
        HubInfo up;
        up.zigbee = HubZigbeeStatus{.enabled = true, .connected = true};
        HubInfo down;
        down.zigbee = HubZigbeeStatus{.enabled = true, .connected = false};
        HubInfo broken = down;
        broken.zigbee->problem = HubZigbeeProblem{u"firmware-too-old"_s, u"Too old"_s, {}};
        QTest::addRow("hub not known") << std::optional<HubInfo>() << true << false;
        QTest::addRow("no Zigbee status") << std::optional<HubInfo>(noZigbee) << true << false;
        QTest::addRow("connected") << std::optional<HubInfo>(up) << true << false;
        // Disconnected with nothing reported shows neither card. The two answers are therefore not
        // opposites, and callers have to ask both questions.
        QTest::addRow("down without a problem") << std::optional<HubInfo>(down) << false << false;
        QTest::addRow("a problem") << std::optional<HubInfo>(broken) << false << true;
    }

    void sectionContent()
    {
        QFETCH(std::optional<HubInfo>, info);
        QFETCH(bool, pairing);
        QFETCH(bool, problem);
        QCOMPARE(zigbeerules::showsPairingCard(info), pairing);
        QCOMPARE(zigbeerules::showsCoordinatorProblem(info), problem);
    }

    void fixedTexts()
    {
        const ZigbeeTexts texts;
        QCOMPARE(texts.firmwareSteps.size(), 5);
        // The steps must not name one platform's computer or browser. The step itself is passed as
        // the message, so a failure shows which one broke the rule.
        for (const QString &step : texts.firmwareSteps)
            QVERIFY2(!step.contains(u"Mac"_s) && !step.contains(u"Safari"_s), qPrintable(step));
        QCOMPARE(zigbeerules::flasherAddress().scheme(), u"https"_s);
    }
};

// Runs without creating an application object, so the functions tested here must not come to
// depend on one. The moc file is included below because the Q_OBJECT class lives in this source
// file and not in a header.
QTEST_APPLESS_MAIN(TestZigbeeRules)
#include "tst_zigbeerules.moc"
