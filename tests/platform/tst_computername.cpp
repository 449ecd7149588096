// The computer's name is read without blocking the caller's thread.
#include "platform/computername.h"

#include "coroutines.h"

#include <QElapsedTimer>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Feeds machine-info text straight to prettyNameFromMachineInfo, one table row at a time, then
// runs the real asynchronous name lookup to its end. The table needs nothing from the system,
// while the lookup takes whatever this machine answers, so it is only held to a non-empty name in
// good time.
class TestComputerName : public QObject
{
    Q_OBJECT
private slots:
    void machineInfo_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("double quotes") << QByteArray("ICON_NAME=computer\nPRETTY_HOSTNAME=\"Anna's Laptop\"\n") << u"Anna's Laptop"_s;
        QTest::newRow("single quotes") << QByteArray("PRETTY_HOSTNAME='Study'") << u"Study"_s;
        QTest::newRow("bare") << QByteArray("PRETTY_HOSTNAME=Study\n") << u"Study"_s;
        // Quotes go only as a pair: "Study without its closing quote keeps the opening one.
        QTest::newRow("unmatched quote kept") << QByteArray("PRETTY_HOSTNAME=\"Study\n") << u"\"Study"_s;
        QTest::newRow("none") << QByteArray("CHASSIS=laptop\n") << QString();
    }
    void machineInfo()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, expected);
        QCOMPARE(prettyNameFromMachineInfo(text), expected);
    }

    // An answer always comes, within the time-out whatever the system bus does.
    void neverEmpty()
    {
        QElapsedTimer clock;
        clock.start();
        const QString name = awaitTask(thisMacName(300ms));
        QVERIFY(!name.isEmpty());
        // Well above the 300 ms asked for, so a slow machine still passes.
        QVERIFY(clock.elapsed() < 5000);
    }
};

QTEST_GUILESS_MAIN(TestComputerName)
#include "tst_computername.moc"
