// Where the hub's sources live, the local HTTPS server that stands in for them,
// and this computer's own download of the installer to take its digest.
#include "install/installerdigest.h"
#include "install/sourcehosting.h"

#include "coroutines.h"
#include "httpsserver.h"

#include <QProcess>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Matches what installerURL() yields for the built-in owner and repository. The digest tests
// override only the raw address, so the local server must be given exactly this path or every
// fetch would miss its route.
const QString kInstallerPath = QStringLiteral("/vantory/vantory-hub/main/deploy/install.sh");

struct Curl
{
    // Stays -1 when curl didn't start or ran past 30 seconds, which no real exit code of curl can
    // be mistaken for.
    int status = -1;
    QByteArray output;
};

Curl curl(const QStringList &arguments)
{
    QProcess process;
    // With -sS curl prints nothing but errors besides the body, so merging the channels keeps a
    // successful body exact and still shows the reason in the output when curl fails.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("/usr/bin/curl"), arguments);
    if (!process.waitForStarted() || !process.waitForFinished(30000))
        return {};
    return {process.exitCode(), process.readAll()};
}

// The variables belong to the whole process, so a value set for one data row would reach the next
// row and the next test if it weren't removed here.
void clearOverrides()
{
    for (const char *name : {"CORVEL_SOURCE_WEB_URL", "CORVEL_SOURCE_RAW_URL", "CORVEL_SOURCE_API_URL",
                             "CORVEL_SOURCE_OWNER", "CORVEL_SOURCE_REPOSITORY", "CORVEL_SOURCE_CA_FILE"})
        qunsetenv(name);
}

} // namespace

// One HTTPS server runs for the whole class, while the environment and the list of recorded
// requests start afresh for each data row. The tests steer the code only through the
// CORVEL_SOURCE_ variables, so each must set them before it calls SourceHosting::current().
class TestSourceHosting : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void builtInAddresses();
    void overrides_data();
    void overrides();
    void serverSpeaksToCurl();
    void digest_data();
    void digest();
    void digestNeedsTheTestCA();

private:
    HttpsTestServer m_server;
};

void TestSourceHosting::initTestCase()
{
    // A failure here makes Qt Test skip the remaining tests, so none of them has to check that the
    // server is running.
    QString error;
    QVERIFY2(m_server.start(&error), qPrintable(error));
}

void TestSourceHosting::init()
{
    // Qt Test calls init() before each data row too, not just once for each test function.
    clearOverrides();
    m_server.clearRequests();
}

void TestSourceHosting::cleanupTestCase()
{
    clearOverrides();
    m_server.stop();
}

void TestSourceHosting::builtInAddresses()
{
    const SourceHosting hosting = SourceHosting::current();
    QCOMPARE(hosting, SourceHosting::builtIn());
    QCOMPARE(hosting.webURL.scheme(), QString("https"));
    QCOMPARE(hosting.repository, QString("vantory-hub"));
    // The expected address is put together from the object's own base and owner, so only the
    // layout of the path is pinned here: owner, repository, branch, then the file.
    QCOMPARE(hosting.installerURL().toString(),
             hosting.rawURL.toString() + "/" + hosting.owner + "/vantory-hub/main/deploy/install.sh");
    QCOMPARE(hosting.latestCommitURL().toString(),
             hosting.apiURL.toString() + "/repos/" + hosting.owner + "/vantory-hub/commits/main");
    QVERIFY(hosting.caFile.isEmpty());
}

void TestSourceHosting::overrides_data()
{
    // A row sets one variable, and "taken" tells whether current() must accept the value or keep
    // the built-in one.
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("taken");
    // The final slash matters: it must not turn into a double slash when the owner is appended,
    // which overrides() checks with the full address.
    QTest::addRow("raw https with a path") << QByteArray("CORVEL_SOURCE_RAW_URL") << QByteArray("https://127.0.0.1:4443/raw/") << true;
    QTest::addRow("web over http") << QByteArray("CORVEL_SOURCE_WEB_URL") << QByteArray("http://127.0.0.1:8080") << false;
    QTest::addRow("api with user info") << QByteArray("CORVEL_SOURCE_API_URL") << QByteArray("https://u:p@127.0.0.1") << false;
    QTest::addRow("plain owner") << QByteArray("CORVEL_SOURCE_OWNER") << QByteArray("test-owner_1") << true;
    // A slash would let the owner add path segments of its own, and ".." could then lead out of
    // the expected path.
    QTest::addRow("owner with a slash") << QByteArray("CORVEL_SOURCE_OWNER") << QByteArray("a/../b") << false;
    QTest::addRow("repository of dots") << QByteArray("CORVEL_SOURCE_REPOSITORY") << QByteArray("..") << false;
    QTest::addRow("repository with a quote") << QByteArray("CORVEL_SOURCE_REPOSITORY") << QByteArray("hub'x") << false;
}

void TestSourceHosting::overrides()
{
    QFETCH(QByteArray, variable);
    QFETCH(QByteArray, value);
    QFETCH(bool, taken);
    qputenv(variable.constData(), value);
    const SourceHosting hosting = SourceHosting::current();
    // A single comparison covers both outcomes, since a refused value must leave the object equal
    // to builtIn(). It works because each accepted value in the table differs from the built-in
    // one.
    QCOMPARE(hosting != SourceHosting::builtIn(), taken);
    if (variable == "CORVEL_SOURCE_RAW_URL" && taken)
        QCOMPARE(hosting.installerURL().toString(),
                 "https://127.0.0.1:4443/raw/" + hosting.owner + "/vantory-hub/main/deploy/install.sh");
}

void TestSourceHosting::serverSpeaksToCurl()
{
    m_server.setRoute("/", {200, {}, {}, false});
    m_server.setRoute(kInstallerPath, {200, "#!/bin/bash\necho hi\n", {}, false});
    const QString ca = m_server.caFile();
    // The internet check's form: a HEAD request that fails on an HTTP error.
    QCOMPARE(curl({"-fsI", "--max-time", "8", "--cacert", ca, m_server.url("/").toString()}).status, 0);
    // Here "=https" allows no other protocol, so even a redirect followed through -L couldn't lead
    // to plain HTTP.
    const Curl body = curl({"-fsSL", "--proto", "=https", "--cacert", ca, m_server.url(kInstallerPath).toString()});
    QCOMPARE(body.status, 0);
    QCOMPARE(body.output, QByteArray("#!/bin/bash\necho hi\n"));
    // With -f curl exits with 22 when the HTTP status is 400 or higher, which shows that the
    // server answers a path without a route with an error status.
    QCOMPARE(curl({"-fsS", "--cacert", ca, m_server.url("/missing").toString()}).status, 22);
    // Without the test CA curl refuses the certificate.
    QCOMPARE(curl({"-fsS", "--capath", "/nonexistent", "--cacert", "/dev/null", m_server.url("/").toString()}).status, 77);
    // Four of the five paths above could look alike from exit codes alone, so the list pins
    // methods and order. The run that ended with 77 is absent, because curl gave up before it sent
    // a request.
    QCOMPARE(m_server.requests(), QStringList({"HEAD /", "GET " + kInstallerPath, "GET /missing"}));
}

void TestSourceHosting::digest_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("stall");
    // An empty problemPart marks the row that must succeed; otherwise it is a piece of the
    // expected message.
    QTest::addColumn<QString>("problemPart");
    QTest::addRow("installer") << 200 << QByteArray("#!/bin/bash\necho '@@STEP:system@@'\n") << false << QString();
    QTest::addRow("not found") << 404 << QByteArray("nope") << false << "status 404";
    QTest::addRow("redirect not followed") << 302 << QByteArray() << false << "status 302";
    QTest::addRow("empty file") << 200 << QByteArray() << false << "empty";
    // The body exceeds the limit by 1024 bytes, so this row is about a file clearly over the
    // limit, not about the exact boundary.
    QTest::addRow("far too large") << 200 << QByteArray(InstallerDigest::kMaxInstallerBytes + 1024, 'x') << false
                                   << "too large";
    QTest::addRow("stalled") << 200 << QByteArray() << true << "in time";
}

void TestSourceHosting::digest()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, stall);
    QFETCH(QString, problemPart);
    HttpsTestServer::Response response{status, body, {}, stall};
    // The redirect needs a real target on the same server: if the download followed it, the
    // request would be recorded and the last check of this test would fail.
    if (status == 302)
        response.headers.insert("Location", m_server.url("/elsewhere").toEncoded());
    m_server.setRoute(kInstallerPath, response);
    qputenv("CORVEL_SOURCE_RAW_URL", m_server.url("").toEncoded());
    qputenv("CORVEL_SOURCE_CA_FILE", m_server.caFile().toUtf8());
    // Read only after both variables are set, because the raw address and the CA file come from
    // the environment at this call.
    const SourceHosting hosting = SourceHosting::current();
    // Only the stalled row waits out the time-out; the others must not race it under load (a
    // large body takes longer than 1.5 s to arrive when every core is busy).
    const InstallerDigest digest = awaitTask(InstallerDigest::fetch(hosting, stall ? 1500ms : 30000ms));
    if (problemPart.isEmpty()) {
        // The expected digest is computed from the very bytes the server was given, so a body
        // changed or cut short on the way would show up.
        QCOMPARE(digest.sha256, std::optional(InstallerDigest::digestOf(body)));
        // QCOMPARE has already returned from the test if sha256 was empty, so it can be
        // dereferenced here.
        QVERIFY(InstallerDigest::isDigest(*digest.sha256));
        QVERIFY(digest.problem.isEmpty());
    } else {
        QCOMPARE(digest.sha256, std::nullopt);
        QVERIFY2(digest.problem.contains(problemPart), qPrintable(digest.problem));
        // The sentence names github.com although the download went to the local server, so the
        // text doesn't depend on the overridden address.
        QVERIFY2(digest.problem.startsWith("Corvel couldn't download the hub installer from github.com"),
                 qPrintable(digest.problem));
    }
    QVERIFY(!m_server.requests().contains("GET /elsewhere"));
}

void TestSourceHosting::digestNeedsTheTestCA()
{
    // A server of its own: the app's network manager may take a connection it still holds to a
    // host again for a request a moment later, without a new look at the certificate, and the
    // other tests' requests checked theirs with the test CA.
    HttpsTestServer server;
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));
    // The route would give a usable installer, so a missing digest can't be blamed on the status
    // or the body.
    server.setRoute(kInstallerPath, {200, "#!/bin/bash\n", {}, false});
    qputenv("CORVEL_SOURCE_RAW_URL", server.url("").toEncoded());
    // CORVEL_SOURCE_CA_FILE is still unset after init(), so the download has no reason to accept
    // the test certificate.
    const InstallerDigest digest = awaitTask(InstallerDigest::fetch(SourceHosting::current(), 5000ms));
    QCOMPARE(digest.sha256, std::nullopt);
    QVERIFY(!digest.problem.isEmpty());
}

// Runs with a QCoreApplication, so there is an event loop for the network code but no need for a
// display.
QTEST_GUILESS_MAIN(TestSourceHosting)
#include "tst_sourcehosting.moc"
