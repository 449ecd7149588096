// A newcomer's road: start the simulator as the README says, read the code it prints, and claim
// the hub on the app's own claim page (the code road, over real HTTP) into a real hub store whose
// tokens go to a private keyring. The hub then takes the saved token.
#include "wizard/claimhubmodel.h"

#include "connection/hubapi.h"
#include "connection/hubstore.h"
#include "connection/tokenstore.h"
#include "coroutines.h"
#include "wizard/wizardmodel.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestHubSimClaim : public QObject
{
    Q_OBJECT
private slots:
    void thePrintedCodeClaimsTheHub()
    {
        QProcess hub;
        hub.start(QStringLiteral(HUBSIM_EXECUTABLE), {u"--port"_s, u"0"_s});
        QVERIFY(hub.waitForStarted());
        QString printed;
        while (!printed.contains(u"Pairing code"_s) && hub.waitForReadyRead(10000))
            printed += QString::fromUtf8(hub.readAllStandardOutput());
        const QRegularExpressionMatch said =
            QRegularExpression(u"Listening on http://127\\.0\\.0\\.1:(\\d+)\nHub id: (\\S+)\nPairing code: (\\S+)\n"_s).match(printed);
        QVERIFY2(said.hasMatch(), qPrintable(printed));
        const int port = said.captured(1).toInt();
        const QString hubID = said.captured(2);
        const QString code = said.captured(3);

        QTemporaryDir dir;
        HubStore store(dir.path(), TokenStore());
        WizardModel wizard;
        DiscoveredHub found;
        found.serviceName = u"Maple House"_s;
        found.host = u"127.0.0.1"_s;
        found.port = port;
        wizard.callbacks()->claimDiscovered(found);
        ClaimHubModel page;
        page.setCallbacks(wizard.callbacks());
        page.setHubStore(&store);
        page.setDeviceName(u"Test computer"_s);
        awaitTask(page.appearAndLookUp());
        page.setMemberName(u"Newcomer"_s);

        // The page wants all of the printed code before it claims.
        page.setCode(code.left(code.size() - 1));
        QVERIFY(!page.canClaim());
        page.setCode(code);
        QVERIFY(page.canClaim());
        awaitTask(page.claimTask());
        QCOMPARE(page.failureMessage(), QString());
        QCOMPARE(wizard.stageKind(), int(WizardStageKind::Done));

        QCOMPARE(store.hubs().size(), 1);
        const KnownHub saved = store.hubs().first();
        QCOMPARE(saved.hubID, hubID);
        QCOMPARE(saved.port, port);
        QCOMPARE(saved.memberName, u"Newcomer"_s);
        const std::optional<HubAPIClient> client = awaitTask(store.client(saved));
        QVERIFY(client && client->token);
        bool listed = false;
        for (const HubMember &member : awaitTask(client->members()))
            listed = listed || (member.name == u"Newcomer"_s && member.isSelfMember());
        QVERIFY(listed);

        hub.terminate();
        QVERIFY(hub.waitForFinished(10000));
    }
};

QTEST_GUILESS_MAIN(TestHubSimClaim)
#include "tst_hubsim_claim.moc"
