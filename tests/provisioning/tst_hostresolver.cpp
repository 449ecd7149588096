// The system resolver's lookups when the application quits: a lookup still waiting for its name
// server ends with the application, and nothing is printed on the way out. The lookup runs in a
// helper (this program with --lookup-and-quit) in network and mount namespaces of its own, whose
// only name server is a socket of the helper's that never answers.
#include "provisioning/hostresolver.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

#include <cstdio>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const char kLookupAndQuit[] = "--lookup-and-quit";

// The helper: starts a lookup that waits for the silent name server, then quits while it waits.
int lookUpAndQuit(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QUdpSocket silent;
    if (!silent.bind(QHostAddress::LocalHost, 53)) {
        std::printf("cannot listen on port 53: %s\n", qPrintable(silent.errorString()));
        return 2;
    }
    // No bus: the name is not a ".local" one, so only the system resolver is asked.
    SystemHostResolver resolver(QDBusConnection(u"no-bus"_s));
    QCoro::Task<std::optional<QString>> lookup = resolver.resolveIPv4(u"pi-that-never-answers.example"_s);
    std::printf("looking up\n");
    std::fflush(stdout);
    QTimer::singleShot(300, &app, &QCoreApplication::quit);
    return app.exec();
}

} // namespace

class TestHostResolver : public QObject
{
    Q_OBJECT

private slots:
    void quitDuringALookupIsSilent();
};

void TestHostResolver::quitDuringALookupIsSilent()
{
    if (::geteuid() != 0)
        QSKIP("not root: the helper's name server lives in namespaces of its own");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile resolv(dir.filePath(u"resolv.conf"_s));
    QVERIFY(resolv.open(QIODevice::WriteOnly));
    resolv.write("nameserver 127.0.0.1\noptions timeout:2 attempts:1\n");
    resolv.close();

    QProcess helper;
    helper.setProcessChannelMode(QProcess::MergedChannels);
    helper.start(u"/usr/bin/unshare"_s,
                 {u"-m"_s, u"-n"_s, u"--propagation"_s, u"private"_s, u"/bin/sh"_s, u"-c"_s,
                  uR"(ip link set lo up && mount --bind "$1" /etc/resolv.conf && exec "$2" "$3")"_s, u"sh"_s,
                  resolv.fileName(), QCoreApplication::applicationFilePath(), QString::fromLatin1(kLookupAndQuit)});
    QVERIFY(helper.waitForStarted());
    QVERIFY(helper.waitForFinished(60000));
    const QByteArray output = helper.readAll();
    QVERIFY2(helper.exitStatus() == QProcess::NormalExit && helper.exitCode() == 0, output.constData());
    // It quit while the lookup waited, and said nothing else on the way out.
    QCOMPARE(output, QByteArray("looking up\n"));
}

int main(int argc, char *argv[])
{
    if (argc >= 2 && qstrcmp(argv[1], kLookupAndQuit) == 0)
        return lookUpAndQuit(argc, argv);
    QCoreApplication app(argc, argv);
    TestHostResolver test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hostresolver.moc"
