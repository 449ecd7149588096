// The simulator's executable: its options, as `make run` users start it.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

Run runHubsim(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(HUBSIM_EXECUTABLE), arguments);
    Run run;
    if (!process.waitForFinished(15000)) {
        process.kill();
        process.waitForFinished();
    }
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace

class TestHubSimOptions : public QObject
{
    Q_OBJECT
private slots:
    void helpListsTheFixtureOptions()
    {
        const Run run = runHubsim({u"--help"_s});
        QCOMPARE(run.exitCode, 0);
        for (const char *option : {"--devices", "--mqtt-rate", "--stand-down", "--memory-pressure", "--coordinator-problem", "--old-hub", "--key-variety",
                                   "--ai", "--wifi-outcome", "--fixture", "--port"})
            QVERIFY2(run.out.contains(QString::fromLatin1(option)), option);
    }

    void badOptionsAreRefusedInWords_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("sentence");
        QTest::addRow("not loopback") << QStringList{u"--host"_s, u"0.0.0.0"_s} << u"loopback addresses only"_s;
        QTest::addRow("device count") << QStringList{u"--devices"_s, u"many"_s} << u"--devices takes a whole number"_s;
        QTest::addRow("rate") << QStringList{u"--mqtt-rate"_s, u"-3"_s} << u"--mqtt-rate takes a whole number"_s;
        QTest::addRow("ai") << QStringList{u"--ai"_s, u"weather"_s} << u"--ai takes one of: none, legacy"_s;
        QTest::addRow("wifi") << QStringList{u"--wifi-outcome"_s, u"maybe"_s} << u"--wifi-outcome takes joined, failed or refused"_s;
        QTest::addRow("fixture") << QStringList{u"--fixture"_s, u"/nonexistent/fixture.json"_s} << u"Cannot read /nonexistent/fixture.json"_s;
    }
    void badOptionsAreRefusedInWords()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, sentence);
        const Run run = runHubsim(arguments);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(sentence), qPrintable(run.err));
    }

    // A busy hub answers with what its options asked for, on the port it prints.
    void busyHubServesItsFixture()
    {
        QProcess process;
        process.start(QStringLiteral(HUBSIM_EXECUTABLE), {u"--port"_s, u"0"_s, u"--devices"_s, u"25"_s, u"--mqtt-rate"_s, u"20"_s,
                                                           u"--old-hub"_s});
        QVERIFY(process.waitForStarted());
        QString printed;
        while (!printed.contains(u"Pairing code"_s) && process.waitForReadyRead(10000))
            printed += QString::fromUtf8(process.readAllStandardOutput());
        const QRegularExpressionMatch address = QRegularExpression(u"Listening on (http://127\\.0\\.0\\.1:\\d+)"_s).match(printed);
        QVERIFY2(address.hasMatch(), qPrintable(printed));

        QNetworkAccessManager network;
        auto get = [&](const QString &path, int &status) {
            QNetworkRequest request(QUrl(address.captured(1) + path));
            request.setRawHeader("Authorization", "Bearer sim-token-owner");
            QNetworkReply *reply = network.get(request);
            QSignalSpy done(reply, &QNetworkReply::finished);
            done.wait(10000);
            status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const QByteArray body = reply->readAll();
            reply->deleteLater();
            return QJsonDocument::fromJson(body);
        };
        int status = 0;
        QCOMPARE(get(u"/api/v1/devices"_s, status).array().size(), 25);
        get(u"/api/v1/api-keys"_s, status);
        QCOMPARE(status, 404);
        process.terminate();
        QVERIFY(process.waitForFinished(10000));
    }
};

QTEST_GUILESS_MAIN(TestHubSimOptions)
#include "tst_hubsim_options.moc"
