// The simulator's executable: its options, as `make run` users start it.
#include "printedlines.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>
#include <QWebSocket>
#include <QtTest>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Runs the simulator's executable as a separate process and checks its exit code, its printed
// lines and its answers over HTTP and WebSocket. Runs that should end by themselves go through
// runHubsim(), which returns a Run with the exit code and both output streams. Runs that stay up
// are started by the test, which reads the printed lines with readPrintedUntil(), takes address
// and codes out of them and then sends requests with ask(). The wording of those lines is
// therefore part of what is tested: changing it in the simulator breaks the patterns here.
struct Run
{
    // Neither the 0 of a good run nor the 2 of a refused option, so an unfilled Run matches no
    // expected result.
    int exitCode = -1;
    QString out;
    QString err;
};

Run runHubsim(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(HUBSIM_EXECUTABLE), arguments);
    Run run;
    // If an option that should be refused is accepted, the simulator goes on serving and never
    // ends. After 15 seconds it is killed, and the second wait lets QProcess see the end and
    // collect the remaining output.
    if (!process.waitForFinished(15000)) {
        process.kill();
        process.waitForFinished();
    }
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// One request to a running simulator with the owner's token, a body going out as JSON; the
// answer as JSON, its status in `status`.
QJsonDocument ask(QNetworkAccessManager &network, const QString &url, const QByteArray &method, const QByteArray &body, int &status)
{
    QNetworkRequest request{QUrl(url)};
    // The token goes out with every request, the pairing ones included, so callers need not log in
    // first.
    request.setRawHeader("Authorization", "Bearer sim-token-owner");
    if (!body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    // Takes the method as bytes, so one function serves both GET and POST.
    QNetworkReply *reply = network.sendCustomRequest(request, method, body);
    // The reply finishes only through the event loop, which runs inside wait(), so a spy made
    // after sending still catches the signal.
    QSignalSpy done(reply, &QNetworkReply::finished);
    done.wait(10000);
    // An HTTP error such as 503 still has its status and body read. With no answer within 10
    // seconds the attribute is missing and toInt() gives 0, which matches no status expected here.
    status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray answer = reply->readAll();
    // The caller of sendCustomRequest() owns the reply. The body is read before this, and the
    // deletion waits for the event loop.
    reply->deleteLater();
    return QJsonDocument::fromJson(answer);
}

} // namespace

// Each test starts a process of its own, so options, pairings and used-up faults do not carry over
// from one test to the next. The ports are chosen by the system where a simulator is meant to
// serve.
class TestHubSimOptions : public QObject
{
    Q_OBJECT
private slots:
    void helpListsTheFixtureOptions()
    {
        const Run run = runHubsim({u"--help"_s});
        QCOMPARE(run.exitCode, 0);
        // The last entries, "not-http" and "times=N", are not options but parts of the help on
        // writing faults. The name doubles as the failure message, so a failed check tells which
        // one is absent.
        for (const char *option : {"--listen", "--announce", "--unclaimed", "--devices", "--rooms", "--mqtt-rate", "--stand-down", "--stand-down-stopped", "--both-radios", "--memory-pressure", "--coordinator-problem", "--old-hub", "--key-variety",
                                   "--ai", "--wifi-outcome", "--fixture", "--port", "--pair-as", "--invite", "--hello", "--ai-runs-max",
                                   "--ai-runs-no-cursor", "--ai-runs-count", "--fault", "not-http", "times=N"})
            QVERIFY2(run.out.contains(QString::fromLatin1(option)), option);
    }

    // Each sentence is only a part of what standard error must contain, so a row can stop before a
    // list of choices or the rest of a message.
    void badOptionsAreRefusedInWords_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("sentence");
        // The same address is accepted by --listen, as the announcing test shows; only --host is
        // held to loopback.
        QTest::addRow("not loopback") << QStringList{u"--host"_s, u"0.0.0.0"_s} << u"loopback addresses only"_s;
        QTest::addRow("listen where") << QStringList{u"--listen"_s, u"the-attic"_s}
                                      << u"--listen takes an IP address of this computer, such as 127.0.0.1, 0.0.0.0"_s;
        // Both addresses are loopback and fine by themselves, so the refusal is about giving the
        // two options together.
        QTest::addRow("listen and host") << QStringList{u"--listen"_s, u"127.0.0.1"_s, u"--host"_s, u"127.0.0.2"_s}
                                         << u"--listen and --host both name the address to listen on"_s;
        QTest::addRow("announce on loopback") << QStringList{u"--announce"_s}
                                              << u"--announce needs --listen 0.0.0.0 or this computer's network address"_s;
        QTest::addRow("announce on listen loopback") << QStringList{u"--listen"_s, u"127.0.0.3"_s, u"--announce"_s}
                                                     << u"--announce needs --listen 0.0.0.0"_s;
        QTest::addRow("device count") << QStringList{u"--devices"_s, u"many"_s} << u"--devices takes a whole number"_s;
        // A negative number is refused in the same words as a text, although the value begins with
        // a dash like an option.
        QTest::addRow("rate") << QStringList{u"--mqtt-rate"_s, u"-3"_s} << u"--mqtt-rate takes a whole number"_s;
        QTest::addRow("ai") << QStringList{u"--ai"_s, u"weather"_s} << u"--ai takes one of: none, legacy"_s;
        QTest::addRow("wifi") << QStringList{u"--wifi-outcome"_s, u"maybe"_s} << u"--wifi-outcome takes joined, failed, refused or refused-quietly"_s;
        QTest::addRow("fixture") << QStringList{u"--fixture"_s, u"/nonexistent/fixture.json"_s} << u"Cannot read /nonexistent/fixture.json"_s;
        QTest::addRow("pair as") << QStringList{u"--pair-as"_s, u"butler"_s}
                                 << u"--pair-as takes a role of this home: owner, admin, member, guest, pet-sitter"_s;
        // The option may be repeated, and each value is checked: the good "member" does not hide
        // the bad "butler".
        QTest::addRow("invite") << QStringList{u"--invite"_s, u"member"_s, u"--invite"_s, u"butler"_s} << u"--invite takes a role"_s;
        QTest::addRow("hello") << QStringList{u"--hello"_s, u"loud"_s} << u"--hello takes one of: all, no-mqtt, empty, no-streams, none"_s;
        QTest::addRow("ai runs max") << QStringList{u"--ai-runs-max"_s, u"lots"_s} << u"--ai-runs-max takes a whole number or \"absent\""_s;
        QTest::addRow("ai runs count") << QStringList{u"--ai-runs-count"_s, u"-1"_s} << u"--ai-runs-count takes a whole number"_s;
        // The message repeats the argument as typed, so a user who gave several faults can see
        // which one is wrong.
        QTest::addRow("fault") << QStringList{u"--fault"_s, u"api/v1/hub=teapot"_s} << u"--fault api/v1/hub=teapot: Unknown fault"_s;
    }
    void badOptionsAreRefusedInWords()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, sentence);
        const Run run = runHubsim(arguments);
        // 2 marks a refused command line, apart from the 0 that --help ends with.
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(sentence), qPrintable(run.err));
    }

    // The choices for trying the screens by hand reach the hub the executable runs: the role
    // its pairing code makes, a printed invitation, the hello, AI run paging and a fault.
    void choicesReachTheRunningHub()
    {
        QProcess process;
        // Port 0 lets the system pick a free port, so tests do not collide; the real port is read
        // from the "Listening on" line.
        process.start(QStringLiteral(HUBSIM_EXECUTABLE),
                      {u"--port"_s, u"0"_s, u"--pair-as"_s, u"guest"_s, u"--invite"_s, u"admin"_s, u"--hello"_s, u"no-mqtt"_s,
                       u"--ai-runs-max"_s, u"3"_s, u"--ai-runs-no-cursor"_s, u"--ai-runs-count"_s, u"12"_s, u"--fault"_s,
                       u"GET api/v1/devices=503:busy,times=1"_s});
        QVERIFY(process.waitForStarted());
        QString printed;
        // Every check on `printed` below uses what has been read by now, so the simulator must
        // print the address, the codes and the role before or with the fault line.
        readPrintedUntil(process, QProcess::StandardOutput, u"Scripted fault"_s, printed);
        // Gives the first captured group, or an empty string without a match, so one check further
        // down covers all three values and shows the full output on failure.
        auto grab = [&printed](const QString &pattern) {
            const QRegularExpressionMatch m = QRegularExpression(pattern).match(printed);
            return m.hasMatch() ? m.captured(1) : QString();
        };
        const QString base = grab(u"Listening on (http://127\\.0\\.0\\.1:\\d+)"_s);
        const QString code = grab(u"Pairing code: (\\d{8})\n"_s);
        const QString invitation = grab(u"Invitation code for Admin: ([A-Z0-9]{4}-[A-Z0-9]{4})\n"_s);
        QVERIFY2(!base.isEmpty() && !code.isEmpty() && !invitation.isEmpty(), qPrintable(printed));
        QVERIFY2(printed.contains(u"Pairing with it makes a member of the role Guest\n"_s), qPrintable(printed));
        QVERIFY2(printed.contains(u"Scripted fault: GET api/v1/devices=503:busy,times=1\n"_s), qPrintable(printed));

        QNetworkAccessManager network;
        auto send = [&](const QByteArray &method, const QString &path, const QByteArray &body, int &status) {
            return ask(network, base + path, method, body, status);
        };
        // Pairs a new member and returns the role the hub gave it; a refused pairing gives an
        // empty string. The claimId is fresh on each call, so the two pairings are separate
        // claims.
        auto pairWith = [&](const QString &with) {
            int status = 0;
            const QJsonDocument answer = send("POST", u"/api/v1/pair"_s,
                                              QJsonDocument(QJsonObject{{u"code"_s, with}, {u"memberName"_s, u"Tester"_s},
                                                                        {u"deviceName"_s, u"test-pc"_s},
                                                                        {u"claimId"_s, QUuid::createUuid().toString(QUuid::WithoutBraces)}})
                                                  .toJson(QJsonDocument::Compact),
                                              status);
            return answer.object().value(u"member"_s).toObject().value(u"role"_s).toString();
        };
        // Each code carries its own role: the pairing code the one from --pair-as, the invitation
        // the one from --invite.
        QCOMPARE(pairWith(code), u"guest"_s);
        QCOMPARE(pairWith(invitation), u"admin"_s);

        int status = 0;
        const QJsonObject paging = send("GET", u"/api/v1/hub"_s, {}, status).object().value(u"aiRuns"_s).toObject();
        QCOMPARE(paging.value(u"maxLimit"_s).toInt(), 3);
        // With --ai-runs-no-cursor the hub does not advertise `before`, and the next request
        // checks that it does not act on it either.
        QVERIFY(!paging.contains(u"before"_s));
        // Of the 12 runs, run-0012 is the newest. A hub that honoured before=run-0012 would leave
        // it out and begin with an older one; getting it first shows the cursor was ignored.
        QCOMPARE(send("GET", u"/api/v1/ai/runs?limit=3&before=run-0012"_s, {}, status).array().first().toObject().value(u"id"_s),
                 QJsonValue(u"run-0012"_s));
        // One above the maximum of 3: the hub refuses the request with 400 instead of cutting the
        // answer to 3 runs.
        send("GET", u"/api/v1/ai/runs?limit=4"_s, {}, status);
        QCOMPARE(status, 400);

        // The fault has times=1, so the first GET of this path uses it up and the second gets 200.
        // Another GET of the devices earlier in this test would take the fault away from this
        // check.
        QCOMPARE(send("GET", u"/api/v1/devices"_s, {}, status).object().value(u"error"_s).toString(), u"busy"_s);
        QCOMPARE(status, 503);
        send("GET", u"/api/v1/devices"_s, {}, status);
        QCOMPARE(status, 200);

        QWebSocket stream;
        // replace() changes the string it is called on, so it works on a copy and `base` stays
        // usable for HTTP.
        QNetworkRequest upgrade(QUrl(QString(base).replace(u"http:"_s, u"ws:"_s) + u"/api/v1/ws"_s));
        upgrade.setRawHeader("Authorization", "Bearer sim-token-owner");
        // The spy is in place before open(), so the first message cannot slip by.
        QSignalSpy hello(&stream, &QWebSocket::textMessageReceived);
        stream.open(upgrade);
        QVERIFY(hello.wait(10000));
        // Comparing parsed objects ignores spacing and the order of keys, but the order within
        // "streams" counts. The list must be exactly these two, without "mqtt".
        QCOMPARE(QJsonDocument::fromJson(hello.first().first().toString().toUtf8()).object(),
                 QJsonDocument::fromJson(R"({"type":"hello","streams":["zigbee","ai"]})").object());
        // Drops the connection at once, without a closing handshake, before the simulator is told
        // to stop.
        stream.abort();

        process.terminate();
        QVERIFY(process.waitForFinished(10000));
    }

    // --listen puts the hub on another address; --unclaimed makes it one waiting for its owner
    // until its pairing code is used.
    void listensWhereToldAndWaitsForItsOwner()
    {
        QProcess process;
        process.start(QStringLiteral(HUBSIM_EXECUTABLE), {u"--listen"_s, u"127.0.0.2"_s, u"--port"_s, u"0"_s, u"--unclaimed"_s});
        QVERIFY(process.waitForStarted());
        QString printed;
        // The pairing code is the last of the three lines the pattern below needs, so waiting for
        // it covers the address and the hub id too.
        readPrintedUntil(process, QProcess::StandardOutput, u"Pairing code"_s, printed);
        const QRegularExpressionMatch said =
            QRegularExpression(u"Listening on (http://127\\.0\\.0\\.2:\\d+)\nHub id: \\S+\nPairing code: (\\d{8})\n"_s).match(printed);
        QVERIFY2(said.hasMatch(), qPrintable(printed));
        QVERIFY(!printed.contains(u"Other computers"_s));

        QNetworkAccessManager network;
        int status = 0;
        // The value is compared as a QJsonValue rather than through toBool(), so a missing field
        // does not pass as false.
        QCOMPARE(ask(network, said.captured(1) + u"/api/v1/hub"_s, "GET", {}, status).object().value(u"claimed"_s), QJsonValue(false));
        const QJsonObject pairing{{u"code"_s, said.captured(2)}, {u"memberName"_s, u"Tester"_s}, {u"deviceName"_s, u"test-pc"_s},
                                  {u"claimId"_s, QUuid::createUuid().toString(QUuid::WithoutBraces)}};
        ask(network, said.captured(1) + u"/api/v1/pair"_s, "POST", QJsonDocument(pairing).toJson(QJsonDocument::Compact), status);
        QCOMPARE(status, 200);
        // The same question as before the pairing; only the used code lies between the two
        // answers.
        QCOMPARE(ask(network, said.captured(1) + u"/api/v1/hub"_s, "GET", {}, status).object().value(u"claimed"_s), QJsonValue(true));
        process.terminate();
        QVERIFY(process.waitForFinished(10000));
    }

    // Without an Avahi daemon to announce it through, --announce says so in one sentence and the
    // simulator goes on serving. It runs in a network namespace of its own, so that listening on
    // every address opens nothing on this machine's network.
    void announcingWithoutAvahiGoesOn_data()
    {
        // `withBus` decides whether a D-Bus daemon is started, `extra` adds options, `sentence` is
        // the whole complaint on standard error, and `hint` is the extra line on standard output,
        // empty when there must be none.
        QTest::addColumn<bool>("withBus");
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<QString>("hint");
        // The socket path is handed over but nothing listens on it, which stands for a computer
        // without a system bus. With --unclaimed there is nothing to hint at.
        QTest::addRow("no system bus") << false << QStringList{u"--unclaimed"_s}
                                       << u"Not announced on the network: this computer has no system D-Bus, so the Avahi "
                                          "daemon cannot be reached.\n"_s
                                       << QString();
        // A bus runs but carries no Avahi service, so the simulator says "not yet". Without
        // --unclaimed the hub has an owner, which brings the hint.
        QTest::addRow("no Avahi daemon") << true << QStringList{}
                                         << u"Not announced on the network yet: no Avahi daemon is running on this computer; "
                                            "hubsim announces itself as soon as one starts.\n"_s
                                         << u"The hub says it has an owner, so Corvel lists it as claimed and offers no Claim; "
                                            "add --unclaimed to claim it with the pairing code.\n"_s;
    }
    void announcingWithoutAvahiGoesOn()
    {
        QFETCH(bool, withBus);
        QFETCH(QStringList, extra);
        QFETCH(QString, sentence);
        QFETCH(QString, hint);
        // unshare --net fails for an ordinary user, so the test is skipped there instead of
        // failing.
        if (::geteuid() != 0)
            QSKIP("a network namespace of its own needs root");
        QTemporaryDir dir;
        QProcess bus;
        // The socket lies in the temporary directory, which goes away with the test.
        const QString busAddress = u"unix:path="_s + dir.filePath(u"system_bus_socket"_s);
        if (withBus) {
            // The session configuration is used, but on the address the simulator takes for the
            // system bus.
            bus.start(u"dbus-daemon"_s, {u"--session"_s, u"--nofork"_s, u"--print-address=1"_s, u"--address="_s + busAddress});
            QVERIFY(bus.waitForStarted());
            // The daemon prints its address once it is listening, so output here means the
            // simulator can connect.
            QVERIFY(bus.waitForReadyRead(10000));
        }
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Set in both rows, so the simulator does not use this machine's own system bus, where an
        // Avahi daemon may be running.
        env.insert(u"DBUS_SYSTEM_BUS_ADDRESS"_s, busAddress);
        process.setProcessEnvironment(env);
        // "--" ends the options of unshare, so --listen and the rest reach the simulator. unshare
        // then turns into that program, so the process stopped below is the simulator itself.
        process.start(u"unshare"_s, QStringList{u"--net"_s, u"--"_s, QStringLiteral(HUBSIM_EXECUTABLE), u"--listen"_s, u"0.0.0.0"_s,
                                                u"--port"_s, u"0"_s, u"--announce"_s} + extra);
        QVERIFY(process.waitForStarted());
        QString complaint;
        readPrintedUntil(process, QProcess::StandardError, u"\n"_s, complaint);
        // The text is compared whole, not searched, so nothing else may have been printed to
        // standard error up to that point.
        QCOMPARE(complaint, sentence);
        const QString notice = u"Other computers on the network reach this simulator, and its fixture's tokens are no secret.\n"_s;
        QString printed;
        // Waits for the hint when the row expects one and for the notice otherwise; both are then
        // looked for in the same text.
        readPrintedUntil(process, QProcess::StandardOutput, hint.isEmpty() ? notice : hint, printed);
        QVERIFY2(QRegularExpression(u"^Listening on http://0\\.0\\.0\\.0:\\d+\n"_s).match(printed).hasMatch(), qPrintable(printed));
        QVERIFY2(printed.contains(notice), qPrintable(printed));
        // Holds in both directions: the hint must be there for a claimed hub and absent for one
        // started with --unclaimed.
        QCOMPARE(printed.contains(u"add --unclaimed"_s), !hint.isEmpty());
        if (!hint.isEmpty())
            QVERIFY2(printed.contains(hint), qPrintable(printed));
        // It goes on.
        QVERIFY(!process.waitForFinished(500));
        process.terminate();
        QVERIFY(process.waitForFinished(10000));
        if (withBus) {
            bus.terminate();
            QVERIFY(bus.waitForFinished(10000));
        }
    }

    // A busy hub answers with what its options asked for, on the port it prints.
    void busyHubServesItsFixture()
    {
        QProcess process;
        process.start(QStringLiteral(HUBSIM_EXECUTABLE), {u"--port"_s, u"0"_s, u"--devices"_s, u"25"_s, u"--mqtt-rate"_s, u"20"_s,
                                                           u"--old-hub"_s});
        QVERIFY(process.waitForStarted());
        QString printed;
        readPrintedUntil(process, QProcess::StandardOutput, u"Pairing code"_s, printed);
        const QRegularExpressionMatch address = QRegularExpression(u"Listening on (http://127\\.0\\.0\\.1:\\d+)"_s).match(printed);
        QVERIFY2(address.hasMatch(), qPrintable(printed));

        QNetworkAccessManager network;
        // The status comes back through the parameter, so it has to be read before the next
        // request overwrites it.
        auto get = [&](const QString &path, int &status) { return ask(network, address.captured(1) + path, "GET", {}, status); };
        int status = 0;
        // The count equals the value of --devices, so the option sets the whole number of devices
        // and does not add to a built-in set.
        QCOMPARE(get(u"/api/v1/devices"_s, status).array().size(), 25);
        get(u"/api/v1/api-keys"_s, status);
        // The owner's token is sent, and the owner may use keys on a current hub; the 404
        // therefore shows that --old-hub takes the request away altogether.
        QCOMPARE(status, 404);
        process.terminate();
        QVERIFY(process.waitForFinished(10000));
    }
};

QTEST_GUILESS_MAIN(TestHubSimOptions)
#include "tst_hubsim_options.moc"
