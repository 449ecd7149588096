// The hub log reader and the hub updater against scripted ssh attempts and runs:
// host and account search, sentences, line batching, the update's lifetime, the
// build's commit and the newest commit from a local HTTPS stand-in of the service.
#include "coroutines.h"
#include "scriptedssh.h"
#include "httpsserver.h"
#include "shellcheck.h"

#include "install/hublogreader.h"
#include "install/hubupdater.h"
#include "install/knownpis.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoroSignal>
#include <QCoroTimer>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;
using PairingCodeReader::AttemptResult;

namespace {


// A scripted update run: hands out `lines`, then ends with `status`; records its target.
struct ScriptedRun
{
    // runOutcomes() fills these fields by position, so their order matters: lines, status, error,
    // targets, scripts. Left at their defaults they describe a run that prints nothing and exits
    // with 0, which is what updateSearch() relies on for its Done case.
    QStringList lines;
    int status = 0;
    // Set for a run that could not start at all, such as one without an ssh program; it is handed
    // over in the outcome beside `status`.
    std::optional<ShellRunner::ShellError> error;
    QList<SSHInstaller::Target> targets;
    QStringList scripts;

    // The returned callable reads and records through `this`, so the ScriptedRun has to outlive
    // the run. Both tests that use it declare it before the updater, so it is destroyed after the
    // updater's own handle is gone.
    HubUpdater::UpdateRun run()
    {
        // The coroutine has no co_await, so once started it delivers its lines and its outcome
        // without going back to the event loop. An update can therefore be over before
        // startUpdate() returns, which settles() has to allow for.
        return [this](SSHInstaller::Target target, QString script, ShellRunner::LineHandler onLine)
                   -> QCoro::Task<ShellRunner::Outcome> {
            targets << target;
            scripts << script;
            // The lines go out before the outcome is returned, so the updater has already seen an
            // `@@ERROR:…@@` marker when it comes to judge the exit status.
            for (const QString &line : lines)
                onLine(line);
            ShellRunner::Outcome outcome;
            outcome.status = status;
            outcome.error = error;
            co_return outcome;
        };
    }
};

// Waits for the updater to leave Running (a definite event, never a fixed wait).
bool settles(HubUpdater &updater)
{
    // A scripted search and run can finish inside startUpdate(). The signal would then already be
    // past, and waiting for it would use up the whole ten seconds and report a failure.
    if (updater.phase() != HubUpdater::Phase::Running)
        return true;
    // The wait ends at the first phaseChanged, so the phase is read again afterwards: a change
    // that still leaves the updater in Running does not count as settled.
    QSignalSpy spy(&updater, &HubUpdater::phaseChanged);
    return spy.wait(10000) && updater.phase() != HubUpdater::Phase::Running;
}

} // namespace

// The tests share nothing but the data folder in `m_home`, which they reach through the
// environment. Each test makes its own scripted ssh and updater, so they can run alone or in
// another order.
class TestHubLogsAndUpdates : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these slots by name. init() and cleanup() run around every data row, not just
    // around every function, and a slot ending in `_data` supplies the rows for the function it is
    // named after.
    void init();
    void cleanup();

    void readerOutcomes_data();
    void readerOutcomes();
    void readerOutOfTimeKeepsChangedHosts();
    void readerSkipsAnotherHub();

    void commitID_data();
    void commitID();
    void availability_data();
    void availability();
    void latestCommit_data();
    void latestCommit();

    void updateSearch_data();
    void updateSearch();
    void forgetChangedHostKeys();
    void runOutcomes_data();
    void runOutcomes();
    void batching();
    void startWhileRunningAndLifetime();
    void scriptsPassShellcheck();

private:
    // Owns the data folder of the current row; destroying it deletes the folder with whatever the
    // row stored there.
    std::unique_ptr<QTemporaryDir> m_home;
};

void TestHubLogsAndUpdates::init()
{
    // A new folder for each row keeps Pis remembered by one row out of the next. The expected
    // attempt counts depend on that, since each known Pi is a further host to try.
    m_home = std::make_unique<QTemporaryDir>();
    qputenv("XDG_DATA_HOME", m_home->path().toUtf8());
}

void TestHubLogsAndUpdates::cleanup()
{
    // The variable goes on naming the deleted folder until the next init() replaces it, so nothing
    // should read the known Pis between rows.
    m_home.reset();
}

// The rows separate three endings: lines were read, the sign-in worked but gave nothing, and no
// sign-in was made. The padded and capitalised hosts show that the reader trims the host and
// ignores its case before comparing it with the names of this computer.
void TestHubLogsAndUpdates::readerOutcomes_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("output"); // what pi@hub.local answers with status 0; "" for no answer
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("problemStart");
    QTest::addColumn<int>("attempts");
    // The `hubid=` line is for the reader and is cut from the result. The newline at the end of
    // the output leaves one empty last line, so "active\n" becomes "active" and "".
    QTest::addRow("lines, the last one empty") << "hub.local" << "hubid=h1\n=== services ===\nactive\n"
                                               << QStringList{"=== services ===", "active", ""} << "" << 1;
    // Whitespace after the `hubid=` line counts as no logs. The problem text uses the trimmed host
    // name, and the single attempt shows that an empty answer does not send the reader on to
    // another account.
    QTest::addRow("blank output") << " hub.local\t" << "hubid=h1\n \n\t\n" << QStringList()
                                  << "Corvel signed in to hub.local but got nothing back, which usually means" << 1;
    QTest::addRow("localhost in capitals") << " LOCALHOST " << "" << QStringList()
                                           << "This hub runs on this computer, so its logs are here rather than on a Pi: "
                                              "~/.local/state/vantory/hubd.log." << 0;
    QTest::addRow("127.0.0.1") << "127.0.0.1" << "" << QStringList() << "This hub runs on this computer" << 0;
    // Two attempts for one host: the given account `pi` first, then `ubuntu`, in the order that
    // readerSkipsAnotherHub() spells out.
    QTest::addRow("nobody answers") << "hub.local" << "" << QStringList()
                                    << "Corvel couldn't sign in to hub.local, so it can't fetch the logs for you." << 2;
    QTest::addRow("empty host, no known Pis") << "" << "" << QStringList() << "Corvel couldn't sign in to this hub," << 0;
}

void TestHubLogsAndUpdates::readerOutcomes()
{
    QFETCH(QString, host);
    QFETCH(QString, output);
    QFETCH(QStringList, lines);
    QFETCH(QString, problemStart);
    QFETCH(int, attempts);
    ScriptedSsh ssh;
    // A host without an entry in `answers` is one that nobody answers on, so an empty output
    // leaves the map empty.
    if (!output.isEmpty())
        ssh.answers["pi@hub.local"] = {true, output};
    // The fifth argument is the budget, left at its defaults here;
    // readerOutOfTimeKeepsChangedHosts() passes one with its own clock.
    const auto outcome = awaitTask(HubLogReader::read(host, QString("pi"), QString("h1"), {}, {}, ssh.attempt()));
    QCOMPARE(outcome.lines, lines);
    // Any text starts with an empty string, so this check passes by itself when no problem is
    // expected. The has_value() comparison that follows is what makes an empty `problemStart` mean
    // that there is no problem.
    QVERIFY2(outcome.problem.value_or("").startsWith(problemStart), qPrintable(outcome.problem.value_or("")));
    QCOMPARE(outcome.problem.has_value(), !problemStart.isEmpty());
    // The host is reported whenever the sign-in worked, even for blank output, where it comes
    // together with a problem.
    QCOMPARE(outcome.host.has_value(), !output.isEmpty());
    QCOMPARE(ssh.tried.size(), attempts);
}

// Running out of time must not lose what was learned before: a changed host key found early still
// has to reach the caller, because it is what the user can act on.
void TestHubLogsAndUpdates::readerOutOfTimeKeepsChangedHosts()
{
    KnownPis::remember(KnownPi{"third.local", "pi", std::nullopt, true, QDateTime::currentDateTimeUtc()});
    KnownPis::remember(KnownPi{"second.local", "pi", std::nullopt, true, QDateTime::currentDateTimeUtc()});
    // A changed key on the first host, then attempts that outlast the budget: each failed
    // attempt moves the reader's clock on by 80 ms.
    int started = 0;
    // The clock starts at 5000 rather than 0, so the budget has to be measured from the reader's
    // first reading and not from the bare value.
    std::chrono::milliseconds now{5000};
    PairingCodeReader::Attempt slow = [&](QString host, QString, QString) -> QCoro::Task<AttemptResult> {
        ++started;
        // This answer leaves the clock alone and ends the search on this host: no second account
        // is tried where the key has changed.
        if (host == "first.local")
            co_return kChangedKey;
        now += 80ms;
        co_return AttemptResult{false, "Connection timed out"};
    };
    // With 100 ms to spend, the first failure on second.local puts the clock at 5080, 80 ms in, so
    // another attempt may start. The second puts it at 5160, 160 ms in, and no further attempt is
    // begun. The budget is checked between attempts and does not cut one short.
    const HubLogReader::Budget budget{100ms, 25s, [&now] { return now; }};
    const auto outcome = awaitTask(HubLogReader::read("first.local", QString("pi"), QString("h1"), {}, budget, slow));
    QCOMPARE(started, 3); // first.local once, second.local twice; third.local is past the budget
    QVERIFY2(outcome.problem.value_or("").startsWith("Corvel spent long enough trying to read the logs off first.local and stopped."),
             qPrintable(outcome.problem.value_or("")));
    QCOMPARE(outcome.changedHostKeys.hosts, QStringList{"first.local"});
    // No sign-in succeeded, so there is no host to name, although first.local did respond with a
    // key.
    QCOMPARE(outcome.host, std::nullopt);
}

// Falling back to other known Pis must not present another hub's logs as this one's. The check is
// made by the script on the Pi, and the reader turns its `why=otherhub` answer into a problem
// text.
void TestHubLogsAndUpdates::readerSkipsAnotherHub()
{
    KnownPis::remember(KnownPi{"other.local", "pi", std::nullopt, true, QDateTime::currentDateTimeUtc()});
    ScriptedSsh ssh;
    ssh.answers["pi@other.local"] = {true, "hubid=h2\nwhy=otherhub\n"};
    const auto outcome = awaitTask(HubLogReader::read("gone.local", QString("pi"), QString("h1"), {}, {}, ssh.attempt()));
    QVERIFY(outcome.lines.isEmpty());
    QVERIFY2(outcome.problem.value_or("").contains("whose hub isn't this one"), qPrintable(outcome.problem.value_or("")));
    // Both accounts are tried on the given host before any known Pi. On other.local one attempt is
    // enough, because the sign-in itself worked and another account would find the same hub.
    QCOMPARE(ssh.tried, QStringList({"pi@gone.local", "ubuntu@gone.local", "pi@other.local"}));
    // The hub's own address tolerates a hub that is down; a fallback must carry this hub.
    QVERIFY(ssh.scripts.first().contains("if [ -n \"$HUBID\" ] && [ \"$HUBID\" != 'h1' ]"));
    // Without the `-n` test an empty HUBID also differs from 'h1', so a fallback Pi whose hub does
    // not answer is refused as well.
    QVERIFY(ssh.scripts.last().contains("if [ \"$HUBID\" != 'h1' ]"));
    // Without the hub's id only the given host is tried.
    ScriptedSsh alone;
    // other.local is still among the known Pis here but is left out: with no id to compare,
    // nothing could show that its logs belong to this hub. The script then has no need to ask for
    // the id either.
    awaitTask(HubLogReader::read("gone.local", QString("pi"), std::nullopt, {}, {}, alone.attempt()));
    QCOMPARE(alone.tried, QStringList({"pi@gone.local", "ubuntu@gone.local"}));
    QVERIFY(!alone.scripts.first().contains("hubid"));
}

// A build gives a commit when it has at least three non-empty parts between dashes and the second
// is seven or more hex digits. "1.4.0--a1b2c3d4e5f6-arm64-" still counts as three parts once the
// empty ones are dropped, while "1.4.0-a1b2c3d" has two and gives none.
void TestHubLogsAndUpdates::commitID_data()
{
    QTest::addColumn<QString>("build");
    QTest::addColumn<QString>("id"); // "" for none
    QTest::addRow("version, commit, arch") << "1.4.0-a1b2c3d-arm64" << "a1b2c3d";
    QTest::addRow("long commit, empty parts dropped") << "1.4.0--a1b2c3d4e5f6-arm64-" << "a1b2c3d4e5f6";
    QTest::addRow("two parts") << "1.4.0-a1b2c3d" << "";
    QTest::addRow("six hex digits") << "1.4.0-a1b2c3-arm64" << "";
    QTest::addRow("not hex") << "1.4.0-a1b2c3g-arm64" << "";
    QTest::addRow("empty") << "" << "";
}

void TestHubLogsAndUpdates::commitID()
{
    QFETCH(QString, build);
    QFETCH(QString, id);
    QCOMPARE(HubUpdater::commitID(build), id.isEmpty() ? std::nullopt : std::optional(id));
    // A hub that reports no build at all is treated like one whose build holds no commit.
    QCOMPARE(HubUpdater::commitID(std::nullopt), std::nullopt);
}

// The hub counts as up to date when the commit in its build begins with the newest one, so
// a1b2c3d4e5f60718 matches a1b2c3d. If either side has no commit the answer is Unknown rather than
// an offer to update.
void TestHubLogsAndUpdates::availability_data()
{
    QTest::addColumn<QString>("newest"); // "" for none
    QTest::addColumn<QString>("build");
    QTest::addColumn<int>("kind");
    QTest::addRow("same short id") << "a1b2c3d" << "1.4.0-a1b2c3d-arm64" << int(HubUpdater::Availability::UpToDate);
    QTest::addRow("hub's full id") << "a1b2c3d" << "1.4.0-a1b2c3d4e5f60718-arm64" << int(HubUpdater::Availability::UpToDate);
    // The capitals are accepted as hex digits, or the result would be Unknown, but the comparison
    // is case-sensitive and so reports an update.
    QTest::addRow("capitals") << "a1b2c3d" << "1.4.0-A1B2C3D-arm64" << int(HubUpdater::Availability::Available);
    QTest::addRow("older hub") << "a1b2c3d" << "1.3.9-0f0f0f0-arm64" << int(HubUpdater::Availability::Available);
    QTest::addRow("newest unknown") << "" << "1.4.0-a1b2c3d-arm64" << int(HubUpdater::Availability::Unknown);
    QTest::addRow("build without commit") << "a1b2c3d" << "1.4.0-arm64" << int(HubUpdater::Availability::Unknown);
}

void TestHubLogsAndUpdates::availability()
{
    QFETCH(QString, newest);
    QFETCH(QString, build);
    QFETCH(int, kind);
    auto updater = HubUpdater::create();
    // Replaces the network lookup, so these rows test the comparison alone; latestCommit() covers
    // the lookup.
    updater->setLatestCommit([newest]() -> QCoro::Task<std::optional<QString>> {
        co_return newest.isEmpty() ? std::nullopt : std::optional(newest);
    });
    QSignalSpy checking(updater.get(), &HubUpdater::isCheckingForUpdateChanged);
    const HubUpdater::Availability result = awaitTask(updater->checkForUpdate(build));
    QCOMPARE(int(result.kind), kind);
    // The newest commit is filled in just for Available; the other two kinds leave it empty even
    // when it is known.
    QCOMPARE(result.newest, kind == HubUpdater::Availability::Available ? newest : QString());
    // Two changes, on and then off, with the flag down at the end. This holds for the Unknown rows
    // too, so a failed lookup cannot leave the check looking busy.
    QCOMPARE(checking.size(), 2);
    QVERIFY(!updater->isCheckingForUpdate());
}

// A usable answer is cut to the first seven characters of its sha. Everything else gives no value
// instead of an error, and availability then turns that into Unknown.
void TestHubLogsAndUpdates::latestCommit_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<QString>("expected"); // "" for none
    const QByteArray good = R"({"sha":"a1b2c3d4e5f60718293a4b5c6d7e8f9012345678","commit":{}})";
    QTest::addRow("sha") << 200 << good << true << "a1b2c3d";
    QTest::addRow("six-character sha") << 200 << QByteArray(R"({"sha":"a1b2c3"})") << true << "";
    QTest::addRow("sha not text") << 200 << QByteArray(R"({"sha":1234567})") << true << "";
    QTest::addRow("no sha") << 200 << QByteArray(R"({"message":"ok"})") << true << "";
    QTest::addRow("junk") << 200 << QByteArray("<html>rate limited</html>") << true << "";
    QTest::addRow("403") << 403 << QByteArray(R"({"message":"API rate limit exceeded"})") << true << "";
    QTest::addRow("redirect") << 302 << QByteArray() << true << "";
    // The sha in this body would be accepted; it is the size that rules it out. The padding is
    // 1100 × 1024 = 1,126,400 bytes against a limit of 1,048,576.
    QTest::addRow("over 1 MiB") << 200 << QByteArray(R"({"sha":"a1b2c3d4e5f6","pad":")") + QByteArray(1100 * 1024, 'x') + "\"}"
                                << true << "";
    // The body is the same as in the first row, so the certificate alone decides the result.
    QTest::addRow("untrusted certificate") << 200 << good << false << "";
}

void TestHubLogsAndUpdates::latestCommit()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, trusted);
    QFETCH(QString, expected);
    HttpsTestServer server;
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));
    const QString path = "/repos/vantory/vantory-hub/commits/main";
    HttpsTestServer::Response response{status, body, {}, false};
    // The redirect target answers with a well-formed sha, so following it would show up as
    // "fffffff" where no value is expected, and as a second entry in the request list.
    if (status == 302) {
        response.headers["Location"] = server.url("/elsewhere").toEncoded();
        server.setRoute("/elsewhere", {200, R"({"sha":"ffffffffffffffff"})", {}, false});
    }
    server.setRoute(path, response);
    // The environment is set before the updater is created and asked, and it points the real
    // lookup at this server's address. No setLatestCommit() is used here.
    qputenv("CORVEL_SOURCE_API_URL", server.url("").toEncoded());
    qputenv("CORVEL_SOURCE_OWNER", "vantory");
    qputenv("CORVEL_SOURCE_REPOSITORY", "vantory-hub");
    if (trusted)
        qputenv("CORVEL_SOURCE_CA_FILE", server.caFile().toUtf8());
    else
        qunsetenv("CORVEL_SOURCE_CA_FILE");
    auto updater = HubUpdater::create();
    const std::optional<QString> newest = awaitTask(updater->latestCommit());
    QCOMPARE(newest, expected.isEmpty() ? std::nullopt : std::optional(expected));
    if (trusted)
        QCOMPARE(server.requests(), QStringList{"GET " + path}); // the redirect was not followed
    qunsetenv("CORVEL_SOURCE_CA_FILE");
    qunsetenv("CORVEL_SOURCE_API_URL");
}

// Each answer is what the check printed on the Pi. A `why=` line says why that account will not
// do, `can=1` lets the update go ahead, and when nothing passes the failure text comes from the
// most telling refusal and not from the accounts that gave no answer.
void TestHubLogsAndUpdates::updateSearch_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QStringList>("answers"); // "user@host=output" (status 0), "user@host=changed"
    QTest::addColumn<QString>("ranAs");       // "user@host" of the run, or ""
    QTest::addColumn<QString>("failure");     // the start of the failure text, or ""
    QTest::addColumn<QStringList>("changed");
    QTest::addRow("first user nosudo, second passes")
        << "hub.local" << QStringList{"ann@hub.local=why=nosudo\n", "pi@hub.local=hubid=h1\ncan=1\n"} << "pi@hub.local" << ""
        << QStringList();
    QTest::addRow("only host has no control command")
        << "hub.local" << QStringList{"ann@hub.local=why=nohubctl\n"} << ""
        << "The hub hub.local was installed before Corvel could update it, so it has no `vantory-hubctl`. Reinstalling it "
           "from Set Up Hub brings it forward — nothing paired is lost."
        << QStringList();
    QTest::addRow("no passwordless sudo anywhere")
        << "hub.local" << QStringList{"ann@hub.local=why=nosudo\n"} << ""
        << "Corvel signed in to hub.local as “ann”, but that account can't run commands as root without a password, so it "
           "can't update the hub."
        << QStringList();
    // The failure text is built by the same function the updater's message is expected to come
    // from, so the row checks that the right hosts go into it and not its wording.
    QTest::addRow("changed key on the only host")
        << "hub.local" << QStringList{"ann@hub.local=changed"} << "" << SSHInstaller::changedHostKeyMessage({"hub.local"}, false)
        << QStringList{"hub.local"};
    QTest::addRow("another hub at the address")
        << "hub.local" << QStringList{"ann@hub.local=hubid=h2\nwhy=otherhub\n"} << ""
        << "Corvel signed in to hub.local, but the hub there isn't this one" << QStringList();
    QTest::addRow("nobody answers") << "hub.local" << QStringList() << ""
                                    << "Corvel couldn't sign in to the machine this hub runs on, so it can't update it from "
                                       "here. On the hub's own machine: sudo vantory-hubctl update"
                                    << QStringList();
    QTest::addRow("this computer") << " 127.0.0.1 " << QStringList() << ""
                                   << "This hub runs on this computer, so there is nothing to update over SSH. Reinstall it "
                                      "from Set Up Hub instead."
                                   << QStringList();
}

void TestHubLogsAndUpdates::updateSearch()
{
    QFETCH(QString, host);
    QFETCH(QStringList, answers);
    QFETCH(QString, ranAs);
    QFETCH(QString, failure);
    QFETCH(QStringList, changed);
    ScriptedSsh ssh;
    for (const QString &answer : answers) {
        const QString key = answer.section('=', 0, 0);
        const QString output = answer.section('=', 1);
        ssh.answers[key] = output == "changed" ? kChangedKey : AttemptResult{true, output};
    }
    ScriptedRun run;
    auto updater = HubUpdater::create();
    updater->setAttempt(ssh.attempt());
    updater->setUpdateRun(run.run());
    updater->startUpdate(host, QString("ann"), QString("h1"));
    QVERIFY(settles(*updater));
    if (ranAs.isEmpty()) {
        // No refusal may end in a run: the update command is started only on a machine and account
        // that passed the check.
        QVERIFY(run.targets.isEmpty());
        QCOMPARE(updater->phase(), HubUpdater::Phase::Failed);
        QVERIFY2(updater->failureText().value_or("").startsWith(failure), qPrintable(updater->failureText().value_or("")));
    } else {
        QCOMPARE(run.targets.size(), 1);
        QCOMPARE(run.targets.first().user + "@" + run.targets.first().host, ranAs);
        QCOMPARE(updater->phase(), HubUpdater::Phase::Done);
    }
    // Compared in every row, so a host that merely refused or stayed silent must not be listed as
    // having a changed key.
    QCOMPARE(updater->changedHostKeys().hosts, changed);
    if (host.trimmed() == "127.0.0.1")
        QVERIFY(ssh.tried.isEmpty());
}

// A changed key fails the update and keeps the host; forgetting hands the kept hosts to the given
// function and then returns the updater to Idle, ready for another start.
void TestHubLogsAndUpdates::forgetChangedHostKeys()
{
    ScriptedSsh ssh;
    ssh.answers["ann@hub.local"] = kChangedKey;
    QStringList forgotten;
    auto updater = HubUpdater::create();
    updater->setAttempt(ssh.attempt());
    updater->setForgetKeys([&forgotten](QStringList hosts) -> QCoro::Task<void> {
        forgotten << hosts;
        co_return;
    });
    updater->startUpdate("hub.local", QString("ann"), QString("h1"));
    QVERIFY(settles(*updater));
    QCOMPARE(updater->phase(), HubUpdater::Phase::Failed);
    awaitTask(updater->forgetChangedHostKeys());
    QCOMPARE(forgotten, QStringList{"hub.local"});
    QCOMPARE(updater->phase(), HubUpdater::Phase::Idle);
    QVERIFY(updater->changedHostKeys().isEmpty());
}

// The exit status decides between Done and Failed. An error marker in the output replaces the
// general text, so `@@ERROR:x@@` with exit 1 gives exactly "x", and a run that could not start
// uses the error's own message in place of an exit code.
void TestHubLogsAndUpdates::runOutcomes_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("missingSsh");
    QTest::addColumn<QString>("failure"); // "" for done
    QTest::addRow("exit 0") << QStringList{"@@STEP:system@@", "@@DONE@@"} << 0 << false << "";
    QTest::addRow("exit 1 after an error marker") << QStringList{"@@STEP:download@@", "@@ERROR:x@@"} << 1 << false << "x";
    QTest::addRow("exit 1 without a marker")
        << QStringList{"something broke"} << 1 << false
        << "The update didn't finish (exit 1). The log below is the whole story. The hub itself is still running the build it "
           "had: install.sh puts the new one beside the old and only switches once it answers.";
    QTest::addRow("no ssh") << QStringList() << -1 << true << "The update stopped: /usr/bin/ssh was not found on this computer.";
}

void TestHubLogsAndUpdates::runOutcomes()
{
    QFETCH(QStringList, lines);
    QFETCH(int, status);
    QFETCH(bool, missingSsh);
    QFETCH(QString, failure);
    ScriptedSsh ssh;
    ssh.answers["ann@hub.local"] = {true, "hubid=h1\ncan=1\n"};
    ScriptedRun run{lines, status, std::nullopt, {}, {}};
    // The error stands for ssh missing on this computer, found when the run starts; the sign-in
    // check before it is scripted and succeeds.
    if (missingSsh)
        run.error = ShellRunner::ShellError{ShellRunner::ShellError::Kind::Refused, SSHInstaller::sshMissingMessage()};
    auto updater = HubUpdater::create();
    updater->setAttempt(ssh.attempt());
    updater->setUpdateRun(run.run());
    updater->startUpdate("hub.local", QString("ann"), QString("h1"));
    QVERIFY(settles(*updater));
    QCOMPARE(updater->phase(), failure.isEmpty() ? HubUpdater::Phase::Done : HubUpdater::Phase::Failed);
    QCOMPARE(updater->failureText().value_or(""), failure);
    // The log begins with the command, and every line reached it by the end of the run.
    QCOMPARE(updater->progress()->log().value(0), QString("$ sudo vantory-hubctl update --branch main"));
    // The command re-checks the hub's id right before the update, then updates "main".
    QVERIFY(run.scripts.value(0).contains("if [ -n \"$HUBID\" ] && [ \"$HUBID\" != 'h1' ]; then"));
    // The command sent differs from the one shown in the log: `-n` makes sudo fail at once instead
    // of waiting for a password that nobody could type, and the branch is quoted for the shell.
    QVERIFY(run.scripts.value(0).endsWith("sudo -n vantory-hubctl update --branch 'main'"));
}

// appendLine() queues a line and decides by the injected clock whether to hand the queue over. The
// calls up to the last wait run without an event loop, so a timer cannot interfere with the
// counts.
void TestHubLogsAndUpdates::batching()
{
    auto updater = HubUpdater::create();
    std::chrono::milliseconds now{1000};
    updater->setClock([&now] { return now; });
    QSignalSpy batches(updater->progress(), &InstallProgress::logChanged);
    // Lines 0.1 s apart: handed over once more than 0.2 s has passed since the last hand-over.
    for (int i = 1; i <= 5; ++i) {
        now += 100ms;
        updater->appendLine("line " + QString::number(i));
    }
    QCOMPARE(batches.size(), 1);
    QCOMPARE(batches.at(0).at(0).toStringList(), QStringList({"line 1", "line 2", "line 3"}));
    // After a pause of 0.3 s a line is handed over at once, with those still queued.
    now += 300ms;
    updater->appendLine("after the pause");
    QCOMPARE(batches.size(), 2);
    QCOMPARE(batches.at(1).at(0).toStringList(), QStringList({"line 4", "line 5", "after the pause"}));
    updater->flush(); // nothing queued: no empty batch
    QCOMPARE(batches.size(), 2);
    // Lines that no later line follows (a long silent step) are handed over by themselves.
    now += 100ms;
    updater->appendLine("before a long step");
    QCOMPARE(batches.size(), 2);
    // This wait runs the event loop, and with it the updater's own timer. The injected clock
    // stands still at 1900 meanwhile, so the late hand-over must not depend on that clock moving.
    QTRY_COMPARE_WITH_TIMEOUT(batches.size(), 3, 5000);
    QCOMPARE(batches.at(2).at(0).toStringList(), QStringList({"before a long step"}));
}

void TestHubLogsAndUpdates::startWhileRunningAndLifetime()
{
    ScriptedSsh ssh;
    ssh.answers["ann@hub.local"] = {true, "hubid=h1\ncan=1\n"};
    // A run that lasts until the test lets it end.
    auto release = std::make_shared<QTimer>();
    release->setSingleShot(true);
    int runs = 0;
    auto updater = HubUpdater::create();
    updater->setAttempt(ssh.attempt());
    updater->setUpdateRun([release, &runs](SSHInstaller::Target, QString, ShellRunner::LineHandler onLine)
                              -> QCoro::Task<ShellRunner::Outcome> {
        ++runs;
        onLine("@@STEP:download@@");
        co_await qCoro(release.get(), &QTimer::timeout);
        onLine("@@DONE@@");
        ShellRunner::Outcome outcome;
        outcome.status = 0;
        co_return outcome;
    });
    updater->startUpdate("hub.local", QString("ann"), QString("h1"));
    QCOMPARE(updater->phase(), HubUpdater::Phase::Running);
    updater->startUpdate("hub.local", QString("ann"), QString("h1")); // ignored while running
    updater->clearOutcome();                                          // ignored too
    QCOMPARE(updater->phase(), HubUpdater::Phase::Running);
    // No event loop has run yet, so the first start went straight through the search into the run,
    // and the second one added neither a search nor a run of its own.
    QCOMPARE(runs, 1);
    // The page goes away mid-update: the update keeps its updater until the command ends.
    std::weak_ptr<HubUpdater> alive = updater;
    // A plain pointer into the updater, usable after reset() because the running update still
    // holds the updater. The spy is attached before the timer starts so that the signal cannot be
    // missed.
    InstallProgress *progress = updater->progress();
    QSignalSpy finished(progress, &InstallProgress::finishedChanged);
    updater.reset();
    // The weak pointer does not keep the updater alive itself, so this shows that the running
    // update holds a reference of its own.
    QVERIFY(!alive.expired());
    release->start(0);
    QVERIFY(finished.wait(5000));
    // finishedChanged comes while the update is still winding up, and its reference is dropped a
    // little later. Checking at once could be too early, so the test polls.
    QTRY_VERIFY(alive.expired());
}

void TestHubLogsAndUpdates::scriptsPassShellcheck()
{
    // The id `h'1` holds a quote that would break the script if it were pasted in unescaped. The
    // forms without an id are included because they leave out the comparison and so are different
    // scripts.
    for (const QString &script : {HubLogReader::script(), HubLogReader::script(QString("h'1"), true),
                                  HubLogReader::script(QString("h1"), false), HubUpdater::checkScript(QString("h1"), true),
                                  HubUpdater::checkScript(std::nullopt, false), HubUpdater::updateCommand(QString("h1"), false),
                                  HubUpdater::updateCommand(std::nullopt, false)}) {
        const QString problems = shellcheckProblems(script, "sh");
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }
}

// No GUI application is created; the signals, timers and coroutines here need just the core event
// loop.
QTEST_GUILESS_MAIN(TestHubLogsAndUpdates)
#include "tst_hublogsandupdates.moc"
