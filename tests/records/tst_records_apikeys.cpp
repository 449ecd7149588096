/*
 * Checks that API key and broker access records decode, that their derived readings are right, and
 * that secrets don't leak into text. Small helpers put together the broker JSON, so a row needs
 * only ids and flags. The decode and reading tests are driven by rows, while the secrecy tests at
 * the end each follow a known secret through one way out: the text QML shows, the debug stream,
 * and decode errors. Where they check that a secret is absent, they mostly also check that
 * something else was printed, because an empty text would pass too easily.
 */
#include "records/apikeys.h"

#include "recordcheck.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {
// User name and password are derived from the id, so a test can predict them: "a" gives "u-a" and
// "pw-a". The secrecy tests search for exactly these passwords.
QByteArray account(const char *id, bool recommended)
{
    // Built with QString::arg so that no raw string holds an unbalanced brace (moc trips on it).
    return QStringLiteral("{\"id\":\"%1\",\"username\":\"u-%1\",\"password\":\"pw-%1\",\"recommended\":%2,"
                          "\"title\":\"T\",\"summary\":\"S\",\"publish\":[\"home/#\"],\"subscribe\":[]}")
        .arg(QLatin1StringView(id), recommended ? u"true"_s : u"false"_s)
        .toUtf8();
}

// An empty list joins to nothing and leaves a valid empty array, which is how the row without
// accounts is made.
QByteArray access(const QList<QByteArray> &accounts)
{
    return QByteArray("{\"requiresPassword\":true,\"host\":\"hub.local\",\"port\":1883,\"baseTopic\":\"vantory\",\"accounts\":[")
           + accounts.join(',') + "]}";
}

// What a gadget's toString() gives, as QML would call it.
QString gadgetText(const QMetaObject &mo, const void *gadget)
{
    // The lookup needs the exact signature, with parentheses. A type without an invokable
    // toString() gives an empty text, which then fails the callers' checks for the name or host
    // they expect to see.
    const int index = mo.indexOfMethod("toString()");
    if (index < 0)
        return QString();
    QString text;
    // The call takes a non-const pointer for any gadget, hence the cast. The records passed in are
    // const, so this is valid only as long as toString() changes nothing.
    mo.method(index).invokeOnGadget(const_cast<void *>(gadget), Q_RETURN_ARG(QString, text));
    return text;
}
} // namespace

class TestApiKeyRecords : public QObject
{
    Q_OBJECT

    const QHash<QString, DecodeCheck> checks{
        {u"HubApiKey"_s, checkDecode<HubApiKey>},
        {u"keys"_s, checkDecode<QList<HubApiKey>>},
        {u"HubApiKeyRefusal"_s, checkDecode<HubApiKeyRefusal>},
        {u"HubApiKeyCreated"_s, checkDecode<HubApiKeyCreated>},
        {u"HubMqttAccess"_s, checkDecode<HubMqttAccess>},
        {u"HubMqttAccount"_s, checkDecode<HubMqttAccount>},
    };

private slots:
    void decode_data()
    {
        addDecodeColumns();

        // Only id and name are required; the readings tested further down have to cope with
        // everything else being absent.
        QTest::newRow("bare key") << u"HubApiKey"_s << QByteArray(R"({"id":"k1","name":"Dashboard"})") << QString()
                                  << QByteArray(R"({"id":"k1","name":"Dashboard"})");
        QTest::newRow("key in full")
            << u"HubApiKey"_s
            << QByteArray(R"({"id":"k1","name":"Dash","hint":"…a1b2","memberId":"m1","memberName":"Ada","isMine":true,"state":"suspended","control":true,"permissions":["automation.manage"],"effective":[],"createdAt":"2025-01-01T00:00:00Z","expiresAt":"2026-01-01T00:00:00Z","lastUsedAt":"2025-02-01T00:00:00Z","lastUsedFrom":"192.0.2.4","connections":2,"lastRefusal":{"at":"t","status":403,"error":"forbidden","permission":"hub.ai","reason":"key_read_only","method":"POST","path":"/api/v1/x"}})")
            << QString() << QByteArray();
        QTest::newRow("key without name") << u"HubApiKey"_s << QByteArray(R"({"id":"k1"})") << u"HubApiKey.name"_s << QByteArray();
        // A list of keys is decoded here, so the path starts with "answer" and the index.
        QTest::newRow("key with connections as text")
            << u"keys"_s << QByteArray(R"([{"id":"k1","name":"n","connections":"2"}])") << u"answer[0].connections"_s << QByteArray();
        // The refusal itself is optional, but once present it has to be well formed: a bad status
        // inside it fails the whole key.
        QTest::newRow("key with a broken refusal")
            << u"HubApiKey"_s << QByteArray(R"({"id":"k1","name":"n","lastRefusal":{"status":"403"}})")
            << u"HubApiKey.lastRefusal.status"_s << QByteArray();
        // Not one field of a refusal is required, so an empty object is a valid one.
        QTest::newRow("empty refusal") << u"HubApiKeyRefusal"_s << QByteArray("{}") << QString() << QByteArray("{}");

        QTest::newRow("created key") << u"HubApiKeyCreated"_s
                                     << QByteArray(R"({"key":{"id":"k1","name":"n"},"secret":"vk_live_abc"})") << QString()
                                     << QByteArray(R"({"key":{"id":"k1","name":"n"},"secret":"vk_live_abc"})");
        // The secret is required beside the key: without it the answer to creating a key would be
        // of no use.
        QTest::newRow("created key without secret") << u"HubApiKeyCreated"_s << QByteArray(R"({"key":{"id":"k1","name":"n"}})")
                                                    << u"HubApiKeyCreated.secret"_s << QByteArray();

        QTest::newRow("broker access") << u"HubMqttAccess"_s << access({account("a", false), account("b", true)}) << QString()
                                       << QByteArray();
        QTest::newRow("broker without accounts")
            << u"HubMqttAccess"_s << QByteArray(R"({"requiresPassword":false,"host":"h","port":1883,"baseTopic":"v"})")
            << u"HubMqttAccess.accounts"_s << QByteArray();
        // Written by hand because the helper above puts in a password every time. The error path
        // leads through the account list to the one account.
        QTest::newRow("account without password")
            << u"HubMqttAccess"_s
            << access({R"({"id":"a","username":"u","recommended":true,"title":"T","summary":"S","publish":[],"subscribe":[]})"})
            << u"HubMqttAccess.accounts[0].password"_s << QByteArray();
        // The port has to be a JSON number; digits in quotes are not converted.
        QTest::newRow("port as text") << u"HubMqttAccess"_s
                                      << QByteArray(R"({"requiresPassword":false,"host":"h","port":"1883","baseTopic":"v","accounts":[]})")
                                      << u"HubMqttAccess.port"_s << QByteArray();
    }

    void decode()
    {
        CORVEL_FETCH_AND_VERIFY_DECODE(checks);
    }

    void accountsSplit_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("recommended"); // empty: none
        QTest::addColumn<QStringList>("others");

        QTest::newRow("no accounts") << access({}) << QString() << QStringList();
        // With no account marked, the first one is taken as the recommended one, so there is
        // always one to show unless the list is empty.
        QTest::newRow("one, not recommended") << access({account("a", false)}) << u"a"_s << QStringList();
        // Taking b out of the middle must leave a and c in their given order.
        QTest::newRow("recommended in the middle") << access({account("a", false), account("b", true), account("c", false)})
                                                   << u"b"_s << QStringList{u"a"_s, u"c"_s};
        // Only one account can be the recommended one. The first wins, and the second isn't lost
        // but moves to the others.
        QTest::newRow("two recommended") << access({account("a", true), account("b", true)}) << u"a"_s << QStringList{u"b"_s};
        // The others are told apart by id, not by position: the third account shares the id a with
        // the recommended one, so it is left out and only b remains.
        QTest::newRow("same id twice") << access({account("a", true), account("b", false), account("a", false)}) << u"a"_s
                                       << QStringList{u"b"_s};
    }

    void accountsSplit()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, recommended);
        QFETCH(QStringList, others);
        const auto a = json::decode<HubMqttAccess>(text);
        const auto first = a.recommendedAccount();
        // No account is turned into an empty string, to match the rows in which none is expected.
        QCOMPARE(first ? first->id : QString(), recommended);
        QStringList otherIds;
        for (const auto &acc : a.otherAccounts())
            otherIds << acc.id;
        QCOMPARE(otherIds, others);
    }

    void keyReadings_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("controls");
        QTest::addColumn<bool>("mine");
        QTest::addColumn<QStringList>("heldBack");

        // Absent flags and counts read as false and as no connections, so a key gains no right
        // from a field that was not sent.
        QTest::newRow("bare key reads only, never used") << QByteArray(R"({"id":"k","name":"n"})") << false << false << false
                                                         << QStringList();
        QTest::newRow("active without streams") << QByteArray(R"({"id":"k","name":"n","state":"active","connections":0})") << false
                                                << false << false << QStringList();
        QTest::newRow("active with two streams") << QByteArray(R"({"id":"k","name":"n","state":"active","connections":2})")
                                                 << true << false << false << QStringList();
        // Being connected takes both an active state and at least one open stream. A count left
        // over on a suspended key must not show it as connected.
        QTest::newRow("suspended with streams") << QByteArray(R"({"id":"k","name":"n","state":"suspended","connections":1})")
                                                << false << false << false << QStringList();
        // No case folding: "Active" isn't the known state, so the key counts as not connected
        // despite its stream.
        QTest::newRow("state compared exactly") << QByteArray(R"({"id":"k","name":"n","state":"Active","connections":1})")
                                                << false << false << false << QStringList();
        // Held back means granted but not in effect: a and b are granted, b is effective, so a is
        // left.
        QTest::newRow("held back permission")
            << QByteArray(R"({"id":"k","name":"n","isMine":true,"control":true,"permissions":["a","b"],"effective":["b"]})")
            << false << true << true << QStringList{u"a"_s};
        // A missing effective list means that nothing is known about it, so a isn't reported as
        // held back. Treating it as an empty list would report every permission.
        QTest::newRow("no effective list") << QByteArray(R"({"id":"k","name":"n","permissions":["a"]})") << false << false << false
                                           << QStringList();
    }

    void keyReadings()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, connected);
        QFETCH(bool, controls);
        QFETCH(bool, mine);
        QFETCH(QStringList, heldBack);
        const auto key = json::decode<HubApiKey>(text);
        QCOMPARE(key.isConnected(), connected);
        QCOMPARE(key.controls(), controls);
        QCOMPARE(key.mine(), mine);
        QCOMPARE(key.heldBackPermissions(), heldBack);
    }

    void refusalCode()
    {
        // The reason is the more precise of the two and comes first. Removing the fields one after
        // the other walks down the fallback: reason, then error, then no code at all.
        auto f = json::decode<HubApiKeyRefusal>(R"({"error":"forbidden","reason":"key_expired"})");
        QCOMPARE(f.code(), u"key_expired"_s);
        f.reason.reset();
        QCOMPARE(f.code(), u"forbidden"_s);
        f.error.reset();
        QVERIFY(!f.code());
    }

    void createdKeyComparesKeyThenSecret()
    {
        const auto a = json::decode<HubApiKeyCreated>(R"({"key":{"id":"k1","name":"n"},"secret":"s1"})");
        auto b = a;
        b.secret = u"s2"_s;
        // The two differ in nothing but the secret, so both comparison and hash have to take it
        // into account. Leaving it out would make a new secret for the same key look like no
        // change.
        QVERIFY(a != b);
        QVERIFY(qHash(a) != qHash(b));
    }

    // QML prints a value type through its toString(); without one it lists every property.
    void secretsStayOutOfQmlText()
    {
        const auto created = json::decode<HubApiKeyCreated>(R"({"key":{"id":"k1","name":"Dash"},"secret":"vk_secret_1"})");
        const QString createdText = gadgetText(HubApiKeyCreated::staticMetaObject, &created);
        // Proves that toString() was really found and run; otherwise the check after it would pass
        // on an empty text.
        QVERIFY(createdText.contains(u"Dash"_s));
        QVERIFY(!createdText.contains(u"vk_secret_1"_s));

        const auto broker = json::decode<HubMqttAccess>(access({account("a", true)}));
        const QString brokerText = gadgetText(HubMqttAccess::staticMetaObject, &broker);
        QVERIFY(brokerText.contains(u"hub.local"_s));
        QVERIFY(!brokerText.contains(u"pw-a"_s));
        // The account is also printed on its own, since QML can reach it without going through the
        // broker record.
        const QString accountText = gadgetText(HubMqttAccount::staticMetaObject, &broker.accounts.first());
        QVERIFY(accountText.contains(u"u-a"_s));
        QVERIFY(!accountText.contains(u"pw-a"_s));

        // An index of -1 means that there is no such property. Hiding the secret from toString()
        // alone would leave it open to being read by name or listed with the other properties.
        QCOMPARE(HubApiKeyCreated::staticMetaObject.indexOfProperty("secret"), -1);
        QCOMPARE(HubMqttAccount::staticMetaObject.indexOfProperty("password"), -1);
        // Checked at compile time: adding a debug operator to one of these types stops the build,
        // before anything can be printed.
        static_assert(!QTypeTraits::has_ostream_operator_v<QDebug, HubApiKeyCreated>);
        static_assert(!QTypeTraits::has_ostream_operator_v<QDebug, HubMqttAccount>);
        static_assert(!QTypeTraits::has_ostream_operator_v<QDebug, HubMqttAccess>);
    }

    // Even a record handed to the debug stream inside a QVariant prints no secret.
    void secretsStayOutOfDebugOutput()
    {
        const auto created = json::decode<HubApiKeyCreated>(R"({"key":{"id":"k1","name":"Dash"},"secret":"vk_secret_3"})");
        const auto broker = json::decode<HubMqttAccess>(access({account("z", true)}));
        QString printed;
        // The variant looks up printing at run time through its meta type, a way that the static
        // checks above don't exercise. All three records go into one string, the account also by
        // itself.
        QDebug(&printed) << QVariant::fromValue(created) << QVariant::fromValue(broker)
                         << QVariant::fromValue(broker.accounts.first());
        QVERIFY(!printed.isEmpty());
        // On failure the whole text is shown, so that it can be seen which record let the secret
        // through.
        QVERIFY2(!printed.contains(u"vk_secret_3"_s), qPrintable(printed));
        QVERIFY2(!printed.contains(u"pw-z"_s), qPrintable(printed));
    }

    // A decode failure names where, never the value that was there.
    void decodeErrorsCarryNoSecret()
    {
        try {
            // The key lacks its name, so decoding fails while the secret is present in the input.
            // A valid text would reach the QFAIL below and test nothing.
            json::decode<HubApiKeyCreated>(R"({"key":{"id":"k1"},"secret":"vk_secret_2"})");
            QFAIL("decoded");
        } catch (const json::DecodeError &e) {
            // The exception offers its text in two ways, and each could end up in a log or on
            // screen, so both are searched.
            QVERIFY(!e.sentence().contains(u"vk_secret_2"_s));
            QVERIFY(!QString::fromUtf8(e.what()).contains(u"vk_secret_2"_s));
        }
    }
};

QTEST_GUILESS_MAIN(TestApiKeyRecords)
#include "tst_records_apikeys.moc"
