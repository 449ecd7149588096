// The identity proof against the simulator, whose answer is computed by its own code.
#include "connection/hubapiclient.h"
#include "coroutines.h"
#include "hubsim.h"

#include <QCryptographicHash>
#include <QJsonObject>
#include <QTest>

#include <QCoroTask>

using namespace Qt::StringLiterals;

namespace {
// The simulator accepts this token without setup, as the "right proof" row shows.
const QString kToken = u"sim-token-owner"_s;
}

// QtTest pairs functions by name: answers_data fills the table, then answers runs once per row.
class TestHubProof : public QObject
{
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
    void refusedAndBrokenAnswersGiveFalse_data();
    void refusedAndBrokenAnswersGiveFalse();
    void requestCarriesNoToken();
    void freshNoncePerCall();
    void baseWithoutPortSendsNothing();
    void silentHubGivesFalse();
};

// The first row is the baseline. Each other row alters either the knobs, the id or the token, so a
// false result has one source.
void TestHubProof::answers_data()
{
    QTest::addColumn<QJsonObject>("knobs");
    QTest::addColumn<QString>("hubID");
    QTest::addColumn<QString>("token");
    QTest::addColumn<bool>("expected");

    const QString id = u"hub-7f3a9c"_s;
    QTest::addRow("right proof") << QJsonObject{} << id << kToken << true;
    QTest::addRow("upper-case hex") << QJsonObject{{u"upperCase"_s, true}} << id << kToken << true;
    QTest::addRow("wrong proof") << QJsonObject{{u"corrupt"_s, true}} << id << kToken << false;
    QTest::addRow("another hub id") << QJsonObject{{u"hubId"_s, u"hub-other"_s}} << id << kToken << false;
    // Hex digits may come in either case, but the hub id must match exactly.
    QTest::addRow("id differs in case") << QJsonObject{} << u"HUB-7F3A9C"_s << kToken << false;
    QTest::addRow("token the hub never issued") << QJsonObject{} << id << u"someone-elses-token"_s << false;
    // A full proof is 64 hex characters, or 32 bytes. Dropping two leaves 62, and appending "ab"
    // or "a" below gives 66 or 65.
    QTest::addRow("62 hex characters") << QJsonObject{{u"dropHex"_s, 2}} << id << kToken << false;
    QTest::addRow("66 hex characters") << QJsonObject{{u"appendHex"_s, u"ab"_s}} << id << kToken << false;
    QTest::addRow("odd length") << QJsonObject{{u"appendHex"_s, u"a"_s}} << id << kToken << false;
    // Dropping two and appending "zz" brings the length back to 64, so a length check alone would
    // let this one through.
    QTest::addRow("not hex") << QJsonObject{{u"dropHex"_s, 2}, {u"appendHex"_s, u"zz"_s}} << id << kToken << false;
    QTest::addRow("JSON null") << QJsonObject{{u"null"_s, true}} << id << kToken << false;
}

void TestHubProof::answers()
{
    QFETCH(QJsonObject, knobs);
    QFETCH(QString, hubID);
    QFETCH(QString, token);
    QFETCH(bool, expected);

    HubSim sim;
    QVERIFY(sim.start());
    // The knobs must be in place before the call, as they shape the simulator's answer.
    sim.state().insert(u"proof"_s, knobs);
    const HubAPIClient client(sim.baseUrl(), std::nullopt, 4);
    QCOMPARE(awaitTask(client.verifyHubProof(hubID, token)), expected);
    // One request in every row means that a false result comes from judging an answer, not from
    // failing to ask, and that nothing is retried.
    QCOMPARE(sim.requestsTo("POST", u"api/v1/hub/proof"_s).size(), 1);
}

void TestHubProof::refusedAndBrokenAnswersGiveFalse_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    QTest::addRow("401") << 401 << QByteArray(R"({"error":"unauthorized"})");
    QTest::addRow("404") << 404 << QByteArray(R"({"error":"not_found"})");
    // From here on the status is 200, so the refusal must come from the body itself.
    QTest::addRow("not JSON") << 200 << QByteArray("proof: yes");
    QTest::addRow("missing proof") << 200 << QByteArray(R"({"hubId":"hub-7f3a9c"})");
    QTest::addRow("proof not a string") << 200 << QByteArray(R"({"hubId":"hub-7f3a9c","proof":12})");
    QTest::addRow("empty body") << 200 << QByteArray();
}

void TestHubProof::refusedAndBrokenAnswersGiveFalse()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);

    HubSim sim;
    QVERIFY(sim.start());
    SimScript script;
    script.status = status;
    script.body = body;
    // The scripted answer replaces the simulator's own for this method and path, so it must be set
    // before the call.
    sim.script("POST", u"api/v1/hub/proof"_s, script);
    const HubAPIClient client(sim.baseUrl(), std::nullopt, 4);
    QVERIFY(!awaitTask(client.verifyHubProof(sim.hubId(), kToken)));
}

void TestHubProof::requestCarriesNoToken()
{
    HubSim sim;
    QVERIFY(sim.start());
    // The caller's client has the token; the proof must still go without it.
    const HubAPIClient client(sim.baseUrl(), kToken, 4);
    QVERIFY(awaitTask(client.verifyHubProof(sim.hubId(), kToken)));

    const auto requests = sim.requestsTo("POST", u"api/v1/hub/proof"_s);
    QCOMPARE(requests.size(), 1);
    const SimRequest &r = requests.first();
    QVERIFY(!r.headers.contains("authorization"));
    // The token must not appear as plain text in the body either; only a hash derived from it may.
    QVERIFY(!r.body.contains(kToken.toUtf8()));
    QCOMPARE(r.header("content-type"), QByteArray("application/json"));

    const QJsonObject body = r.jsonBody();
    // keys() returns the names sorted, so the expected list is alphabetical. Comparing the whole
    // list also rules out any further field.
    QCOMPARE(body.keys(), (QStringList{u"address"_s, u"nonce"_s, u"tokenId"_s}));
    QCOMPARE(body.value(u"address"_s).toString(), u"127.0.0.1:"_s + QString::number(sim.port()));
    // The token is hashed twice: the second SHA-256 runs over the 32 raw bytes of the first, not
    // over their hex text. Only the final result is written as 64 lower-case hex characters.
    const QByteArray key = QCryptographicHash::hash(kToken.toUtf8(), QCryptographicHash::Sha256);
    QCOMPARE(body.value(u"tokenId"_s).toString(), QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex()));
}

void TestHubProof::freshNoncePerCall()
{
    HubSim sim;
    QVERIFY(sim.start());
    const HubAPIClient client(sim.baseUrl(), std::nullopt, 4);
    QVERIFY(awaitTask(client.verifyHubProof(sim.hubId(), kToken)));
    QVERIFY(awaitTask(client.verifyHubProof(sim.hubId(), kToken)));

    const auto requests = sim.requestsTo("POST", u"api/v1/hub/proof"_s);
    QCOMPARE(requests.size(), 2);
    const QString first = requests.at(0).jsonBody().value(u"nonce"_s).toString();
    const QString second = requests.at(1).jsonBody().value(u"nonce"_s).toString();
    // 64 hex characters stand for a nonce of 32 bytes.
    static const QRegularExpression lowerHex64(u"^[0-9a-f]{64}$"_s);
    QVERIFY(lowerHex64.match(first).hasMatch());
    QVERIFY(lowerHex64.match(second).hasMatch());
    QVERIFY(first != second);
    // The id depends on the token alone, so it stays the same while the nonce changes.
    QCOMPARE(requests.at(0).jsonBody().value(u"tokenId"_s), requests.at(1).jsonBody().value(u"tokenId"_s));
}

void TestHubProof::baseWithoutPortSendsNothing()
{
    HubSim sim;
    QVERIFY(sim.start());
    QUrl noPort = sim.baseUrl();
    // In QUrl, -1 means that no port is set. The request's address field carries host and port,
    // and such a base has no port to give.
    noPort.setPort(-1);
    QVERIFY(!awaitTask(HubAPIClient(noPort, std::nullopt, 4).verifyHubProof(sim.hubId(), kToken)));
    QVERIFY(!awaitTask(HubAPIClient(QUrl(), std::nullopt, 4).verifyHubProof(sim.hubId(), kToken)));
    // This looks at requests on every path, not just the proof's.
    QVERIFY(sim.requests().isEmpty());
}

void TestHubProof::silentHubGivesFalse()
{
    HubSim sim;
    QVERIFY(sim.start());
    SimScript stall;
    stall.fault = SimScript::Fault::Stall;
    sim.script("POST", u"api/v1/hub/proof"_s, stall);
    // The stalled answer never completes, so the call has to end by itself. The client gets 0.3
    // here instead of the 4 used in the other tests.
    const HubAPIClient client(sim.baseUrl(), std::nullopt, 0.3);
    QVERIFY(!awaitTask(client.verifyHubProof(sim.hubId(), kToken)));
}

QTEST_GUILESS_MAIN(TestHubProof)
#include "tst_hubproof.moc"
