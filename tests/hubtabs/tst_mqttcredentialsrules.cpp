// The MQTT credentials card's rules as tables: which access section shows for each state of the
// broker record, the bullets of a masked password, and the topic lines.

#include "hubtabs/hubmqttcredentialscardmodel.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using mqttcredentials::Section;

namespace {

HubMqttAccount account(const QString &id, bool recommended = false)
{
    HubMqttAccount a;
    a.id = id;
    a.username = id;
    a.password = u"pw-"_s + id;
    a.recommended = recommended;
    return a;
}

// Takes the list by value and moves it into the record, so a caller can pass a braced list without
// another copy. Host and port are fixed because no row here depends on them.
HubMqttAccess access(bool requiresPassword, QList<HubMqttAccount> accounts)
{
    HubMqttAccess x;
    x.requiresPassword = requiresPassword;
    x.host = u"maple-hub.local"_s;
    x.port = 1883;
    x.accounts = std::move(accounts);
    return x;
}

} // namespace

class TestMqttCredentialsRules : public QObject
{
    Q_OBJECT

private slots:
    void section_data()
    {
        QTest::addColumn<std::optional<HubMqttAccess>>("record");
        QTest::addColumn<bool>("unsupported");
        QTest::addColumn<int>("section");
        // Shared by two rows that differ only in the unsupported flag, so a different section can
        // come only from that flag.
        const HubMqttAccess two = access(true, {account(u"a"_s), account(u"b"_s, true)});
        QTest::addRow("not asked") << std::optional<HubMqttAccess>() << false << int(Section::RevealPrompt);
        QTest::addRow("older hub, nothing fetched") << std::optional<HubMqttAccess>() << true << int(Section::OlderHub);
        QTest::addRow("older hub wins over accounts") << std::optional(two) << true << int(Section::OlderHub);
        QTest::addRow("open broker hides its accounts") << std::optional(access(false, {account(u"a"_s)})) << false << int(Section::OpenBroker);
        QTest::addRow("accounts") << std::optional(two) << false << int(Section::Accounts);
        // A password is required but there is nothing to list, so the card falls back to the same
        // prompt as before the first fetch, not to an empty account list.
        QTest::addRow("passwords but no account") << std::optional(access(true, {})) << false << int(Section::RevealPrompt);
        QTest::addRow("open broker, no account") << std::optional(access(false, {})) << false << int(Section::OpenBroker);
    }
    void section()
    {
        QFETCH(std::optional<HubMqttAccess>, record);
        QFETCH(bool, unsupported);
        QFETCH(int, section);
        // The fetched local hides the slot of the same name, so the function under test is reached
        // through its namespace. Both sides are compared as int because the table stores the enum
        // that way.
        QCOMPARE(int(mqttcredentials::section(record, unsupported)), section);
    }

    void bullets_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("count");
        // The count is held between 8 and 24: 3 characters give 8, 30 give 24, and an empty
        // password also gives 8, so the mask doesn't reveal a short or missing one.
        QTest::addRow("3 characters") << u"abc"_s << 8;
        QTest::addRow("8 characters") << u"abcdefgh"_s << 8;
        QTest::addRow("30 characters") << QString(30, u'x') << 24;
        QTest::addRow("empty") << QString() << 8;
        // Each of these characters takes two UTF-16 units, so the string's size is 20. Both 10 and
        // 20 lie within the limits, so the row really tells counting characters from counting
        // units.
        QTest::addRow("astral characters count once") << u"\U0001F511"_s.repeated(10) << 10;
    }
    void bullets()
    {
        QFETCH(QString, password);
        QFETCH(int, count);
        QCOMPARE(mqttcredentials::bullets(password), QString(count, QChar(0x2022)));
    }

    void topicLines()
    {
        HubMqttAccount a = account(u"a"_s);
        a.publish = QStringList{u"vantory/devices/#"_s, u"vantory/x"_s};
        QCOMPARE(mqttcredentials::publishLine(a), u"Publishes to vantory/devices/#, vantory/x"_s);
        // The helper fills no topic lists, so the line is the bare prefix, trailing space
        // included.
        QCOMPARE(mqttcredentials::readsLine(a), u"Reads "_s);
    }
};

QTEST_GUILESS_MAIN(TestMqttCredentialsRules)
#include "tst_mqttcredentialsrules.moc"
