// Pairing-code reading and the SSH claim: candidates, parsing, sentences, and the
// search over hosts and accounts against scripted ssh attempts.
#include "coroutines.h"
#include "scriptedssh.h"
#include "shellcheck.h"

#include "install/hubclaimer.h"
#include "install/knownpis.h"
#include "install/pairingcodereader.h"

#include <QTemporaryDir>

#include <qcorotimer.h>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;
using PairingCodeReader::AttemptResult;

// Tests the pairing-code reader and the hub claimer without a network. Scripted ssh answers, keyed
// by user and host, stand in for the sign-ins, and the search tests compare both the outcome and
// the order of accounts tried. Remembered Pis feed the lists of hosts and accounts to try, so each
// test gets its own data folder before it stores a Pi. The parse tests skip the search and hand
// script output straight to the parsers, while the last test checks the generated shell scripts
// themselves.
class TestPairingAndClaim : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void candidates();
    void readerParse_data();
    void readerParse();
    void readerSearch();
    void readerNeedsExpectedIDForFallbacks();
    void readerOutOfTime();
    void claimParse_data();
    void claimParse();
    void claimSearch();
    void scriptsPassShellcheck();

private:
    // Holds the data folder of the running test. init() replaces it and cleanup() deletes it along
    // with its contents.
    std::unique_ptr<QTemporaryDir> m_home;
};

void TestPairingAndClaim::init()
{
    // This has to come before the first use of KnownPis in a test: a Pi remembered by an earlier
    // test would otherwise change the expected hosts and accounts.
    m_home = std::make_unique<QTemporaryDir>();
    qputenv("XDG_DATA_HOME", m_home->path().toUtf8());
}

void TestPairingAndClaim::cleanup()
{
    m_home.reset();
}

void TestPairingAndClaim::candidates()
{
    // Nothing is remembered yet, so an empty host gives no candidates, while the accounts still
    // fall back to pi and ubuntu.
    QCOMPARE(PairingCodeReader::candidateHosts(""), QStringList());
    QCOMPARE(PairingCodeReader::candidateUsers("pi.local", std::nullopt), QStringList({"pi", "ubuntu"}));
    // The three records share one timestamp, so the order expected below can't come from comparing
    // dates.
    const QDateTime t = QDateTime::currentDateTimeUtc();
    KnownPis::remember(KnownPi{"c.local", "pi", std::nullopt, true, t});
    KnownPis::remember(KnownPi{"b.local", "pi", std::nullopt, true, t});
    KnownPis::remember(KnownPi{"a.local", "admin", std::nullopt, true, t});
    // Three known Pis and an empty host: those three, newest first.
    QCOMPARE(PairingCodeReader::candidateHosts(""), QStringList({"a.local", "b.local", "c.local"}));
    // A given host that is already known moves to the front and is not listed twice.
    QCOMPARE(PairingCodeReader::candidateHosts("b.local"), QStringList({"b.local", "a.local", "c.local"}));
    // An unknown host takes the first of the three places, which pushes out c.local, the one
    // remembered first.
    QCOMPARE(PairingCodeReader::candidateHosts("new.local"), QStringList({"new.local", "a.local", "b.local"}));
    // Given, remembered for the host, the first known Pi's: no room for pi and ubuntu.
    QCOMPARE(PairingCodeReader::candidateUsers("c.local", QString("hub")), QStringList({"hub", "pi", "admin"}));
    // Now the account remembered for b.local and that of the first known Pi are both pi. The
    // duplicate takes one place instead of two, which leaves room for ubuntu.
    KnownPis::remember(KnownPi{"a.local", "pi", std::nullopt, true, t});
    QCOMPARE(PairingCodeReader::candidateUsers("b.local", QString("hub")), QStringList({"hub", "pi", "ubuntu"}));
    // An empty account counts as none given, so it does not appear as a candidate of its own.
    QCOMPARE(PairingCodeReader::candidateUsers("x", QString("")), QStringList({"pi", "ubuntu"}));
}

void TestPairingAndClaim::readerParse_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("code");
    // Holds the start of the expected problem text. An empty value means that there must be no
    // problem at all.
    QTest::addColumn<QString>("problemStart");
    QTest::addRow("eight digits") << "hubid=h1\ncode=12345678\n" << "12345678" << "";
    // Five digits are too few for a code, so the result is the general sentence and no code.
    QTest::addRow("five digits") << "code=12345\n" << "" << "Corvel signed in to the Pi but couldn't read";
    // The expected text runs past the quoted state, which shows that the explanation goes on after
    // it.
    QTest::addRow("not running, one service")
        << "why=notrunning\nsvc=failed\n" << ""
        << "Corvel signed in to the Pi, but the hub isn't running there, so there is no pairing code to read. The hub's service is “failed”. The hub";
    // Blanks around a line are dropped and the first svc line wins: the result is inactive,
    // although failed follows.
    QTest::addRow("not running, two services") << "why=notrunning\n  svc=inactive\t\nsvc=failed\n" << ""
                                               << "Corvel signed in to the Pi, but the hub isn't running there, so there is no pairing code to read. The hub's service is “inactive”.";
    // Without an svc line the sentence about the service's state is left out, and the text goes
    // straight on to the next one.
    QTest::addRow("not running, no service")
        << "why=notrunning\n" << "" << "Corvel signed in to the Pi, but the hub isn't running there, so there is no pairing code to read. The hub is meant";
    QTest::addRow("claimed") << "why=claimed\n" << "" << "This hub already has an owner";
    QTest::addRow("nothing") << "" << "" << "Corvel signed in to the Pi but couldn't read";
}

void TestPairingAndClaim::readerParse()
{
    QFETCH(QString, output);
    QFETCH(QString, code);
    QFETCH(QString, problemStart);
    const PairingCodeReader::Outcome outcome = PairingCodeReader::parse(output);
    QCOMPARE(outcome.code.value_or(""), code);
    QVERIFY2(outcome.problem.value_or("").startsWith(problemStart), qPrintable(outcome.problem.value_or("")));
    // Every string starts with the empty string, so the check above proves nothing for rows
    // without a problem. This comparison makes sure that those rows really have none.
    QCOMPARE(outcome.problem.has_value(), !problemStart.isEmpty());
}

void TestPairingAndClaim::readerSearch()
{
    const QDateTime t = QDateTime::currentDateTimeUtc();
    // This Pi is the fallback host for the blocks below, after the given first.local.
    KnownPis::remember(KnownPi{"second.local", "pi", std::nullopt, true, t});
    {
        // A changed key on the first host, a code on the second: the keys are dropped.
        ScriptedSsh ssh;
        ssh.answers["pi@first.local"] = kChangedKey;
        ssh.answers["pi@second.local"] = {true, "hubid=h1\ncode=00123456\n"};
        // The blanks around the host must be gone before it is used, as the list of tried accounts
        // shows. The expected id h1 is what lets the search move on to a remembered Pi.
        const auto outcome = awaitTask(PairingCodeReader::read(" first.local\t", QString("pi"), QString("h1"), {}, {}, ssh.attempt()));
        // The code is kept as text: read as a number, 00123456 would lose its leading zeros.
        QCOMPARE(outcome.code, std::optional<QString>("00123456"));
        QCOMPARE(outcome.host, std::optional<QString>("second.local"));
        QVERIFY(outcome.changedHostKeys.isEmpty());
        // One changed key ends the attempts on first.local, and the code found on second.local
        // ends the whole search, so ubuntu is tried on neither.
        QCOMPARE(ssh.tried, QStringList({"pi@first.local", "pi@second.local"}));
        // The comparison with the expected hub takes place in the script on the Pi, with the id in
        // single quotes.
        QVERIFY(ssh.scripts.first().contains("!= 'h1' ]; then echo why=otherhub"));
    }
    {
        // Only a changed key: its message without the offer to forget, that host listed.
        ScriptedSsh ssh;
        ssh.answers["pi@first.local"] = kChangedKey;
        const auto outcome = awaitTask(PairingCodeReader::read("first.local", QString("pi"), QString("h1"), {}, {}, ssh.attempt()));
        QCOMPARE(outcome.changedHostKeys.hosts, QStringList{"first.local"});
        QCOMPARE(outcome.problem, std::optional(SSHInstaller::changedHostKeyMessage({"first.local"}, false)));
        // The changed key concerns the host and not the account, so another account there would
        // meet the same refusal.
        QVERIFY(!ssh.tried.contains("ubuntu@first.local"));
    }
    {
        // A claimed hub on the first host, the second unreachable: the owner paragraph;
        // the signed-in host's other users are not tried.
        ScriptedSsh ssh;
        ssh.answers["pi@first.local"] = {true, "hubid=h1\nwhy=claimed\n"};
        const auto outcome = awaitTask(PairingCodeReader::read("first.local", QString("pi"), QString("h1"), {}, {}, ssh.attempt()));
        QVERIFY(outcome.problem.value_or("").startsWith("This hub already has an owner"));
        // A claimed hub does not end the search. The failed sign-ins on second.local come later
        // but must not replace the more useful paragraph about the owner.
        QCOMPARE(ssh.tried, QStringList({"pi@first.local", "pi@second.local", "ubuntu@second.local"}));
    }
    {
        // A fallback Pi with another hub: no code from it.
        ScriptedSsh ssh;
        ssh.answers["pi@second.local"] = {true, "hubid=other\nwhy=otherhub\n"};
        const auto outcome = awaitTask(PairingCodeReader::read("first.local", QString("pi"), QString("h1"), {}, {}, ssh.attempt()));
        QCOMPARE(outcome.code, std::nullopt);
        QVERIFY(outcome.problem.value_or("").contains("isn't the one being set up"));
    }
    {
        // Nobody signs in; no host at all.
        ScriptedSsh ssh;
        auto outcome = awaitTask(PairingCodeReader::read("first.local", std::nullopt, QString("h1"), {}, {}, ssh.attempt()));
        QVERIFY(outcome.problem.value_or("").startsWith("Corvel couldn't sign in to first.local, so"));
        QCOMPARE(ssh.tried.size(), 4); // pi and ubuntu on each host
        KnownPis::remember(KnownPi{"second.local", "pi", std::nullopt, true, t});
    }
}

// Without an expected hub id, a code found on a remembered Pi could belong to any hub. The search
// must then keep to the given host.
void TestPairingAndClaim::readerNeedsExpectedIDForFallbacks()
{
    KnownPis::remember(KnownPi{"other.local", "pi", std::nullopt, true, QDateTime::currentDateTimeUtc()});
    ScriptedSsh ssh;
    // The blank host trims to nothing and other.local may not be used, so there is nobody to ask.
    // The message then says "this hub" where a host name would stand.
    const auto outcome = awaitTask(PairingCodeReader::read("  ", std::nullopt, std::nullopt, {}, {}, ssh.attempt()));
    QVERIFY(ssh.tried.isEmpty());
    QVERIFY(outcome.problem.value_or("").startsWith("Corvel couldn't sign in to this hub, so"));
    const auto single = awaitTask(PairingCodeReader::read("hub.local", std::nullopt, std::nullopt, {}, {}, ssh.attempt()));
    QCOMPARE(ssh.tried, QStringList({"pi@hub.local", "ubuntu@hub.local"}));
    // With no id to compare, the script must not contain the branch that reports another hub.
    QVERIFY(!ssh.scripts.first().contains("otherhub"));
    QVERIFY(single.problem);
}

void TestPairingAndClaim::readerOutOfTime()
{
    // Each attempt takes 60 ms of the reader's clock against a budget of 100 ms: the
    // second runs to its end, the third never starts.
    int started = 0;
    // The clock starts well above the budget, so the reader has to measure the time passed since
    // its own start and not the bare reading.
    std::chrono::milliseconds now{5000};
    // A coroutine lambda reaches its captures through the closure object, so slow and the locals
    // it refers to must outlive the awaited read.
    PairingCodeReader::Attempt slow = [&](QString, QString, QString) -> QCoro::Task<AttemptResult> {
        ++started;
        now += 60ms;
        co_return AttemptResult{false, "Connection timed out"};
    };
    // The clock goes from 5000 to 5060 after the first attempt, which leaves 40 ms, so the second
    // starts. It ends at 5120, 120 ms in, and the third of the accounts a, pi and ubuntu is never
    // tried.
    const PairingCodeReader::Budget budget{100ms, 12s, [&now] { return now; }};
    const auto outcome = awaitTask(PairingCodeReader::read("hub.local", QString("a"), std::nullopt, {}, budget, slow));
    QCOMPARE(started, 2);
    QVERIFY(outcome.problem.value_or("").startsWith("Corvel spent long enough trying to read the pairing code off hub.local"));
}

void TestPairingAndClaim::claimParse_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("token");
    QTest::addColumn<bool>("already");
    QTest::addColumn<bool>("can");
    QTest::addColumn<QString>("problem");
    // The first line ends in a carriage return as well as a line feed, and neither may end up in
    // the token.
    QTest::addRow("token and id") << "@@TOKEN:tok-1@@\r\n@@HUBID:hub-7@@\n" << true << false << false << "";
    // The already_claimed line outweighs why=failed: the owner is reported and no problem is set.
    QTest::addRow("already claimed") << "already_claimed\nwhy=failed\n" << false << true << false << "";
    QTest::addRow("can claim") << "can=1\n" << false << false << true << "";
    QTest::addRow("no sudo") << "why=nosudo\n" << false << false << false
                             << "Corvel signed in to the Pi but that account can't run commands as root without a password, so it couldn't claim the hub for you.";
    QTest::addRow("no hubctl") << "why=nohubctl\n" << false << false << false << "<none>";
    // The last two lines of output are quoted, trimmed and joined by a space. The why line is not
    // part of the quote, and "one" is dropped.
    QTest::addRow("three lines, exit 1") << "one\n two \nthree\nwhy=failed\n" << false << false << false
                                         << "Corvel signed in to the Pi but the hub wouldn't accept the claim. It said: two three";
    // A token mark with nothing in it does not count as a token, so the line is treated like other
    // output and quoted.
    QTest::addRow("empty token is quoted") << "@@TOKEN:@@\n" << false << false << false
                                           << "Corvel signed in to the Pi but the hub wouldn't accept the claim. It said: @@TOKEN:@@";
    QTest::addRow("another hub") << "hubid=x\nwhy=otherhub\n" << false << false << false
                                 << "Corvel signed in to a machine whose hub isn't the one being set up, so it didn't claim anything there.";
}

void TestPairingAndClaim::claimParse()
{
    QFETCH(QString, output);
    QFETCH(bool, token);
    QFETCH(bool, already);
    QFETCH(bool, can);
    QFETCH(QString, problem);
    const HubClaimer::Outcome outcome = HubClaimer::parse(output);
    QCOMPARE(outcome.token.has_value(), token);
    if (token) {
        QCOMPARE(*outcome.token, QString("tok-1"));
        QCOMPARE(outcome.hubID, std::optional<QString>("hub-7"));
    }
    QCOMPARE(outcome.alreadyClaimed, already);
    QCOMPARE(outcome.canClaim, can);
    QCOMPARE(outcome.problem.value_or(problem.isEmpty() ? "" : "<none>"), problem);
}

void TestPairingAndClaim::claimSearch()
{
    // "  LocalHost " starts no ssh.
    ScriptedSsh none;
    // The name is recognised as the local machine after trimming and without regard to case.
    const HubClaimer::Outcome local =
        awaitTask(HubClaimer::claim("  LocalHost ", std::nullopt, "Ann", "Laptop", false, QString("h1"), {}, none.attempt()));
    QVERIFY(none.tried.isEmpty());
    // The local case must leave token, problem and host unset, so it can't be mistaken for a
    // failed claim.
    QVERIFY(!local.token && !local.problem && !local.host && local.changedHostKeys.isEmpty());

    KnownPis::remember(KnownPi{"second.local", "pi", std::nullopt, true, QDateTime::currentDateTimeUtc()});
    {
        // No passwordless sudo on the first host, a changed key on the second.
        ScriptedSsh ssh;
        ssh.answers["pi@first.local"] = {true, "why=nosudo\n"};
        ssh.answers["pi@second.local"] = kChangedKey;
        // The search goes on after the missing sudo rights. The outcome then carries both results:
        // the sentence from first.local and the changed key of second.local.
        const auto outcome = awaitTask(HubClaimer::claim("first.local", std::nullopt, "Ann", "Laptop", false, QString("h1"), {}, ssh.attempt()));
        QVERIFY(outcome.problem.value_or("").startsWith("Corvel signed in to the Pi but that account can't run commands as root"));
        QCOMPARE(outcome.changedHostKeys.hosts, QStringList{"second.local"});
    }
    {
        // A token: the values reach the script quoted.
        ScriptedSsh ssh;
        ssh.answers["pi@first.local"] = {true, "hubid=h1\n@@TOKEN:secret-token@@\n@@HUBID:h1@@\n"};
        // Both names hold characters that the shell treats specially: an apostrophe would end a
        // single-quoted word, and backticks would run top if they were not quoted.
        const auto outcome = awaitTask(HubClaimer::claim("first.local", std::nullopt, "Ann's", "Lap`top`", false, QString("h1"), {}, ssh.attempt()));
        QCOMPARE(outcome.token, std::optional<QString>("secret-token"));
        QCOMPARE(outcome.host, std::optional<QString>("first.local"));
        // An apostrophe is written by closing the quotes, adding an escaped one and opening them
        // again, so Ann's becomes 'Ann'\''s'.
        QVERIFY(ssh.scripts.first().contains("claim --name 'Ann'\\''s' --device 'Lap`top`'"));
    }
    {
        // A changed key, then a machine without the control command: the key message, no offer to forget.
        ScriptedSsh ssh;
        ssh.answers["pi@first.local"] = kChangedKey;
        ssh.answers["pi@second.local"] = {true, "why=nohubctl\n"};
        // The missing control command brings no sentence of its own, so the key message from the
        // earlier host is the one that remains.
        const auto outcome = awaitTask(HubClaimer::claim("first.local", std::nullopt, "", "", true, QString("h1"), {}, ssh.attempt()));
        QCOMPARE(outcome.problem, std::optional(SSHInstaller::changedHostKeyMessage({"first.local"}, false)));
        QCOMPARE(outcome.changedHostKeys.hosts, QStringList{"first.local"});
    }
}

void TestPairingAndClaim::scriptsPassShellcheck()
{
    // The four scripts cover the reader without and with an id, and the claim in both modes. The
    // apostrophe in h'1 puts the quoting of the id to the test as well.
    for (const QString &script :
         {PairingCodeReader::script(std::nullopt), PairingCodeReader::script(QString("h'1")),
          HubClaimer::script("Ann's", "Lap`top`", false, QString("h1")), HubClaimer::script({}, {}, true, std::nullopt)}) {
        const QString problems = shellcheckProblems(script, "sh");
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }
}

// No display is needed: this main creates a QCoreApplication, whose event loop is enough for the
// awaited tasks.
QTEST_GUILESS_MAIN(TestPairingAndClaim)
#include "tst_pairingandclaim.moc"
