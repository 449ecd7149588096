// The role gates of the hub page as a table over their one snapshot: who this computer's member
// is (the member list), what the stream's access record grants, the AI settings and the
// permission catalog.

#include "hubpage/hubgates.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

HubMember member(const QString &id, const QString &role, std::optional<bool> isSelf)
{
    HubMember m;
    m.id = id;
    m.name = id;
    m.role = role;
    m.isSelf = isSelf;
    return m;
}

HubRole role(const QString &key, std::optional<qint64> count = std::nullopt)
{
    HubRole r;
    r.id = u"role-"_s + key;
    r.key = key;
    r.name = key;
    r.memberCount = count;
    return r;
}

HubPermission permission(const QString &key)
{
    HubPermission p;
    p.key = key;
    p.group = u"hub"_s;
    p.title = key;
    p.summary = key;
    return p;
}

// Members: "owner" (this computer is an owner), "member" (a plain member), "none" (nobody
// marked as this computer), "empty" (no list yet), "ownerUnmarked" (the owner's isSelf absent).
QList<HubMember> members(const QString &who)
{
    if (who == u"owner")
        return {member(u"a"_s, u"member"_s, false), member(u"me"_s, u"owner"_s, true)};
    if (who == u"member")
        return {member(u"a"_s, u"owner"_s, false), member(u"me"_s, u"member"_s, true)};
    if (who == u"none")
        return {member(u"a"_s, u"owner"_s, false), member(u"b"_s, u"member"_s, std::nullopt)};
    if (who == u"ownerUnmarked")
        return {member(u"me"_s, u"owner"_s, std::nullopt)};
    if (who == u"ownerRoleName") {
        HubMember m = member(u"me"_s, u"admin"_s, true);
        m.roleKey = u"owner"_s; // only `role` counts
        m.roleName = u"Owner"_s;
        return {m};
    }
    return {};
}

// Access records: "none", "noList" (no permission list), "empty" (an empty list), or a
// comma-separated permission list.
std::optional<HubAccess> accessRecord(const QString &spec, const QList<HubRole> &roles)
{
    if (spec == u"none")
        return std::nullopt;
    HubAccess a;
    if (!roles.isEmpty())
        a.roles = roles;
    if (spec == u"empty")
        a.permissions = QStringList();
    else if (spec != u"noList")
        a.permissions = spec.split(u',');
    return a;
}

} // namespace

class TestHubGates : public QObject
{
    Q_OBJECT

private slots:
    void holds_data();
    void holds();
    void roles_data();
    void roles();
    void mqttAndAI_data();
    void mqttAndAI();
};

void TestHubGates::holds_data()
{
    QTest::addColumn<QString>("who");
    QTest::addColumn<QString>("access");
    QTest::addColumn<bool>("isOwner");
    QTest::addColumn<bool>("holdsWifi");
    QTest::addColumn<bool>("holdsAI");

    // Without an access record an owner holds everything, anyone else nothing.
    QTest::addRow("owner, no record") << u"owner"_s << u"none"_s << true << true << true;
    QTest::addRow("member, no record") << u"member"_s << u"none"_s << false << false << false;
    QTest::addRow("record without a list: owner") << u"owner"_s << u"noList"_s << true << true << true;
    QTest::addRow("record without a list: member") << u"member"_s << u"noList"_s << false << false << false;
    // A list decides, for an owner too; an empty one holds nothing.
    QTest::addRow("empty list: owner") << u"owner"_s << u"empty"_s << true << false << false;
    QTest::addRow("list: member") << u"member"_s << u"hub.wifi,hub.mqtt"_s << false << true << false;
    QTest::addRow("list: owner") << u"owner"_s << u"hub.ai"_s << true << false << true;
    QTest::addRow("keys compare exactly") << u"member"_s << u"Hub.wifi,hub.wifi ,hub"_s << false << false << false;
    // Who is this computer.
    QTest::addRow("no member marked as self") << u"none"_s << u"none"_s << false << false << false;
    QTest::addRow("no members yet") << u"empty"_s << u"none"_s << false << false << false;
    QTest::addRow("isSelf absent") << u"ownerUnmarked"_s << u"none"_s << false << false << false;
    QTest::addRow("role text, not role key") << u"ownerRoleName"_s << u"none"_s << false << false << false;
}

void TestHubGates::holds()
{
    QFETCH(QString, who);
    QFETCH(QString, access);
    QFETCH(bool, isOwner);
    QFETCH(bool, holdsWifi);
    QFETCH(bool, holdsAI);

    HubGateInputs inputs;
    inputs.members = members(who);
    inputs.access = accessRecord(access, {});
    QCOMPARE(hubgates::isOwner(inputs), isOwner);
    QCOMPARE(hubgates::holds(inputs, u"hub.wifi"_s), holdsWifi);
    QCOMPARE(hubgates::holds(inputs, u"hub.ai"_s), holdsAI);
}

void TestHubGates::roles_data()
{
    QTest::addColumn<QString>("who");
    QTest::addColumn<QString>("access");
    QTest::addColumn<QList<HubRole>>("roles");
    QTest::addColumn<QStringList>("assignable");
    QTest::addColumn<QString>("defaultInvite"); // empty: none
    QTest::addColumn<qint64>("ownerCount");

    const QList<HubRole> home{role(u"owner"_s, 2), role(u"guest"_s, 1), role(u"member"_s, 3)};
    QTest::addRow("owner sees every role") << u"owner"_s << u"noList"_s << home
                                           << QStringList{u"owner"_s, u"guest"_s, u"member"_s} << u"member"_s << qint64(2);
    QTest::addRow("member never sees owner") << u"member"_s << u"noList"_s << home
                                             << QStringList{u"guest"_s, u"member"_s} << u"member"_s << qint64(2);
    QTest::addRow("no member role: first other")
        << u"member"_s << u"noList"_s << QList<HubRole>{role(u"owner"_s, 1), role(u"guest"_s), role(u"kids"_s)}
        << QStringList{u"guest"_s, u"kids"_s} << u"guest"_s << qint64(1);
    QTest::addRow("only owner roles: owner") << u"owner"_s << u"noList"_s << QList<HubRole>{role(u"owner"_s, 1)}
                                             << QStringList{u"owner"_s} << QString() << qint64(1);
    QTest::addRow("no record") << u"owner"_s << u"none"_s << home << QStringList() << QString() << qint64(0);
    QTest::addRow("record without roles") << u"owner"_s << u"noList"_s << QList<HubRole>() << QStringList() << QString()
                                          << qint64(0);
    QTest::addRow("owner role without a count")
        << u"owner"_s << u"noList"_s << QList<HubRole>{role(u"owner"_s), role(u"member"_s, 4)}
        << QStringList{u"owner"_s, u"member"_s} << u"member"_s << qint64(0);
    QTest::addRow("no owner role") << u"owner"_s << u"noList"_s << QList<HubRole>{role(u"member"_s, 4)}
                                   << QStringList{u"member"_s} << u"member"_s << qint64(0);
    QTest::addRow("first owner role counts")
        << u"owner"_s << u"noList"_s << QList<HubRole>{role(u"owner"_s, 3), role(u"owner"_s, 9)}
        << QStringList{u"owner"_s, u"owner"_s} << QString() << qint64(3);
}

void TestHubGates::roles()
{
    QFETCH(QString, who);
    QFETCH(QString, access);
    QFETCH(QList<HubRole>, roles);
    QFETCH(QStringList, assignable);
    QFETCH(QString, defaultInvite);
    QFETCH(qint64, ownerCount);

    HubGateInputs inputs;
    inputs.members = members(who);
    inputs.access = accessRecord(access, roles);
    QStringList keys;
    for (const HubRole &r : hubgates::assignableRoles(inputs))
        keys.append(r.key);
    QCOMPARE(keys, assignable);
    const std::optional<HubRole> invite = hubgates::defaultInviteRole(inputs);
    QCOMPARE(invite ? invite->key : QString(), defaultInvite);
    QCOMPARE(hubgates::ownerCount(inputs), ownerCount);
}

void TestHubGates::mqttAndAI_data()
{
    QTest::addColumn<QString>("who");
    QTest::addColumn<QString>("access");
    QTest::addColumn<QStringList>("catalog");
    QTest::addColumn<QString>("ai"); // JSON of the AI settings; empty: not read
    QTest::addColumn<bool>("lacksMqtt");
    QTest::addColumn<bool>("showsCredentials");
    QTest::addColumn<bool>("recognition");
    QTest::addColumn<bool>("hasKey");

    const QStringList withMqtt{u"hub.wifi"_s, u"hub.mqtt"_s};
    const QStringList withoutMqtt{u"hub.wifi"_s, u"hub.ai"_s};
    QTest::addRow("catalog not read") << u"owner"_s << u"empty"_s << QStringList() << QString() << false << false << true
                                      << false;
    QTest::addRow("catalog with mqtt, member without it")
        << u"member"_s << u"hub.wifi"_s << withMqtt << QString() << false << false << true << false;
    QTest::addRow("member holding mqtt") << u"member"_s << u"hub.mqtt"_s << withMqtt << QString() << false << true << true
                                         << false;
    QTest::addRow("owner, catalog without mqtt")
        << u"owner"_s << u"empty"_s << withoutMqtt << QString() << true << true << true << false;
    QTest::addRow("member, catalog without mqtt")
        << u"member"_s << u"empty"_s << withoutMqtt << QString() << true << false << true << false;
    QTest::addRow("mapping off wins over enabled")
        << u"owner"_s << u"none"_s << QStringList() << uR"({"hasKey":true,"enabled":true,"mapping":{"enabled":false}})"_s
        << false << true << false << true;
    QTest::addRow("enabled off without mapping flag")
        << u"owner"_s << u"none"_s << QStringList() << uR"({"hasKey":false,"enabled":false,"mapping":{}})"_s << false
        << true << false << false;
    QTest::addRow("neither flag") << u"owner"_s << u"none"_s << QStringList() << uR"({"hasKey":false})"_s << false << true
                                  << true << false;
}

void TestHubGates::mqttAndAI()
{
    QFETCH(QString, who);
    QFETCH(QString, access);
    QFETCH(QStringList, catalog);
    QFETCH(QString, ai);
    QFETCH(bool, lacksMqtt);
    QFETCH(bool, showsCredentials);
    QFETCH(bool, recognition);
    QFETCH(bool, hasKey);

    HubGateInputs inputs;
    inputs.members = members(who);
    inputs.access = accessRecord(access, {});
    for (const QString &key : catalog)
        inputs.permissionCatalog.append(permission(key));
    if (!ai.isEmpty())
        inputs.aiSettings = json::decode<HubAISettings>(ai.toUtf8());
    QCOMPARE(hubgates::lacksMqttPermission(inputs), lacksMqtt);
    QCOMPARE(hubgates::showsMqttCredentials(inputs), showsCredentials);
    QCOMPARE(hubgates::recognitionEnabled(inputs), recognition);
    QCOMPARE(hubgates::hasAIKey(inputs), hasKey);
}

QTEST_GUILESS_MAIN(TestHubGates)
#include "tst_hubgates.moc"
