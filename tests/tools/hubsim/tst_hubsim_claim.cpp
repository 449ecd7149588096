// A newcomer's road: start the simulator as the README says, read the code it prints, and claim
// the hub on the app's own claim page (the code road, over real HTTP) into a real hub store whose
// tokens go to a private keyring. The hub then takes the saved token.
#include "claimpage.h"
#include "printedlines.h"
#include "connection/tokenstore.h"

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
        readPrintedUntil(hub, QProcess::StandardOutput, u"Pairing code"_s, printed);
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
        const std::unique_ptr<ClaimHubModel> page = openClaimPage(wizard, store);
        page->setMemberName(u"Newcomer"_s);

        // The page wants all of the printed code before it claims.
        page->setCode(code.left(code.size() - 1));
        QVERIFY(!page->canClaim());
        page->setCode(code);
        QVERIFY(page->canClaim());
        awaitTask(page->claimTask());
        QCOMPARE(page->failureMessage(), QString());
        QCOMPARE(wizard.stageKind(), int(WizardStageKind::Done));

        QCOMPARE(store.hubs().size(), 1);
        const KnownHub saved = store.hubs().first();
        QCOMPARE(saved.hubID, hubID);
        QCOMPARE(saved.port, port);
        QCOMPARE(saved.memberName, u"Newcomer"_s);
        QVERIFY(savedTokenIsMember(store, saved, u"Newcomer"_s));

        hub.terminate();
        QVERIFY(hub.waitForFinished(10000));
    }
};

QTEST_GUILESS_MAIN(TestHubSimClaim)
#include "tst_hubsim_claim.moc"
