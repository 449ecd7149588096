/*
 * Runs HubAPIClient against HubSim, a scripted hub, and checks how requests are built, how answers
 * become values or exceptions, and what happens when the owner of a request goes away. A networked
 * test starts its own simulator, so no state passes between tests, and scripts an answer before
 * sending the request that should get it. Calls meant to succeed go through awaitTask. Calls meant
 * to fail go through failureOf, which hands back the exception, or null on success, to be rethrown
 * so that a catch clause can check its type.
 */
#include "connection/hubapiclient.h"
#include "records/hubinfo.h"

#include "coroutines.h"
#include "hubsim.h"

#include <QCoroTask>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// A nullopt token leaves out the Authorization header. The timeout is in seconds. Only the
// simulator's URL is taken, so the simulator has to stay alive while requests run.
HubAPIClient clientFor(const HubSim &sim, std::optional<QString> token = u"sim-token-owner"_s, double timeout = 5.0)
{
    return HubAPIClient(sim.baseUrl(), std::move(token), timeout);
}

// Fields not set here keep their SimScript defaults. Callers add headers or a repeat count to the
// result before scripting it.
SimScript answer(int status, const QByteArray &body = {})
{
    SimScript s;
    s.status = status;
    s.body = body;
    return s;
}

} // namespace

// QtTest runs the private slots as tests. A slot ending in _data fills a table, and the test of
// the same name then runs once per row.
class TestHubAPIClient : public QObject
{
    Q_OBJECT
private slots:
    void buildsRequests_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("url");
        QTest::newRow("plain") << u"http://10.0.0.7:8420"_s << u"api/v1/hub"_s << u"http://10.0.0.7:8420/api/v1/hub"_s;
        QTest::newRow("query") << u"http://10.0.0.7:8420"_s << u"api/v1/activity?limit=30"_s << u"http://10.0.0.7:8420/api/v1/activity?limit=30"_s;
        // A question mark with nothing after it leaves no empty query behind.
        QTest::newRow("trailing question mark") << u"http://h:1"_s << u"api/v1/x?"_s << u"http://h:1/api/v1/x"_s;
        // Only the first question mark splits path from query: "a?b=1?c" is path "a" with query
        // "b=1?c".
        QTest::newRow("second question mark stays in query") << u"http://h:1"_s << u"a?b=1?c"_s << u"http://h:1/a?b=1?c"_s;
        QTest::newRow("base with a path") << u"http://h:1/hub"_s << u"api/v1/hub"_s << u"http://h:1/hub/api/v1/hub"_s;
        QTest::newRow("base with a trailing slash") << u"http://h:1/"_s << u"api/v1/hub"_s << u"http://h:1/api/v1/hub"_s;
        QTest::newRow("trailing slash kept") << u"http://h:1"_s << u"api/v1/"_s << u"http://h:1/api/v1/"_s;
        QTest::newRow("space encoded") << u"http://h:1"_s << u"api/v1/a b"_s << u"http://h:1/api/v1/a%20b"_s;
        // Left as it is, "#b" would be parsed as a fragment, which is not sent to a server, and
        // the hub would be asked for "a" instead.
        QTest::newRow("fragment cannot sneak in") << u"http://h:1"_s << u"api/v1/a#b"_s << u"http://h:1/api/v1/a%23b"_s;
        // pathSegment encodes "/" and "?", so an id holding them stays one segment. makeRequest
        // must then leave the escapes alone: encoding again would turn %2F into %252F.
        QTest::newRow("encoded segment kept") << u"http://h:1"_s << u"api/v1/devices/"_s + HubAPIClient::pathSegment(u"../x/y?z"_s)
                                              << u"http://h:1/api/v1/devices/..%2Fx%2Fy%3Fz"_s;
    }
    void buildsRequests()
    {
        QFETCH(QString, base);
        QFETCH(QString, path);
        QFETCH(QString, url);
        const HubAPIClient client(QUrl(base), std::nullopt, 10);
        const auto request = client.makeRequest(path, "GET");
        // FullyEncoded matters here: the default format shows %20 as a space, which would hide
        // whether the space was encoded.
        QCOMPARE(request.net.url().toString(QUrl::FullyEncoded), url);
        QCOMPARE(request.method, QByteArray("GET"));
        // The client takes seconds and Qt takes milliseconds, so 10 becomes 10000.
        QCOMPARE(request.net.transferTimeout(), 10000);
    }

    void authorizationHeader()
    {
        const QUrl base(u"http://h:1"_s);
        QVERIFY(!HubAPIClient(base, std::nullopt).makeRequest(u"x"_s, "GET").net.hasRawHeader("Authorization"));
        // An empty token is still a token and sends "Bearer " with nothing after it. Only nullopt
        // means no header.
        QCOMPARE(HubAPIClient(base, u""_s).makeRequest(u"x"_s, "GET").net.rawHeader("Authorization"), QByteArray("Bearer "));
        QCOMPARE(HubAPIClient(base, u"t0k"_s).makeRequest(u"x"_s, "GET").net.rawHeader("Authorization"), QByteArray("Bearer t0k"));
        QVERIFY(!HubAPIClient(base, u"t0k"_s).withoutToken().makeRequest(u"x"_s, "GET").net.hasRawHeader("Authorization"));
    }

    void baseURLFromHost_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("url");
        QTest::newRow("ipv4") << u"10.0.0.7"_s << 8420 << u"http://10.0.0.7:8420"_s;
        QTest::newRow("name") << u"vantory-hub.local"_s << 8420 << u"http://vantory-hub.local:8420"_s;
        // An IPv6 literal needs brackets in a URL, or its colons could not be told from the one
        // before the port.
        QTest::newRow("ipv6 bracketed") << u"fe80::1"_s << 8420 << u"http://[fe80::1]:8420"_s;
        QTest::newRow("user info") << u"evil.example@10.0.0.7"_s << 8420 << QString();
        QTest::newRow("path in host") << u"10.0.0.7/x"_s << 8420 << QString();
        QTest::newRow("port in host") << u"10.0.0.7:80"_s << 8420 << QString();
        QTest::newRow("space") << u"my hub"_s << 8420 << QString();
        QTest::newRow("leading hyphen") << u"-oProxyCommand=x"_s << 8420 << QString();
        QTest::newRow("empty") << QString() << 8420 << QString();
        QTest::newRow("port zero") << u"10.0.0.7"_s << 0 << QString();
        // Ports are 16-bit, so 65535 is the highest.
        QTest::newRow("port too big") << u"10.0.0.7"_s << 70000 << QString();
    }
    void baseURLFromHost()
    {
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, url);
        const auto built = HubAPIClient::makeBaseURL(host, port);
        QCOMPARE(built.has_value(), !url.isEmpty());
        if (built)
            QCOMPARE(built->toString(), url);
    }

    void decodesHubInfoFromTheSimulator()
    {
        HubSim sim;
        QVERIFY(sim.start());
        // The temporary client lives until the end of the full expression, so it is still there
        // while awaitTask runs the coroutine.
        const auto info = awaitTask(clientFor(sim, std::nullopt).get<HubInfo>(u"api/v1/hub"_s));
        QCOMPARE(info.hubId, u"hub-7f3a9c"_s);
        QCOMPARE(info.apiVersion, 3);
        QVERIFY(info.aiRuns && info.aiRuns->before == true);
        const auto seen = sim.requestsTo("GET", u"api/v1/hub"_s);
        QCOMPARE(seen.size(), 1);
        QVERIFY(!seen.first().headers.contains("authorization"));
        QVERIFY(!seen.first().headers.contains("content-type"));
    }

    void sendsJsonBodies()
    {
        HubSim sim;
        QVERIFY(sim.start());
        sim.script("PUT", u"api/v1/settings/radio"_s, answer(200, R"({"budget":"b","mode":"zigbee","matter":false,"canRunBoth":false})"));
        // The body is built as a CBOR map but goes out as compact JSON, compared byte for byte
        // below.
        QCborMap body;
        body.insert(u"mode"_s, u"zigbee"_s);
        const auto radio = awaitTask(clientFor(sim).sendJSON<HubRadio>(u"api/v1/settings/radio"_s, body, "PUT"));
        QCOMPARE(radio.mode, u"zigbee"_s);
        const auto seen = sim.requestsTo("PUT", u"api/v1/settings/radio"_s);
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen.first().body, QByteArray(R"({"mode":"zigbee"})"));
        QCOMPARE(seen.first().header("content-type"), QByteArray("application/json"));
        QCOMPARE(seen.first().header("authorization"), QByteArray("Bearer sim-token-owner"));
    }

    void statusClasses_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("sentence"); // empty: success
        QTest::newRow("200") << 200 << QByteArray("x") << QString();
        // The whole 2xx range counts as success, not just the usual codes.
        QTest::newRow("299") << 299 << QByteArray("x") << QString();
        QTest::newRow("204 empty") << 204 << QByteArray() << QString();
        // The body "multiple" is not quoted for a 300, although the 500 row below quotes its own.
        // The space after the full stop stays even when no body text follows.
        QTest::newRow("300") << 300 << QByteArray("multiple") << u"The hub answered 300. "_s;
        QTest::newRow("301 without location") << 301 << QByteArray() << u"The hub answered 301. "_s;
        QTest::newRow("401 whatever the body") << 401 << QByteArray(R"({"error":"x"})")
                                              << u"The hub didn't accept this computer's access. If it has been reinstalled or reset since you claimed it, the access saved here belongs to the hub it replaced."_s;
        QTest::newRow("403") << 403 << QByteArray() << u"The hub allowed this computer in, but this home's roles don't let it do this."_s;
        QTest::newRow("429") << 429 << QByteArray()
                             << u"The hub is refusing requests for a few minutes because too many arrived in a row. Wait a moment and try again."_s;
        QTest::newRow("500 boom") << 500 << QByteArray("boom") << u"The hub answered 500. boom"_s;
        QTest::newRow("502 empty") << 502 << QByteArray() << u"The hub answered 502. "_s;
        // The bytes 0xff 0xfe are not valid UTF-8. The whole body is then left out, including the
        // readable " oops".
        QTest::newRow("invalid utf-8 body") << 500 << QByteArray("\xff\xfe oops") << u"The hub answered 500. "_s;
    }
    void statusClasses()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, sentence);
        HubSim sim;
        QVERIFY(sim.start());
        sim.script("GET", u"api/v1/x"_s, answer(status, body));
        const auto client = clientFor(sim);
        // send does not decode the body, so "x" passes as a success here although it is not JSON.
        const auto error = failureOf(HubAPIClient::send(client.makeRequest(u"api/v1/x"_s, "GET")));
        if (sentence.isEmpty()) {
            QVERIFY(!error);
            return;
        }
        QVERIFY(error);
        try {
            std::rethrow_exception(error);
        } catch (const HubAPIClient::ClientError &e) {
            QVERIFY(e.isBadStatus());
            QCOMPARE(e.status(), status);
            QCOMPARE(e.sentence(), sentence);
        }
    }

    // Qt 6 follows redirects by default, so getting the 302 back as an error depends on the client
    // turning that off. The second simulator has its own loopback address and would record a
    // followed request.
    void redirectIsNotFollowed()
    {
        HubSim hub;
        HubSim elsewhere;
        QVERIFY(hub.start(QHostAddress(u"127.0.0.1"_s)));
        QVERIFY(elsewhere.start(QHostAddress(u"127.0.0.2"_s)));
        SimScript redirect = answer(302);
        redirect.headers = {{"Location", elsewhere.baseUrl().toString().toUtf8() + "/api/v1/hub"}};
        hub.script("GET", u"api/v1/hub"_s, redirect);
        const auto error = failureOf(clientFor(hub).get<HubInfo>(u"api/v1/hub"_s));
        QVERIFY(error);
        try {
            std::rethrow_exception(error);
        } catch (const HubAPIClient::ClientError &e) {
            QCOMPARE(e.status(), 302);
        }
        // The reply has ended: a followed redirect would have been asked before that.
        QVERIFY(elsewhere.requests().isEmpty());
    }

    void notFoundIsAbsentOnlyForGetIfPresent()
    {
        HubSim sim;
        QVERIFY(sim.start());
        const auto client = clientFor(sim);
        QVERIFY(!awaitTask(client.getIfPresent<HubInfo>(u"api/v1/nothing-here"_s)).has_value());
        QVERIFY(failureOf(client.get<HubInfo>(u"api/v1/nothing-here"_s)));
        QVERIFY(awaitTask(client.getIfPresent<HubInfo>(u"api/v1/hub"_s)).has_value());
        // A JSON null in a 200 answer counts as absent, just like a 404.
        SimScript nullBody = answer(200, "null");
        nullBody.times = 1;
        sim.script("GET", u"api/v1/hub"_s, nullBody);
        QVERIFY(!awaitTask(client.getIfPresent<HubInfo>(u"api/v1/hub"_s)).has_value());
        // A 500 must still throw, so that a failing hub is not mistaken for a missing item.
        SimScript failure = answer(500, "no");
        failure.times = 1;
        sim.script("GET", u"api/v1/hub"_s, failure);
        QVERIFY(failureOf(client.getIfPresent<HubInfo>(u"api/v1/hub"_s)));
    }

    void decodeFailuresAreNotStatusErrors_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // A 204 is a success for send, but get has to produce a value and fails to decode the
        // empty body.
        QTest::newRow("204 with nothing to decode") << 204 << QByteArray();
        QTest::newRow("malformed json") << 200 << QByteArray("{\"hubId\":");
        QTest::newRow("html page") << 200 << QByteArray("<html>hello</html>");
        // This is well-formed JSON, so the failure comes from the required field that is not
        // there.
        QTest::newRow("missing claimed") << 200 << QByteArray(R"({"hubId":"h","name":"n","version":"1","apiVersion":1})");
    }
    void decodeFailuresAreNotStatusErrors()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        HubSim sim;
        QVERIFY(sim.start());
        sim.script("GET", u"api/v1/hub"_s, answer(status, body));
        const auto error = failureOf(clientFor(sim).get<HubInfo>(u"api/v1/hub"_s));
        QVERIFY(error);
        try {
            std::rethrow_exception(error);
        } catch (const json::DecodeError &e) {
            QVERIFY(!e.sentence().isEmpty());
        }
    }

    void transportFailures_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<bool>("notHttp");
        QTest::addColumn<int>("kind");
        QTest::newRow("stall past the time-out") << int(SimScript::Fault::Stall) << false << int(HubTransportError::Kind::TimedOut);
        // A connection closed before any answer is reported as an unexpected response, like bytes
        // that are not HTTP, and not as a HubTransportError. The kind of -1 means there is none to
        // compare.
        QTest::newRow("dropped before answering") << int(SimScript::Fault::Drop) << true << -1;
        QTest::newRow("not http") << int(SimScript::Fault::NotHttp) << true << -1;
    }
    void transportFailures()
    {
        QFETCH(int, fault);
        QFETCH(bool, notHttp);
        QFETCH(int, kind);
        HubSim sim;
        QVERIFY(sim.start());
        SimScript s;
        s.fault = SimScript::Fault(fault);
        sim.script("GET", u"api/v1/hub"_s, s);
        // The short time-out of 0.3 seconds lets the stall row end quickly.
        const auto error = failureOf(clientFor(sim, std::nullopt, 0.3).get<HubInfo>(u"api/v1/hub"_s));
        QVERIFY(error);
        try {
            std::rethrow_exception(error);
        } catch (const HubAPIClient::ClientError &e) {
            QVERIFY2(notHttp, "only a non-HTTP answer is an invalid response");
            QCOMPARE(e.sentence(), u"The hub sent an unexpected response."_s);
        } catch (const HubTransportError &e) {
            QVERIFY2(!notHttp, qPrintable(e.detail()));
            if (kind >= 0)
                QCOMPARE(int(e.kind()), kind);
            QVERIFY(!e.sentence().isEmpty());
        }
    }

    void closedPortIsRefused()
    {
        QUrl base;
        {
            // The inner scope destroys the simulator and frees its port, while the copied URL
            // lives on. Connecting there is refused because nothing listens any more.
            HubSim sim;
            QVERIFY(sim.start());
            base = sim.baseUrl();
        }
        const auto error = failureOf(HubAPIClient(base, std::nullopt, 2).get<HubInfo>(u"api/v1/hub"_s));
        QVERIFY(error);
        try {
            std::rethrow_exception(error);
        } catch (const HubTransportError &e) {
            QCOMPARE(e.kind(), HubTransportError::Kind::Refused);
        }
    }

    void hugeErrorBodyIsCutInTheSentence()
    {
        HubSim sim;
        QVERIFY(sim.start());
        sim.script("GET", u"api/v1/x"_s, answer(500, QByteArray(3 * 1024 * 1024, 'e')));
        const auto error = failureOf(HubAPIClient::send(clientFor(sim).makeRequest(u"api/v1/x"_s, "GET")));
        try {
            std::rethrow_exception(error);
        } catch (const HubAPIClient::ClientError &e) {
            QCOMPARE(e.body().size(), 3 * 1024 * 1024);
            // The error keeps all 3 MiB of the body, but the sentence is capped. "The hub answered
            // 500. " takes 22 characters, which leaves at most 2078 for the body.
            QVERIFY(e.sentence().size() <= 2100);
            QVERIFY(e.sentence().startsWith(u"The hub answered 500. eee"_s));
        }
    }

    // A page-like owner destroyed mid-request: the hub sees the connection close, and no line
    // after the co_await runs, not even a handler for failures.
    void ownerGoneCancelsRequest()
    {
        HubSim sim;
        QVERIFY(sim.start());
        sim.loadDefaultFixture();
        SimScript stall;
        stall.fault = SimScript::Fault::Stall;
        sim.script("GET", u"api/v1/hub"_s, stall);
        // The spy has to exist before the request starts, or an early close would go uncounted.
        QSignalSpy closed(&sim, &HubSim::stalledConnectionClosed);

        auto *page = new QObject;
        // deleteLater puts off the deletion until control is back in the event loop, so the page
        // does not die inside the simulator's signal. With page as context, the connection ends
        // with it.
        connect(&sim, &HubSim::requestReceived, page, [page] { page->deleteLater(); });
        // Set both after a normal return and in the handler, so a value still false proves that
        // neither ran.
        bool continued = false;
        // The lambda captures nothing: its parameters are copied into the coroutine frame, so the
        // client lasts as long as the coroutine does.
        const auto pageWork = [](HubAPIClient client, bool *continued) -> QCoro::Task<> {
            try {
                co_await client.hubInfo();
                *continued = true;
            } catch (const std::exception &) {
                *continued = true;
            }
        };
        const std::exception_ptr error = failureOf(pageWork(clientFor(sim).boundTo(page), &continued));
        QVERIFY(isCancellation(error));
        QVERIFY(!continued);
        // The close may already have been seen while failureOf ran. Calling wait alone would then
        // sit out its five seconds for a second one.
        QVERIFY(closed.count() > 0 || closed.wait(5000));
        QCOMPARE(closed.first().first().toString(), u"api/v1/hub"_s);

        // An owner already gone: nothing is sent.
        auto *gone = new QObject;
        // The client is bound while the owner still exists. It has to remember that the owner has
        // gone, not act as if it had never been bound.
        const HubAPIClient bound = clientFor(sim).boundTo(gone);
        delete gone;
        // The stalled request is already in the list, so the count is compared with this one and
        // not with zero.
        const qsizetype before = sim.requests().size();
        // withTimeout has to carry the binding over to the client it returns, or this request
        // would be sent.
        QVERIFY(isCancellation(failureOf(bound.withTimeout(1).hubInfo())));
        QCOMPARE(sim.requests().size(), before);
    }

    void hex_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("bytes");
        // The length is given because the data starts with a zero byte, where a plain C string
        // would end.
        QTest::newRow("lower") << u"00abff"_s << true << QByteArray("\x00\xab\xff", 3);
        QTest::newRow("upper") << u"00ABFF"_s << true << QByteArray("\x00\xab\xff", 3);
        QTest::newRow("empty") << QString() << true << QByteArray();
        QTest::newRow("odd") << u"abc"_s << false << QByteArray();
        QTest::newRow("not hex") << u"zz"_s << false << QByteArray();
        // Number parsers often accept a sign, so this row makes sure that only hex digits pass.
        QTest::newRow("sign") << u"+1"_s << false << QByteArray();
    }
    void hex()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(QByteArray, bytes);
        const auto data = hexData(text);
        QCOMPARE(data.has_value(), ok);
        if (ok) {
            QCOMPARE(*data, bytes);
            // Output is lower case whatever the input was: "00ABFF" comes back as "00abff".
            QCOMPARE(hexString(*data), text.toLower());
        }
        // Each byte must give two digits. Without the leading zero, 0x01 would give one, and the
        // length would be 32.
        QCOMPARE(hexString(QByteArray(32, '\x01')).size(), 64);
    }
};

// The guiless main provides an event loop without needing a display. The moc file is included
// below because the Q_OBJECT class is defined in a source file, not a header.
QTEST_GUILESS_MAIN(TestHubAPIClient)
#include "tst_hubapiclient.moc"
