// The feedback draft's send rules, the e-mail test, the system facts and the report body.
#include "shell/feedback.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

// Each slot checks one part of the feedback code by calling it directly, with no window and no
// shared fixture, so the slots can run in any order. A case is added by adding a row to a table,
// not by adding code.
class TestFeedbackRecords : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls the slot with the _data suffix first and then runs its partner once per row,
    // matching the two by name; renaming one of a pair alone would leave the test without its
    // table.
    void sendable_data();
    void sendable();
    void plausibleEmail_data();
    void plausibleEmail();
    void systemVersion_data();
    void systemVersion();
    void hardwareModel();
    void reportBody_data();
    void reportBody();
    void kinds();
};

// The limit applies to the trimmed message, and the address matters only when a reply is asked
// for. Sendable and too long are separate columns because a draft can be refused without being too
// long, as the blank row shows.
void TestFeedbackRecords::sendable_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("requestsReply");
    QTest::addColumn<QString>("replyEmail");
    QTest::addColumn<bool>("sendable");
    QTest::addColumn<bool>("tooLong");

    const QString emoji = u"😀"_s; // two UTF-16 units
    // The no-break space and the line separator count as white space too, so this message is as
    // good as empty.
    QTest::addRow("blank") << u" \n\t\u00a0\u2028 "_s << false << QString() << false << false;
    QTest::addRow("empty") << QString() << false << QString() << false << false;
    QTest::addRow("20000 units") << QString(20000, u'a') << false << QString() << true << false;
    QTest::addRow("20001 units") << QString(20001, u'a') << false << QString() << false << true;
    // 20,006 units as typed, with three units of white space on each side; it passes because the
    // ends are trimmed before the count.
    QTest::addRow("20000 units with white space around")
        << u"\n  "_s + QString(20000, u'a') + u"  \n"_s << false << QString() << true << false;
    // 19,998 + 2 is exactly 20,000 units. The next row has 20,000 characters but 19,999 + 2 =
    // 20,001 units, so counting characters instead of units would fail there.
    QTest::addRow("19998 + an emoji") << QString(19998, u'a') + emoji << false << QString() << true << false;
    QTest::addRow("19999 + an emoji") << QString(19999, u'a') + emoji << false << QString() << false << true;
    QTest::addRow("nonsense address, reply off") << u"hello"_s << false << u"not an address"_s << true << false;
    QTest::addRow("nonsense address, reply on") << u"hello"_s << true << u"not an address"_s << false << false;
    QTest::addRow("empty address, reply on") << u"hello"_s << true << QString() << false << false;
    QTest::addRow("address with spaces around") << u"hello"_s << true << u"  a@b.c \n"_s << true << false;
}

void TestFeedbackRecords::sendable()
{
    QFETCH(QString, message);
    QFETCH(bool, requestsReply);
    QFETCH(QString, replyEmail);
    QFETCH(bool, sendable);
    QFETCH(bool, tooLong);
    FeedbackDraft draft;
    draft.message = message;
    draft.requestsReply = requestsReply;
    draft.replyEmail = replyEmail;
    QCOMPARE(draft.isSendable(), sendable);
    QCOMPARE(draft.isTooLong(), tooLong);
}

// The rows pin down the rules together: exactly one @ with something before it, no white space
// within, at most 254 characters, and a domain holding a dot with text on both sides.
void TestFeedbackRecords::plausibleEmail_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("plausible");

    QTest::addRow("shortest") << u"a@b.c"_s << true;
    QTest::addRow("ordinary") << u"ana.lee@example.org"_s << true;
    QTest::addRow("no dot in domain") << u"a@example"_s << false;
    QTest::addRow("nothing before @") << u"@example.org"_s << false;
    QTest::addRow("two @ together") << u"a@@example.org"_s << false;
    QTest::addRow("two @ apart") << u"a@b@example.org"_s << false;
    QTest::addRow("no @") << u"example.org"_s << false;
    QTest::addRow("space inside") << u"a b@example.org"_s << false;
    QTest::addRow("no-break space inside") << u"ab@exa\u00a0mple.org"_s << false;
    QTest::addRow("dot only first") << u"a@.bc"_s << false;
    QTest::addRow("dot only last") << u"a@bc."_s << false;
    // The dot between b and c is enough to pass; the closing dot neither helps nor harms.
    QTest::addRow("ends in a dot, another inside") << u"a@b.c."_s << true;
    QTest::addRow("domain of two") << u"a@.b"_s << false;
    // 254 characters can pass, 255 never do; a flag emoji is one character of four units.
    const QString domain = u"@example.org"_s;
    // The domain text is 12 units long with its @, so 242 letters bring the address to 254 and 243
    // bring it to 255.
    QTest::addRow("254 characters") << QString(254 - domain.size(), u'a') + domain << true;
    QTest::addRow("255 characters") << QString(255 - domain.size(), u'a') + domain << false;
    // The address below has 1 + 241 + 12 = 254 characters but 4 + 241 + 12 = 257 units. Unlike the
    // message limit, this one counts characters as a reader sees them.
    const QString flag = u"🇳🇴"_s;
    QTest::addRow("254 characters, one a flag")
        << flag + QString(253 - domain.size(), u'a') + domain << true;
}

void TestFeedbackRecords::plausibleEmail()
{
    QFETCH(QString, address);
    QFETCH(bool, plausible);
    QCOMPARE(isPlausibleEmail(address), plausible);
}

// The product version wins when it starts with a number, and the kernel's is the fallback. The
// result has at least two parts, and a third only when it is not zero.
void TestFeedbackRecords::systemVersion_data()
{
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("kernel");
    QTest::addColumn<QString>("expected");

    QTest::addRow("major only") << u"12"_s << u"6.1.0-18-amd64"_s << u"12.0"_s;
    QTest::addRow("three parts") << u"14.6.1"_s << QString() << u"14.6.1"_s;
    QTest::addRow("patch 0") << u"14.0.0"_s << QString() << u"14.0"_s;
    // The digits stay as written: turned into a number and back, 04 would become 4 and the result
    // 22.4.
    QTest::addRow("two parts") << u"22.04"_s << QString() << u"22.04"_s;
    QTest::addRow("no release number: the kernel's") << u"unknown"_s << u"6.1.0-18-amd64"_s << u"6.1"_s;
    QTest::addRow("nothing readable") << u"rolling"_s << u"?"_s << u"0.0"_s;
}

void TestFeedbackRecords::systemVersion()
{
    QFETCH(QString, product);
    QFETCH(QString, kernel);
    QFETCH(QString, expected);
    QCOMPARE(FeedbackContext::systemVersion(product, kernel), expected);
}

// Files are tried in the order given and the first one with text left after trimming wins, so the
// order of the list is part of what each call tests.
void TestFeedbackRecords::hardwareModel()
{
    QTemporaryDir dir;
    const auto write = [&dir](const QString &name, const QByteArray &bytes) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    write(u"product_name"_s, "  \n");
    // The length is given because a QByteArray made from a plain C string stops at the first zero.
    // 33 is the 30 characters of the text, the two zeros written out and the literal's own closing
    // zero.
    write(u"model"_s, QByteArray("Raspberry Pi 4 Model B Rev 1.4\0\0", 33));
    write(u"laptop"_s, "ThinkPad X1 Carbon Gen 9\n");

    // The device tree ends its text with zero bytes; a blank first file gives way to the next.
    QCOMPARE(FeedbackContext::readHardwareModel({dir.filePath(u"product_name"_s), dir.filePath(u"model"_s)}),
             std::optional(u"Raspberry Pi 4 Model B Rev 1.4"_s));
    // Both files hold a usable name here, so this shows that the first one is taken and not the
    // last or the longest.
    QCOMPARE(FeedbackContext::readHardwareModel({dir.filePath(u"laptop"_s), dir.filePath(u"model"_s)}),
             std::optional(u"ThinkPad X1 Carbon Gen 9"_s));
    QCOMPARE(FeedbackContext::readHardwareModel({dir.filePath(u"missing"_s)}), std::nullopt);
    QCOMPARE(FeedbackContext::readHardwareModel({dir.filePath(u"product_name"_s)}), std::nullopt);
}

void TestFeedbackRecords::reportBody_data()
{
    QTest::addColumn<bool>("requestsReply");
    QTest::addColumn<std::optional<FeedbackHub>>("hub");
    QTest::addColumn<QStringList>("keys");

    // These keys are expected in every row because the test fills in the matching context fields;
    // the rows add only what a reply or a hub brings along.
    const QStringList always{u"kind"_s, u"message"_s, u"app"_s, u"platform"_s, u"appVersion"_s,
                             u"appBuild"_s, u"osName"_s, u"osVersion"_s, u"deviceModel"_s};
    QTest::addRow("no reply, no hub") << false << std::optional<FeedbackHub>() << always;
    QTest::addRow("reply, no hub") << true << std::optional<FeedbackHub>() << always + QStringList{u"replyEmail"_s};
    QTest::addRow("hub with version and build")
        << false << std::optional(FeedbackHub{u"1.4.2"_s, u"812"_s, u"reachable"_s})
        << always + QStringList{u"hubVersion"_s, u"hubBuild"_s, u"hubReachability"_s};
    // A hub without version and build still reports its reachability, so the two missing values
    // drop their own keys and not the whole group.
    QTest::addRow("hub that reported nothing")
        << false << std::optional(FeedbackHub{std::nullopt, std::nullopt, u"out_of_reach"_s})
        << always + QStringList{u"hubReachability"_s};
}

void TestFeedbackRecords::reportBody()
{
    QFETCH(bool, requestsReply);
    QFETCH(std::optional<FeedbackHub>, hub);
    QFETCH(QStringList, keys);

    FeedbackDraft draft;
    draft.kind = FeedbackKind::Problem;
    draft.message = u"\n  The sidebar flickers.  \n"_s;
    draft.requestsReply = requestsReply;
    // The address is filled in for every row, so when no reply is asked for, its absence from the
    // body comes from the switch and not from an empty field.
    draft.replyEmail = u"  ana@example.org "_s;
    FeedbackContext context;
    context.appVersion = u"0.1.0"_s;
    context.appBuild = u"1"_s;
    context.osVersion = u"12.0"_s;
    context.deviceModel = u"ThinkPad"_s;
    context.hub = hub;
    const QJsonObject body = QJsonDocument::fromJson(FeedbackReport::make(draft, context).body()).object();

    // QJsonObject lists its keys in alphabetical order, so the expected ones are sorted before the
    // comparison. Comparing whole lists also catches a key too many.
    QStringList sortedKeys = keys;
    sortedKeys.sort();
    QCOMPARE(body.keys(), sortedKeys);
    QCOMPARE(body.value("kind"_L1).toString(), u"problem"_s);
    QCOMPARE(body.value("message"_L1).toString(), u"The sidebar flickers."_s);
    QCOMPARE(body.value("app"_L1).toString(), u"corvel"_s);
    QCOMPARE(body.value("platform"_L1).toString(), u"linux"_s);
    QCOMPARE(body.value("osName"_L1).toString(), u"Linux"_s);
    if (requestsReply)
        QCOMPARE(body.value("replyEmail"_L1).toString(), u"ana@example.org"_s);
    if (hub)
        QCOMPARE(body.value("hubReachability"_L1).toString(), hub->reachability);
    for (const QJsonValue &v : body)
        QVERIFY(v.isString()); // absent values are left out, never null
}

void TestFeedbackRecords::kinds()
{
    // The raw words are matched with their case, so the capitalised form gives no kind instead of
    // being corrected.
    QCOMPARE(feedbackKindRaw(FeedbackKind::Idea), u"idea"_s);
    QCOMPARE(feedbackKindFromRaw(u"problem"_s), std::optional(FeedbackKind::Problem));
    QCOMPARE(feedbackKindFromRaw(u"Problem"_s), std::nullopt);

    // The context of a real send: the build's version, a system version, no hub.
    const FeedbackContext context = FeedbackContext::current(std::nullopt);
    QVERIFY(context.appVersion.has_value());
    QVERIFY(!context.osVersion.isEmpty());
    QVERIFY(!context.hub);
    // The model depends on the machine that runs the test, so only its stability from one call to
    // the next can be checked.
    QCOMPARE(FeedbackContext::hardwareModel(), FeedbackContext::hardwareModel());
}

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestFeedbackRecords)
#include "tst_feedbackrecords.moc"
