// Hub logs and hub updates against fake Pis (real sshd, sudo and the scripts in
// sh), with stand-ins for journalctl and the hub's control command and the hub
// simulator on 127.0.0.1:8420, which every fake Pi sees as its own hub.
#include "coroutines.h"
#include "fakepi.h"
#include "labsession.h"
#include "skipping.h"

#include "install/corvelkey.h"
#include "install/hublogreader.h"
#include "install/hubupdater.h"
#include "install/knownpis.h"
#include "install/views/installprogressview.h"

#include "hubsim.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

// Setting up the lab is slow, so the Pis, the key and the hub simulator are made once and shared.
// init() puts the Pis' files back to a known state before every row, and the tests rely on that
// instead of cleaning up themselves.
class TestHubLogsAndUpdatesLab : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void logs_data();
    void logs();
    void updateStreams_data();
    void updateStreams();
    void anotherHubIsNeverUpdated();

private:
    bool write(FakePi *pi, const QString &control, const QByteArray &bytes)
    {
        QFile f(pi->controlPath(control));
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    }
    // The arguments the control command was called with. A missing file reads as an empty string,
    // which after init() means that the command was not called.
    QString calls(FakePi *pi) const
    {
        QFile f(pi->controlPath("hubctl/calls"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Waits for the updater to leave Running: sign-in checks and the run take real seconds.
    static bool settles(HubUpdater &updater)
    {
        // The spy exists before the phase is first read, and the loop goes on through changes that
        // leave the updater Running. The 90 seconds apply to each wait, not to the whole update.
        QSignalSpy spy(&updater, &HubUpdater::phaseChanged);
        while (updater.phase() == HubUpdater::Phase::Running) {
            if (!spy.wait(90000))
                return false;
        }
        return true;
    }

    FakePiLab m_lab;
    // Both pointers come from the lab and are not deleted here; they are of no use after
    // tearDown().
    FakePi *m_pi = nullptr;     // the hub's Pi
    FakePi *m_second = nullptr; // another known Pi
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<HubSim> m_hub;
};

void TestHubLogsAndUpdatesLab::initTestCase()
{
    // Has to come first: where the lab cannot run, the tests are skipped rather than failed, and
    // nothing has been set up yet.
    if (const QString why = FakePiLab::unavailableReason(); !why.isEmpty())
        skipWholeTest(why);
    QString error;
    QVERIFY2(m_lab.setUp(&error), qPrintable(error));
    m_pi = m_lab.addPi(&error);
    QVERIFY2(m_pi, qPrintable(error));
    m_second = m_lab.addPi(&error);
    QVERIFY2(m_second, qPrintable(error));
    useLabForAppSession(m_lab);

    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Unlike the scripted tests, one data folder serves the whole run. The key made below is
    // authorised on the Pis once, so init() removes the known Pis alone and leaves the folder in
    // place.
    qputenv("XDG_DATA_HOME", m_dir->filePath("data").toUtf8());
    qputenv("XDG_RUNTIME_DIR", m_dir->filePath("run").toUtf8());
    QVERIFY(QDir().mkpath(m_dir->filePath("run")));
    // Runtime folders under XDG_RUNTIME_DIR are required to be accessible to their owner alone,
    // which these three flags amount to (0700).
    QFile::setPermissions(m_dir->filePath("run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const std::optional<QString> key = awaitTask(CorvelKey::ensure());
    QVERIFY(key.has_value());
    // The key goes to both accounts, so either can sign in without a password. They differ in sudo
    // alone, and that difference is what the log and update rows build on.
    QVERIFY2(m_lab.authorizeKey(m_lab.keyUser(), *key, &error), qPrintable(error));
    QVERIFY2(m_lab.authorizeKey(m_lab.sudoUser(), *key, &error), qPrintable(error));

    m_hub = std::make_unique<HubSim>();
    // The port cannot be chosen freely, because the Pis look for their hub at this one. Another
    // program already using it fails the setup with a message that says so.
    QVERIFY2(m_hub->start(QHostAddress::LocalHost, 8420), "port 8420 on 127.0.0.1 is taken");
}

void TestHubLogsAndUpdatesLab::cleanupTestCase()
{
    m_hub.reset();
    m_lab.tearDown();
}

void TestHubLogsAndUpdatesLab::init()
{
    // A Pi remembered by an earlier row would be a further place to search and could answer in
    // place of the one under test.
    QFile::remove(KnownPis::filePath());
    for (FakePi *pi : {m_pi, m_second}) {
        // The whole folder goes, recorded calls included, so calls() starts out empty. It is
        // created again because write() needs it.
        QDir(pi->controlPath("hubctl")).removeRecursively();
        QDir().mkpath(pi->controlPath("hubctl"));
        QFile::remove(pi->controlPath("journal"));
        // Removed as root, since the logs lie in a system folder and one row makes its log
        // unreadable to others. `-f` makes a missing file no error.
        pi->runAsRoot("rm -f /var/log/vantory-install.log /var/log/vantory-firstboot.log");
    }
}

// The first row lists the whole output from its first header on; the other two list just the lines
// that matter, in order. The empty string that ends the first list is what the final newline
// leaves.
void TestHubLogsAndUpdatesLab::logs_data()
{
    QTest::addColumn<QString>("user"); // "sudo" or "key" (no sudo)
    QTest::addColumn<QString>("log");  // "readable", "root-only" or "none"
    QTest::addColumn<QStringList>("expected");
    QTest::addRow("readable log")
        << "sudo" << "readable"
        << QStringList{"=== services ===", "hub: running", "", "=== installation log ===",
                       "(/var/log/vantory-install.log)", "first install line", "last install line", "",
                       "=== hub log ===", "hub started", "listening on 8420", ""};
    QTest::addRow("root-only log, sudo refused")
        << "key" << "root-only"
        << QStringList{"=== installation log ===", "(/var/log/vantory-install.log)",
                       "(this account can't read /var/log/vantory-install.log)", "=== hub log ===", "hub started"};
    QTest::addRow("no log") << "sudo" << "none"
                            << QStringList{"=== installation log ===",
                                           "(none on this machine — the hub was installed by hand, or by a",
                                           " version of Corvel that streamed the installer instead of",
                                           " handing it to the Pi to run)", "", "=== hub log ==="};
}

void TestHubLogsAndUpdatesLab::logs()
{
    QFETCH(QString, user);
    QFETCH(QString, log);
    QFETCH(QStringList, expected);
    QVERIFY(write(m_pi, "hubctl/status", "hub: running\n"));
    QVERIFY(write(m_pi, "journal", "hub started\nlistening on 8420\n"));
    // For "none" nothing is written, and init() has already removed the file, so the script takes
    // its branch for a missing log.
    if (log != "none")
        QVERIFY(m_pi->writeFile("/var/log/vantory-install.log", "first install line\nlast install line\n",
                                log == "readable" ? "0644" : "0600"));
    const QString account = user == "sudo" ? m_lab.sudoUser().name : m_lab.keyUser().name;
    // The id comes from the simulator that the Pi sees as its own hub, so the script's comparison
    // succeeds and the logs are read.
    const HubLogReader::Outcome outcome = awaitTask(HubLogReader::read(m_pi->address(), account, m_hub->hubId()));
    QCOMPARE(outcome.problem, std::nullopt);
    QCOMPARE(outcome.host, std::optional(m_pi->address()));
    const QString text = outcome.lines.join('\n');
    QVERIFY2(!text.contains("hubid="), qPrintable(text));
    if (log == "readable") {
        // From the first header on (ssh may warn before it on a first visit).
        const QStringList fromHeader = outcome.lines.mid(outcome.lines.indexOf("=== services ==="));
        QVERIFY2(fromHeader == expected, qPrintable(text));
    } else {
        // The expected lines appear in this order, each whole.
        qsizetype at = 0;
        // Each search starts just after the previous match, so a line found too early does not
        // count, and a line listed twice would have to appear twice.
        for (const QString &line : expected) {
            const qsizetype found = outcome.lines.indexOf(line, at);
            QVERIFY2(found >= 0, qPrintable(line + "\n--- in ---\n" + text));
            at = found + 1;
        }
    }
    QCOMPARE(outcome.lines.last(), QString());
}

void TestHubLogsAndUpdatesLab::updateStreams_data()
{
    QTest::addColumn<QByteArray>("script"); // what the control command's update runs
    QTest::addColumn<QString>("failure");   // "" for done
    // Seven steps of two lines each, 0.1 s apart, followed by a pause: slow enough for the output
    // to arrive in several batches, yet over in about a second.
    const QByteArray steps = "for s in system runtime download zigbee start autostart health; do\n"
                             "  echo \"@@STEP:$s@@\"; echo \"working on $s\"; sleep 0.1\n"
                             "done\n"
                             "sleep 0.3\n";
    QTest::addRow("ends 0") << steps + "echo '@@DONE@@'\nexit 0\n" << "";
    QTest::addRow("ends 1 with an error marker") << steps + "echo '@@ERROR:the new build did not answer@@'\nexit 1\n"
                                                 << "the new build did not answer";
    QTest::addRow("ends 1 without a marker") << steps + "exit 1\n" << "The update didn't finish (exit 1).";
}

void TestHubLogsAndUpdatesLab::updateStreams()
{
    QFETCH(QByteArray, script);
    QFETCH(QString, failure);
    QVERIFY(write(m_pi, "hubctl/update.sh", script));
    // The given account may not use sudo without a password; the one remembered for the Pi may.
    KnownPis::remember(KnownPi{m_pi->address(), m_lab.sudoUser().name, std::nullopt, true, QDateTime::currentDateTimeUtc()});
    auto updater = HubUpdater::create();
    QSignalSpy batches(updater->progress(), &InstallProgress::logChanged);
    // The checklist on screen follows the streamed markers row by row.
    InstallProgressView view;
    view.setProgress(updater->progress());
    QSet<QString> seenRunning;
    // The rows are watched while the update runs, since by its end no step is Running any more and
    // the final state could not show that the list had moved.
    connect(view.rows(), &QAbstractItemModel::dataChanged, &view, [&](const QModelIndex &index) {
        if (index.data(InstallChecklistRows::StateRole).toInt() == InstallStep::Running)
            seenRunning << index.data(InstallChecklistRows::IdRole).toString();
    });
    // The space in front of the address has to be trimmed, as with a host typed by hand.
    updater->startUpdate(" " + m_pi->address(), m_lab.keyUser().name, m_hub->hubId());
    QVERIFY(settles(*updater));
    // Exactly one line: the sign-in checks did not trigger an update, and the update ran once with
    // the branch and nothing more.
    QCOMPARE(calls(m_pi), QString("update --branch main\n"));
    const QStringList log = updater->progress()->log();
    QCOMPARE(log.value(0), QString("$ sudo vantory-hubctl update --branch main"));
    QVERIFY2(log.contains("working on health"), qPrintable(log.join('\n')));
    QVERIFY(!log.join('\n').contains("hubid=")); // the re-check prints nothing
    // The command's line, then fifteen lines in pairs 0.1 s apart: handed over in batches, not one by one.
    QVERIFY2(batches.size() >= 2 && batches.size() < 16, qPrintable(QString::number(batches.size())));
    // Two of the seven rows are enough, because one batch can carry the markers of several steps
    // and move the list past some of them at once.
    QVERIFY2(seenRunning.size() >= 2, qPrintable(QStringList(seenRunning.values()).join(' ')));
    if (failure.isEmpty()) {
        QCOMPARE(updater->phase(), HubUpdater::Phase::Done);
        for (const InstallStep &step : updater->progress()->steps())
            QCOMPARE(step.state, InstallStep::Done);
        QCOMPARE(view.title(), QString("Working"));
        QCOMPARE(view.fraction(), 1.0);
    } else {
        QCOMPARE(updater->phase(), HubUpdater::Phase::Failed);
        QVERIFY2(updater->failureText().value_or("").startsWith(failure), qPrintable(updater->failureText().value_or("")));
    }
}

void TestHubLogsAndUpdatesLab::anotherHubIsNeverUpdated()
{
    // Both Pis get a working update, so a call let through by mistake would succeed and show up in
    // calls().
    QVERIFY(write(m_pi, "hubctl/update.sh", "echo updated\n"));
    QVERIFY(write(m_second, "hubctl/update.sh", "echo updated\n"));
    // The given address answers nobody; the known Pi that does carries another hub.
    KnownPis::remember(KnownPi{m_second->address(), m_lab.sudoUser().name, std::nullopt, true, QDateTime::currentDateTimeUtc()});
    auto updater = HubUpdater::create();
    // The id belongs to no hub here: whichever Pi answers reports the simulator's id and has to be
    // refused.
    updater->startUpdate(m_lab.closedHost(), m_lab.sudoUser().name, QString("hub-being-updated"));
    QVERIFY(settles(*updater));
    QCOMPARE(updater->phase(), HubUpdater::Phase::Failed);
    QVERIFY2(updater->failureText().value_or("").contains("isn't this one"), qPrintable(updater->failureText().value_or("")));
    QCOMPARE(calls(m_second), QString());
    // The logs of that machine are not passed off as this hub's either.
    const auto logs = awaitTask(HubLogReader::read(m_lab.closedHost(), m_lab.sudoUser().name, QString("hub-being-updated")));
    QVERIFY(logs.lines.isEmpty());
    QVERIFY2(logs.problem.value_or("").contains("whose hub isn't this one"), qPrintable(logs.problem.value_or("")));
    // Should the machine change between the check and the update, the update's own re-check refuses it.
    auto late = HubUpdater::create();
    // Calling runUpdate() directly skips the search, so the comparison inside the command itself
    // is the one thing left to stop the update. This Pi and account would pass otherwise, which
    // makes the empty call record meaningful.
    awaitTask(late->runUpdate({m_pi->address(), m_lab.sudoUser().name, {}, {}}, QString("hub-being-updated"), true));
    QCOMPARE(late->phase(), HubUpdater::Phase::Failed);
    QVERIFY2(late->failureText().value_or("").contains("doesn't run this hub any more"),
             qPrintable(late->failureText().value_or("")));
    QCOMPARE(calls(m_pi), QString());
}

// The checklist view is used here without a GUI application, so its title, fraction and rows have
// to work with the core application alone.
QTEST_GUILESS_MAIN(TestHubLogsAndUpdatesLab)
#include "tst_hublogsandupdateslab.moc"
