// The feedback client against a stand-in service on 127.0.0.1: the request it makes, and the
// failure every kind of answer (or none) turns into.
#include "feedbackstandin.h"
#include "refusedport.h"
#include "coroutines.h"
#include "shell/feedbackclient.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Lets the optional serve as a column type in the test tables. The macro has to stand at global
// scope, so it stays outside the namespace below.
Q_DECLARE_METATYPE(std::optional<FeedbackFailure>)

namespace {

FeedbackReport sampleReport()
{
    FeedbackDraft draft;
    draft.message = u"The sidebar flickers."_s;
    FeedbackContext context;
    context.osVersion = u"12.0"_s;
    return FeedbackReport::make(draft, context);
}

// Silence turns into a time-out without a real wait; answers that come get a time-out a loaded
// machine cannot reach (a 2 MiB refusal may take longer than 200 ms to arrive).
FeedbackClient::Settings standInSettings(const FeedbackServiceStandIn &service,
                                         std::chrono::milliseconds timeout = 200ms)
{
    // The service must be started by now, since its endpoint contains the port. Its address is
    // plain http, which the client refuses unless allowPlainHttp is set.
    FeedbackClient::Settings settings;
    settings.endpoint = service.endpoint();
    settings.timeout = timeout;
    settings.allowPlainHttp = true;
    return settings;
}

} // namespace

class TestFeedbackClient : public QObject
{
    Q_OBJECT
private slots:
    void answers_data();
    void answers();
    void request();
    void unreachable();
    void refusesPlainHttpOutsideTests();
    void statusTable_data();
    void statusTable();
    void sentences();
};

void TestFeedbackClient::answers_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<std::optional<FeedbackFailure>>("expected");

    using F = FeedbackFailure;
    const int answer = int(FeedbackServiceStandIn::Mode::Answer);
    const QByteArray json = "application/json";
    // An empty optional means success: the service took the report.
    QTest::addRow("204 empty") << answer << 204 << QByteArray() << json << std::optional<F>();
    QTest::addRow("200 with a body") << answer << 200 << QByteArray("{\"id\":7}") << json << std::optional<F>();
    // For 429 the error code decides: exactly "busy" in lower case gives Busy, while a missing
    // body, another code or "BUSY" gives RateLimited.
    QTest::addRow("429 busy") << answer << 429 << QByteArray("{\"error\":\"busy\"}") << json << std::optional(F::Busy);
    QTest::addRow("429 without body") << answer << 429 << QByteArray() << json << std::optional(F::RateLimited);
    QTest::addRow("429 other code") << answer << 429 << QByteArray("{\"error\":\"slow_down\"}") << json
                                    << std::optional(F::RateLimited);
    QTest::addRow("429 BUSY is not busy") << answer << 429 << QByteArray("{\"error\":\"BUSY\"}") << json
                                          << std::optional(F::RateLimited);
    QTest::addRow("400 message_too_long") << answer << 400 << QByteArray("{\"error\":\"message_too_long\"}") << json
                                          << std::optional(F::TooLong);
    // 413 needs no code: a plain-text body gives TooLong just as the JSON code does in the row
    // before.
    QTest::addRow("413") << answer << 413 << QByteArray("Payload Too Large") << QByteArray("text/plain")
                         << std::optional(F::TooLong);
    // The same body gives two results: 403 outranks the code, while with 400 the code decides.
    QTest::addRow("403 invalid_email") << answer << 403 << QByteArray("{\"error\":\"invalid_email\"}") << json
                                       << std::optional(F::Unverified);
    QTest::addRow("400 invalid_email") << answer << 400 << QByteArray("{\"error\":\"invalid_email\"}") << json
                                       << std::optional(F::InvalidEmail);
    // Here and in the next two rows no usable code can be read: HTML, a number in place of the
    // string, an array in place of the object. Each falls back to the general failure.
    QTest::addRow("500 HTML") << answer << 500 << QByteArray("<html><body>Oops</body></html>")
                              << QByteArray("text/html") << std::optional(F::Unavailable);
    QTest::addRow("400 error not a string") << answer << 400 << QByteArray("{\"error\":42}") << json
                                            << std::optional(F::Unavailable);
    QTest::addRow("400 an array") << answer << 400 << QByteArray("[\"message_too_long\"]") << json
                                  << std::optional(F::Unavailable);
    // 2,097,152 bytes of text. An error body of this size must still end as an ordinary refusal,
    // not as a time-out.
    QTest::addRow("huge refusal") << answer << 500 << QByteArray(2 * 1024 * 1024, 'x') << QByteArray("text/plain")
                                  << std::optional(F::Unavailable);
    QTest::addRow("302 is not followed") << answer << 302 << QByteArray() << json << std::optional(F::Unavailable);
    QTest::addRow("silence") << int(FeedbackServiceStandIn::Mode::Silence) << 0 << QByteArray() << json
                             << std::optional(F::TimedOut);
    QTest::addRow("closed mid-answer") << int(FeedbackServiceStandIn::Mode::CloseMidAnswer) << 0 << QByteArray()
                                       << json << std::optional(F::Offline);
}

void TestFeedbackClient::answers()
{
    QFETCH(int, mode);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(std::optional<FeedbackFailure>, expected);

    FeedbackServiceStandIn service;
    QVERIFY(service.start());
    // answer() sets the mode to Answer, so setMode must come second, or the silent and cut-off
    // rows would get a normal reply.
    service.answer(status, body, contentType);
    service.setMode(FeedbackServiceStandIn::Mode(mode));
    QObject owner;
    // An empty expected value never equals TimedOut, so the success rows get the long limit as
    // well. Both branches become milliseconds.
    const auto timeout = expected == FeedbackFailure::TimedOut ? 200ms : 30s;
    const auto outcome =
        awaitTask(FeedbackClient::submit(sampleReport(), standInSettings(service, timeout), &owner));
    QCOMPARE(outcome, expected);
    QCOMPARE(service.requests().size(), 1); // sent once, never retried, no redirect followed
}

void TestFeedbackClient::request()
{
    FeedbackServiceStandIn service;
    QVERIFY(service.start());
    service.answer(204);
    QObject owner;
    const FeedbackReport report = sampleReport();
    QCOMPARE(awaitTask(FeedbackClient::submit(report, standInSettings(service), &owner)), std::nullopt);

    QCOMPARE(service.requests().size(), 1);
    const auto &r = service.requests().first();
    QCOMPARE(r.method, QByteArray("POST"));
    QCOMPARE(r.path, u"/api/feedback"_s);
    QCOMPARE(r.headers.value("content-type"), QByteArray("application/json"));
    QCOMPARE(r.headers.value("accept"), QByteArray("application/json"));
    QCOMPARE(r.body, report.body());
    // No attestation service on Linux: no token of any kind goes with the report.
    for (auto it = r.headers.cbegin(); it != r.headers.cend(); ++it) {
        QVERIFY2(!it.key().contains("token") && it.key() != "authorization", it.key().constData());
    }
}

void TestFeedbackClient::unreachable()
{
    const RefusedPort refused; // nothing answers there, and no other test's server takes it
    const quint16 closedPort = refused.port();
    QVERIFY(closedPort != 0);
    FeedbackClient::Settings settings;
    // A refused connection counts as Unavailable, whereas one that breaks in the middle of an
    // answer counts as Offline. The timeout keeps its default.
    settings.endpoint = QUrl(u"http://127.0.0.1:%1/api/feedback"_s.arg(closedPort));
    settings.allowPlainHttp = true;
    QObject owner;
    QCOMPARE(awaitTask(FeedbackClient::submit(sampleReport(), settings, &owner)),
             std::optional(FeedbackFailure::Unavailable));
}

void TestFeedbackClient::refusesPlainHttpOutsideTests()
{
    FeedbackServiceStandIn service;
    QVERIFY(service.start());
    // The server is up and would accept the report, so the changed flag alone explains the
    // failure; the empty request list shows that nothing was sent.
    FeedbackClient::Settings settings = standInSettings(service);
    settings.allowPlainHttp = false;
    QObject owner;
    QCOMPARE(awaitTask(FeedbackClient::submit(sampleReport(), settings, &owner)),
             std::optional(FeedbackFailure::Unavailable));
    QVERIFY(service.requests().isEmpty());

    // The build's own endpoint is https, on the path the service answers.
    const QUrl endpoint = FeedbackClient::defaultSettings().endpoint;
    QCOMPARE(endpoint.scheme(), u"https"_s);
    QVERIFY(endpoint.path().endsWith(u"/api/feedback"_s));
    // A base address that ends in a slash must not yield a double slash before "api".
    QCOMPARE(FeedbackClient::endpointFor(u"https://x.example/"_s), QUrl(u"https://x.example/api/feedback"_s));
    QCOMPARE(FeedbackClient::defaultSettings().timeout, 20s);
    QCOMPARE(FeedbackClient::supportMailURL().scheme(), u"mailto"_s);
}

void TestFeedbackClient::statusTable_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");
    QTest::addColumn<FeedbackFailure>("expected");
    using F = FeedbackFailure;
    // 403 and 413 settle the result alone, so "busy" is ignored here. 429 looks for that code, and
    // for the remaining statuses in the table a known code wins, even with 500.
    QTest::addRow("403 any") << 403 << u"busy"_s << F::Unverified;
    QTest::addRow("413 any") << 413 << QString() << F::TooLong;
    QTest::addRow("429 busy") << 429 << u"busy"_s << F::Busy;
    QTest::addRow("429 none") << 429 << QString() << F::RateLimited;
    QTest::addRow("500 message_too_long") << 500 << u"message_too_long"_s << F::TooLong;
    QTest::addRow("422 invalid_email") << 422 << u"invalid_email"_s << F::InvalidEmail;
    QTest::addRow("503 none") << 503 << QString() << F::Unavailable;
}

void TestFeedbackClient::statusTable()
{
    QFETCH(int, status);
    QFETCH(QString, code);
    QFETCH(FeedbackFailure, expected);
    QCOMPARE(FeedbackClient::failure(status, code), expected);
}

void TestFeedbackClient::sentences()
{
    // Platform words: no other system's names, and no verification service named.
    for (int f = int(FeedbackFailure::Offline); f <= int(FeedbackFailure::Unavailable); ++f) {
        // The loop walks the enum by number from Offline to Unavailable, so a failure added
        // outside that range would go unchecked.
        const QString sentence = feedbackFailureSentence(FeedbackFailure(f));
        QVERIFY(!sentence.isEmpty());
        QVERIFY2(!sentence.contains(u"Mac"_s) && !sentence.contains(u"Apple"_s), qPrintable(sentence));
    }
    QCOMPARE(feedbackFailureSentence(FeedbackFailure::Offline),
             u"This computer seems to be offline. Try again once it’s connected — your message is still here."_s);
    // The two adjacent literals form one string: the u prefix of the first and the _s suffix of
    // the second apply to the whole.
    QCOMPARE(feedbackFailureSentence(FeedbackFailure::Unverified),
             u"This computer couldn’t be verified, so it wasn’t sent. Email it to us instead — your message is still "
             "here to copy."_s);
}

// The network calls need an event loop, which the core application provides without a display.
QTEST_GUILESS_MAIN(TestFeedbackClient)
#include "tst_feedbackclient.moc"
