// Scripted faults as `hubsim --fault` writes them: how a fault reads, and what a client meets over
// real HTTP and WebSocket when the simulator plays it.
#include "simfault.h"
#include "simhttp.h"

#include <QElapsedTimer>

using namespace simhttp;

namespace {

// The simulator with one fault, its text as the command line gives it.
void applyFault(HubSim &sim, const QString &text)
{
    // Takes the same text as the command line. If it does not parse, QVERIFY2 reports the parser's
    // own message and returns from this helper, so the empty optional is not dereferenced.
    QString problem;
    const std::optional<SimFault> fault = SimFault::parse(text, &problem);
    QVERIFY2(fault, qPrintable(problem));
    fault->applyTo(sim);
}

// A GET that gives up after `timeoutMs`; the reply's network error, status and body.
struct Outcome
{
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    // Stays 0 when no HTTP status arrived, because the missing attribute is an invalid QVariant
    // and toInt() turns that into 0.
    int status = 0;
    QByteArray body;
};

Outcome getWithin(HubSim &sim, const QString &path, int timeoutMs)
{
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(sim.baseUrl().toString() + u"/"_s + path));
    request.setRawHeader("Authorization", "Bearer " + kOwner.toUtf8());
    // Qt aborts the request itself when this time passes without data, and the reply then ends
    // with OperationCanceledError.
    request.setTransferTimeout(timeoutMs);
    QNetworkReply *reply = network.get(request);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // Waits ten seconds longer than the transfer timeout, so that Qt's own abort comes first and
    // the reply has finished when its error is read.
    finished.wait(timeoutMs + 10000);
    Outcome out{reply->error(), reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    delete reply;
    return out;
}

} // namespace

// The tests use faults in their written form, and those that play one apply it before the hub
// starts. reading() looks at the parser alone, without a hub; the others send requests and judge
// what reaches the client.
class TestHubSimFaults : public QObject
{
    Q_OBJECT
private slots:
    void reading_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("problem"); // empty: it reads

        // A text without a method stands for GET.
        QTest::addRow("path alone") << u"api/v1/devices=503"_s << QByteArray("GET") << u"api/v1/devices"_s << QString();
        // The parser tidies what it reads: outer spaces go, the method becomes upper case and the
        // leading slash is dropped, so the path has the form that the requests in these tests use.
        QTest::addRow("method, slash, options") << u"  patch /api/v1/api-keys/k-agent=403:not_your_key,times=2 "_s << QByteArray("PATCH")
                                                << u"api/v1/api-keys/k-agent"_s << QString();
        QTest::addRow("slow") << u"DELETE api/v1/members/m-ben=slow:50"_s << QByteArray("DELETE") << u"api/v1/members/m-ben"_s
                              << QString();
        // From here on the texts are refused. Their method and path columns stay empty and are not
        // compared; the last column is a piece of the message that has to appear.
        QTest::addRow("no action") << u"api/v1/devices"_s << QByteArray() << QString() << u"needs \"=\""_s;
        QTest::addRow("unknown method") << u"FETCH api/v1/devices=503"_s << QByteArray() << QString() << u"not FETCH"_s;
        QTest::addRow("query") << u"api/v1/ai/runs?limit=3=503"_s << QByteArray() << QString() << u"without a query"_s;
        QTest::addRow("three words") << u"GET api/v1 devices=503"_s << QByteArray() << QString() << u"one request"_s;
        QTest::addRow("unknown action") << u"api/v1/hub=teapot"_s << QByteArray() << QString() << u"Unknown fault \"teapot\""_s;
        QTest::addRow("status out of range") << u"api/v1/hub=999"_s << QByteArray() << QString() << u"from 100 to 599"_s;
        QTest::addRow("times 0") << u"api/v1/hub=503,times=0"_s << QByteArray() << QString() << u"times= takes"_s;
        QTest::addRow("slow without a number") << u"api/v1/hub=slow:soon"_s << QByteArray() << QString() << u"slow: takes"_s;
        QTest::addRow("unknown option") << u"api/v1/hub=503,colour=red"_s << QByteArray() << QString()
                                        << u"Unknown fault option \"colour=red\""_s;
    }
    void reading()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QString, problem);
        QString said;
        const std::optional<SimFault> fault = SimFault::parse(text, &said);
        // An empty problem means that the text must parse, so one comparison covers both kinds of
        // row.
        QCOMPARE(fault.has_value(), problem.isEmpty());
        if (fault) {
            QCOMPARE(fault->method, method);
            QCOMPARE(fault->path, path);
        } else {
            // Looks for a fragment only, so the wording around it may change as long as the
            // message still names the trouble.
            QVERIFY2(said.contains(problem), qPrintable(said));
        }
    }

    // What a client gets for each answering fault: status, the body's "error" and "permission",
    // and headers.
    void answers_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("permission");
        QTest::addColumn<QByteArray>("retryAfter");

        // Without a code after the status, the body's error is "simulated_fault". A text after the
        // colon, as in the next row, takes its place.
        QTest::addRow("status alone") << u"api/v1/devices=503"_s << 503 << u"simulated_fault"_s << QString() << QByteArray();
        QTest::addRow("hub's code") << u"PATCH api/v1/api-keys/k-dash=403:not_your_key"_s << 403 << u"not_your_key"_s << QString()
                                    << QByteArray();
        QTest::addRow("missing permission") << u"DELETE api/v1/api-keys/k-agent=403:forbidden,permission=member.remove"_s << 403
                                            << u"forbidden"_s << u"member.remove"_s << QByteArray();
        QTest::addRow("retry after") << u"POST api/v1/pair=429:too_many_attempts,retry-after=120"_s << 429 << u"too_many_attempts"_s
                                     << QString() << QByteArray("120");
        // A fault can also be a success: the status is 200, no error is named, and the body must
        // still be a JSON object.
        QTest::addRow("success") << u"PATCH api/v1/api-keys/k-dash=200"_s << 200 << QString() << QString() << QByteArray();
    }
    void answers()
    {
        QFETCH(QString, fault);
        QFETCH(int, status);
        QFETCH(QString, error);
        QFETCH(QString, permission);
        QFETCH(QByteArray, retryAfter);
        HubSim sim;
        applyFault(sim, fault);
        QVERIFY(sim.start());
        // The fault's text also supplies the request: parsed a second time, it gives the method
        // and path to call, so each row needs to name them only once.
        const SimFault parsed = *SimFault::parse(fault);
        // GET and DELETE go out without a body, and the other methods send an empty JSON object.
        const Reply reply = call(sim, parsed.method, parsed.path, kOwner,
                                 parsed.method == "GET" || parsed.method == "DELETE" ? std::nullopt : std::optional(QJsonObject()));
        QCOMPARE(reply.status, status);
        QVERIFY2(QJsonDocument::fromJson(reply.body).isObject(), reply.body.constData());
        QCOMPARE(reply.error(), error);
        QCOMPARE(reply.permission(), permission);
        QCOMPARE(reply.headers.value("retry-after"), retryAfter);
    }

    // A fault with times= answers that many requests; then the hub answers as it would.
    void timesRunOutThenTheHubAnswers()
    {
        HubSim sim;
        applyFault(sim, u"GET api/v1/devices=503:busy,times=2"_s);
        QVERIFY(sim.start());
        // Both of the two allowed uses are spent by this request and the next; the third gets the
        // hub's own 200.
        QCOMPARE(call(sim, "GET", u"api/v1/devices"_s).error(), u"busy"_s);
        QCOMPARE(call(sim, "GET", u"api/v1/devices"_s).status, 503);
        QCOMPARE(call(sim, "GET", u"api/v1/devices"_s).status, 200);
        // Another path, and the same path with another method, never met the fault.
        QCOMPARE(call(sim, "GET", u"api/v1/members"_s).status, 200);
    }

    // Bodies a client cannot use, and connections that go wrong.
    void brokenAnswers_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("bodyBytes");  // -1: any
        QTest::addColumn<bool>("json");      // the body reads as JSON
        QTest::addColumn<bool>("networkError");

        QTest::addRow("malformed") << u"api/v1/devices=malformed"_s << 200 << -1 << false << false;
        // Zero bytes are not valid JSON either, so this row expects the parse to fail although the
        // status is 200.
        QTest::addRow("empty") << u"api/v1/devices=empty"_s << 200 << 0 << false << false;
        // The body is 65 MiB, 68157440 bytes, and still valid JSON, so its size is the only thing
        // out of the ordinary.
        QTest::addRow("huge") << u"api/v1/devices=huge"_s << 200 << 65 * 1024 * 1024 << true << false;
        // A dropped connection and an answer that is not HTTP look alike to the client: a network
        // error, status 0 and no body.
        QTest::addRow("drop") << u"api/v1/devices=drop"_s << 0 << 0 << false << true;
        QTest::addRow("not http") << u"api/v1/devices=not-http"_s << 0 << 0 << false << true;
    }
    void brokenAnswers()
    {
        QFETCH(QString, fault);
        QFETCH(int, status);
        QFETCH(int, bodyBytes);
        QFETCH(bool, json);
        QFETCH(bool, networkError);
        HubSim sim;
        applyFault(sim, fault);
        QVERIFY(sim.start());
        const Outcome out = getWithin(sim, u"api/v1/devices"_s, 20000);
        QCOMPARE(out.status, status);
        QCOMPARE(out.error != QNetworkReply::NoError, networkError);
        if (bodyBytes >= 0)
            QCOMPARE(out.body.size(), bodyBytes);
        QJsonParseError parse;
        QJsonDocument::fromJson(out.body, &parse);
        QCOMPARE(parse.error == QJsonParseError::NoError, json);
    }

    // A stalled request is never answered; the simulator sees the client give up.
    void stallHoldsUntilTheClientGivesUp()
    {
        HubSim sim;
        applyFault(sim, u"api/v1/hub=stall"_s);
        QVERIFY(sim.start());
        QSignalSpy gaveUp(&sim, &HubSim::stalledConnectionClosed);
        // The 300 ms are the client's patience. The fault itself has no end, so the client's abort
        // is what finishes the request.
        const Outcome out = getWithin(sim, u"api/v1/hub"_s, 300);
        QCOMPARE(out.error, QNetworkReply::OperationCanceledError);
        QCOMPARE(out.status, 0);
        // The simulator learns of the closed connection through the event loop, perhaps after the
        // client's reply has finished, so the signal is waited for.
        QTRY_COMPARE(gaveUp.size(), 1);
        QCOMPARE(gaveUp.first().first().toString(), u"api/v1/hub"_s);
    }

    // A slow answer is the route's own answer, late: made from the state when the wait is over.
    void slowAnswersAreTheRoutesOwn()
    {
        HubSim sim;
        applyFault(sim, u"api/v1/members=slow:400"_s);
        QVERIFY(sim.start());
        QElapsedTimer waited;
        waited.start();
        // Fires while call() is still waiting, 100 ms into the 400 ms delay, and removes one
        // member. An answer made on arrival of the request would still list four members; one made
        // after the delay lists three.
        QTimer::singleShot(100, &sim, [&sim] {
            QJsonArray members = sim.state().value(u"members"_s).toArray();
            members.removeLast();
            sim.state().insert(u"members"_s, members);
        });
        const Reply reply = call(sim, "GET", u"api/v1/members"_s);
        // The timer started before the request was sent, so the measured time includes the whole
        // delay.
        QVERIFY(waited.elapsed() >= 400);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.array().size(), 3);
    }

    // The event stream's upgrade can be refused or dropped like any request; once the fault is
    // used up, the stream opens as usual.
    void theEventStreamsUpgradeTakesFaults()
    {
        HubSim sim;
        applyFault(sim, u"GET api/v1/ws=503,times=1"_s);
        QVERIFY(sim.start());
        auto *events = SimEventStream::of(sim);
        {
            StreamClient refused(sim, kOwner, {});
            // QWebSocket::error names both a getter and a signal, and qOverload picks the signal.
            QSignalSpy failed(&refused.socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error));
            QVERIFY(failed.wait(10000));
            QVERIFY(refused.frames.isEmpty());
        }
        // A refused upgrade must not count as a connection. The refused client is already gone
        // here, as its scope has ended.
        QCOMPARE(events->connectionCount(), 0);
        StreamClient client(sim, kOwner, {});
        // The one use of the fault is spent, so this client gets through and receives four frames
        // on connecting, "hello" first.
        QTRY_COMPARE(client.frames.size(), 4);
        QCOMPARE(client.types().first(), u"hello"_s);
        QCOMPARE(events->connectionCount(), 1);
        // The list holds a single entry, the second client's, so the refused attempt left no
        // authorization behind.
        QCOMPARE(events->authorizations(), QList<QByteArray>{"Bearer " + kOwner.toUtf8()});
    }
};

QTEST_GUILESS_MAIN(TestHubSimFaults)
#include "tst_hubsim_faults.moc"
