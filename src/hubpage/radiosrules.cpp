/*
 * Turns the hub's reported radio, Zigbee and memory state into the sentences, glyphs and tones of
 * the radios card. The functions keep no state between calls, so equal reports give equal rows.
 * needsAttention() gathers the separate warnings into one verdict, which the health line puts into
 * words, while the row and notice builders explain the single causes. Much of the wording turns on
 * canRunBoth, since a missing radio is ordinary on a board that runs one at a time. Optional flags
 * go through isSet(), so a missing flag acts as false.
 */
#include "hubpage/radiosrules.h"

#include "design/tones.h"

using namespace Qt::StringLiterals;

namespace radiosrules {

namespace {

const QString kCheck = u"checkmark.circle.fill"_s;
const QString kMinus = u"minus.circle"_s;
const QString kAlert = u"exclamationmark.circle.fill"_s;

HubFactRow row(const QString &icon, const QString &text, FactRowTone::Tone tone)
{
    // The tone is stored as an int because that is the type of the field QML reads.
    return HubFactRow{icon, text, int(tone)};
}

bool mattersRadio(const HubRadio &radio)
{
    // The chosen mode is enough: with mode "matter" the radio counts as Matter's even while
    // radio.matter is false.
    return radio.matter || radio.mode == u"matter"_s;
}

} // namespace

bool showsStandDownReport(const HubRadio &radio)
{
    // A missing acknowledged flag counts as not acknowledged, so the report shows; a missing
    // suspended flag hides it.
    return radio.standDown && isSet(radio.standDown->suspended) && !isSet(radio.standDown->acknowledged);
}

bool needsAttention(const HubRadio &radio, const std::optional<HubZigbeeStatus> &zigbee)
{
    if (zigbee && zigbee->problem)
        return true;
    if (showsStandDownReport(radio))
        return true;
    // Pressure alone does not count: without willStandDown the memory warning can show while the
    // health line still says the hub is working normally.
    if (radio.pressure && isSet(radio.pressure->willStandDown))
        return true;
    // Example: a one-radio board in mode "zigbee" with connected false gives true. The same board
    // in mode "matter", or one that sends no Zigbee status, gives false.
    return !radio.canRunBoth && !mattersRadio(radio) && zigbee && !zigbee->connected;
}

QString healthLine(const HubRadio &radio, const std::optional<HubZigbeeStatus> &zigbee)
{
    // Built on needsAttention(), so the sentence and the flag the card reads cannot disagree for
    // the same report.
    return needsAttention(radio, zigbee) ? u"This hub needs your attention."_s : u"This hub is working normally."_s;
}

HubFactRow zigbeeStatusRow(const HubZigbeeStatus &zigbee, const HubRadio &radio)
{
    // The order of the tests decides: connected comes before a problem, and a problem before the
    // kind of board. What remains for the last row is a one-radio board with nothing connected and
    // the radio not Matter's, the same case as the last test of needsAttention().
    if (zigbee.connected)
        return row(kCheck, u"Zigbee is working — pair devices on the Zigbee & MQTT tab."_s, FactRowTone::Positive);
    if (zigbee.problem)
        return row(kAlert, u"Zigbee isn't working — the Zigbee section says why, and what to do about it."_s,
                   FactRowTone::Warning);
    if (radio.canRunBoth)
        return row(kMinus, u"Zigbee has no coordinator yet — plug one in and it starts by itself."_s,
                   FactRowTone::Neutral);
    if (mattersRadio(radio))
        return row(kMinus, u"Zigbee is off — this board runs one radio at a time and Matter has it."_s,
                   FactRowTone::Neutral);
    return row(kAlert,
               u"Zigbee is waiting for its coordinator — nothing is answering on it. Check it is plugged in, or give "
               u"the radio to Matter."_s,
               FactRowTone::Warning);
}

QList<HubFactRow> statusRows(const HubRadio &radio, const std::optional<HubZigbeeStatus> &zigbee)
{
    QList<HubFactRow> rows;
    // A hub that reports no Zigbee state gets no Zigbee row, so the list has two or three rows.
    if (zigbee)
        rows.append(zigbeeStatusRow(*zigbee, radio));
    if (radio.matter)
        rows.append(row(kCheck, u"Matter is working."_s, FactRowTone::Positive));
    else if (radio.canRunBoth)
        rows.append(row(kMinus, u"Matter is off."_s, FactRowTone::Neutral));
    else
        rows.append(row(kMinus, u"Matter is off — this board runs one radio at a time, and it is held for Zigbee."_s,
                        FactRowTone::Neutral));
    // This row is fixed: no reported value is read for it.
    rows.append(row(kCheck, u"Wi-Fi and MQTT devices are working."_s, FactRowTone::Positive));
    return rows;
}

QString detailSentence(const QString &detail)
{
    const QString trimmed = detail.trimmed();
    // An empty or blank detail ends here, which also guarantees the character that at(0) and
    // back() need below.
    if (trimmed.isEmpty())
        return {};
    // The first character, not the first code unit: a detail may start outside the BMP.
    const qsizetype first = trimmed.at(0).isHighSurrogate() && trimmed.size() > 1 ? 2 : 1;
    // Example: "out of RAM" has first = 1 and becomes "O" + "ut of RAM", then gets its stop: "Out
    // of RAM." The parts are joined, not overwritten in place, because upper case can be longer
    // than the original, as "ß" becomes "SS".
    QString sentence = trimmed.left(first).toUpper() + trimmed.mid(first);
    // A detail the hub already ended as a sentence keeps its own stop.
    static const QString stops = u".!?\u2026"_s;
    if (!stops.contains(sentence.back()))
        sentence += u'.';
    return sentence;
}

HubRadioNotice memoryPressureWarning(const HubRadioPressure &pressure)
{
    HubRadioNotice notice;
    // Read once for both the head and the line, so the two always tell the same story; a missing
    // flag gives the milder wording.
    const bool standingDown = isSet(pressure.willStandDown);
    notice.head = row(u"gauge.with.dots.needle.67percent"_s,
                      standingDown ? u"This hub is about to go back to one radio"_s : u"This hub is short of memory"_s,
                      FactRowTone::Warning);
    notice.lines.append(
        standingDown
            ? u"The board is running out of memory with both radios on. If it carries on, the hub hands a radio back "
              u"by itself in a minute or so — you can choose which one goes instead by switching below."_s
            : u"The board is running short of memory. Both radios stay on — it was measured for them, so taking one "
              u"away would not be the fix — but it is worth a look at what else is running on this Pi."_s);
    // The detail stays empty when none was sent, and a blank one becomes empty through
    // detailSentence().
    if (pressure.detail)
        notice.detail = detailSentence(*pressure.detail);
    return notice;
}

HubRadioNotice radioStandDownReport(const HubRadioStandDown &standDown)
{
    HubRadioNotice notice;
    // Only the exact reason "out-of-memory" gets the first wording; any other value falls to the
    // second.
    notice.head = row(u"exclamationmark.triangle.fill"_s,
                      standDown.reason == u"out-of-memory"_s
                          ? u"This hub went back to one radio by itself: the board ran out of memory running both."_s
                          : u"This hub went back to one radio by itself: the board was running short of memory with "
                            u"both on."_s,
                      FactRowTone::Warning);
    const QString kept = u"Nothing was unpaired — the radio that stepped aside comes back whenever you ask for it. "_s;
    // A missing count reads as 0 and is worded like 1, as "once", since a stand-down being
    // reported means it happened. A count of 3 gives "This has happened 3 times on this board."
    const qint64 count = standDown.count.value_or(0);
    notice.lines.append(count < 2 ? kept + u"This has happened once on this board."_s
                                  : kept + u"This has happened "_s + QString::number(count) + u" times on this board."_s);
    // What happens next is told only while a radio is held off, so the notice has one or two
    // lines. A missing willRetry reads as the hub having stopped trying.
    if (isSet(standDown.suspended))
        notice.lines.append(
            isSet(standDown.willRetry)
                ? u"Your choice is kept: the hub tries both again by itself the next time this Pi restarts, or within a "
                  u"week. It cannot tell whether they would fit now — it has to try — so each attempt is a short "
                  u"restart."_s
                : u"The hub has stopped trying on its own, because it has done this twice — which is usually the board "
                  u"answering the question rather than having a bad day. What uses up the margin is the Zigbee network "
                  u"growing, so if it has, a board with 2 GB of memory or more is what stops this coming back. You can "
                  u"still turn both on whenever you like."_s);
    if (standDown.detail)
        notice.detail = detailSentence(*standDown.detail);
    return notice;
}

QList<HubRadioModeOption> modeOptions(const HubRadio &radio)
{
    QList<HubRadioModeOption> options{{kModeAuto, u"Automatic"_s}, {u"zigbee"_s, u"Zigbee"_s}, {u"matter"_s, u"Matter"_s}};
    // The offer rests on the hub's own list of modes, not on canRunBoth; a missing list means no
    // "both".
    if (radio.modes && radio.modes->contains(kModeBoth))
        options.append({kModeBoth, u"Both"_s});
    return options;
}

HubRadioModeExplanation radioModeExplanation(const QString &mode)
{
    // The card passes the chosen mode, not the hub's, so the text follows the picker before
    // anything is applied. The titles repeat the labels of modeOptions(), so a renamed mode has to
    // change in both places.
    if (mode == u"zigbee"_s)
        return {u"Zigbee"_s, u"the board stays with Zigbee, plugged-in coordinator or not."_s};
    if (mode == u"matter"_s)
        return {u"Matter"_s, u"the board stays with Matter, and Zigbee stays off."_s};
    if (mode == kModeBoth)
        return {u"Both"_s,
                u"Zigbee and Matter run together. This board fits both while the home is small — what uses up the "
                u"margin is your Zigbee network growing, so it is a setting to come back to as you add devices. If it "
                u"runs short the hub hands a radio back on its own and says so here; a board with 2 GB of memory or "
                u"more never has the question."_s};
    return {u"Automatic"_s,
            u"a Zigbee coordinator takes the board when you plug one in. Unplugging it again changes nothing."_s};
}

} // namespace radiosrules
