// Pairing-code reading, the SSH claim and the install status script's hub lines
// against fake Pis (real sshd, sudo and curl; the hub's control command is a
// stand-in driven by files) with the hub simulator answering on 127.0.0.1:8420,
// which every fake Pi sees as its own port 8420.
#include "coroutines.h"
#include "fakepi.h"
#include "labsession.h"
#include "labclient.h"
#include "skipping.h"

#include "install/corvelkey.h"
#include "install/hubclaimer.h"
#include "install/installlaunch.h"
#include "install/knownpis.h"
#include "install/pairingcodereader.h"
#include "install/remotestatusreport.h"

#include "hubsim.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

// Runs the reader, the claimer and the install status script over real ssh against three fake Pis,
// one of them without the control command. The lab, the client's keys and one hub simulator are
// set up once and shared by all tests, and init() returns the known Pis, the claimed flag and the
// control files to a blank state before each. A test chooses what the control command and the hub
// will answer, runs the code under test, and then looks at the outcome or at the recorded calls.
// Since the simulator answers for every Pi, they all report the same hub id.
class TestPairingAndClaimLab : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void readerUsers_data();
    void readerUsers();
    void readerSources_data();
    void readerSources();
    void readerChangedKeyThenCode();
    void anotherHubIsNeitherReadNorClaimed();
    void claim_data();
    void claim();
    void claimWithoutControlCommand();
    void statusScriptReportsTheHub();

private:
    // Sets what the control command stand-in answers to `sub` on every Pi.
    void answer(const QString &sub, const QByteArray &output, int exitCode = 0)
    {
        // The bare Pi is left out because it has no control command to answer with.
        for (FakePi *pi : {m_pi, m_second}) {
            QFile f(pi->controlPath("hubctl/" + sub));
            // A failing QVERIFY returns from this helper and not from the test that called it. The
            // failure is recorded, but the test runs on.
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(output);
            f.close();
            // The exit status has a file of its own, so a row can pair any output with a failure,
            // such as already_claimed with status 1.
            QFile e(pi->controlPath("hubctl/" + sub + ".exit"));
            QVERIFY(e.open(QIODevice::WriteOnly | QIODevice::Truncate));
            e.write(QByteArray::number(exitCode));
        }
    }
    // Returns the recorded control command calls on one Pi. A missing file gives empty text, which
    // the tests read as no call made, so the record has to be cleared between tests.
    QString calls(FakePi *pi) const
    {
        QFile f(pi->controlPath("hubctl/calls"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    void setClaimed(bool claimed)
    {
        // The whole info object is read, changed in one field and written back, so the hub's id
        // and other fields stay as they were.
        QJsonObject hub = m_hub->hubInfo();
        hub.insert("claimed", claimed);
        m_hub->setHubInfo(hub);
    }

    // The FakePi pointers below come from this lab and are not deleted here. They must not be used
    // after tearDown().
    FakePiLab m_lab;
    FakePi *m_pi = nullptr;     // the hub's Pi
    FakePi *m_second = nullptr; // another known Pi
    FakePi *m_bare = nullptr;   // a Pi without the control command
    // Holds the client's files for the whole run, so it is created once and not for each test.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Shared by all tests. statusScriptReportsTheHub() stops it and puts a new one in its place.
    std::unique_ptr<HubSim> m_hub;
};

void TestPairingAndClaimLab::initTestCase()
{
    // A non-empty reason means that the lab can't run on this machine, which skips the tests
    // instead of failing them.
    if (const QString why = FakePiLab::unavailableReason(); !why.isEmpty())
        skipWholeTest(why);
    QString error;
    QVERIFY2(m_lab.setUp(&error), qPrintable(error));
    m_pi = m_lab.addPi(&error);
    QVERIFY2(m_pi, qPrintable(error));
    m_second = m_lab.addPi(&error);
    QVERIFY2(m_second, qPrintable(error));
    m_bare = m_lab.addPi(&error);
    QVERIFY2(m_bare, qPrintable(error));
    // The command is removed once and init() does not bring it back, so this Pi stays without it
    // for all tests.
    QVERIFY(m_bare->removeCommand("vantory-hubctl"));
    useLabForAppSession(m_lab);

    m_dir = std::make_unique<QTemporaryDir>();
    // Two accounts are prepared because the tests need both cases: the sudo user runs commands as
    // root without a password, and the key user can sign in but not do that.
    QVERIFY2(prepareLabClient(m_lab, *m_dir, {m_lab.keyUser(), m_lab.sudoUser()}, &error), qPrintable(error));

    m_hub = std::make_unique<HubSim>();
    // The port is fixed because the scripts on the Pis ask for 8420. A second run on the same
    // machine, or a real hub there, makes the setup fail here.
    QVERIFY2(m_hub->start(QHostAddress::LocalHost, 8420), "port 8420 on 127.0.0.1 is taken");
}

void TestPairingAndClaimLab::cleanupTestCase()
{
    // After a skipped setup there is no simulator, and resetting the empty pointer does nothing.
    m_hub.reset();
    m_lab.tearDown();
}

void TestPairingAndClaimLab::init()
{
    // Without this, Pis remembered by an earlier test would serve as further hosts and accounts to
    // try.
    QFile::remove(KnownPis::filePath());
    // This uses the simulator, so a test that stops it has to start another before it ends.
    setClaimed(false);
    for (FakePi *pi : {m_pi, m_second}) {
        // Removing the folder clears the answers, their exit statuses and the record of calls in
        // one go. It is made again at once, because answer() opens files in it but creates no
        // folders.
        QDir(pi->controlPath("hubctl")).removeRecursively();
        QDir().mkpath(pi->controlPath("hubctl"));
        QFile::remove(pi->controlPath("journal"));
        // A code file left by an earlier row would be found as a source and hide the result that
        // the next row expects. It is removed as root because the data folder belongs to the Pi's
        // system files.
        pi->runAsRoot("rm -f /var/lib/vantory/data/pairing-code");
    }
}

void TestPairingAndClaimLab::readerUsers_data()
{
    QTest::addColumn<QString>("given");      // "" for none; "key" or "sudo" for the lab's accounts
    QTest::addColumn<QString>("remembered"); // the account known-pis.json holds for the Pi
    QTest::addColumn<bool>("code");
    QTest::addRow("given account with sudo") << "sudo" << "" << true;
    QTest::addRow("given account without sudo") << "key" << "sudo" << false;
    QTest::addRow("none given, the remembered one") << "" << "sudo" << true;
    QTest::addRow("none given, none remembered") << "" << "" << false;
}

void TestPairingAndClaimLab::readerUsers()
{
    QFETCH(QString, given);
    QFETCH(QString, remembered);
    QFETCH(bool, code);
    // Turns the words of the table into the lab's real account names. Any other text, the empty
    // one included, means no account.
    const auto account = [this](const QString &which) -> std::optional<QString> {
        if (which == "key")
            return m_lab.keyUser().name;
        if (which == "sudo")
            return m_lab.sudoUser().name;
        return std::nullopt;
    };
    // The record uses the same address as the read below, so its account becomes a candidate for
    // that very host.
    if (const auto user = account(remembered))
        KnownPis::remember(KnownPi{m_pi->address(), *user, std::nullopt, true, QDateTime::currentDateTimeUtc()});
    answer("pairing-code", "Pairing code: 73519046\n");
    const auto outcome = awaitTask(PairingCodeReader::read(m_pi->address(), account(given), m_hub->hubId()));
    if (code) {
        QCOMPARE(outcome.code, std::optional<QString>("73519046"));
        QCOMPARE(outcome.host, std::optional(m_pi->address()));
        QCOMPARE(outcome.problem, std::nullopt);
    } else {
        QCOMPARE(outcome.code, std::nullopt);
        QVERIFY(outcome.problem);
    }
    // This row expects no code, so the branch above has already made sure that the problem is set
    // before it is dereferenced.
    if (given == "key") // signed in, but sudo needs a password: the Pi's other users are not tried
        QVERIFY2(outcome.problem->startsWith("Corvel signed in to the Pi but couldn't read the hub's pairing code"),
                 qPrintable(*outcome.problem));
    if (given.isEmpty() && remembered.isEmpty()) // "pi" and "ubuntu" do not exist
        QVERIFY2(outcome.problem->startsWith("Corvel couldn't sign in to " + m_pi->address()), qPrintable(*outcome.problem));
}

void TestPairingAndClaimLab::readerSources_data()
{
    QTest::addColumn<QByteArray>("hubctl");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("journal");
    QTest::addColumn<bool>("claimed");
    QTest::addColumn<QString>("expected"); // a code, or the start of the paragraph
    // Of two numbers in the output the first is taken, and six digits are enough for a code.
    QTest::addRow("control command") << QByteArray("code 123456 then 999999\n") << QByteArray() << QByteArray() << false << "123456";
    // The control command answers without a code, so the reader moves on to the file and drops the
    // blanks around its content.
    QTest::addRow("code file") << QByteArray("no code here\n") << QByteArray(" 24681357\n") << QByteArray() << false << "24681357";
    // The control command prints nothing and there is no code file, which leaves the journal. Of
    // its two codes the later one counts.
    QTest::addRow("journal, last line") << QByteArray() << QByteArray()
                                        << QByteArray("Pairing code: 111111\nstarted\nPairing code: 222222\n") << false << "222222";
    // A code could be read here, but the owner outweighs it: the row expects the paragraph and no
    // code.
    QTest::addRow("claimed") << QByteArray("123456\n") << QByteArray() << QByteArray() << true << "This hub already has an owner";
    // Five digits are not accepted from the control command, and the other sources are missing, so
    // the search ends without a code.
    QTest::addRow("nothing") << QByteArray("12345\n") << QByteArray() << QByteArray() << false
                             << "Corvel signed in to the Pi but couldn't read";
}

void TestPairingAndClaimLab::readerSources()
{
    QFETCH(QByteArray, hubctl);
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, journal);
    QFETCH(bool, claimed);
    QFETCH(QString, expected);
    answer("pairing-code", hubctl);
    // An empty column means that the file is absent, not that it is empty. init() has already
    // removed any older one.
    if (!file.isEmpty())
        QVERIFY(m_pi->writeFile("/var/lib/vantory/data/pairing-code", file, "0600"));
    if (!journal.isEmpty()) {
        QFile j(m_pi->controlPath("journal"));
        QVERIFY(j.open(QIODevice::WriteOnly));
        j.write(journal);
    }
    setClaimed(claimed);
    const auto outcome = awaitTask(PairingCodeReader::read(m_pi->address(), m_lab.sudoUser().name, m_hub->hubId()));
    // One column serves both kinds of row. A code in a row that expects a paragraph fails the
    // comparison, and a missing code in a row that expects digits fails the prefix check.
    if (outcome.code)
        QCOMPARE(*outcome.code, expected);
    else
        QVERIFY2(outcome.problem.value_or("").startsWith(expected), qPrintable(outcome.problem.value_or("")));
}

void TestPairingAndClaimLab::readerChangedKeyThenCode()
{
    answer("pairing-code", "87654321\n");
    // The first sign-in records the Pi's key; then the Pi comes back with a new one.
    QVERIFY(awaitTask(PairingCodeReader::read(m_pi->address(), m_lab.sudoUser().name, m_hub->hubId())).code);
    QString error;
    QVERIFY2(m_pi->restartWithNewHostKey(&error), qPrintable(error));
    // Remembering the second Pi gives the search somewhere to go after the refused key.
    KnownPis::remember(KnownPi{m_second->address(), m_lab.sudoUser().name, std::nullopt, true, QDateTime::currentDateTimeUtc()});
    const auto outcome = awaitTask(PairingCodeReader::read(m_pi->address(), m_lab.sudoUser().name, m_hub->hubId()));
    QCOMPARE(outcome.code, std::optional<QString>("87654321"));
    // Both Pis give the same code, so the host is what shows that the answer came from the second
    // one.
    QCOMPARE(outcome.host, std::optional(m_second->address()));
    QVERIFY(outcome.changedHostKeys.isEmpty());
    // Alone, the changed key is the answer, naming that Pi.
    QFile::remove(KnownPis::filePath());
    // With the known Pis gone there is no other host to ask, so the changed key is no longer
    // outweighed by a code.
    const auto alone = awaitTask(PairingCodeReader::read(m_pi->address(), m_lab.sudoUser().name, m_hub->hubId()));
    QCOMPARE(alone.changedHostKeys.hosts, QStringList{m_pi->address()});
    QCOMPARE(alone.problem, std::optional(SSHInstaller::changedHostKeyMessage({m_pi->address()}, false)));
    // The later tests use the same Pi at the same address. With the old key still on record, their
    // sign-ins would be refused.
    awaitTask(SSHInstaller::forgetHostKeys({m_pi->address()}));
}

void TestPairingAndClaimLab::anotherHubIsNeitherReadNorClaimed()
{
    // The given address answers nobody; the known Pi that does carries another hub.
    KnownPis::remember(KnownPi{m_second->address(), m_lab.sudoUser().name, std::nullopt, true, QDateTime::currentDateTimeUtc()});
    // Both commands are ready to succeed, so a code or a token would come out if the hub's id were
    // not compared first.
    answer("pairing-code", "55555555\n");
    answer("claim", "@@TOKEN:must-not-be-issued@@\n@@HUBID:" + m_hub->hubId().toUtf8() + "@@\n");
    const QString gone = m_lab.closedHost();
    // The expected id differs from the one the simulator reports, so the sign-in to the second Pi
    // works but its hub doesn't match.
    const auto read = awaitTask(PairingCodeReader::read(gone, std::nullopt, QString("hub-being-set-up")));
    QCOMPARE(read.code, std::nullopt);
    QVERIFY2(read.problem.value_or("").contains("isn't the one being set up"), qPrintable(read.problem.value_or("")));
    const auto claim = awaitTask(HubClaimer::claim(gone, std::nullopt, "Ann", "Laptop", false, QString("hub-being-set-up")));
    QCOMPARE(claim.token, std::nullopt);
    QVERIFY(!claim.alreadyClaimed && !claim.canClaim);
    QVERIFY(claim.problem);
    // The outcome alone would not show a claim that was made and then thrown away. The record
    // proves that the control command was not asked, which matters because a claim gives the hub
    // an owner.
    QVERIFY2(!calls(m_second).contains("claim"), qPrintable(calls(m_second)));
    QVERIFY2(!calls(m_second).contains("pairing-code"), qPrintable(calls(m_second)));
}

void TestPairingAndClaimLab::claim_data()
{
    QTest::addColumn<QString>("user"); // "sudo" or "key"
    QTest::addColumn<bool>("checkOnly");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("result"); // token, already, can, or the problem sentence
    // The id in this output has to equal the simulator's own hubId(), since claim() compares the
    // two.
    QTest::addRow("token and hub id") << "sudo" << false << QByteArray("claimed\n@@TOKEN:tok-7Qx@@\n@@HUBID:hub-7f3a9c@@\n") << 0
                                      << "token";
    // The command exits with 1 here, yet this must be reported as already claimed and not as a
    // refusal.
    QTest::addRow("already claimed") << "sudo" << false << QByteArray("already_claimed\n") << 1 << "already";
    QTest::addRow("check only") << "sudo" << true << QByteArray() << 0 << "can";
    QTest::addRow("refused, three lines")
        << "sudo" << false << QByteArray("first\nsecond line\nthird line\n") << 1
        << "Corvel signed in to the Pi but the hub wouldn't accept the claim. It said: second line third line";
    // A token is waiting in the answer, but the script can't run the command as root, so the token
    // must not show up in the outcome.
    QTest::addRow("no passwordless sudo")
        << "key" << false << QByteArray("@@TOKEN:x@@\n") << 0
        << "Corvel signed in to the Pi but that account can't run commands as root without a password, so it couldn't claim the hub for you.";
}

void TestPairingAndClaimLab::claim()
{
    QFETCH(QString, user);
    QFETCH(bool, checkOnly);
    QFETCH(QByteArray, output);
    QFETCH(int, exitCode);
    QFETCH(QString, result);
    answer("claim", output, exitCode);
    const QString account = user == "sudo" ? m_lab.sudoUser().name : m_lab.keyUser().name;
    // The address is given with blanks around it, while the outcome must hold the bare address.
    // Ann's and Lap $top contain characters that a shell would change if they were left unquoted.
    const HubClaimer::Outcome outcome =
        awaitTask(HubClaimer::claim(" " + m_pi->address() + "\t", account, checkOnly ? "" : "Ann's", checkOnly ? "" : "Lap $top",
                                    checkOnly, m_hub->hubId()));
    if (result == "token") {
        QCOMPARE(outcome.token, std::optional<QString>("tok-7Qx"));
        QCOMPARE(outcome.hubID, std::optional(m_hub->hubId()));
        QCOMPARE(outcome.host, std::optional(m_pi->address()));
        QCOMPARE(outcome.problem, std::nullopt);
        // The names reach the control command unchanged, as separate arguments.
        QCOMPARE(calls(m_pi), QString("claim --name Ann's --device Lap $top\n"));
    } else if (result == "already") {
        QVERIFY(outcome.alreadyClaimed);
        QCOMPARE(outcome.problem, std::nullopt);
    } else if (result == "can") {
        QVERIFY(outcome.canClaim);
        QCOMPARE(outcome.host, std::optional(m_pi->address()));
        QVERIFY(calls(m_pi).isEmpty()); // nothing on the hub is asked
    } else {
        QCOMPARE(outcome.token, std::nullopt);
        QCOMPARE(outcome.problem, std::optional(result));
        // The host is set for a token and for a passed check, but stays empty after a problem,
        // even though the sign-in worked.
        QCOMPARE(outcome.host, std::nullopt);
    }
}

void TestPairingAndClaimLab::claimWithoutControlCommand()
{
    // A machine without the hub's control command: nothing learned, no sentence.
    const HubClaimer::Outcome outcome =
        awaitTask(HubClaimer::claim(m_bare->address(), m_lab.sudoUser().name, "Ann", "Laptop", false, m_hub->hubId()));
    QVERIFY(!outcome.token && !outcome.hubID && !outcome.host && !outcome.problem);
    QVERIFY(!outcome.alreadyClaimed && !outcome.canClaim);
}

void TestPairingAndClaimLab::statusScriptReportsTheHub()
{
    const auto poll = [this] {
        // The status is read with the account that has no passwordless sudo, so the hub lines must
        // not depend on root rights.
        const SSHInstaller::RunResult run = awaitTask(
            SSHInstaller::run({m_pi->address(), m_lab.keyUser().name, {}, {}}, SSHInstaller::installStatusScript(1), 30s));
        return RemoteStatusReport::parse(run.output, QStringLiteral("===VANTORY-CORVEL-LOG===")).fields;
    };
    const auto fields = poll();
    QCOMPARE(fields.value("hub"), QString("1"));
    QCOMPARE(fields.value("hubid"), m_hub->hubId());
    m_hub.reset();
    const auto down = poll();
    // With the simulator gone, both fields have to be missing altogether; an empty or zero value
    // would fail here.
    QVERIFY(!down.contains("hub") && !down.contains("hubid"));
    // The tests share this simulator and its port, so it has to be running again when this one
    // ends.
    m_hub = std::make_unique<HubSim>();
    QVERIFY(m_hub->start(QHostAddress::LocalHost, 8420));
}

QTEST_GUILESS_MAIN(TestPairingAndClaimLab)
#include "tst_pairingandclaimlab.moc"
