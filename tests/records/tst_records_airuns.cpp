/*
 * Checks that AI run records decode from JSON, and that the values read from them behave. The
 * decode rows name a type, and the table of checks turns that name into the decoder to run, so one
 * test body serves runs, steps, exchanges, parts and events. The other slots skip JSON and fill
 * records by hand: device labels, the offer of exchanges, and the tracking of runs in progress.
 * That last test feeds one tracker a sequence of events, so its lines depend on the state left by
 * the lines before them.
 */
#include "records/airuns.h"

#include "recordcheck.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {
// Complete in itself, since it is spliced into larger JSON texts below; dropping a required field
// here would make the full run and the step event fail too.
const QByteArray kStep = R"({"at":"2025-01-01T10:00:00Z","type":"search","summary":"Looked it up"})";
const QByteArray kPart = R"({"kind":"system","label":"Instructions"})";

// Time, kind and hash are fixed, so phase, id and step are all that can make two events act
// differently. Leaving out the step gives an event with none, which is also used on purpose with
// the "step" phase.
HubAiRunEvent liveEvent(const QString &phase, const QString &id, std::optional<HubAiRunStep> step = std::nullopt)
{
    HubAiRunEvent e;
    e.phase = phase;
    e.id = id;
    e.at = u"2025-01-01T10:00:00Z"_s;
    e.kind = u"map"_s;
    e.exposesHash = u"abc"_s;
    e.step = step;
    return e;
}

// Only the summary varies, which makes it the mark by which a test recognises a step later.
HubAiRunStep step(const QString &summary)
{
    return HubAiRunStep{u"t"_s, u"fetch"_s, summary, std::nullopt};
}
} // namespace

class TestAiRunRecords : public QObject
{
    Q_OBJECT

    const QHash<QString, DecodeCheck> checks{
        {u"HubAiRun"_s, checkDecode<HubAiRun>},
        {u"runs"_s, checkDecode<QList<HubAiRun>>},
        {u"HubAiRunStep"_s, checkDecode<HubAiRunStep>},
        {u"HubAiExchange"_s, checkDecode<HubAiExchange>},
        {u"HubExchangePart"_s, checkDecode<HubExchangePart>},
        {u"HubAiRunEvent"_s, checkDecode<HubAiRunEvent>},
    };

private slots:
    void decode_data()
    {
        addDecodeColumns();

        // One text serves as both the input and the last column, so the two can't drift apart when
        // a field is added.
        const QByteArray bareRun = R"({"id":"r1","at":"2025-01-01T10:00:00Z","kind":"map","exposesHash":"h","ok":true,"steps":[]})";
        QTest::newRow("run with empty steps") << u"HubAiRun"_s << bareRun << QString() << bareRun;
        // Sets the optional fields together, around a spliced step. The raw string has to stop
        // inside the steps array and resume with its closing bracket.
        QTest::newRow("run in full")
            << u"HubAiRun"_s
            << QByteArray(R"({"id":"r1","at":"t","kind":"voice","vendor":"Acme","model":"B1","exposesHash":"h","provider":"anthropic","modelId":"m","effort":"high","via":"voice","ok":false,"costUsd":0.0125,"turns":3,"durationMs":1200,"errorKind":"timeout","errorMessage":"Took too long","steps":[)"
                          + kStep + R"(],"exchanges":2})")
            << QString() << QByteArray();
        // JSON writes a whole amount without a fraction, so a cost of 1 has to decode just as
        // 0.0125 does above.
        QTest::newRow("cost as whole number") << u"HubAiRun"_s
                                              << QByteArray(R"({"id":"r1","at":"t","kind":"k","exposesHash":"h","ok":true,"steps":[],"costUsd":1})")
                                              << QString() << QByteArray();
        // An empty list of steps is fine, as the first row shows, but a missing one is an error.
        // The third column holds the path expected in that error, and stays empty where decoding
        // should succeed.
        QTest::newRow("run without steps") << u"HubAiRun"_s << QByteArray(R"({"id":"r1","at":"t","kind":"k","exposesHash":"h","ok":true})")
                                           << u"HubAiRun.steps"_s << QByteArray();
        // A list has no type name to start the path with, so it starts with "answer". The broken
        // step has its time and type, which leaves the summary as the one thing to report: run 0,
        // step 0, summary.
        QTest::newRow("run with a broken step")
            << u"runs"_s << QByteArray(R"([{"id":"r1","at":"t","kind":"k","exposesHash":"h","ok":true,"steps":[{"at":"t","type":"x"}]}])")
            << u"answer[0].steps[0].summary"_s << QByteArray();
        // Text that looks like a number is refused, not converted, even in an optional field.
        QTest::newRow("run with turns as text")
            << u"HubAiRun"_s << QByteArray(R"({"id":"r1","at":"t","kind":"k","exposesHash":"h","ok":true,"steps":[],"turns":"3"})")
            << u"HubAiRun.turns"_s << QByteArray();

        // The step type is an open set: a word such as "weird" must decode, so that a new kind of
        // step doesn't make a whole run unreadable.
        QTest::newRow("step with detail") << u"HubAiRunStep"_s
                                          << QByteArray(R"({"at":"t","type":"weird","summary":"s","detail":"d"})") << QString()
                                          << QByteArray();

        QTest::newRow("exchange")
            << u"HubAiExchange"_s
            << QByteArray(R"({"seq":1,"at":"t","durationMs":40,"provider":"openai","modelId":"m","status":500,"ok":false,"inputTokens":10,"outputTokens":0,"sent":[)"
                          + kPart + R"(],"received":[]})")
            << QString() << QByteArray();
        // Both directions are required, even though either may be an empty list. This row and the
        // next leave out one each, so that neither check can hide behind the other.
        QTest::newRow("exchange without sent")
            << u"HubAiExchange"_s << QByteArray(R"({"seq":1,"at":"t","provider":"p","modelId":"m","ok":true,"received":[]})")
            << u"HubAiExchange.sent"_s << QByteArray();
        QTest::newRow("exchange without received")
            << u"HubAiExchange"_s << QByteArray(R"({"seq":1,"at":"t","provider":"p","modelId":"m","ok":true,"sent":[]})")
            << u"HubAiExchange.received"_s << QByteArray();
        QTest::newRow("part with text and size")
            << u"HubExchangePart"_s << QByteArray(R"({"kind":"user","label":"Device","text":"part of it","bytes":4096})") << QString()
            << QByteArray();
        QTest::newRow("part without label") << u"HubExchangePart"_s << QByteArray(R"({"kind":"user"})")
                                            << u"HubExchangePart.label"_s << QByteArray();

        QTest::newRow("started event") << u"HubAiRunEvent"_s
                                       << QByteArray(R"({"phase":"started","id":"r1","at":"t","kind":"map","exposesHash":"h"})")
                                       << QString() << QByteArray();
        // The spliced step closes its own brace, so the piece after it closes only the event.
        QTest::newRow("step event")
            << u"HubAiRunEvent"_s
            << QByteArray(R"({"phase":"step","id":"r1","at":"t","kind":"map","exposesHash":"h","vendor":"V","model":"M","step":)" + kStep + "}")
            << QString() << QByteArray();
        QTest::newRow("finished event")
            << u"HubAiRunEvent"_s
            << QByteArray(R"({"phase":"finished","id":"r1","at":"t","kind":"map","exposesHash":"h","ok":false,"costUsd":0.5,"error":"No key"})")
            << QString() << QByteArray();
        QTest::newRow("event without hash") << u"HubAiRunEvent"_s
                                            << QByteArray(R"({"phase":"started","id":"r1","at":"t","kind":"map"})")
                                            << u"HubAiRunEvent.exposesHash"_s << QByteArray();
    }

    void decode()
    {
        CORVEL_FETCH_AND_VERIFY_DECODE(checks);
    }

    void deviceLabel_data()
    {
        QTest::addColumn<QVariant>("vendor");
        QTest::addColumn<QVariant>("model");
        QTest::addColumn<QString>("hash");
        QTest::addColumn<QVariant>("label"); // invalid: no label

        const QString hash64(64, u'a');
        // Cutting at 12 code units would leave 6 of these characters. The row below expects 12
        // whole ones, which is 24 code units.
        const QString accented = QString(u"e\u0301"_s).repeated(13); // 13 characters, 26 code units
        // A flag is two code points and four code units, so counting code points would also go
        // wrong: 12 of them make 6 flags. The expected label keeps 12 flags, 48 code units.
        const QString flags = QString(u"\U0001F1E9\U0001F1EA"_s).repeated(13);
        QTest::newRow("vendor and model") << QVariant(u"Acme"_s) << QVariant(u"Bulb E27"_s) << hash64 << QVariant(u"Acme Bulb E27"_s);
        // An empty vendor counts as missing, so the label has no leading space.
        QTest::newRow("empty vendor") << QVariant(u""_s) << QVariant(u"Bulb"_s) << hash64 << QVariant(u"Bulb"_s);
        QTest::newRow("vendor only") << QVariant(u"Acme"_s) << QVariant() << hash64 << QVariant(u"Acme"_s);
        // Only emptiness is tested, without trimming: a single space is still a vendor, and keeps
        // the hash from being used.
        QTest::newRow("blank vendor counts") << QVariant(u" "_s) << QVariant() << hash64 << QVariant(u" "_s);
        // With neither vendor nor model, the first 12 characters of the hash stand in. The empty
        // model shows that it is skipped just like an absent one.
        QTest::newRow("long hash") << QVariant() << QVariant(u""_s) << hash64 << QVariant(QString(12, u'a'));
        QTest::newRow("short hash") << QVariant() << QVariant() << u"abcde"_s << QVariant(u"abcde"_s);
        // With nothing to show, there is no label at all, which is different from an empty one.
        QTest::newRow("empty hash") << QVariant() << QVariant() << QString() << QVariant();
        QTest::newRow("combining marks stay whole") << QVariant() << QVariant() << accented
                                                    << QVariant(QString(u"e\u0301"_s).repeated(12));
        QTest::newRow("flags stay whole") << QVariant() << QVariant() << flags
                                          << QVariant(QString(u"\U0001F1E9\U0001F1EA"_s).repeated(12));
    }

    void deviceLabel()
    {
        QFETCH(QVariant, vendor);
        QFETCH(QVariant, model);
        QFETCH(QString, hash);
        QFETCH(QVariant, label);
        // Keeps absent and empty apart: an invalid variant becomes no value, while a variant
        // holding an empty string becomes a value that is empty. The rows above rely on that
        // difference.
        auto opt = [](const QVariant &v) { return v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt; };

        HubAiRun run;
        run.vendor = opt(vendor);
        run.model = opt(model);
        run.exposesHash = hash;
        // Runs and events carry the same three fields, and must give the same label, so that a run
        // doesn't change its name between being live and being logged.
        HubAiRunEvent ev;
        ev.vendor = run.vendor;
        ev.model = run.model;
        ev.exposesHash = hash;
        QCOMPARE(run.deviceLabel(), opt(label));
        QCOMPARE(ev.deviceLabel(), opt(label));
        // The variant form has to be invalid when there is no label, not a valid variant with an
        // empty string.
        QCOMPARE(run.deviceLabelValue(), label);
    }

    void offersExchanges_data()
    {
        QTest::addColumn<QVariant>("exchanges");
        QTest::addColumn<bool>("offers");
        QTest::newRow("absent") << QVariant() << false;
        QTest::newRow("zero") << QVariant(0) << false;
        QTest::newRow("one") << QVariant(1) << true;
        QTest::newRow("many") << QVariant(12) << true;
    }

    void offersExchanges()
    {
        QFETCH(QVariant, exchanges);
        QFETCH(bool, offers);
        HubAiRun run;
        // Left unset for the absent row, as assigning 0 would turn it into the "zero" row.
        if (exchanges.isValid())
            run.exchanges = exchanges.toLongLong();
        QCOMPARE(run.offersExchanges(), offers);
    }

    // The result of apply() says whether the log should be read again: in this sequence it is true
    // for "finished" and false for the other phases.
    void liveRuns()
    {
        HubAiLiveRuns live;
        QVERIFY(!live.current());
        QVERIFY(!live.apply(liveEvent(u"started"_s, u"a"_s)));
        QVERIFY(!live.apply(liveEvent(u"step"_s, u"a"_s, step(u"a1"_s))));
        QVERIFY(!live.apply(liveEvent(u"started"_s, u"b"_s)));
        // Run a has already gained a step by now, yet b is current because it started later;
        // activity on the older run doesn't bring it forward.
        QCOMPARE(live.current()->started.id, u"b"_s); // the newer one is shown

        QVERIFY(!live.apply(liveEvent(u"step"_s, u"b"_s)));  // a step event without a step adds nothing
        QVERIFY(!live.apply(liveEvent(u"step"_s, u"b"_s, step(u"b1"_s))));
        QVERIFY(!live.apply(liveEvent(u"step"_s, u"b"_s, step(u"b2"_s))));
        // Three step events were sent for b, but the one without a step left no entry, so two
        // remain, in order of arrival.
        QCOMPARE(live.current()->steps.size(), 2);
        QCOMPARE(live.current()->steps.at(1).summary, u"b2"_s);

        QVERIFY(live.apply(liveEvent(u"finished"_s, u"b"_s))); // the log should be read again
        QCOMPARE(live.current()->started.id, u"a"_s);     // the older one is in progress again
        // The step that a received before b started was kept while b was shown.
        QCOMPARE(live.current()->steps.size(), 1);

        QVERIFY(!live.apply(liveEvent(u"step"_s, u"zzz"_s, step(u"lost"_s)))); // unknown run: ignored
        QVERIFY(!live.apply(liveEvent(u"paused"_s, u"a"_s)));                  // unknown phase: no change
        // Guards both events above: the step for an unknown id didn't create a run, and the
        // unknown phase didn't end a.
        QCOMPARE(live.runningCount(), 1);
        QVERIFY(live.apply(liveEvent(u"finished"_s, u"a"_s)));
        QVERIFY(!live.current());
        // A run can finish without its start having been seen, for example after connecting late.
        // The log still has a new entry then, so the answer is true.
        QVERIFY(live.apply(liveEvent(u"finished"_s, u"never-started"_s)));
    }
};

// Runs with a core application only, as no test here needs a window. The moc file below is
// included because the test class is declared in this source file.
QTEST_GUILESS_MAIN(TestAiRunRecords)
#include "tst_records_airuns.moc"
